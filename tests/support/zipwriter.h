#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace testenv {

// One entry of a test archive.
struct ZipEntry {
    QString name;
    QByteArray data;
    bool deflated = true;
    // Encrypted with this password (traditional PKWARE) when not empty.
    QByteArray password = {};
};

// An archive of the entries in their order, written by libzip.
QByteArray zipBytes(const std::vector<ZipEntry>& entries);
void writeZip(const QString& path, const std::vector<ZipEntry>& entries);

// Sets the inflated size that the local and the central header of entry
// `name` declare: a lying archive.
void declareSize(QByteArray& zip, const QString& name, quint32 size);

// The archive of `entries`, with a further entry for each of `names` whose
// central record points at the data of the last one: overlapping entries
// that share one local header.
QByteArray sharedDataZip(const std::vector<ZipEntry>& entries, const QStringList& names);
// Stored entries of these names, each one's data holding the next entry,
// its local header and its data, the last one's `innermost`: overlapping
// entries whose headers all agree, the stored sizes adding up to more than
// the archive.
QByteArray nestedZip(const QStringList& names, const QByteArray& innermost);

} // namespace testenv
