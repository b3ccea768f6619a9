/*
 * Reads PDF, zip and ODT files back through poppler, libzip and Qt's XML reader, and writes zip
 * archives for tests. Each function opens the file anew from its path and keeps nothing between
 * calls. The ODT reader works on the entries that zipEntries() has unpacked. Readers return an
 * empty value or 0 for a file they cannot open.
 */
#include "support/documentfiles.h"

#include <QFile>
#include <QXmlStreamReader>

#include <poppler-qt6.h>
#include <zip.h>

#include <memory>

namespace testenv {

QString pdfText(const QString& path)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    // A document that still needs its password loads but stays locked, and counts as unreadable
    // here.
    if (!document || document->isLocked())
        return {};
    QStringList pages;
    for (int i = 0; i < document->numPages(); ++i)
        pages << document->page(i)->text(QRectF());
    return pages.join(u'\n');
}

int pdfPageCount(const QString& path)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    return document ? document->numPages() : 0;
}

QString pdfInfo(const QString& path, const QString& key)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    return document ? document->info(key) : QString();
}

QList<PdfWord> pdfWords(const QString& path)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document)
        return {};
    QList<PdfWord> words;
    for (int i = 0; i < document->numPages(); ++i) {
        // Page numbers count from 0, and words keep poppler's order within a page.
        for (const auto& box : document->page(i)->textList())
            words.append(PdfWord{i, box->text(), box->boundingBox()});
    }
    return words;
}

// GoogleTest finds this function by the argument's namespace and uses it to show entries in
// failure messages.
void PrintTo(const StoredZipEntry& entry, std::ostream* out)
{
    *out << entry.name.toStdString() << " (method " << entry.method << ", time " << entry.mtime
         << "): " << entry.data.toStdString();
}

QList<StoredZipEntry> zipEntries(const QString& path)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QList<StoredZipEntry> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        StoredZipEntry entry{QString::fromUtf8(stat.name), stat.comp_method, stat.mtime, {}};
        // `size` is the uncompressed length, and the read below unpacks the data, so `data` holds
        // the content whatever the method.
        entry.data.resize(qsizetype(stat.size));
        if (zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
            zip_fread(file, entry.data.data(), stat.size);
            zip_fclose(file);
        }
        entries << entry;
    }
    // Closes the archive without writing anything back.
    zip_discard(archive);
    return entries;
}

void writeZip(const QString& path, const QList<StoredZipEntry>& entries)
{
    int error = 0;
    // An archive already at the path is emptied first, so only the given entries end up in it.
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const StoredZipEntry& entry : entries) {
        // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close, so
        // `entries` must stay unchanged until then.
        zip_source_t* source =
            zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        const zip_int64_t index =
            zip_file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, zip_uint64_t(index), entry.method, 0);
        zip_file_set_mtime(archive, zip_uint64_t(index), entry.mtime, 0);
    }
    zip_close(archive);
}

QString odtText(const QString& path)
{
    for (const StoredZipEntry& entry : zipEntries(path)) {
        if (entry.name != u"content.xml")
            continue;
        QString text;
        QXmlStreamReader reader(entry.data);
        while (!reader.atEnd()) {
            // Text may come in several pieces, so they are joined. Markup leaves no trace, and
            // neighbouring paragraphs run together without a separator.
            if (reader.readNext() == QXmlStreamReader::Characters)
                text += reader.text();
        }
        // Text gathered before an XML error is dropped, so a broken document gives the same empty
        // result as one without content.xml.
        return reader.hasError() ? QString() : text;
    }
    return {};
}

} // namespace testenv
