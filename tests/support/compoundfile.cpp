/*
 * Writes compound files in memory through libgsf and then damages chosen fields in the finished
 * bytes. The damage functions go from the header to the directory, from there to the stream's
 * entry, and overwrite a field in or reached from that entry. The little-endian helpers below
 * serve both this and the building of record data.
 */
#include "support/compoundfile.h"

#include <QtEndian>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <cstring>
#include <stdexcept>

namespace testenv {

namespace {

constexpr qsizetype SECTOR = 512;
constexpr qsizetype DIRECTORY_ENTRY = 128;

quint32 u32(const QByteArray& file, qsizetype at)
{
    if (at < 0 || at + 4 > file.size())
        throw std::runtime_error("compound file too short");
    return qFromLittleEndian<quint32>(file.constData() + at);
}

qsizetype sectorOffset(quint32 sector)
{
    // The header fills the first 512 bytes, so sector 0 starts at 512 and sector 2 at 1536.
    // Widening before the addition keeps large sector numbers from wrapping.
    return (qsizetype(sector) + 1) * SECTOR;
}

qsizetype directoryEntry(const QByteArray& file, const QString& name)
{
    const qsizetype directory = sectorOffset(u32(file, 0x30));
    // Only one sector is searched, which holds 512 / 128 = 4 entries, the root's own among them.
    for (qsizetype entry = 0; entry < SECTOR / DIRECTORY_ENTRY; ++entry) {
        const qsizetype at = directory + entry * DIRECTORY_ENTRY;
        const quint16 bytes = qFromLittleEndian<quint16>(file.constData() + at + 0x40);
        // The stored length counts bytes with the closing null: "Workbook" has 18, and 18 / 2 - 1
        // = 8 characters. An unused entry has 0, which qMax keeps from going negative.
        const QString entryName = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(file.constData() + at), qMax(bytes / 2 - 1, 0));
        if (entryName == name)
            return at;
    }
    throw std::runtime_error("no directory entry " + name.toStdString());
}

} // namespace

QByteArray compoundFile(const std::vector<OleStream>& streams)
{
    gsf_init();
    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* root = gsf_outfile_msole_new(sink);
    for (const OleStream& stream : streams) {
        GsfOutput* child = gsf_outfile_new_child(root, stream.name.toUtf8().constData(), FALSE);
        gsf_output_write(child, size_t(stream.data.size()),
                         reinterpret_cast<const guint8*>(stream.data.constData()));
        gsf_output_close(child);
        g_object_unref(child);
    }
    // Closing the root completes the file in the sink. The bytes belong to the sink, so they are
    // copied before it is released.
    gsf_output_close(GSF_OUTPUT(root));
    g_object_unref(root);
    const QByteArray file(
        reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink))),
        qsizetype(gsf_output_size(sink)));
    g_object_unref(sink);
    return file;
}

void setStreamSize(QByteArray& file, const QString& name, quint32 size)
{
    put32(file, directoryEntry(file, name) + 0x78, size);
}

void loopStreamChain(QByteArray& file, const QString& name)
{
    const quint32 start = u32(file, directoryEntry(file, name) + 0x74);
    // This is the first FAT sector, which describes sectors 0 to 127, so the stream must start
    // within those. For a start of 5, the entry lies 20 bytes in.
    const qsizetype fat = sectorOffset(u32(file, 0x4C));
    put32(file, fat + 4 * qsizetype(start), start);
}

void put16(QByteArray& bytes, qsizetype at, quint16 value)
{
    // The two bytes must already exist, as nothing here lengthens the array.
    qToLittleEndian(value, bytes.data() + at);
}

void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray leDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(8, '\0');
    qToLittleEndian(bits, bytes.data());
    return bytes;
}

QByteArray utf16le(const QString& text)
{
    QByteArray bytes;
    // Goes by UTF-16 code units, so a character outside the basic plane gives four bytes.
    for (const QChar c : text)
        bytes += le16(c.unicode());
    return bytes;
}

} // namespace testenv
