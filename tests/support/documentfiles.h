#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

#include <ctime>
#include <ostream>

// Readers of printout files, so tests see what a user's program would open.
namespace testenv {

// The text of every page of a PDF file, pages parted by line feeds; empty
// when the file is no PDF that poppler can open.
QString pdfText(const QString& path);
int pdfPageCount(const QString& path);
// An entry of the document information ("Title", "Creator").
QString pdfInfo(const QString& path, const QString& key);

// A word as poppler finds it, its box in points from the page's top left.
struct PdfWord {
    int page = 0;
    QString text;
    QRectF box;
};
QList<PdfWord> pdfWords(const QString& path);

// One entry of a zip archive as stored.
struct StoredZipEntry {
    QString name;
    int method = 0;
    std::time_t mtime = 0;
    QByteArray data;

    bool operator==(const StoredZipEntry& other) const = default;
};
void PrintTo(const StoredZipEntry& entry, std::ostream* out);

// Every entry in archive order; empty when the file cannot be opened.
QList<StoredZipEntry> zipEntries(const QString& path);
// Writes an archive of these entries, each with its method and time.
void writeZip(const QString& path, const QList<StoredZipEntry>& entries);

// The character data of the ODT file's content.xml, in document order.
QString odtText(const QString& path);

} // namespace testenv
