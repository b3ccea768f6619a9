/*
 * Checks how a register entry turns into a row of display strings, and how a list of entries turns
 * into a workbook on disk. The row tests start from one complete entry, swap single values by
 * position, and compare the whole row or one cell by its index. The workbook tests write through
 * documents::generateSkorvenal into the test data folder, read the file back and compare sheets,
 * cells and formatting. Where they expect whole rows they call documents::skorvenal_row, so they
 * rely on the row tests for the content. The failure tests also list the folder, which must hold
 * the earlier file alone or nothing.
 */
#include "Main/documents.h"

#include "Main/db/register.h"
#include "Main/errors.h"
#include "Main/fsutil.h"

#include "support/filesizelimit.h"
#include "support/testenv.h"
#include "support/workbookfiles.h"

#include <QDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

namespace at = register_::skorvenal_entry;

// The sheet layout is chosen by passing one of these two texts. This one groups entries by the
// first four characters of the start date, so 2024-05-01 goes to the sheet 2024.
const QString YEARLY = QStringLiteral("Każdy rok w osobnej zakładce");
// Puts the entries on a single sheet named Wendolium, whatever their years.
const QString ALL_IN_ONE = QStringLiteral("Wszystkie rekordy w jednej zakładce");

// A certified written translation as the register query gives it, with the
// values of `changes` in place of its own.
QVariantList entry(std::initializer_list<std::pair<qsizetype, QVariant>> changes = {})
{
    // The order is that of the query, which the at:: positions index. A finished row has fourteen
    // cells against seventeen values here, and joins date and creator into one, so a position in
    // this list is not a cell index of the row.
    QVariantList values = {
        QStringLiteral("7/2024"),
        QStringLiteral("2024-03-01"),
        QStringLiteral("2024-03-05"),
        QStringLiteral("Jan Kowalski"),
        QStringLiteral("Akt urodzenia"),
        QStringLiteral("2001-02-03"),
        QStringLiteral("USC Kraków"),
        QStringLiteral("angielski"),
        QStringLiteral("Bez zastrzeżeń"),
        QStringLiteral("Pisemne poświadczone tłumaczenie z angielskiego na polski"),
        QStringLiteral("2.5"),
        QStringLiteral("1"),
        QStringLiteral("120.5"),
        7,
        QStringLiteral("angielski"),
        QStringLiteral("NIE"),
        QStringLiteral("EUR"),
    };
    // Changes are applied from left to right, so the later of two for the same position wins. A
    // position must lie inside the list: operator[] replaces a value and doesn't extend the list.
    for (const auto& [position, value] : changes)
        values[position] = value;
    return values;
}

// Lets the tables hold plain char literals with Polish letters. An empty literal gives an empty
// QString, which compares equal to a null one, so the tests don't tell the two apart.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The beginning of the activity text picks the kind. A written translation fills the document
// cells and leaves the last two empty. "Ustne" empties cells 2, 4 to 7 and 10 and moves the
// document's description to cell 12. "Odmowa" empties the same cells and puts the document's name
// alone in cell 13; its null number becomes an empty cell.
TEST(SkorvenalRow, EachKindFillsItsOwnCells)
{
    const QString oral = QStringLiteral("Ustne poświadczone tłumaczenie z angielskiego na polski");
    const QString refusal = QStringLiteral("Odmowa tłumaczenia z angielskiego na polski");
    // The kind is matched with regard to case: this text gives the full row of a written
    // translation, not that of an oral one.
    const QString lowerOral = QStringLiteral("ustne tłumaczenie z angielskiego na polski");
    const struct {
        const char* kind;
        QVariantList entry;
        QStringList row;
    } cases[] = {
        {"document",
         entry(),
         {"7/2024", "2024-03-01", "2024-03-05", "Jan Kowalski", "Akt urodzenia",
          "2001-02-03, USC Kraków", "angielski", text("Bez zastrzeżeń"),
          text("Pisemne poświadczone tłumaczenie z angielskiego na polski"), "2,5", "2", "120,50",
          "", ""}},
        {"oral",
         entry({{at::ACTIVITY, oral}}),
         {"7/2024", "2024-03-01", "", "Jan Kowalski", "", "", "", "", oral, "2,5", "", "120,50",
          text("Akt urodzenia, 2001-02-03, USC Kraków"), ""}},
        {"refusal",
         entry({{at::ACTIVITY, refusal}, {at::NUMBER, QVariant()}}),
         {"", "2024-03-01", "", "Jan Kowalski", "", "", "", "", refusal, "2,5", "", "120,50", "",
          "Akt urodzenia"}},
        {"lower-case ustne",
         entry({{at::ACTIVITY, lowerOral}}),
         {"7/2024", "2024-03-01", "2024-03-05", "Jan Kowalski", "Akt urodzenia",
          "2001-02-03, USC Kraków", "angielski", text("Bez zastrzeżeń"), lowerOral, "2,5", "2",
          "120,50", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // "Nie" turns wrapping off, so the expected cells hold no added line breaks.
        EXPECT_EQ(documents::skorvenal_row(c.entry, QStringLiteral("Nie")), c.row);
    }
}

// Parts are joined with a comma and a space, and only empty or null ones are skipped: a single
// blank still counts, giving " , USC Kraków". Copies are cut to a whole number towards zero and
// one is added, so "2.7" gives 3 and "-0.5" gives 1, where rounding down would give 0. Text that
// is no finite number counts as zero copies. Pages keep their digits with a decimal comma; fees
// get two decimals.
TEST(SkorvenalRow, JoinsPagesCopiesAndFee)
{
    const QString oral = QStringLiteral("Ustne tłumaczenie z angielskiego na polski");
    const QString refusal = QStringLiteral("Odmowa tłumaczenia z angielskiego na polski");
    const struct {
        const char* what;
        QVariantList entry;
        // Index into the finished row, not a position in the entry: 5 is date and creator, 9
        // pages, 10 copies, 11 the fee and 12 the oral description.
        int index;
        const char* cell;
    } cases[] = {
        {"no-date mark without a creator",
         entry({{at::DOCUMENT_DATE, "b.d."}, {at::DOCUMENT_CREATOR, ""}}), 5, "b.d."},
        {"neither date nor creator",
         entry({{at::DOCUMENT_DATE, QVariant()}, {at::DOCUMENT_CREATOR, ""}}), 5, ""},
        {"a blank part counts", entry({{at::DOCUMENT_DATE, " "}}), 5, " , USC Kraków"},
        {"oral without its parts",
         entry({{at::ACTIVITY, oral},
                {at::DOCUMENT, ""},
                {at::DOCUMENT_DATE, ""},
                {at::DOCUMENT_CREATOR, QVariant()}}),
         12, ""},
        {"oral with the creator only",
         entry({{at::ACTIVITY, oral}, {at::DOCUMENT, ""}, {at::DOCUMENT_DATE, ""}}), 12,
         "USC Kraków"},
        {"empty pages", entry({{at::PAGES, ""}}), 9, "0"},
        {"null pages", entry({{at::PAGES, QVariant()}}), 9, "0"},
        {"pages with a point", entry({{at::PAGES, "1.5"}}), 9, "1,5"},
        {"pages with a comma", entry({{at::PAGES, "1,5"}}), 9, "1,5"},
        {"two copies", entry({{at::COPIES, "2"}}), 10, "3"},
        {"a fraction of a copy", entry({{at::COPIES, "2.7"}}), 10, "3"},
        {"no copies", entry({{at::COPIES, ""}}), 10, "1"},
        {"null copies", entry({{at::COPIES, QVariant()}}), 10, "1"},
        {"a negative fraction", entry({{at::COPIES, "-0.5"}}), 10, "1"},
        {"unreadable copies", entry({{at::COPIES, "dwa"}}), 10, "1"},
        {"infinite copies", entry({{at::COPIES, "inf"}}), 10, "1"},
        {"copies not a number", entry({{at::COPIES, "nan"}}), 10, "1"},
        {"fee of a refusal", entry({{at::ACTIVITY, refusal}, {at::FEE, "40"}}), 11, "40,00"},
        {"fee of an oral translation", entry({{at::ACTIVITY, oral}, {at::FEE, "1,5"}}), 11, "1,50"},
        {"no fee", entry({{at::FEE, QVariant()}}), 11, "0,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // value() gives an empty string past the end of the row, so a row that is too short can't
        // stop the remaining cases.
        EXPECT_EQ(documents::skorvenal_row(c.entry, QStringLiteral("Nie")).value(c.index),
                  text(c.cell));
    }
}

// Each column has its own line length. Thirty letters without a break are cut after 24, leaving
// YZ1234. At 12, "Kowalska-" and "Nowakowska" part after the hyphen, which stays on the first
// line. "Świadectwo ukończenia" takes 21 characters and " szkoły" would make it 28, so the break
// comes before that word.
TEST(SkorvenalRow, WrapsOnlyWhenAskedExactly)
{
    const QString thirty = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
    const struct {
        const char* what;
        // The value goes in at this position of the entry and is looked up at `index` in the row;
        // the two differ for the cells after the joined date and creator.
        qsizetype position;
        QString value;
        int index;
        QString wrapped;
    } cases[] = {
        {"a long name at 24", at::CUSTOMER, thirty, 3,
         QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX\nYZ1234")},
        {"after a hyphen at 12", at::LANGUAGE, QStringLiteral("Kowalska-Nowakowska"), 6,
         QStringLiteral("Kowalska-\nNowakowska")},
        {"a line feed re-flowed", at::CUSTOMER, QStringLiteral("Jan\nKowalski"), 3,
         QStringLiteral("Jan Kowalski")},
        {"blanks only", at::NOTES, QStringLiteral("   "), 7, QString()},
        {"words at 24", at::DOCUMENT, QStringLiteral("Świadectwo ukończenia szkoły podstawowej"), 4,
         QStringLiteral("Świadectwo ukończenia\nszkoły podstawowej")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same entry serves both choices, so a difference between the results can come only
        // from the wrap text.
        const QVariantList wrapped = entry({{c.position, c.value}});
        EXPECT_EQ(documents::skorvenal_row(wrapped, QStringLiteral("Tak")).value(c.index),
                  c.wrapped);
        // A different case or a trailing blank counts as no. The value then comes back untouched,
        // with its own line feed or blanks, which wrapping would have replaced or dropped.
        for (const char* choice : {"Nie", "tak", "Tak "})
            EXPECT_EQ(documents::skorvenal_row(wrapped, text(choice)).value(c.index), c.value)
                << choice;
    }
}

TEST(SkorvenalRow, WrapsTheActivityAndTheOralDescription)
{
    const QVariantList oral = entry({{at::ACTIVITY, QStringLiteral("Ustne tłumaczenie z "
                                                                   "angielskiego na polski")}});
    const QStringList row = documents::skorvenal_row(oral, QStringLiteral("Tak"));
    // "tłumaczenie z" with 13 characters still fits on a line, while "angielskiego na" with 15
    // does not.
    EXPECT_EQ(row[8], QStringLiteral("Ustne\ntłumaczenie z\nangielskiego\nna polski"));
    // The parts are joined first and the result is wrapped afterwards, so a line may end inside a
    // part: "2001-02-03, USC" has 15 characters and adding " Kraków" would make 22.
    EXPECT_EQ(row[12], QStringLiteral("Akt urodzenia,\n2001-02-03, USC\nKraków"));
}

// The tests share one target path in the data folder and compare the folder's full listing, so
// each has to begin with no files there.
class RegisterWorkbook : public ::testing::Test {
protected:
    // Only builds the path. A name with a subfolder is accepted and the folder is not created,
    // which the missing-folder test needs.
    QString path(const QString& name = QStringLiteral("wendolium.xlsx")) const
    {
        return QDir(testenv::dataDir()).filePath(name);
    }

    // What is left in the folder: no temporary file may stay behind.
    QStringList files() const
    {
        // Without QDir::Hidden a leftover whose name begins with a dot would go unnoticed.
        // Subfolders are not listed.
        return QDir(testenv::dataDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Writes without a progress callback and reads the result back. An exception from the
    // generator leaves before the reading, so tests that expect a refusal can call this too. Each
    // call writes to the same path, replacing the result of the one before.
    QList<testenv::WorkbookSheet> write(const QList<QVariantList>& entries,
                                        const QString& sheets = YEARLY,
                                        const QString& wrap = QStringLiteral("Nie"))
    {
        documents::generateSkorvenal(path(), entries, sheets, wrap);
        return testenv::readWorkbook(path());
    }
};

// The first row expected on each sheet, taken from the column definitions so that a changed header
// needs no change here.
QStringList headers()
{
    QStringList texts;
    for (const documents::SkorvenalColumn& column : documents::SKORVENAL_COLUMNS())
        texts << column.header;
    return texts;
}

// Varies only the start date, which decides the sheet, and the number, which lands in the first
// cell and so tells the entries apart after reading.
QVariantList started(const char* date, const char* number)
{
    return entry({{at::START_DATE, text(date)}, {at::NUMBER, text(number)}});
}

TEST_F(RegisterWorkbook, SheetPerYearInOrderOfFirstEntry)
{
    // The years alternate on purpose: the third entry has to return to the first sheet, so
    // grouping must not depend on sorted input, and 2024 stays ahead of 2023 because it came
    // first.
    const auto sheets = write({started("2024-05-01", "3/2024"), started("2023-12-30", "9/2023"),
                               started("2024-01-02", "1/2024")});
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].name, "2024");
    EXPECT_EQ(sheets[1].name, "2023");
    const auto first = testenv::texts(sheets[0]);
    // The header and two entries. The size is asserted because the lines below index into the
    // list.
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0], headers());
    EXPECT_EQ(first[1].first(), "3/2024");
    EXPECT_EQ(first[2].first(), "1/2024");
    const auto second = testenv::texts(sheets[1]);
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second[0], headers());
    EXPECT_EQ(second[1],
              documents::skorvenal_row(started("2023-12-30", "9/2023"), QStringLiteral("Nie")));
    EXPECT_EQ(files(), QStringList{QStringLiteral("wendolium.xlsx")});
}

TEST_F(RegisterWorkbook, OneSheetHoldsEveryEntryInTheGivenOrder)
{
    // The same entries as in the test above, so only the layout text accounts for the single
    // sheet.
    const auto sheets = write({started("2024-05-01", "3/2024"), started("2023-12-30", "9/2023"),
                               started("2024-01-02", "1/2024")},
                              ALL_IN_ONE);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].name, "Wendolium");
    QStringList numbers;
    for (const QStringList& row : testenv::texts(sheets[0]))
        numbers << row.first();
    // The header of the first column carries its own line feed, even with wrapping off.
    EXPECT_EQ(numbers,
              (QStringList{QStringLiteral("Numer\nwendolium"), "3/2024", "9/2023", "1/2024"}));
}

TEST_F(RegisterWorkbook, EntriesWithoutAStartDateShareTheSheetNamedSheet)
{
    // An empty start date and a null one end up on the same sheet. It stands first because the
    // first entry opened it, and the entry of 2024 between the two does not split it.
    const auto sheets = write({started("", "1/2024"), started("2024-01-02", "2/2024"),
                               entry({{at::START_DATE, QVariant()}})});
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].name, "Sheet");
    // The header and the two entries without a date.
    EXPECT_EQ(sheets[0].rows.size(), 3);
    EXPECT_EQ(sheets[1].name, "2024");
}

// With no entries the headers alone set the widths: H's first line is
// longer than its minimum.
TEST_F(RegisterWorkbook, NoEntriesGiveTheHeaderAlone)
{
    // With no entry there is no year to name a sheet after, so the yearly layout also falls back
    // to the name Wendolium.
    const auto sheets = write({});
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].name, "Wendolium");
    EXPECT_EQ(testenv::texts(sheets[0]), QList<QStringList>{headers()});
    // A2 is the top left cell of the part that scrolls, which leaves row 1 in place.
    EXPECT_EQ(sheets[0].frozenAt, "A2");
    EXPECT_EQ(sheets[0].columnWidths,
              (QList<double>{12, 12, 16, 25, 27, 27, 12, 25, 18, 12, 13, 18, 25, 25}));
}

TEST_F(RegisterWorkbook, HeaderIsBoldAndFrozenEveryCellWrappedAtTheTop)
{
    // An oral translation of 2024 and a written one of 2023, so the formatting is checked on two
    // sheets and on cells that a kind leaves empty.
    const auto sheets = write({entry({{at::ACTIVITY, QStringLiteral("Ustne tłumaczenie")}}),
                               started("2023-01-01", "1/2023")});
    ASSERT_EQ(sheets.size(), 2);
    for (const testenv::WorkbookSheet& sheet : sheets) {
        SCOPED_TRACE(sheet.name.toStdString());
        EXPECT_EQ(sheet.frozenAt, "A2");
        ASSERT_EQ(sheet.rows.size(), 2);
        for (qsizetype row = 0; row < sheet.rows.size(); ++row) {
            // Cells without text count as well: a missing one would shorten the row and have no
            // format to check.
            ASSERT_EQ(sheet.rows[row].size(), 14) << "row " << row;
            for (const testenv::WorkbookCell& cell : sheet.rows[row]) {
                SCOPED_TRACE(cell.text.toStdString());
                EXPECT_EQ(cell.bold, row == 0);
                EXPECT_TRUE(cell.wrapped);
                EXPECT_TRUE(cell.topAligned);
                EXPECT_FALSE(cell.alignedLeftOrRight);
            }
        }
    }
    // Three line feeds make this header four lines high.
    EXPECT_EQ(sheets[0].rows[0][8].text.count(u'\n'), 3);
    // The cells an oral translation leaves empty are there, formatted.
    EXPECT_TRUE(sheets[0].rows[1][2].text.isEmpty());
}

// A column is as wide as its longest line plus 2, at least as wide as its minimum or header needs,
// and at most 80. Unwrapped, the 47 letters of the name give 49 and the 57 of the activity give
// 59, while the hundred letters stop at 80. Wrapped at 24, name and notes need only 26.
TEST_F(RegisterWorkbook, ColumnsWidenWithTheirLongestLineUpToTheLimit)
{
    const QString hundred(100, u'x');
    const QString name = QStringLiteral("Urząd Miasta Stołecznego Warszawy Wydział Spraw");
    const QVariantList long_entry =
        entry({{at::NOTES, hundred},
               {at::CUSTOMER, name},
               {at::DOCUMENT, QStringLiteral("Dyplom\n") + QString(30, u'd')}});
    const struct {
        const char* wrap;
        QList<double> widths;
    } cases[] = {
        {"Nie", {12, 12, 16, 49, 32, 27, 12, 80, 59, 12, 13, 18, 25, 25}},
        {"Tak", {12, 12, 16, 26, 27, 27, 12, 26, 18, 12, 13, 18, 25, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wrap);
        const auto sheets = write({entry(), long_entry}, YEARLY, text(c.wrap));
        ASSERT_EQ(sheets.size(), 1);
        EXPECT_EQ(sheets[0].columnWidths, c.widths);
        const auto rows = testenv::texts(sheets[0]);
        ASSERT_EQ(rows.size(), 3);
        // The width limit affects the column alone; the text in the cells stays complete.
        EXPECT_EQ(rows[1], documents::skorvenal_row(entry(), text(c.wrap)));
        EXPECT_EQ(rows[2], documents::skorvenal_row(long_entry, text(c.wrap)));
    }
}

TEST_F(RegisterWorkbook, EveryTextIsKeptAsText)
{
    // One character outside the basic plane, which QString stores as two UTF-16 units.
    const QString surrogate = QString::fromUcs4(U"\U0001F600");
    // This is 32,770 characters in 32,771 units. The cut after 32,767 characters keeps the pair
    // whole and drops "bcd", so the text read back has 32,768 units.
    const QString nearLimit = QString(32766, u'a') + surrogate + QStringLiteral("bcd");
    const struct {
        const char* what;
        // What goes into the entry, against what the reader gives back after undoing the escapes
        // of the file format, in which _x0041_ would otherwise be read as the letter A.
        QString stored;
        QString shown;
    } cases[] = {
        {"a formula", QStringLiteral("=1+1"), QStringLiteral("=1+1")},
        {"a number", QStringLiteral("0012"), QStringLiteral("0012")},
        {"control characters",
         QStringLiteral("a\x01"
                        "b\x1f"
                        "\tc\rd\x7f"),
         QStringLiteral("a\x01"
                        "b\x1f"
                        "\tc\rd\x7f")},
        {"NUL", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"),
         QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")},
        {"a literal escape", QStringLiteral("_x0041_ i _X0041_"),
         QStringLiteral("_x0041_ i _X0041_")},
        {"an escaped underscore", QStringLiteral("_x005F_x0041_"), QStringLiteral("_x005F_x0041_")},
        {"40,000 characters", QString(40000, u'z'), QString(32767, u'z')},
        {"a pair at the cut", nearLimit, nearLimit.left(32766 + 2)},
        // An escaped underscore is six characters longer: the cut makes room.
        {"escapes near the cut", QStringLiteral("_x0041_") + QString(32760, u'e'),
         QStringLiteral("_x0041_") + QString(32760 - 6, u'e')},
    };
    // The texts go into one workbook. The entries share a start date, so they lie on one sheet in
    // the order of the cases.
    QList<QVariantList> entries;
    for (const auto& c : cases)
        entries << entry({{at::NOTES, c.stored}});
    const auto sheets = write(entries);
    ASSERT_EQ(sheets.size(), 1);
    ASSERT_EQ(sheets[0].rows.size(), qsizetype(std::size(cases)) + 1);
    // Starts at 1 to step over the header and moves on with each case.
    for (qsizetype row = 1; const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testenv::WorkbookCell& cell = sheets[0].rows[row++][7];
        // Stored by its look, "=1+1" would become a formula and "0012" would lose its zeros.
        EXPECT_TRUE(cell.isText);
        // Comparing the lengths first and then a plain bool keeps tens of thousands of characters
        // out of a failure message.
        EXPECT_EQ(cell.text.size(), c.shown.size());
        EXPECT_TRUE(cell.text == c.shown);
    }
}

TEST_F(RegisterWorkbook, ReplacesAnEarlierFile)
{
    // The earlier content is no workbook, so the reading below works only if the file was replaced
    // as a whole.
    testenv::writeFile(path(), "stary plik");
    const auto sheets = write({entry()});
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].rows.size(), 2);
    EXPECT_EQ(files(), QStringList{QStringLiteral("wendolium.xlsx")});
}

// Progress comes after each 500 rows and once more at the end with the remainder, so 1234 rows
// give three calls. The first number is the running count, not the size of the last batch.
TEST_F(RegisterWorkbook, ProgressIsToldAsRowsAreWritten)
{
    const QList<QVariantList> entries(1234, entry());
    QList<std::pair<qsizetype, qsizetype>> told;
    documents::generateSkorvenal(path(), entries, YEARLY, QStringLiteral("Nie"),
                                 [&](qsizetype written, qsizetype total) {
                                     told.append({written, total});
                                 });
    EXPECT_EQ(told,
              (QList<std::pair<qsizetype, qsizetype>>{{500, 1234}, {1000, 1234}, {1234, 1234}}));
}

// Excel forbids these characters in a sheet name, and an apostrophe at either end of it. The name
// is the first four characters of the start date, so "'024-01-01" fails by its beginning and
// "202'" by its end.
TEST_F(RegisterWorkbook, RefusedSheetNamesWriteNothing)
{
    const struct {
        const char* start;
        const char* name;
    } cases[] = {
        {"20[4-01-01", "20[4"}, {"2:24-01-01", "2:24"}, {"20*4", "20*4"},       {"20?4", "20?4"},
        {"20/4", "20/4"},       {"20\\4", "20\\4"},     {"'024-01-01", "'024"}, {"202'", "202'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        testenv::writeFile(path(), "stary plik");
        try {
            // A valid entry goes first, so the refusal has to leave the earlier file alone even
            // when another sheet could have been written.
            write({entry(), started(c.start, "1/2024")});
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << "written";
        } catch (const errors::InvalidValue& error) {
            // The message names both the full start date and the sheet name cut from it.
            EXPECT_EQ(error.message(),
                      text("Z daty przyjęcia zlecenia „%1” nie można utworzyć arkusza „%2”.")
                          .arg(text(c.start), text(c.name)));
        }
        EXPECT_EQ(testenv::readFile(path()), "stary plik");
        EXPECT_EQ(files(), QStringList{QStringLiteral("wendolium.xlsx")});
    }
}

// Excel compares sheet names without regard to case, so "abcd" and "ABCD" can't stand in one
// workbook. The entries are refused instead of being merged or renamed.
TEST_F(RegisterWorkbook, ANameDifferingOnlyInCaseIsRefused)
{
    EXPECT_THROW(write({started("abcd-01-01", "1"), started("ABCD-01-01", "2")}),
                 errors::InvalidValue);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(RegisterWorkbook, MissingFolderIsAFileError)
{
    const QString target = path(QStringLiteral("brak/wendolium.xlsx"));
    try {
        // Called directly because write() has no parameter for another path.
        documents::generateSkorvenal(target, {entry()}, YEARLY, QStringLiteral("Nie"));
        ADD_FAILURE() << "reported as written";
    } catch (const fsutil::IoError& error) {
        // The message names the target and then the missing folder; the part in brackets is the
        // system's own text for the error.
        EXPECT_EQ(error.message(), QStringLiteral("Nie udało się zapisać pliku ") + target +
                                       QStringLiteral(": Folder ") + path(QStringLiteral("brak")) +
                                       QStringLiteral(" nie istnieje (No such file or directory)"));
    }
    EXPECT_TRUE(files().isEmpty());
}

// The library's own temporary files are cut short without an error: the
// larger limit lets it close the workbook and believe it whole.
TEST_F(RegisterWorkbook, FullDiskLeavesTheEarlierFile)
{
    // The rows must produce more data than the larger limit allows, or the second round would
    // succeed.
    const QList<QVariantList> entries(3000, entry());
    for (const rlim_t limit : {rlim_t(512), rlim_t(64 * 1024)}) {
        SCOPED_TRACE(limit);
        testenv::writeFile(path(), "stary plik");
        try {
            // Lives inside the try block, so it is destroyed before the handler runs and before
            // the next round writes its file.
            const testenv::FileSizeLimit full(limit);
            documents::generateSkorvenal(path(), entries, YEARLY, QStringLiteral("Nie"));
            ADD_FAILURE() << "reported as written";
        } catch (const fsutil::IoError& error) {
            // Past the library's unchecked writes no errno is left to tell the reason.
            EXPECT_EQ(error.message(),
                      QStringLiteral("Nie udało się zapisać pliku ") + path() +
                          (limit == 512 ? QStringLiteral(": Brak miejsca na dysku (File too large)")
                                        : QString()));
        }
        // Both limits must leave the old content readable, whether the failure came with an error
        // code or was noticed later.
        EXPECT_EQ(testenv::readFile(path()), "stary plik");
        EXPECT_EQ(files(), QStringList{QStringLiteral("wendolium.xlsx")});
    }
}

} // namespace
