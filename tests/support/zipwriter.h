#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace testenv
