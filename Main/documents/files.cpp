/*
 * Writes printouts to disk so that the target is replaced only once the new file is complete.
 * saveDocument settles path and format, then sends HTML through QSaveFile and the other formats
 * through savePDF or saveODT, which build a PendingFile beside the target name and put it in place
 * as their last step. An ODT is also reopened with libzip before that, to drop needless tabs from
 * its content. Failures on the way become an IoError naming the target, and the temporary file is
 * removed when the PendingFile goes out of scope.
 */
#include "Main/documents.h"

#include "Main/counting/zip_loader.h"
#include "Main/documents/files.h"
#include "Main/errors.h"
#include "Main/pycompat.h"

#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextDocumentWriter>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace documents {

namespace files {

// Call this straight after the failed operation, as any call in between may change errno.
fsutil::IoError write_failure(const QString& path)
{
    // Read first: building the message may set errno again.
    const int error_number = errno;
    return fsutil::IoError(QStringLiteral("Nie udało się zapisać pliku ") + path,
                           fsutil::write_fault(path, error_number));
}

// Opens with the same message as write_failure, but gives the library as the reason, since errno
// says nothing about it.
fsutil::IoError missing_library(const QString& path, const QString& name)
{
    return fsutil::IoError(QStringLiteral("Nie udało się zapisać pliku ") + path,
                           QStringLiteral("Nie można wczytać biblioteki ") + name);
}

void require_libzip(const QString& path)
{
    if (!counting::libzip::loaded())
        throw missing_library(path, QStringLiteral("libzip"));
}

// Only picks the name; no file is created yet. Both initializers read the parameter, not the
// member of the same name, so the order of the members does not matter.
PendingFile::PendingFile(const QString& target)
    : target(target)
    , pending(fsutil::temporary_name_for(target))
{
}

// Also runs while an exception unwinds, which is how a half-written file disappears after a
// failure.
PendingFile::~PendingFile()
{
    if (!pending.isEmpty())
        QFile::remove(pending);
}

void PendingFile::putInPlace()
{
    try {
        // When this fails, `pending` stays set and the destructor still removes the temporary
        // file. The error is raised anew so that it names the target.
        fsutil::replace(pending, target);
    } catch (const fsutil::IoError&) {
        throw write_failure(target);
    }
    // An empty name tells the destructor that there is nothing left to remove.
    pending.clear();
}

// `size` is the uncompressed size. A failed open or a short read gives an empty array, so the
// caller has to compare the length with the size it asked for.
QByteArray read_entry(zip_t* archive, zip_uint64_t index, zip_uint64_t size)
{
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        return {};
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, data.data(), size);
    zip_fclose(file);
    if (read != zip_int64_t(size))
        return {};
    return data;
}

} // namespace files

using namespace files;

namespace {

// print() reports nothing: a painter that could not begin leaves no file or
// an empty one, and a disk that fills up cuts it short of its trailer.
bool is_complete_pdf(const QString& path)
{
    QFile file(path);
    // Leaves room for line ends after the closing marker. A file of 100 bytes is read from byte
    // 68, one of 20 bytes from its start.
    constexpr qint64 TAIL = 32;
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 ||
        !file.seek(std::max<qint64>(file.size() - TAIL, 0)))
        return false;
    return file.read(TAIL).trimmed().endsWith("%%EOF");
}

// The template name without its last extension, as Python's splitext
// takes it: dots that only lead the name start no extension.
QString without_extension(const QString& name)
{
    // "faktura.html" gives "faktura" and "a.b.html" gives "a.b", while ".html", "..html" and a
    // name without a dot stay whole.
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool leading_only =
        std::all_of(name.cbegin(), name.cbegin() + std::max<qsizetype>(dot, 0),
                    [](QChar c) { return c == u'.'; });
    return dot <= 0 || leading_only ? name : name.left(dot);
}

void write_html(const QString& text, const QString& path)
{
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // The commit is reached only after a full write; if an earlier step fails, QSaveFile drops its
    // temporary file and the old one remains.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(bytes) != bytes.size() ||
        !file.commit())
        throw write_failure(path);
}

// Qt's ODF export puts a tab before every line break; a tab followed by
// nothing but white space up to a line break is dropped. White space is
// Python's, not that of QChar::isSpace.
QString without_tabs_before_line_breaks(const QString& xml)
{
    static const QLatin1String TAB("<text:tab/>");
    static const QLatin1String LINE_BREAK("<text:line-break/>");
    QString cleaned;
    // Marks the end of the source text already dealt with; the text between two dropped tabs is
    // copied in one piece.
    qsizetype copied = 0;
    for (qsizetype tab = xml.indexOf(TAB); tab >= 0; tab = xml.indexOf(TAB, tab + TAB.size())) {
        qsizetype at = tab + TAB.size();
        while (at < xml.size() && pycompat::is_space(xml[at]))
            ++at;
        // Of two tabs in a row before a break only the second goes, because the first is followed
        // by a tab.
        if (!QStringView(xml).sliced(at).startsWith(LINE_BREAK))
            continue;
        cleaned += QStringView(xml).sliced(copied, tab - copied);
        // Skips the tab but not the white space after it: "a<text:tab/> <text:line-break/>"
        // becomes "a <text:line-break/>".
        copied = tab + TAB.size();
    }
    // Any dropped tab moves `copied` past zero, so zero means that nothing was found.
    if (copied == 0)
        return xml;
    cleaned += QStringView(xml).sliced(copied);
    return cleaned;
}

} // namespace

QString suggested_file_name(const QString& invoice_id, const QString& template_name,
                            const QString& output_format, const QDate& today)
{
    // Invoice "7/3" saved as "PDF" gives "7_3.pdf". The number is copied first because replace()
    // changes the string it is called on.
    const QString stem = invoice_id.isEmpty()
                             ? without_extension(template_name) + u'_' + today.toString(Qt::ISODate)
                             : QString(invoice_id).replace(u'/', u'_');
    return stem + u'.' + output_format.toLower();
}

void saveDocument(const QString& html, const QString& output_format, const QString& file_path,
                  const QTextDocument* document)
{
    // The comparison ignores case, so "A.PDF" is kept for PDF, while "A.html" saved as ODT becomes
    // "A.html.odt".
    const QString extension = u'.' + output_format.toLower();
    const QString path =
        file_path.toLower().endsWith(extension) ? file_path : file_path + extension;
    const QString format = output_format.toUpper();
    if (format == u"HTML") {
        // An unchanged document is not asked for its HTML, because Qt would write the markup anew
        // in its own form.
        write_html(document && document->isModified() ? document->toHtml() : html, path);
        return;
    }
    if (format != u"PDF" && format != u"ODT")
        throw errors::InvalidValue(QStringLiteral("Nieobsługiwany format dokumentu: ") +
                                   output_format);
    // Owns the document made here and has to outlive the save calls below, which use it through
    // the plain pointer.
    std::unique_ptr<QTextDocument> made;
    if (!document) {
        made = std::make_unique<QTextDocument>();
        made->setHtml(html);
        document = made.get();
    }
    if (format == u"PDF")
        savePDF(*document, path);
    else
        saveODT(*document, path);
}

void savePDF(const QTextDocument& document, const QString& file_path)
{
    PendingFile pdf(file_path);
    {
        // The inner scope destroys the printer, and with it closes the file, before the result is
        // examined and moved.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf.path());
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        document.print(&printer);
    }
    if (!is_complete_pdf(pdf.path()))
        throw write_failure(file_path);
    pdf.putInPlace();
}

void saveODT(const QTextDocument& document, const QString& file_path)
{
    // Checked before a temporary file is made, since the tab clean-up cannot run without the
    // library.
    require_libzip(file_path);
    PendingFile odt(file_path);
    {
        // Given a path it cannot open, the writer leaks what it has built;
        // the file is closed before the clean-up opens it again.
        QFile file(odt.path());
        // The flush brings out a write error, such as a full disk, while it can still be reported.
        if (!file.open(QIODevice::WriteOnly) ||
            !QTextDocumentWriter(&file, QByteArrayLiteral("odf")).write(&document) || !file.flush())
            throw write_failure(file_path);
    }
    try {
        remove_tabs_before_line_breaks(odt.path());
    } catch (const fsutil::IoError&) {
        // The clean-up's own error names the temporary file; this one names the file the user
        // chose.
        throw write_failure(file_path);
    }
    odt.putInPlace();
}

void remove_tabs_before_line_breaks(const QString& file_path)
{
    int error = 0;
    Archive archive(zip_open(QFile::encodeName(file_path).constData(), 0, &error));
    if (!archive)
        throw write_failure(file_path);
    // An archive without this entry has nothing to clean and is left alone, without an error.
    const zip_int64_t index = zip_name_locate(archive.get(), "content.xml", 0);
    if (index < 0)
        return;
    zip_stat_t entry;
    zip_stat_init(&entry);
    // libzip marks in `valid` which fields it filled in. The size is needed for reading, the time
    // and method for restoring them later.
    constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD;
    if (zip_stat_index(archive.get(), zip_uint64_t(index), 0, &entry) != 0 ||
        (entry.valid & needed) != needed)
        throw write_failure(file_path);
    const QByteArray content = read_entry(archive.get(), zip_uint64_t(index), entry.size);
    if (content.size() != qsizetype(entry.size))
        throw write_failure(file_path);
    // This buffer must live until zip_close: the source made from it below does not copy the
    // bytes, and libzip reads them only when it writes the archive.
    const QByteArray cleaned = without_tabs_before_line_breaks(QString::fromUtf8(content)).toUtf8();
    if (cleaned == content)
        return;

    // libzip copies the other entries as they are; the new content.xml
    // keeps the method and time of the old one.
    zip_source_t* source =
        zip_source_buffer(archive.get(), cleaned.constData(), zip_uint64_t(cleaned.size()), 0);
    if (!source)
        throw write_failure(file_path);
    // On success the archive takes over the source; only after a failure is it still ours to free.
    if (zip_file_replace(archive.get(), zip_uint64_t(index), source, 0) < 0) {
        zip_source_free(source);
        throw write_failure(file_path);
    }
    // The method and time must be set before zip_close, which comes last because it is what writes
    // the changes to disk.
    if (zip_set_file_compression(archive.get(), zip_uint64_t(index), zip_int32_t(entry.comp_method),
                                 0) < 0 ||
        zip_file_set_mtime(archive.get(), zip_uint64_t(index), entry.mtime, 0) < 0 ||
        zip_close(archive.get()) < 0)
        throw write_failure(file_path);
    // A successful zip_close has already freed the handle, so the owner must let go of it without
    // closing it again.
    archive.release();
}

} // namespace documents
