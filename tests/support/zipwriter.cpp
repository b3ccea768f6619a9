/*
 * Makes zip archives in memory for tests, both ordinary ones and ones whose headers mislead a
 * reader. zipBytes() lets libzip write into a memory source and reads that back; writeZip() puts
 * the result in a file. declareSize() and sharedDataZip() then patch such bytes at the fixed
 * offsets of the zip format, while nestedZip() builds its records by hand from storedFields(),
 * littleEndian() and endRecord(). Failures of libzip, and a name that declareSize() cannot find,
 * are thrown as std::runtime_error.
 */
#include "support/zipwriter.h"

#include "support/testenv.h"

#include <QtEndian>

#include <zip.h>

#include <stdexcept>

namespace testenv {

namespace {

[[noreturn]] void zipFailure(const char* step, zip_error_t* error)
{
    throw std::runtime_error(std::string("libzip, ") + step + ": " + zip_error_strerror(error));
}

void addEntry(zip_t* archive, const ZipEntry& entry)
{
    // The last argument 0 leaves the buffer with the caller and libzip makes no copy. The entry's
    // data must therefore stay alive and unchanged until zip_close() has read it.
    zip_source_t* data =
        zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
    const zip_int64_t index =
        data ? zip_file_add(archive, entry.name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8) : -1;
    // A source that could not be made also ends up here as -1. The archive takes over the source
    // only when the add succeeds, so until then it must be freed here.
    if (index < 0) {
        zip_source_free(data);
        zipFailure("add", zip_get_error(archive));
    }
    const zip_uint64_t at = zip_uint64_t(index);
    const zip_int32_t method = entry.deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
    if (zip_set_file_compression(archive, at, method, 0) != 0)
        zipFailure("compression", zip_get_error(archive));
    if (!entry.password.isEmpty() &&
        zip_file_set_encryption(archive, at, ZIP_EM_TRAD_PKWARE, entry.password.constData()) != 0)
        zipFailure("encryption", zip_get_error(archive));
}

QByteArray sourceBytes(zip_source_t* source)
{
    zip_stat_t stat;
    if (zip_source_open(source) != 0 || zip_source_stat(source, &stat) != 0)
        zipFailure("read back", zip_source_error(source));
    // The buffer starts without defined contents, which is why a read shorter than the stated size
    // counts as a failure.
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t got = zip_source_read(source, bytes.data(), stat.size);
    zip_source_close(source);
    if (got != zip_int64_t(stat.size))
        zipFailure("read back", zip_source_error(source));
    return bytes;
}

// Writes the lowest byte first: 0x0102 in 2 bytes gives 02 01. `bytes` may be at most 4, because
// shifting a 32-bit value by 32 or more is undefined.
QByteArray littleEndian(quint32 value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[i] = char(value >> (8 * i));
    return out;
}

// The CRC-32 that zip headers carry, worked out bit by bit without a table. 0 - (crc & 1) is a
// mask of all ones when the lowest bit is set and 0 otherwise, so the polynomial is applied just
// when a 1 is shifted out.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : data) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// What the local header and the central record of a stored entry share,
// from the version needed to the length of the extra field.
QByteArray storedFields(const QByteArray& name, const QByteArray& data)
{
    // Written twice below, as compressed and as inflated size, since a stored entry's data is not
    // changed.
    const QByteArray size = littleEndian(quint32(data.size()), 4);
    // Version 2.0, no flags, stored, 1980-01-01 00:00.
    return littleEndian(20, 2) + littleEndian(0, 2) + littleEndian(0, 2) + littleEndian(0, 2) +
           littleEndian(0x21, 2) + littleEndian(crc32(data), 4) + size + size +
           littleEndian(quint32(name.size()), 2) + littleEndian(0, 2);
}

// Gives 22 bytes, with the entry count once for this disk and once in total. sharedDataZip()
// relies on this length and on the empty comment at the end.
QByteArray endRecord(int entries, qsizetype directorySize, qsizetype directoryOffset)
{
    return "PK\x05\x06" + littleEndian(0, 4) + littleEndian(quint32(entries), 2) +
           littleEndian(quint32(entries), 2) + littleEndian(quint32(directorySize), 4) +
           littleEndian(quint32(directoryOffset), 4) + littleEndian(0, 2);
}

} // namespace

// The order matters: the source is made first, the archive opened on it, a reference kept, the
// entries added, the archive closed, and only then are the bytes read.
QByteArray zipBytes(const std::vector<ZipEntry>& entries)
{
    // libzip writes no archive without entries: this is its end record alone.
    if (entries.empty())
        return QByteArray("PK\x05\x06").leftJustified(22, '\0');
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) {
        // A failed open leaves the source with the caller, and freeing a null source does nothing.
        zip_source_free(source);
        zipFailure("open", &error);
    }
    // Kept past zip_close, which writes the archive into it.
    zip_source_keep(source);
    try {
        for (const ZipEntry& entry : entries)
            addEntry(archive, entry);
    } catch (...) {
        // Two references are given up here: zip_discard() drops the archive's without writing
        // anything, and zip_source_free() drops the one kept above.
        zip_discard(archive);
        zip_source_free(source);
        throw;
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(source);
        zipFailure("close", &error);
    }
    QByteArray bytes = sourceBytes(source);
    zip_source_free(source);
    return bytes;
}

void writeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    writeFile(path, zipBytes(entries));
}

// Patches `zip` in place and changes the first entry of that name; the data and its compressed
// size stay as they were.
void declareSize(QByteArray& zip, const QString& name, quint32 size)
{
    const QByteArray wanted = name.toUtf8();
    char* bytes = zip.data();
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0;
         at = zip.indexOf("PK\x01\x02", at + 4)) {
        // In a central record the name's length is at 28, the local header's offset at 42 and the
        // name itself at 46. The inflated size is at 24 there and at 22 in the local header.
        const quint16 nameLength = qFromLittleEndian<quint16>(bytes + at + 28);
        if (zip.mid(at + 46, nameLength) != wanted)
            continue;
        const quint32 local = qFromLittleEndian<quint32>(bytes + at + 42);
        qToLittleEndian(size, bytes + at + 24);
        qToLittleEndian(size, bytes + local + 22);
        return;
    }
    throw std::runtime_error("no entry " + name.toStdString());
}

// Needs at least one entry, because the last central record serves as the pattern for the added
// ones.
QByteArray sharedDataZip(const std::vector<ZipEntry>& entries, const QStringList& names)
{
    const QByteArray zip = zipBytes(entries);
    constexpr qsizetype END_RECORD = 22;
    // The directory's offset is the 4 bytes before the 2-byte comment length, so it starts 6 bytes
    // from the end of an archive without a comment.
    const qsizetype directory = qFromLittleEndian<quint32>(zip.constData() + zip.size() - 6);
    const qsizetype last = zip.lastIndexOf("PK\x01\x02", zip.size() - END_RECORD);
    const QByteArray record = zip.mid(last, zip.size() - END_RECORD - last);
    const qsizetype nameLength = qFromLittleEndian<quint16>(record.constData() + 28);
    QByteArray records = zip.mid(directory, zip.size() - END_RECORD - directory);
    for (const QString& name : names) {
        const QByteArray encoded = name.toUtf8();
        QByteArray copy = record;
        // Only the name and its length change. The copy keeps the local header offset at 42, and
        // that is what makes the entries share their data.
        copy.replace(46, nameLength, encoded);
        qToLittleEndian(quint16(encoded.size()), copy.data() + 28);
        records += copy;
    }
    return zip.left(directory) + records +
           endRecord(int(entries.size() + names.size()), records.size(), directory);
}

QByteArray nestedZip(const QStringList& names, const QByteArray& innermost)
{
    // Built from the innermost entry out, so that each one's data is known
    // before the header that describes it.
    QByteArray data = innermost;
    std::vector<QByteArray> fields(std::size_t(names.size()));
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        const QByteArray name = names[i].toUtf8();
        fields[std::size_t(i)] = storedFields(name, data);
        // Each turn wraps all that was built so far. With names "a" and "b" and 10 innermost
        // bytes, "b" describes 10 bytes and becomes 41 long, and "a" describes those 41 and
        // becomes 72.
        data = "PK\x03\x04" + fields[std::size_t(i)] + name + data;
    }
    QByteArray directory;
    qsizetype offset = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray name = names[i].toUtf8();
        // Made by version 2.0; no comment, disk 0, no attributes.
        directory += "PK\x01\x02" + littleEndian(20, 2) + fields[std::size_t(i)] +
                     littleEndian(0, 2) + littleEndian(0, 2) + littleEndian(0, 2) +
                     littleEndian(0, 4) + littleEndian(quint32(offset), 4) + name;
        // The next local header is the first thing in this entry's data, so it starts right after
        // the 30 fixed bytes and the name: 31 for "b" in the case of "a" and "b".
        offset += 30 + name.size();
    }
    return data + directory + endRecord(int(names.size()), directory.size(), data.size());
}

} // namespace testenv
