/*
 * Builds documents that are costly or impossible to read, each paired with the note expected for
 * it. The table in hostileDocuments() holds functions, not contents, so a document is built only
 * when a test calls its write with a path. Most come from helpers that return bytes; the FIFO and
 * the sparse file are made directly at the path.
 */
#include "support/hostiledocuments.h"

#include "Main/counting.h"

#include "support/officeparts.h"
#include "support/pdfobjects.h"
#include "support/testenv.h"
#include "support/zipwriter.h"

#include <QFile>

#include <stdexcept>

#include <sys/stat.h>

namespace testenv {

namespace {

// Each within Qt's limit for one entity, a million of them far beyond
// anything a reader should build.
QByteArray entityDeclaration(const QByteArray& root)
{
    return "<!DOCTYPE " + root + " [<!ENTITY e \"" + QByteArray(4000, 'e') + "\">]>";
}

// At 4000 characters an entity, a million uses expand to 4,000,000,000 characters, while the
// references themselves take 3,000,000 bytes.
constexpr int ENTITY_USES = 1000000;

QByteArray entityWord()
{
    const QByteArray part =
        xmlPart("w:document", "<w:body><w:p><w:r><w:t>" + QByteArray("&e;").repeated(ENTITY_USES) +
                                  "</w:t></w:r></w:p></w:body>");
    // A DOCTYPE has to stand before the root element but after an XML declaration, so the part is
    // split where the root begins.
    const qsizetype root = part.indexOf("<w:document");
    return zipBytes({{"word/document.xml",
                      part.left(root) + entityDeclaration("w:document") + part.mid(root)}});
}

QByteArray entityOpenDocument()
{
    const QByteArray part =
        odfPart("office:document-content", "<office:body><office:text><text:p>" +
                                               QByteArray("&e;").repeated(ENTITY_USES) +
                                               "</text:p></office:text></office:body>");
    const qsizetype root = part.indexOf("<office:document-content");
    return zipBytes(
        {{"content.xml",
          part.left(root) + entityDeclaration("office:document-content") + part.mid(root)}});
}

// 250 shifted by 20 bits is 262,144,000 bytes.
constexpr qsizetype BIG_PART = qsizetype(250) << 20;

// Eight headers of 250 MB of empty runs each, one deflated copy of it in the
// file.
QByteArray overlappingEntries()
{
    // One run is 6 bytes, so the division gives 43,690,666 runs.
    const QByteArray runs = QByteArray("<w:r/>").repeated(BIG_PART / 6);
    const QByteArray header = xmlPart("w:hdr", "<w:p>" + runs + "</w:p>");
    QStringList others;
    for (int i = 2; i <= 8; ++i)
        others << QStringLiteral("word/header%1.xml").arg(i);
    // header2 to header8 reuse the data of header1, so a reader that inflates every entry goes
    // through about 2 GB.
    return sharedDataZip(
        {{"word/document.xml", xmlPart("w:document", "<w:body/>")}, {"word/header1.xml", header}},
        others);
}

// Reaches the same size with neither entities nor shared entries: a single text node of plain
// letters.
QByteArray bigText()
{
    return zipBytes({{"word/document.xml",
                      xmlPart("w:document", "<w:body><w:p><w:r><w:t>" + QByteArray(BIG_PART, 'a') +
                                                "</w:t></w:r></w:p></w:body>")}});
}

// The root of the page tree lists itself as its child; `count` is its page
// count, none when empty.
QByteArray loopingPageTree(const QByteArray& count)
{
    // A walk down Kids that keeps no record of visited nodes would never end. `count` is appended
    // as it is, so it brings its own leading space.
    return pdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R]" + count + " >>"});
}

void writeFifo(const QString& path)
{
    // Opening a FIFO to read normally blocks until a writer comes, so a reader has to check the
    // file type first. mkfifo also fails if the path already exists.
    if (mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        throw std::runtime_error("cannot make the FIFO " + path.toStdString());
}

// Sparse: a byte over the cap costs no disk.
void writeOverCap(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(counting::limits().file_bytes + 1))
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Takes the builder rather than its result, so the large contents exist only during the write.
std::function<void(const QString&)> bytes(QByteArray (*make)())
{
    return [make](const QString& path) { writeFile(path, make()); };
}

QString refused(const char* name)
{
    return QStringLiteral("Niepoprawna zawartość pliku ") + QString::fromUtf8(name);
}

} // namespace

// The two looping PDFs differ only in /Count, absent in the first and 1 in the second; both are
// expected to be refused with the same wording.
std::vector<HostileDocument> hostileDocuments()
{
    return {
        {"encje.docx", refused("encje.docx"), bytes(entityWord)},
        {"encje.odt", refused("encje.odt"), bytes(entityOpenDocument)},
        {"nakladki.docx", refused("nakladki.docx"), bytes(overlappingEntries)},
        {"tekst.docx", refused("tekst.docx"), bytes(bigText)},
        {"petla.pdf", refused("petla.pdf"),
         [](const QString& path) { writeFile(path, loopingPageTree({})); }},
        {"petla_strona.pdf", refused("petla_strona.pdf"),
         [](const QString& path) { writeFile(path, loopingPageTree(" /Count 1")); }},
        {"potok.txt", QStringLiteral("Nie można odczytać pliku: to nie jest zwykły plik"),
         writeFifo},
        {"duzy.txt", QStringLiteral("Plik duzy.txt jest zbyt duży, aby go policzyć"), writeOverCap},
    };
}

} // namespace testenv
