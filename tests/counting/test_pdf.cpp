/*
 * Builds PDF files in the test data directory, extracts their text and compares it with an exact
 * string, the scan message or the refusal for that file name. Ordinary pages are drawn through
 * Qt's PDF writer, while page trees, font maps and documents without pages, which need exact
 * control, are put together from raw objects. The later tests check layout spacing, damaged input,
 * lowered limits and parallel reads.
 */
#include "Main/counting.h"

#include "support/countingtest.h"
#include "support/pdfobjects.h"
#include "support/qtprint.h"
#include "support/testenv.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <vector>

namespace {

using testenv::extraction;
using testenv::refused;

// Expected when a document has pages but none of them yields more than spaces. The comparison is
// exact, so the wording must match the program's own.
const QString SCAN = QStringLiteral("! PDF bez tekstu (skan) – nie da się policzyć znaków");

QString pdfPath(const char* name)
{
    return testenv::dataDir() + u'/' + QString::fromUtf8(name);
}

using PageDrawing = std::function<void(QPainter&)>;

// A PDF of one page per drawing, A4 at 72 dots per inch, in DejaVu Sans.
QString writtenPdf(const char* name, const std::vector<PageDrawing>& pages)
{
    const QString path = pdfPath(name);
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one painter unit is one point, so the coordinates in the drawings are
    // points. It has to be set before the painter starts on the writer.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The painter already begins on a first page, so breaks go only between drawings: three
        // drawings need two. An empty list would still give one page, which is why the document
        // without pages is written by hand.
        if (i > 0)
            writer.newPage();
        pages[i](painter);
    }
    // Ending the painter completes the file on disk, which callers read as soon as they have the
    // path.
    painter.end();
    return path;
}

PageDrawing lines(const QStringList& text, int x = 72)
{
    // Captures by value, because the drawing runs after the caller's list may be gone. Baselines
    // lie 16 points apart from 100 down, so the longest list used here, 40 lines, ends at 724 and
    // stays on the A4 page.
    return [=](QPainter& painter) {
        for (qsizetype i = 0; i < text.size(); ++i)
            painter.drawText(x, 100 + int(i) * 16, text[i]);
    };
}

void nothing(QPainter&) {}

void picture(QPainter& painter)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    painter.drawImage(QPointF(72, 72), image);
}

// A PDF written by hand, one page per content stream, text in Helvetica;
// `toUnicode` is the font's own map of codes to text, if any.
QByteArray handPdf(const std::vector<QByteArray>& contents, const QByteArray& toUnicode = {})
{
    std::vector<QByteArray> objects;
    QByteArray kids;
    // Objects 1 to 3 are the catalog, the page tree and the font; after them each page is followed
    // by its content stream. Two contents give pages 4 and 6, streams 5 and 7, and the font map,
    // if present, is 8. The references rely on the order of the push_back calls below, so the two
    // must change together.
    const int firstPage = 4;
    for (std::size_t i = 0; i < contents.size(); ++i)
        kids += QByteArray::number(firstPage + 2 * int(i)) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                      QByteArray::number(contents.size()) + " >>");
    // The reference is worked out before the map object exists, and holds because the map is
    // appended last.
    const QByteArray map =
        toUnicode.isEmpty()
            ? QByteArray()
            : " /ToUnicode " + QByteArray::number(firstPage + 2 * int(contents.size())) + " 0 R";
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica" + map + " >>");
    for (std::size_t i = 0; i < contents.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                          "/Resources << /Font << /F1 3 0 R >> >> /Contents " +
                          QByteArray::number(firstPage + 2 * int(i) + 1) + " 0 R >>");
        // The length covers the content alone, not the line feed added before endstream.
        objects.push_back("<< /Length " + QByteArray::number(contents[i].size()) + " >>\nstream\n" +
                          contents[i] + "\nendstream");
    }
    if (!toUnicode.isEmpty())
        objects.push_back("<< /Length " + QByteArray::number(toUnicode.size()) + " >>\nstream\n" +
                          toUnicode + "\nendstream");
    return testenv::pdfOfObjects(objects);
}

QString handPdfFile(const char* name, const std::vector<QByteArray>& contents,
                    const QByteArray& toUnicode = {})
{
    const QString path = pdfPath(name);
    testenv::writeFile(path, handPdf(contents, toUnicode));
    return path;
}

// The text goes into a PDF string literal unescaped, so parentheses or backslashes in it would
// need escaping by the caller.
QByteArray shown(const QByteArray& text)
{
    return "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET";
}

TEST(Pdf, PagesAreJoinedByLineFeeds)
{
    // Three pages give two line feeds even though the outer pages are empty, so blank pages keep
    // their place in the result.
    EXPECT_EQ(extraction(writtenPdf("srodek.pdf", {nothing, lines({"X"}), nothing})), "\nX\n");
    EXPECT_EQ(extraction(writtenPdf("polski.pdf", {lines({"Zażółć gęślą jaźń", "Łódź, 15 maja"}),
                                                   lines({"Strona druga"})})),
              "Zażółć gęślą jaźń\nŁódź, 15 maja\nStrona druga");
}

TEST(Pdf, PagesWithoutTextAreAScanUnlessThereAreNone)
{
    EXPECT_EQ(extraction(writtenPdf("obraz.pdf", {picture, nothing})), SCAN);
    EXPECT_EQ(extraction(writtenPdf("pusty.pdf", {nothing})), SCAN);
    // Spaces alone do not count as text, whereas the next case, with no pages at all, gives an
    // empty string instead of the scan message.
    EXPECT_EQ(extraction(handPdfFile("spacje.pdf", {shown("   "), ""})), SCAN);
    EXPECT_EQ(extraction(handPdfFile("bez_stron.pdf", {})), "");
}

// A page tree that loops or that poppler cannot count is no empty document.
TEST(Pdf, PageTreesThatCannotBeWalkedAreRefused)
{
    const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources "
                            "<< /Font << /F1 3 0 R >> >> /Contents 5 0 R >>";
    const QByteArray content = shown("Ala");
    const QByteArray stream = "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" +
                              content + "\nendstream";
    // Puts the given page tree node at object 2 among otherwise unchanged objects; extras start at
    // number 6, which the two-node loop refers to.
    const auto tree = [&](const QByteArray& pages, const std::vector<QByteArray>& more = {}) {
        std::vector<QByteArray> objects = {catalog, pages, font, page, stream};
        objects.insert(objects.end(), more.begin(), more.end());
        return testenv::pdfOfObjects(objects);
    };
    // The first case is the control: the same page and stream with a correct tree give "Ala", so
    // the refusals come from the tree alone. In the case with a page before the loop, the readable
    // page does not rescue the file; it is refused whole rather than returned in part.
    const struct {
        const char* name;
        QByteArray pdf;
        QString text;
    } cases[] = {
        {"strona.pdf", tree("<< /Type /Pages /Kids [4 0 R] /Count 1 >>"), "Ala"},
        {"petla.pdf", tree("<< /Type /Pages /Kids [2 0 R] >>"), refused("petla.pdf")},
        {"petla_licznik.pdf", tree("<< /Type /Pages /Kids [2 0 R] /Count 1 >>"),
         refused("petla_licznik.pdf")},
        {"petla_dwa.pdf",
         tree("<< /Type /Pages /Kids [6 0 R] /Count 1 >>",
              {"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"}),
         refused("petla_dwa.pdf")},
        {"petla_po_stronie.pdf", tree("<< /Type /Pages /Kids [4 0 R 2 0 R] /Count 2 >>"),
         refused("petla_po_stronie.pdf")},
        {"bez_licznika.pdf", tree("<< /Type /Pages /Kids [4 0 R] >>"), refused("bez_licznika.pdf")},
        {"licznik_za_duzy.pdf", tree("<< /Type /Pages /Kids [4 0 R] /Count 1000 >>"),
         refused("licznik_za_duzy.pdf")},
        {"bez_drzewa.pdf", testenv::pdfOfObjects({"<< /Type /Catalog >>"}),
         refused("bez_drzewa.pdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = pdfPath(c.name);
        testenv::writeFile(path, c.pdf);
        EXPECT_EQ(extraction(path), c.text);
    }
}

TEST(Pdf, TabIsCountedAsASpace)
{
    // The font maps the code of "t" to "-", a tab and "x", as a font of a
    // real document may.
    const QByteArray tabMap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "3 beginbfchar <61> <0061> <62> <0062> <74> <002D00090078> endbfchar\n"
        "endcmap end end";
    // The three codes become "a", then "-", tab and "x", then "b". The tab comes out as one space,
    // giving "a- xb".
    const QString text = extraction(handPdfFile("tab.pdf", {shown("atb")}, tabMap));
    EXPECT_EQ(text, "a- xb");
}

// What a page holds as characters, not the room the layout leaves: a
// centred title, an indented paragraph, two columns and a table give their
// words with single spaces, as a reading in order does.
TEST(Pdf, ReadingOrderAddsNoLayoutSpaces)
{
    const QString title = QStringLiteral("UMOWA O DZIEŁO");
    const QStringList paragraph = {QStringLiteral("Strony zawierają umowę o wykonanie"),
                                   QStringLiteral("tłumaczenia przysięgłego dokumentów.")};
    const QStringList left = {QStringLiteral("Zleceniodawca:"), QStringLiteral("Jan Kowalski")};
    const QStringList right = {QStringLiteral("Wykonawca:"), QStringLiteral("Anna Nowak")};
    const QStringList table[] = {{QStringLiteral("Dokument"), QStringLiteral("Strony")},
                                 {QStringLiteral("Akt urodzenia"), QStringLiteral("2")},
                                 {QStringLiteral("Świadectwo"), QStringLiteral("3")}};
    const PageDrawing page = [&](QPainter& painter) {
        painter.drawText(QRect(0, 60, 595, 20), Qt::AlignHCenter, title);
        painter.drawText(150, 120, paragraph[0]);
        painter.drawText(72, 136, paragraph[1]);
        // Left and right pieces share a baseline, so the extractor may join them on one line or
        // read column by column; the checks below accept either.
        for (int i = 0; i < 2; ++i) {
            painter.drawText(72, 200 + 16 * i, left[i]);
            painter.drawText(380, 200 + 16 * i, right[i]);
        }
        for (int row = 0; row < 3; ++row) {
            painter.drawText(72, 300 + 16 * row, table[row][0]);
            painter.drawText(300, 300 + 16 * row, table[row][1]);
        }
    };
    // Thirteen pieces in total: the title, two paragraph lines, four column entries and six table
    // cells. Their order here does not matter, since only counts are compared.
    QStringList written = {title};
    written << paragraph << left << right;
    for (const QStringList& row : table)
        written << row;
    const QString text = extraction(writtenPdf("uklad.pdf", {page}));

    // The first comparison shows that no visible character is lost or added. The second adds line
    // feeds back to the default count, which balances for both layouts only if that count leaves
    // them out. Thirteen pieces need twelve separators: with the pairs kept on shared lines, that
    // is seven line feeds and five spaces.
    const counting::CountOptions noWhite{false, false, false};
    EXPECT_EQ(counting::count_characters(text, noWhite),
              counting::count_characters(written.join(u'\n'), noWhite));
    // Each piece on its line, or parted from its neighbour by one space.
    EXPECT_EQ(counting::count_characters(text) + text.count(u'\n'),
              counting::count_characters(written.join(u'\n')) + written.size() - 1)
        << text.toStdString();
    // The sums alone would miss a doubled space in one place made up for by a missing separator in
    // another.
    EXPECT_FALSE(text.contains(QStringLiteral("  "))) << text.toStdString();
}

TEST(Pdf, DamagedTruncatedAndLockedFilesAreRefused)
{
    const QString whole = writtenPdf("caly.pdf", {lines({"Zażółć gęślą jaźń"})});
    const QByteArray bytes = testenv::readFile(whole);
    // Keeping the first third drops the end of the file, where a PDF keeps its cross-reference
    // table and trailer.
    testenv::writeFile(pdfPath("obciety.pdf"), bytes.left(bytes.size() / 3));
    QByteArray damaged = bytes;
    // Starting at byte 9 leaves the header line intact, so the file still looks like a PDF while
    // one byte in seven after it is inverted.
    for (qsizetype i = 9; i < damaged.size(); i += 7)
        damaged[i] = char(~damaged[i]);
    testenv::writeFile(pdfPath("uszkodzony.pdf"), damaged);
    testenv::writeFile(pdfPath("nie_pdf.pdf"), "Zwykły tekst, nie PDF");
    QFile::copy(QStringLiteral(ZEQ_SOURCE_DIR "/tests/fixtures/pdf/zastrzezony.pdf"),
                pdfPath("zastrzezony.pdf"));

    for (const char* name : {"obciety.pdf", "uszkodzony.pdf", "nie_pdf.pdf", "zastrzezony.pdf"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(extraction(pdfPath(name)), refused(name));
    }
}

TEST(Pdf, CapsRefuseTheFile)
{
    const QString path = writtenPdf("dlugi.pdf", {lines({"0123456789", "0123456789"})});
    {
        // Two lines of ten digits exceed 15 characters only together, so the cap applies to the
        // text as a whole. The block ends this lowered limit before the next one is set.
        const testenv::LoweredLimits caps({.text_length = 15});
        EXPECT_EQ(extraction(path), refused("dlugi.pdf"));
    }
    // The size cap has a message of its own, unlike the text cap, which gives the general refusal.
    const testenv::LoweredLimits caps({.file_bytes = 100});
    EXPECT_EQ(extraction(path), QStringLiteral("! Plik dlugi.pdf jest zbyt duży, aby go policzyć"));
}

// Documents read on several threads at once give the texts they give alone.
TEST(Pdf, SeveralDocumentsAtOnce)
{
    std::vector<QString> paths;
    std::vector<QString> alone;
    for (int i = 0; i < 6; ++i) {
        QStringList text;
        for (int line = 0; line < 40; ++line)
            text << QStringLiteral("Dokument %1, wiersz %2: zażółć gęślą jaźń").arg(i).arg(line);
        const QByteArray name = "rownolegle" + QByteArray::number(i) + ".pdf";
        paths.push_back(writtenPdf(name.constData(), {lines(text), lines(text)}));
        // The reference texts are read one at a time, before any thread starts.
        alone.push_back(counting::extract_text(paths.back()));
    }
    std::vector<std::future<QString>> reads;
    for (int round = 0; round < 3; ++round) {
        for (const QString& path : paths)
            reads.push_back(std::async(std::launch::async, counting::extract_text, path));
    }
    // Reads were queued round by round over six paths, so the index modulo six finds the document:
    // read 7 is document 1 in the second round.
    for (std::size_t i = 0; i < reads.size(); ++i)
        EXPECT_EQ(reads[i].get(), alone[i % paths.size()]) << i;
}

} // namespace
