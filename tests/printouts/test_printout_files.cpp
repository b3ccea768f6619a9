/*
 * Checks how printouts are named, written as PDF, ODT and HTML, and kept intact when a write
 * fails. Most tests save into a temporary folder and read the file back with the independent
 * readers in testenv, so they judge the bytes on disk and not the writer's own state. The folder
 * is the only state a test shares between its steps, and several tests end by listing it to show
 * that nothing but the expected files remains. The last tests run the ODT clean-up step alone on
 * small hand-made zip archives, where each entry's place, method, time and data can be compared
 * exactly.
 */
#include "Main/documents.h"

#include "Main/errors.h"
#include "Main/fsutil.h"
#include "Main/jinja/template.h"

#include "support/documentfiles.h"
#include "support/filesizelimit.h"
#include "support/printoutfixture.h"
#include "support/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>
#include <zip.h>

namespace {

using testenv::Json;

// Hidden files are listed too, so a temporary file left under a dotted name would break the exact
// lists and counts below. Names come back sorted, which lets tests compare against a fixed list
// whatever the order of writing. Subfolders are not listed.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Text as a reader of the file sees it: line ends and runs of blanks (the
// no-break space included) count as one blank.
QString flat(const QString& text)
{
    // Both ends are trimmed as well, so an expected text needs no leading or trailing blank.
    return text.simplified();
}

// An invoice number wins over the template name and takes no date: "142/2026" gives
// "142_2026.pdf", each slash turned into an underscore. A null and an empty number both fall back
// to the template name plus the date. Only the last suffix is dropped, so "zestawienie.roczne.txt"
// keeps "zestawienie.roczne", and the leading dot of ".ukryty" does not start a suffix. The format
// becomes the extension in lower case.
TEST(SuggestedFileName, NumberOrTemplateNameAndDate)
{
    // The date is passed in, so the expected names do not depend on the day the test runs.
    const QDate today(2026, 10, 24);
    const struct {
        QString invoice_id;
        const char* template_name;
        const char* format;
        const char* name;
    } cases[] = {
        {QStringLiteral("142/2026"), "faktura.txt", "PDF", "142_2026.pdf"},
        {QString(), "raport.txt", "PDF", "raport_2026-10-24.pdf"},
        {QStringLiteral(""), "raport.txt", "PDF", "raport_2026-10-24.pdf"},
        {QString(), "umowa.txt", "ODT", "umowa_2026-10-24.odt"},
        {QString(), "wezwanie_do_zaplaty.html", "HTML", "wezwanie_do_zaplaty_2026-10-24.html"},
        {QString(), "zestawienie.roczne.txt", "pdf", "zestawienie.roczne_2026-10-24.pdf"},
        {QString(), "szablon", "ODT", "szablon_2026-10-24.odt"},
        {QString(), ".ukryty", "PDF", ".ukryty_2026-10-24.pdf"},
        {QStringLiteral("7/03/2026"), "rachunek.txt", "HTML", "7_03_2026.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(documents::suggested_file_name(c.invoice_id, QString::fromUtf8(c.template_name),
                                                 QString::fromUtf8(c.format), today),
                  QString::fromUtf8(c.name));
    }
}

// GoogleTest builds a new fixture object for each test, so each starts with an empty folder and
// may count its files exactly. The folder and its contents go when the object is destroyed.
class PrintoutFiles : public testing::Test {
protected:
    QString path(const QString& name) const { return folder.filePath(name); }
    QStringList written() const { return filesIn(folder.path()); }

    QTemporaryDir folder;
};

// The extension is compared without regard to case and the given spelling is kept, so
// "Faktura.PDF" stays as it is. Another format's extension counts as part of the name:
// "faktura.html" saved as PDF becomes "faktura.html.pdf", not "faktura.pdf".
TEST_F(PrintoutFiles, ExtensionIsAppendedUnlessThePathEndsInIt)
{
    const QString html = QStringLiteral("<p>Faktura nr 1/2026</p>");
    const struct {
        const char* given;
        const char* format;
        const char* written;
    } cases[] = {
        {"Faktura.PDF", "PDF", "Faktura.PDF"},
        {"faktura", "PDF", "faktura.pdf"},
        {"faktura.html", "PDF", "faktura.html.pdf"},
        {"zestawienie", "pdf", "zestawienie.pdf"},
        {"umowa", "ODT", "umowa.odt"},
        {"raport.HTML", "html", "raport.HTML"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        documents::saveDocument(html, QString::fromUtf8(c.format),
                                path(QString::fromUtf8(c.given)));
        EXPECT_TRUE(written().contains(QString::fromUtf8(c.written)))
            << written().join(u' ').toStdString();
    }
    // All cases write into one folder, so their resulting names must stay distinct for the count
    // to hold: six cases, six files. "Faktura.PDF" and "faktura.pdf" are two files only on a file
    // system that tells case apart.
    EXPECT_EQ(written().size(), std::size(cases)) << "only the printouts, no temporary files";
    EXPECT_TRUE(testenv::pdfText(path(QStringLiteral("zestawienie.pdf"))).contains(u"1/2026"))
        << "the format in lower case writes a PDF too";
}

TEST_F(PrintoutFiles, UnknownFormatIsRefusedAndWritesNothing)
{
    try {
        documents::saveDocument(QStringLiteral("<p>x</p>"), QStringLiteral("DOCX"),
                                path(QStringLiteral("faktura")));
        // FAIL leaves the test at once, so the check of the empty folder below is reached only
        // after the expected refusal.
        FAIL() << "DOCX was accepted";
    } catch (const errors::InvalidValue& error) {
        EXPECT_EQ(error.message(), "Nieobsługiwany format dokumentu: DOCX");
    }
    EXPECT_TRUE(written().isEmpty());
}

// The preview's modified flag decides the source: while it is clear the given string is written
// byte for byte, once it is set the document's own export is written.
TEST_F(PrintoutFiles, HtmlIsTheRenderedTextUntilThePreviewIsChanged)
{
    // Qt's export of this text would differ in every line.
    const QString html = QStringLiteral("<html><body>\n<p class=\"x\">Zażółć gęślą jaźń</p>\n"
                                        "</body></html>\n");
    QTextDocument preview;
    preview.setHtml(html);
    preview.setModified(false); // as the preview has loaded it
    documents::saveDocument(html, QStringLiteral("HTML"), path(QStringLiteral("a.html")), &preview);
    EXPECT_EQ(testenv::readFile(path(QStringLiteral("a.html"))), html.toUtf8())
        << "UTF-8 without a byte-order mark, exactly as rendered";

    // Only the flag changes, not the text, so any difference between a.html and b.html comes from
    // the flag alone.
    preview.setModified(true);
    documents::saveDocument(html, QStringLiteral("HTML"), path(QStringLiteral("b.html")), &preview);
    EXPECT_EQ(testenv::readFile(path(QStringLiteral("b.html"))), preview.toHtml().toUtf8());
}

// The two texts differ on purpose, so the output shows which source was printed. Unlike HTML,
// these formats take the document even with its modified flag clear. Both calls get the path "w"
// and end in separate files through the appended extension.
TEST_F(PrintoutFiles, PdfAndOdtPrintTheGivenDocumentEvenUnchanged)
{
    QTextDocument preview;
    preview.setHtml(QStringLiteral("<p>Tekst z podglądu</p>"));
    preview.setModified(false);
    const QString html = QStringLiteral("<p>Tekst szablonu</p>");
    documents::saveDocument(html, QStringLiteral("PDF"), path(QStringLiteral("w")), &preview);
    documents::saveDocument(html, QStringLiteral("ODT"), path(QStringLiteral("w")), &preview);
    // Qt numbers the printed pages at their foot.
    EXPECT_EQ(flat(testenv::pdfText(path(QStringLiteral("w.pdf")))), "Tekst z podglądu 1");
    EXPECT_EQ(flat(testenv::odtText(path(QStringLiteral("w.odt")))), "Tekst z podglądu");
}

TEST_F(PrintoutFiles, RenderedDefaultInvoiceOpensWithItsKeyTexts)
{
    const Json& context = testenv::printoutContext("jedno_zlecenie__faktura");
    // The templates come from the source tree through a path fixed at compile time, so the working
    // directory does not matter.
    const auto env =
        documents::template_environment(QStringLiteral(ZEQ_SOURCE_DIR "/Main/templates"));
    const QString html = env->getTemplate(QStringLiteral("faktura.txt"))
                             ->render(testenv::toValue(context["variables"]).asDict());
    documents::saveDocument(html, QStringLiteral("PDF"), path(QStringLiteral("7_2026")));
    documents::saveDocument(html, QStringLiteral("ODT"), path(QStringLiteral("7_2026")));

    const QString pdf = flat(testenv::pdfText(path(QStringLiteral("7_2026.pdf"))));
    const QString odt = flat(testenv::odtText(path(QStringLiteral("7_2026.odt"))));
    // The readers return an empty text for a file they cannot open. Stopping here gives one clear
    // failure instead of one for every key text.
    ASSERT_FALSE(pdf.isEmpty()) << "poppler cannot open the PDF";
    ASSERT_FALSE(odt.isEmpty()) << "the ODT has no readable content.xml";
    EXPECT_EQ(testenv::pdfPageCount(path(QStringLiteral("7_2026.pdf"))), 1);
    const char* keyTexts[] = {
        "nr 7/2026",
        "Anna Kowalska",
        "Biuro Tłumaczeń Verba s.c.",
        "NIP: 5272689012",
        "Do zapłaty: 147,21 PLN",
        "sto czterdzieści siedem złotych i dwadzieścia jeden groszy",
        "12 1020 3352 0000 1502 0123 4567",
    };
    for (const char* key : keyTexts) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(key))) << pdf.toStdString();
        EXPECT_TRUE(odt.contains(QString::fromUtf8(key))) << odt.toStdString();
    }
}

// Two breaks in the paragraph must give exactly two line-break elements, which shows that removing
// the tabs does not take the breaks with them.
TEST_F(PrintoutFiles, OdtLosesTheTabsQtPutsBeforeLineBreaks)
{
    QTextDocument document;
    document.setHtml(QStringLiteral("<p>Pierwsza linia<br>druga linia<br/>trzecia</p>"));
    documents::saveODT(document, path(QStringLiteral("a.odt")));
    const QList<testenv::StoredZipEntry> entries =
        testenv::zipEntries(path(QStringLiteral("a.odt")));
    // Calling front() on an empty list is undefined, so the test must stop here if the archive
    // could not be read.
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.front().name, "mimetype") << "must stay the first entry";
    EXPECT_EQ(entries.front().method, ZIP_CM_STORE);
    for (const testenv::StoredZipEntry& entry : entries) {
        if (entry.name == u"content.xml") {
            EXPECT_EQ(entry.data.count("<text:line-break/>"), 2);
            EXPECT_FALSE(entry.data.contains("<text:tab/>")) << entry.data.toStdString();
        }
    }
}

TEST_F(PrintoutFiles, SavingAgainReplacesTheOlderFile)
{
    for (const char* format : {"PDF", "ODT", "HTML"}) {
        SCOPED_TRACE(format);
        // The target already ends in the format's extension, so nothing is appended and the save
        // hits the very file written just before it.
        const QString target =
            path(QStringLiteral("wydruk.") + QString::fromUtf8(format).toLower());
        testenv::writeFile(target, "poprzedni wydruk");
        documents::saveDocument(QStringLiteral("<p>Nowy wydruk</p>"), QString::fromUtf8(format),
                                target);
        EXPECT_NE(testenv::readFile(target), "poprzedni wydruk");
    }
    EXPECT_TRUE(testenv::pdfText(path(QStringLiteral("wydruk.pdf"))).contains(u"Nowy wydruk"));
    EXPECT_TRUE(testenv::odtText(path(QStringLiteral("wydruk.odt"))).contains(u"Nowy wydruk"));
    EXPECT_EQ(written().size(), 3) << written().join(u' ').toStdString();
}

TEST_F(PrintoutFiles, UnwritablePathRaisesAndLeavesNothing)
{
    // As root nothing is refused for want of rights; a folder that is a file is.
    testenv::writeFile(path(QStringLiteral("plik")), "zwykły plik");
    // The message must name the path with its extension added, here ending in "plik/faktura.pdf"
    // for PDF, and then the parent that is not a folder.
    const QString target = path(QStringLiteral("plik/faktura"));
    for (const char* format : {"PDF", "ODT", "HTML"}) {
        SCOPED_TRACE(format);
        const QString expected =
            QStringLiteral("Nie udało się zapisać pliku ") + target + u'.' +
            QString::fromUtf8(format).toLower() + QStringLiteral(": W miejscu folderu ") +
            path(QStringLiteral("plik")) + QStringLiteral(" jest plik (Not a directory)");
        try {
            documents::saveDocument(QStringLiteral("<p>x</p>"), QString::fromUtf8(format), target);
            // ADD_FAILURE lets the loop go on, so the remaining formats are still tried.
            ADD_FAILURE() << "reported as saved";
        } catch (const fsutil::IoError& error) {
            EXPECT_EQ(error.message(), expected);
        }
    }
    EXPECT_EQ(written(), QStringList{QStringLiteral("plik")});
}

TEST_F(PrintoutFiles, FailedWriteKeepsTheOlderFileWhole)
{
    QTextDocument document;
    document.setHtml(QStringLiteral("<p>Faktura nr 1/2026</p>"));
    for (const char* name : {"stary.pdf", "stary.odt"}) {
        SCOPED_TRACE(name);
        const QString target = path(QString::fromUtf8(name));
        testenv::writeFile(target, "poprzedni wydruk");
        try {
            // The limit needs a name, since an unnamed object would end with its own statement.
            // Declared inside the try, it is destroyed before the catch body runs, so it does not
            // outlast the save.
            const testenv::FileSizeLimit full(512); // a full disk
            if (target.endsWith(u".pdf"))
                documents::savePDF(document, target);
            else
                documents::saveODT(document, target);
            ADD_FAILURE() << "reported as saved";
        } catch (const fsutil::IoError& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("Nie udało się zapisać pliku ") + target +
                          QStringLiteral(": Brak miejsca na dysku (File too large)"));
        }
        EXPECT_EQ(testenv::readFile(target), "poprzedni wydruk");
    }
    // The list is sorted by name, so the ODT comes first although the PDF was written first.
    // Equality also rules out a half-written temporary file.
    EXPECT_EQ(written(), (QStringList{QStringLiteral("stary.odt"), QStringLiteral("stary.pdf")}));
}

// The clean-up on archives made to show each case; every other entry, stored
// or deflated, must come back byte for byte, in its place, with its time.
class TabCleanUp : public PrintoutFiles {
protected:
    // Tests reach content.xml as index 1, so its place must not change. The styles.xml entry holds
    // a tab before a break that must survive, which shows that only content.xml is edited. The
    // times differ between entries and stay even after subtracting whole hours, so a swapped or
    // reset time would show.
    QList<testenv::StoredZipEntry> archiveWith(const QByteArray& content) const
    {
        const std::time_t noon = 1774000800; // 2026-03-20, an even second as DOS times are
        return {
            {QStringLiteral("mimetype"), ZIP_CM_STORE, noon,
             "application/vnd.oasis.opendocument.text"},
            {QStringLiteral("content.xml"), ZIP_CM_DEFLATE, noon - 3600, content},
            {QStringLiteral("styles.xml"), ZIP_CM_DEFLATE, noon - 7200,
             "<office:styles><text:tab/>\n<text:line-break/></office:styles>"},
            {QStringLiteral("META-INF/manifest.xml"), ZIP_CM_STORE, noon, "<manifest/>"},
        };
    }
};

// One tab goes per line break, and the white space between them stays. Of two tabs in a row only
// the second stands directly before the break, so the first remains: the clean-up makes a single
// pass. Any other text in between, such as the "b" of the third case, keeps the tab.
TEST_F(TabCleanUp, TabsDirectlyBeforeLineBreaksGo)
{
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"a<text:tab/> <text:line-break/>b", "a <text:line-break/>b"},
        {"a<text:tab/><text:tab/><text:line-break/>b", "a<text:tab/><text:line-break/>b"},
        {"a<text:tab/>b<text:line-break/>", "a<text:tab/>b<text:line-break/>"},
        {"<text:tab/>\n\t <text:line-break/><text:tab/><text:line-break/>",
         "\n\t <text:line-break/><text:line-break/>"},
        // No-break space and the ideographic space are white space to the
        // pattern; a zero-width space is not.
        {"a<text:tab/>\u00a0\u3000<text:line-break/>", "a\u00a0\u3000<text:line-break/>"},
        {"a<text:tab/>\u200b<text:line-break/>", "a<text:tab/>\u200b<text:line-break/>"},
        {"zażółć<text:tab/><text:line-break/>gęślą", "zażółć<text:line-break/>gęślą"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        const QString file = path(QStringLiteral("a.odt"));
        const auto original =
            archiveWith(QByteArray("<office:text>") + c.before + "</office:text>");
        testenv::writeZip(file, original);
        documents::remove_tabs_before_line_breaks(file);

        // Only the data of content.xml is altered in the copy. The comparison covers name, method,
        // time and data of each entry in order, so a moved or recompressed neighbour fails too.
        auto expected = original;
        expected[1].data = QByteArray("<office:text>") + c.after + "</office:text>";
        EXPECT_EQ(testenv::zipEntries(file), expected);
    }
}

// The helper deflates content.xml, so the method is switched here to show that the rewritten entry
// takes over the method it had.
TEST_F(TabCleanUp, StoredContentStaysStored)
{
    const QString file = path(QStringLiteral("a.odt"));
    auto original = archiveWith("<text:tab/><text:line-break/>");
    original[1].method = ZIP_CM_STORE;
    testenv::writeZip(file, original);
    documents::remove_tabs_before_line_breaks(file);
    const auto entries = testenv::zipEntries(file);
    // The indexing below needs at least two entries, so a wrong count must end the test.
    ASSERT_EQ(entries.size(), original.size());
    EXPECT_EQ(entries[1].method, ZIP_CM_STORE);
    EXPECT_EQ(entries[1].data, "<text:line-break/>");
}

// The failure must come as an exception, with the file's bytes left as they were and not replaced
// by a new archive.
TEST_F(TabCleanUp, FileThatIsNoArchiveRaises)
{
    const QString file = path(QStringLiteral("a.odt"));
    testenv::writeFile(file, "to nie jest archiwum");
    EXPECT_THROW(documents::remove_tabs_before_line_breaks(file), fsutil::IoError);
    EXPECT_EQ(testenv::readFile(file), "to nie jest archiwum");
}

} // namespace
