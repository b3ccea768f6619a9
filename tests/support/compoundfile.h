#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace testenv {

struct OleStream {
    QString name;
    QByteArray data;
};

// A compound file of the streams in the root, written by libgsf: streams
// under 4096 bytes land in the mini stream, longer ones in sectors.
QByteArray compoundFile(const std::vector<OleStream>& streams);

// Damage done to a compound file, found through its header, FAT and the
// directory's first sector.
// The size the directory entry of stream `name` declares.
void setStreamSize(QByteArray& file, const QString& name, quint32 size);
// The FAT entry of the stream's first sector pointing back at that sector:
// a chain without end. The stream must lie in sectors, not the mini stream.
void loopStreamChain(QByteArray& file, const QString& name);

// Little-endian fields of the test files, new or written over the bytes at `at`.
void put16(QByteArray& bytes, qsizetype at, quint16 value);
void put32(QByteArray& bytes, qsizetype at, quint32 value);
QByteArray le16(quint16 value);
QByteArray le32(quint32 value);
QByteArray leDouble(double value);
QByteArray utf16le(const QString& text);

} // namespace testenv
