/*
 * Tests the printed register from its layout arithmetic up to the finished PDF. The first half
 * checks the parts by themselves: splitting entries into sections, breaking cell texts into lines,
 * choosing a font size and sharing the page width among columns. The second half writes real
 * files, reads their words and positions back, and checks titles, page breaks, alignment, failures
 * and progress. Widths are in device units while measuring, but the words read back are placed in
 * points, so the fixture for written files converts between them.
 */
#include "Main/skorvenal_pdf.h"

#include "Main/db/register.h"
#include "Main/errors.h"
#include "Main/fsutil.h"

#include "support/documentfiles.h"
#include "support/filesizelimit.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QSet>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using namespace skorvenal_pdf;
namespace entry = register_::skorvenal_entry;

// CURRENCY is the last index of the list built here. The columns that are not set stay invalid
// QVariants, so tests supply the printed texts through a separate function.
QVariantList registerEntry(int number, const QString& start_date)
{
    QVariantList values(entry::CURRENCY + 1);
    values[entry::NUMBER] = number;
    values[entry::START_DATE] = start_date;
    return values;
}

QList<int> numbersOf(const QList<QVariantList>& entries)
{
    QList<int> numbers;
    for (const QVariantList& e : entries)
        numbers << e[entry::NUMBER].toInt();
    return numbers;
}

TEST(SkorvenalSections, PerYearInOrderOfFirstOccurrenceOrAllTogether)
{
    // The years are deliberately out of order and interleaved: sections follow the first
    // occurrence of a year, not its value, and entry 3 joins entry 1 although entry 2 stands
    // between them. An entry without a date gets a section with an empty name.
    const QList<QVariantList> entries = {
        registerEntry(1, "2024-03-01"), registerEntry(2, "2023-12-30"),
        registerEntry(3, "2024-01-05"), registerEntry(4, ""), registerEntry(5, "2023-01-01")};
    const QList<Section> years = skorvenal_sections(entries, "Każdy rok od nowej strony");
    ASSERT_EQ(years.size(), 3);
    EXPECT_EQ(years[0].name, "2024");
    EXPECT_EQ(numbersOf(years[0].entries), QList<int>({1, 3}));
    EXPECT_EQ(years[1].name, "2023");
    EXPECT_EQ(numbersOf(years[1].entries), QList<int>({2, 5}));
    EXPECT_EQ(years[2].name, "");
    EXPECT_EQ(numbersOf(years[2].entries), QList<int>({4}));

    const QList<Section> all = skorvenal_sections(entries, "Wszystkie rekordy razem");
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].name, "");
    EXPECT_EQ(numbersOf(all[0].entries), QList<int>({1, 2, 3, 4, 5}));

    // Without entries the yearly mode gives no section, while the joint mode still gives one empty
    // section.
    EXPECT_TRUE(skorvenal_sections({}, "Każdy rok od nowej strony").isEmpty());
    const QList<Section> none = skorvenal_sections({}, "Wszystkie rekordy razem");
    ASSERT_EQ(none.size(), 1);
    EXPECT_TRUE(none[0].entries.isEmpty());
    // The prefix test is case-sensitive.
    EXPECT_EQ(skorvenal_sections(entries, "wszystkie").size(), 3);
}

class CellLayout : public testing::Test {
protected:
    // The writer serves only as the device that font metrics are taken for; the tests draw nothing
    // on it.
    QPdfWriter writer{QDir::temp().filePath("unused.pdf")};
    QFont font = SkorvenalPdf::font(MAX_FONT_SIZE);
    // Metrics depend on the resolution of the device, so it has to be set before a Cell is made.
    void SetUp() override { writer.setResolution(RESOLUTION); }
    double lineHeight() { return Cell("x", font, 1000, &writer).height(); }
};

TEST_F(CellLayout, LinesStackFromTheTop)
{
    // An empty text still takes one line, and a line feed at the end opens another, so an empty
    // cell never has zero height.
    const struct {
        const char* text;
        int lines;
    } cases[] = {
        {"", 1}, {"jeden", 1}, {"jeden\n", 2}, {"jeden\ndwa", 2}, {"a\n\nb", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Cell cell(c.text, font, 1000, &writer);
        EXPECT_EQ(cell.lineCount(), c.lines);
        EXPECT_DOUBLE_EQ(cell.height(), c.lines * lineHeight());
        EXPECT_FALSE(cell.overflows());
    }
}

TEST_F(CellLayout, WordWiderThanTheLineIsBrokenInside)
{
    const QString word = QString("Konstantynopolitańczykowianeczka").repeated(3);
    const double advance = QFontMetricsF(font, &writer).horizontalAdvance(word);
    // The word is 4.5 line widths long, so four lines cannot hold it. More than five are allowed,
    // because a break falls between letters and may leave some room unused.
    const double width = advance / 4.5;
    const Cell cell(word, font, width, &writer);
    EXPECT_GE(cell.lineCount(), 5);
    EXPECT_DOUBLE_EQ(cell.height(), cell.lineCount() * lineHeight());
    EXPECT_FALSE(cell.overflows());
}

TEST(FittingFontSize, LargestSizeAtWhichTheWordsFit)
{
    // The widths hold for a size of 7 and shrink in proportion. At 5.25 these need 4000 * 5.25 / 7
    // = 3000, plus 14 paddings of 20, which makes 3280 and fits into 3300. At 5.5 the words alone
    // need about 3143, and the padding takes them over.
    const std::vector<double> fourteen(14, 4000.0 / 14);
    const std::vector<double> hundreds(14, 100.0);
    const struct {
        const char* name;
        // The table holds references, so the vectors above must outlive it.
        const std::vector<double>& widths;
        double padding;
        double available;
        double size;
    } cases[] = {
        {"steps down to 5.25", fourteen, 20, 3300, 5.25},
        {"exact fit at 7", hundreds, 10, 1540, 7.0},
        {"just over at 7", hundreds, 10, 1539.999, 6.75},
        {"floor without a test", fourteen, 20, 1000, 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitting_font_size(c.widths, c.padding, c.available), c.size);
    }
}

TEST(LineCount, GreedyFilling)
{
    // With a space of 1 and a width of 5, the words 4, 2, 2 take two lines: 4 + 1 + 2 is too wide,
    // 2 + 1 + 2 fits exactly. A word of 12 fills two lines and leaves 2 on a third, where a word
    // of 2 still fits but one of 3 does not. An empty paragraph counts as one line, no paragraphs
    // as none.
    const struct {
        Paragraphs paragraphs;
        int lines;
    } cases[] = {
        {{{4, 2, 2}}, 2}, {{{5, 5}}, 2}, {{{12, 2}}, 3},      {{{12, 3}}, 4},
        {{{}, {3}}, 2},   {{}, 0},       {{{1, 1, 1, 1}}, 2}, {{{2, 2}, {2, 2}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.paragraphs));
        EXPECT_EQ(line_count(c.paragraphs, 1, 5), c.lines);
    }
}

using Widths = std::vector<double>;

void expectWidths(const std::vector<double>& actual, const std::vector<double>& expected)
{
    // A failed ASSERT leaves only this helper, not the calling test. That is enough to keep the
    // loop from reading past the shorter vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4) << "column " << i;
}

TEST(ColumnWidths, ShrinkGrowOrShareTheShortage)
{
    // The minimum widths add up to 11 and the natural ones to 22, which gives three cases. For 10
    // the minimum widths shrink by 10 / 11, and for 30 the natural ones grow by 30 / 22. For 16
    // the spare 5 is shared by the gaps of 5, 6 and 0, so the first column gets 4 + 5 * 5 / 11 =
    // 6.2727.
    const std::vector<double> min = {4, 4, 3};
    const std::vector<double> natural = {9, 10, 3};
    expectWidths(column_widths(min, natural, 10), {3.6364, 3.6364, 2.7273});
    expectWidths(column_widths(min, natural, 30), {12.2727, 13.6364, 4.0909});
    expectWidths(column_widths(min, natural, 16), {6.2727, 6.7273, 3.0});
    // A natural width below the minimum counts as the minimum.
    expectWidths(column_widths(min, Widths{9, 10, 1}, 30), {12.2727, 13.6364, 4.0909});
    EXPECT_THROW(column_widths(min, Widths{9, 10}, 30), errors::InvalidValue);
}

TEST(OptimalColumnWidths, WorkedExample)
{
    // Above the minimum sum of 11 there is room for five whole portions of 1 and a rest of 0.5.
    // One portion lets 2 and 2 share a line in the second column, and four more let 4 and 4 join
    // there at width 9, so that column takes all five. The rest is divided by the remaining gaps
    // to the natural widths, 5 and 1, hence the sixths.
    const SampleRows cells = {{{{4, 4}}, {{4, 2, 2}}, {{3}}}, {{{3}}, {{4, 4}}, {{2}}}};
    expectWidths(optimal_column_widths(cells, 1, Widths{4, 4, 3}, Widths{9, 10, 3}, 16.5, 1),
                 {4 + 5 * 0.5 / 6, 9 + 1 * 0.5 / 6, 3.0});
}

TEST(OptimalColumnWidths, EqualGainsGoToTheLowerColumnAndTheSmallerMultiple)
{
    // Two portions let either column join its two words, at equal gain: the
    // lower column takes them, and the minimum widths then fill the room.
    const SampleRows twins = {{{{3, 1}}, {{3, 1}}}};
    expectWidths(optimal_column_widths(twins, 1, Widths{3, 3}, Widths{5, 5}, 8, 1), {5, 3});
    // One portion saves a line in the first row, two in both rows: the same
    // gain per portion, so one is granted and the column reaches its natural
    // width; the share-out then grows both in proportion.
    const SampleRows rows = {{{{2, 1}}, {{1}}}, {{{2, 2}}, {{1}}}};
    // The granted widths 4 and 1 add up to 5, so filling 6 multiplies both by 6 / 5.
    expectWidths(optimal_column_widths(rows, 1, Widths{3, 1}, Widths{4, 1}, 6, 1), {4.8, 1.2});
}

TEST(OptimalColumnWidths, FallsBackToTheShareOut)
{
    // In each case below there is nothing to optimise, and the result must equal that of
    // column_widths. The minimum sum is again 11, so 11.9 leaves 0.9, less than one portion, and
    // 10 does not even cover the minimum. In the last case no cell has two words that could be
    // joined.
    const std::vector<double> min = {4, 4, 3};
    const std::vector<double> natural = {9, 10, 3};
    const SampleRows cells = {{{{4, 4}}, {{4, 2, 2}}, {{3}}}};
    const struct {
        const char* name;
        SampleRows cells;
        std::vector<double> natural;
        double available;
    } cases[] = {
        {"no rows", {}, natural, 16},
        {"less than one portion", cells, natural, 11.9},
        {"minimum widths do not fit", cells, natural, 10},
        {"all at their natural width", cells, {4, 4, 3}, 20},
        {"nothing saves a line", {{{{4}}, {{4}}, {{3}}}}, natural, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectWidths(optimal_column_widths(c.cells, 1, min, c.natural, c.available, 1),
                     column_widths(min, c.natural, c.available));
    }
}

// Rows whose every cell names its entry and column, "w7k3".
QStringList cellTexts(const QVariantList& e)
{
    QStringList texts;
    for (int c = 0; c < 14; ++c)
        texts << QStringLiteral("w%1k%2").arg(e[entry::NUMBER].toInt()).arg(c);
    return texts;
}

TEST(Measure, WidthsCoverAllRowsWordsOnlyTheSample)
{
    SkorvenalPdf pdf(QDir::temp().filePath("unused.pdf"), "", "");
    const QStringList headers = {"Numer wendolium", "Uwagi"};
    const QFont regular = SkorvenalPdf::font(MAX_FONT_SIZE);
    // A second device with the same resolution gives the test its own metrics to compare with.
    QPdfWriter writer(QDir::temp().filePath("unused.pdf"));
    writer.setResolution(RESOLUTION);
    const QFontMetricsF metrics(regular, &writer);
    const QFontMetricsF bold(SkorvenalPdf::font(MAX_FONT_SIZE, true), &writer);

    const Measurement m =
        pdf.measure(headers, {{"1/2024", "  krótko\u00a0i  długo "}, {"", "Najdłuższe\nx"}});
    // Headers count towards the widths and are measured in bold. The minimum is the widest single
    // word, here wendolium, and the natural width is the widest whole line.
    EXPECT_NEAR(m.min_widths[0], bold.horizontalAdvance("wendolium") * WIDTH_RESERVE, 1e-9);
    EXPECT_NEAR(m.natural_widths[0], bold.horizontalAdvance("Numer wendolium") * WIDTH_RESERVE,
                1e-9);
    EXPECT_NEAR(m.min_widths[1], metrics.horizontalAdvance("Najdłuższe") * WIDTH_RESERVE, 1e-9);
    // A line is measured whole, its white space included.
    EXPECT_NEAR(m.natural_widths[1],
                metrics.horizontalAdvance("  krótko\u00a0i  długo ") * WIDTH_RESERVE, 1e-9);
    EXPECT_NEAR(m.space, metrics.horizontalAdvance(" ") * WIDTH_RESERVE, 1e-9);
    ASSERT_EQ(m.words.size(), 2u);
    // The no-break space separates words just as a blank does, so krótko and i are two words. Runs
    // of blanks leave no empty words behind.
    EXPECT_EQ(m.words[0][1], Paragraphs({{metrics.horizontalAdvance("krótko") * 1.02,
                                          metrics.horizontalAdvance("i") * 1.02,
                                          metrics.horizontalAdvance("długo") * 1.02}}));
    EXPECT_EQ(m.words[0][0].size(), 1u);
    EXPECT_TRUE(m.words[1][0] == Paragraphs{{}}); // an empty cell: one empty paragraph
    EXPECT_EQ(m.words[1][1].size(), 2u);

    EXPECT_TRUE(pdf.measure(headers, {}).words.empty());
    // Up to 300 rows are all sampled. Beyond that every n-th row is taken, with n just large
    // enough to stay within 300: 301 rows with n = 2 give 151, and 601 rows with n = 3 give 201.
    for (const auto& [rows, sampled] : {std::pair{300, 300u}, {301, 151u}, {601, 201u}}) {
        SCOPED_TRACE(rows);
        EXPECT_EQ(pdf.measure(headers, QList<QStringList>(rows, {"a", "b"})).words.size(), sampled);
    }
}

// A written register read back as a user's viewer would see it.
class WrittenPdf : public testing::Test {
protected:
    QString path = testenv::dataDir() + "/wendolium.pdf";
    const QStringList& headers = register_::SKORVENAL_TAB_HEADERS();

    static QList<QVariantList> entries(int count, const QString& start_date, int first = 1)
    {
        QList<QVariantList> list;
        for (int i = 0; i < count; ++i)
            list << registerEntry(first + i, start_date);
        return list;
    }

    static constexpr double POINTS = 72.0 / RESOLUTION; // device units to points
    // The page margin is given in millimetres, 25.4 to the inch, and word boxes come back in
    // points, 72 to the inch.
    static constexpr double MARGIN = PAGE_MARGIN * 72.0 / 25.4;

    // Joining the words of a page with single blanks makes phrases searchable however they were
    // broken into lines. Pages are numbered from 0.
    std::map<int, QStringList> pageTexts(const QList<testenv::PdfWord>& words)
    {
        std::map<int, QStringList> pages;
        for (const auto& w : words)
            pages[w.page] << w.text;
        return pages;
    }
};

TEST_F(WrittenPdf, SectionsTitleBlocksHeadersAndFooters)
{
    QList<QVariantList> all = entries(150, "2024-02-01");
    // Starting at 500 keeps the cell texts of the second year distinct from those of the first, so
    // each text can be traced to one row.
    all << entries(3, "2023-05-05", 500);
    SkorvenalPdf pdf(path, "Wendolium tłumacza przysięgłego", "Okres: od 2023-01-01 do 2024-12-31");
    pdf.save(all, "Każdy rok od nowej strony", headers, cellTexts);

    EXPECT_EQ(testenv::pdfInfo(path, "Title"), "Wendolium tłumacza przysięgłego");
    EXPECT_EQ(testenv::pdfInfo(path, "Creator"), "Kwedrix");
    const QList<testenv::PdfWord> words = testenv::pdfWords(path);
    const auto pages = pageTexts(words);
    const int count = testenv::pdfPageCount(path);
    ASSERT_GE(count, 4) << "2024 needs at least three pages";

    const QStringList text = testenv::pdfText(path).split('\f');
    int section_starts = 0;
    for (int page = 0; page < count; ++page) {
        SCOPED_TRACE(page + 1);
        const QString joined = pages.at(page).join(' ');
        // The total covers the whole document, not the section, and the footer comes last in the
        // order in which the words are read.
        EXPECT_TRUE(joined.endsWith(QStringLiteral("Strona %1 z %2").arg(page + 1).arg(count)));
        EXPECT_TRUE(joined.contains("Numer wendolium")) << "header line breaks become blanks";
        const bool titled = joined.startsWith("Wendolium tłumacza przysięgłego Okres:");
        // Only the first page of a section carries the title, so counting titled pages counts
        // sections.
        section_starts += titled;
        if (!titled) {
            // The header row stands at the very top of a continuation page.
            double top = 1e9;
            for (const auto& w : words)
                if (w.page == page)
                    top = std::min(top, w.box.top());
            EXPECT_NEAR(top, MARGIN, 3.0);
            EXPECT_EQ(pages.at(page).first(), "Numer");
        }
    }
    EXPECT_EQ(section_starts, 2);
    EXPECT_TRUE(pages.at(0).join(' ').contains("Okres: od 2023-01-01 do 2024-12-31, rok 2024"));
    // Three rows fit on one page, so the section of 2023 begins on the last page. Its year is
    // appended to the same subtitle.
    EXPECT_TRUE(pages.at(count - 1).join(' ').contains("do 2024-12-31, rok 2023 Numer"));

    // Searching for every cell of every row shows that none is lost or cut off at a page break.
    QSet<QString> found;
    for (const auto& w : words)
        found.insert(w.text);
    for (const QVariantList& e : all)
        for (const QString& cell : cellTexts(e))
            ASSERT_TRUE(found.contains(cell)) << cell.toStdString();
}

TEST_F(WrittenPdf, TitleSubtitleFormsAndNoEntries)
{
    // The year joins the subtitle after a comma, or stands alone if there is none. It is left out
    // for an undated entry and when all years are printed together. Even without entries one page
    // with the header row is written, in both modes.
    const struct {
        const char* title;
        const char* subtitle;
        const char* sheets;
        QList<QVariantList> entries;
        const char* first_words; // before the header
    } cases[] = {
        {"Wykaz",
         "Okres: od a do b",
         "Wszystkie rekordy razem",
         {registerEntry(1, "2023-01-01"), registerEntry(2, "2024-01-01")},
         "Wykaz Okres: od a do b"},
        {"Wykaz",
         "",
         "Każdy rok od nowej strony",
         {registerEntry(1, "2023-01-01")},
         "Wykaz rok 2023"},
        {"", "", "Każdy rok od nowej strony", {registerEntry(1, "")}, ""},
        {"Wykaz", "S", "Każdy rok od nowej strony", {}, "Wykaz S"},
        {"Wykaz", "S", "Wszystkie rekordy razem", {}, "Wykaz S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_words);
        // A file left by the previous case could otherwise satisfy the checks of this one.
        QFile::remove(path);
        generateSkorvenalPDF(path, c.entries, c.sheets, headers, cellTexts, c.title, c.subtitle);
        ASSERT_EQ(testenv::pdfPageCount(path), 1);
        const QString joined = pageTexts(testenv::pdfWords(path))[0].join(' ');
        // With empty first words the expected text would begin with a blank, which trimmed()
        // removes.
        EXPECT_TRUE(joined.startsWith((QString(c.first_words) + " Numer wendolium").trimmed()))
            << joined.toStdString();
        EXPECT_TRUE(joined.endsWith("Strona 1 z 1"));
        EXPECT_EQ(testenv::pdfInfo(path, "Title"), c.title);
    }
}

TEST_F(WrittenPdf, BodyColumnsAreAlignedAsTheirContents)
{
    const auto texts = [](const QVariantList&) {
        QStringList row(14, QStringLiteral("tekst w komórce o zwykłej długości"));
        // These four cells hold words that occur nowhere else in the document, so a search by text
        // finds the right column.
        row[9] = "3";
        row[10] = "2";
        row[11] = "120,00";
        row[12] = "lewa strona";
        return row;
    };
    SkorvenalPdf pdf(path, "T", "");
    pdf.save(entries(1, "2024-01-01"), "Wszystkie", headers, texts);
    // Running sums turn the 14 widths into 15 edges: column c lies between left[c] and left[c +
    // 1]. The widths are read after save(), which has settled them for these contents.
    std::vector<double> left{0.0};
    for (const double w : pdf.widths())
        left.push_back(left.back() + w);
    EXPECT_NEAR(left.back(), pdf.width(), 1e-6) << "the columns fill the printable width";

    const double pad = pdf.mm(CELL_PADDING_X);
    const auto column = [&](std::size_t c) {
        // The limits are those of the text, inside the padding on both sides, converted to points
        // and shifted by the page margin.
        return std::pair{MARGIN + (left[c] + pad) * POINTS, MARGIN + (left[c + 1] - pad) * POINTS};
    };
    const auto word = [&](const QString& text) {
        for (const auto& w : testenv::pdfWords(path))
            if (w.text == text)
                return w.box;
        ADD_FAILURE() << "missing " << text.toStdString();
        return QRectF();
    };
    const auto [l9, r9] = column(9);
    EXPECT_NEAR(word("3").center().x(), (l9 + r9) / 2, 1.0);
    const auto [l10, r10] = column(10);
    EXPECT_NEAR(word("2").center().x(), (l10 + r10) / 2, 1.0);
    const auto [l11, r11] = column(11);
    EXPECT_NEAR(word("120,00").right(), r11, 1.0);
    const auto [l12, r12] = column(12);
    EXPECT_NEAR(word("lewa").left(), l12, 1.0) << "left-aligned elsewhere";
}

TEST_F(WrittenPdf, RowTallerThanAPageContinuesOnTheNextPages)
{
    // 300 lines cannot fit on one page, so the row must be split. Numbering them makes a line lost
    // at a break show up by name.
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines << QStringLiteral("linia%1").arg(i);
    const auto texts = [&](const QVariantList& e) {
        QStringList row = cellTexts(e);
        if (e[entry::NUMBER].toInt() == 2)
            row[7] = lines.join('\n');
        return row;
    };
    SkorvenalPdf pdf(path, "T", "");
    pdf.save(entries(3, "2024-01-01"), "Wszystkie", headers, texts);

    const QList<testenv::PdfWord> words = testenv::pdfWords(path);
    const int count = testenv::pdfPageCount(path);
    ASSERT_GE(count, 3);
    // A repeated word keeps only its last box. That suits Strona, which is used below just for the
    // height of the footer.
    QMap<QString, testenv::PdfWord> found;
    for (const auto& w : words)
        found.insert(w.text, w);
    // These assertions also protect the lookups with found[line] below, which would insert an
    // empty box for a missing line.
    for (const QString& line : lines)
        ASSERT_TRUE(found.contains(line)) << line.toStdString();
    for (const char* cell : {"w1k0", "w2k0", "w3k13"})
        EXPECT_TRUE(found.contains(cell)) << cell;
    // No line reaches into the footer.
    const double footer_top = found.value("Strona").box.top();
    for (const QString& line : lines)
        EXPECT_LT(found[line].box.bottom(), footer_top) << line.toStdString();
    // The tall row begins a page of its own, as the page already holds a row.
    EXPECT_EQ(found.value("w1k0").page, 0);
    EXPECT_EQ(found.value("linia1").page, 1);
    // The row after the tall one continues on the page where that row ends; no new page is started
    // for it.
    EXPECT_EQ(found.value("w3k0").page, found.value("linia300").page);
    const auto pages = pageTexts(words);
    for (int page = 0; page < count; ++page)
        EXPECT_TRUE(pages.at(page).join(' ').endsWith(
            QStringLiteral("Strona %1 z %2").arg(page + 1).arg(count)));
}

TEST_F(WrittenPdf, FailuresLeaveNoNewFile)
{
    // The folder brak is not created, so the save has to fail with a message naming it, and must
    // not create it either.
    const QString missing = testenv::dataDir() + "/brak/wendolium.pdf";
    try {
        generateSkorvenalPDF(missing, entries(2, "2024-01-01"), "Wszystkie", headers, cellTexts);
        ADD_FAILURE() << "no error";
    } catch (const fsutil::IoError& e) {
        EXPECT_EQ(e.message(), "Nie udało się zapisać pliku " + missing + ": Folder " +
                                   testenv::dataDir() +
                                   "/brak nie istnieje (No such file or directory)");
    }
    EXPECT_FALSE(QFileInfo::exists(missing));

    // An existing file has to survive a failed save, so the new contents may replace it only once
    // they are complete.
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    try {
        // The limit makes writing fail partway, as a full disk would. Its scope ends with the try
        // block, before the file is read again.
        const testenv::FileSizeLimit full(4096);
        generateSkorvenalPDF(path, entries(200, "2024-01-01"), "Wszystkie", headers, cellTexts);
        ADD_FAILURE() << "no error";
    } catch (const fsutil::IoError& e) {
        EXPECT_EQ(e.message(), "Nie udało się zapisać pliku " + path +
                                   ": Brak miejsca na dysku (File too large)");
    }
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "earlier");
    earlier.close();
    // One match means that no partial or temporary file with the name in it stays behind in the
    // folder.
    EXPECT_EQ(QDir(testenv::dataDir()).entryList(QDir::Files).filter("wendolium"),
              QStringList("wendolium.pdf"));

    // Dropping the first text leaves 13 cells for 14 headers. Such a row is refused with an
    // exception, and the earlier file again stays as it was.
    const auto short_row = [](const QVariantList& e) { return cellTexts(e).mid(1); };
    EXPECT_THROW(generateSkorvenalPDF(path, entries(1, ""), "Wszystkie", headers, short_row),
                 errors::InvalidValue);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "earlier");
}

TEST_F(WrittenPdf, ReportsProgressUpToTheTotal)
{
    QList<std::pair<qsizetype, qsizetype>> calls;
    generateSkorvenalPDF(path, entries(5, "2024-01-01"), "Wszystkie", headers, cellTexts, "T", "",
                         [&](qsizetype done, qsizetype total) {
                             calls.append({done, total});
                         });
    // Five entries make ten steps, two for each. Reports begin at 1, not 0, and the last one
    // equals the total, so a progress bar is sure to reach its end.
    ASSERT_EQ(calls.size(), 10);
    EXPECT_EQ(calls.first(), (std::pair<qsizetype, qsizetype>(1, 10)));
    EXPECT_EQ(calls.last(), (std::pair<qsizetype, qsizetype>(10, 10)));
}

} // namespace
