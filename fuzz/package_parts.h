#pragma once

// A package's entries as one plain input, so the fuzzer mutates the XML
// inside an archive rather than its compressed, checksummed bytes: each
// entry is its name, a line feed and its data; entries are parted by NUL.
#include "support/zipwriter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace fuzz {

inline QByteArray package_parts(const std::vector<testenv::ZipEntry>& entries)
{
    QList<QByteArray> parts;
    for (const testenv::ZipEntry& entry : entries)
        parts << entry.name.toUtf8() + '\n' + entry.data;
    return parts.join('\0');
}

// Entries are stored, not deflated: the reader sees the fuzzer's bytes.
inline std::vector<testenv::ZipEntry> package_entries(const QByteArray& parts)
{
    std::vector<testenv::ZipEntry> entries;
    for (const QByteArray& part : parts.split('\0')) {
        const qsizetype end = part.indexOf('\n');
        if (end >= 0)
            entries.push_back({QString::fromUtf8(part.left(end)), part.mid(end + 1), false});
    }
    return entries;
}

} // namespace fuzz
