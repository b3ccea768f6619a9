#pragma once

#include "Main/counting.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <QtEndian>

#include <cstring>
#include <memory>

// What the legacy Word and Excel readers share: the streams of an OLE
// compound file read from memory through libgsf. Every failure is a
// ContentError, which extract_text words for the user.
namespace counting {

// Little-endian values of a stream, each checked against its end: a
// structure beyond it is a ContentError.
class StreamView {
public:
    explicit StreamView(QByteArrayView data)
        : data(data)
    {
    }
    qint64 size() const { return data.size(); }
    // The `length` bytes from `at`, all inside the stream.
    QByteArrayView bytes(qint64 at, qint64 length) const
    {
        if (at < 0 || length < 0 || at > size() || length > size() - at)
            throw ContentError("a structure beyond the end of its stream");
        return data.sliced(qsizetype(at), qsizetype(length));
    }
    quint8 u8(qint64 at) const { return quint8(bytes(at, 1)[0]); }
    quint16 u16(qint64 at) const { return value<quint16>(at); }
    qint16 s16(qint64 at) const { return value<qint16>(at); }
    quint32 u32(qint64 at) const { return value<quint32>(at); }
    qint32 s32(qint64 at) const { return value<qint32>(at); }
    double f64(qint64 at) const
    {
        const quint64 bits = value<quint64>(at);
        double number;
        std::memcpy(&number, &bits, sizeof number);
        return number;
    }

private:
    template <typename T> T value(qint64 at) const
    {
        return qFromLittleEndian<T>(bytes(at, sizeof(T)).data());
    }

    QByteArrayView data;
};

// The compound-file signature at the start of `data`.
bool is_compound_file(QByteArrayView data);

class CompoundFile {
public:
    // ContentError when libgsf refuses the file: no signature, truncated or
    // inconsistent sector tables.
    explicit CompoundFile(const QByteArray& data);
    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    // The whole stream named so among the root's children, whatever its
    // case. ContentError when there is none, when its size is over
    // Limits::file_bytes or beyond what the file could hold, or when a
    // sector cannot be read.
    QByteArray read(const QString& name) const;

private:
    struct Handle;
    QByteArray bytes;
    std::unique_ptr<Handle> handle;
};

} // namespace counting
