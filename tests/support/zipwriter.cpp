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
    zip_source_t* data =
        zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
    const zip_int64_t index =
        data ? zip_file_add(archive, entry.name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8) : -1;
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
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t got = zip_source_read(source, bytes.data(), stat.size);
    zip_source_close(source);
    if (got != zip_int64_t(stat.size))
        zipFailure("read back", zip_source_error(source));
    return bytes;
}

} // namespace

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
        zip_source_free(source);
        zipFailure("open", &error);
    }
    // Kept past zip_close, which writes the archive into it.
    zip_source_keep(source);
    try {
        for (const ZipEntry& entry : entries)
            addEntry(archive, entry);
    } catch (...) {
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

void declareSize(QByteArray& zip, const QString& name, quint32 size)
{
    const QByteArray wanted = name.toUtf8();
    char* bytes = zip.data();
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0;
         at = zip.indexOf("PK\x01\x02", at + 4)) {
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

} // namespace testenv
