/*
 * Builds the bytes of a small Word 97-2003 document from pieces of text, with lengths, offsets and
 * sizes that a test can set apart from what is stored. file() packs two streams into a compound
 * file: wordDocument() writes a FIB of fixed size with the texts behind it, and table() writes the
 * CLX that maps character positions to those texts. wordDocument() calls table() as well, to put
 * the CLX's size into the FIB.
 */
#include "support/wordfile.h"

#include "support/compoundfile.h"

namespace testenv {

namespace {

constexpr qsizetype FIB_BYTES = 1024;
// Where the CLX starts in the table stream: not at 0, so that fcClx counts.
constexpr quint32 CLX_AT = 7;

qint64 storedLength(const WordPiece& piece)
{
    return piece.length.value_or(piece.compressed ? piece.bytes.size() : piece.bytes.size() / 2);
}

} // namespace

WordPiece ansiPiece(const QByteArray& bytes)
{
    return {bytes, true};
}

WordPiece unicodePiece(const QString& text)
{
    return {utf16le(text), false};
}

QByteArray WordFile::wordDocument() const
{
    QByteArray word(FIB_BYTES, '\0');
    put16(word, 0, 0xA5EC);
    put16(word, 2, nFib);
    put16(word, 10, flags);
    put16(word, 32, 14);
    put16(word, 62, 22);
    std::array<qint32, 8> written = counts;
    // One count other than 0 turns this sum off; otherwise pieces of 5 and 3 characters give a
    // ccpText of 8.
    if (counts == std::array<qint32, 8>{}) {
        for (const WordPiece& piece : pieces)
            written[0] += qint32(storedLength(piece));
    }
    for (size_t i = 0; i < written.size(); ++i)
        put32(word, 76 + 4 * qsizetype(i), quint32(written[i]));
    put16(word, 152, 93);
    put32(word, 418, CLX_AT);
    put32(word, 422, quint32(table().size() - CLX_AT));
    for (const WordPiece& piece : pieces)
        word += piece.bytes;
    return word;
}

QByteArray WordFile::table() const
{
    QByteArray cps;
    QByteArray descriptors;
    qint64 cp = 0;
    qint64 textAt = FIB_BYTES;
    cps += le32(0);
    for (const WordPiece& piece : pieces) {
        cp += storedLength(piece);
        cps += le32(quint32(cp));
        const quint32 at = piece.offset.value_or(quint32(textAt));
        descriptors += le16(0);
        // An 8-bit piece stores twice its offset with bit 30 set, so text at 1024 gives
        // 0x40000800; a UTF-16 piece stores 1024 itself.
        descriptors += le32(piece.compressed ? (at * 2) | 0x40000000 : at);
        descriptors += le16(0);
        textAt += piece.bytes.size();
    }
    const QByteArray plcPcd = cps + descriptors;
    return QByteArray(CLX_AT, '\x5A') + beforePcdt + '\x02' +
           le32(lcb.value_or(quint32(plcPcd.size()))) + plcPcd;
}

QByteArray WordFile::file() const
{
    return compoundFile(
        {{"WordDocument", wordDocument()}, {flags & 0x0200 ? "1Table" : "0Table", table()}});
}

QByteArray prc(qint16 cbGrpprl)
{
    // A negative size is written as it stands, with no bytes after it.
    return '\x01' + le16(quint16(cbGrpprl)) + QByteArray(qMax<qint16>(cbGrpprl, 0), '\x33');
}

} // namespace testenv
