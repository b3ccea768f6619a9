#include "Main/counting.h"

#include "Main/counting/ole.h"
#include "Main/pycompat.h"

#include <algorithm>
#include <array>
#include <vector>

// The Word 97-2003 reader: the piece table of the table stream names where
// the text of "WordDocument" lies; the comments are cut out by their
// character positions, and of each field only its result is kept.
namespace counting {

namespace {

constexpr quint16 FIRST_WORD97_NFIB = 192;
constexpr quint16 ENCRYPTED = 0x0100;
constexpr quint16 TABLE_ONE = 0x0200;
constexpr quint32 COMPRESSED = 0x40000000;

constexpr char16_t REPLACEMENT = 0xFFFD;

QString no_piece_table()
{
    return QStringLiteral("Brak tabeli fragmentów tekstu");
}

// Appends the characters of one piece whose positions `keep` accepts. The
// piece starts at position `first`; positions count bytes of an 8-bit piece
// and 16-bit units of a UTF-16 one.
template <typename Keep>
void append_piece(QString& text, QByteArrayView bytes, bool compressed, qint64 first, Keep keep)
{
    if (compressed) {
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (keep(first + i))
                text += QChar(pycompat::windows1252(uchar(bytes[i])).value_or(REPLACEMENT));
        }
        return;
    }
    const qsizetype units = bytes.size() / 2;
    const auto unit = [&](qsizetype k) { return qFromLittleEndian<quint16>(bytes.data() + 2 * k); };
    for (qsizetype k = 0; k < units; ++k) {
        const QChar c(unit(k));
        const bool pair =
            c.isHighSurrogate() && k + 1 < units && QChar::isLowSurrogate(unit(k + 1));
        if (keep(first + k)) {
            if (pair) {
                text += c;
                text += QChar(unit(k + 1));
            } else {
                text += c.isSurrogate() ? QChar(REPLACEMENT) : c;
            }
        }
        if (pair)
            ++k;
    }
    if (bytes.size() % 2 != 0 && keep(first + units))
        text += QChar(REPLACEMENT);
}

struct Fib {
    std::array<qint64, 8> counts{};
    quint32 fcClx = 0;
};

Fib read_fib(const StreamView& word)
{
    const qint64 csw = word.u16(32);
    const qint64 cslwAt = 34 + 2 * csw;
    const qint64 cslw = word.u16(cslwAt);
    Fib fib;
    for (size_t i = 0; i < fib.counts.size(); ++i) {
        fib.counts[i] = word.s32(cslwAt + 14 + 4 * qint64(i));
        if (fib.counts[i] < 0)
            throw ContentError("a negative character count");
    }
    const qint64 fcClxAt = cslwAt + 2 + 4 * cslw + 2 + 264;
    fib.fcClx = word.u32(fcClxAt);
    word.u32(fcClxAt + 4); // lcbClx: unused, but part of the FIB read
    return fib;
}

// The position of the Pcdt after the property modifiers.
qint64 skip_prcs(const StreamView& table, qint64 p)
{
    while (table.u8(p) == 0x01) {
        const qint16 cbGrpprl = table.s16(p + 1);
        if (cbGrpprl < 0)
            throw UnsupportedFormat(no_piece_table());
        p += 3 + cbGrpprl;
    }
    if (table.u8(p) != 0x02)
        throw UnsupportedFormat(no_piece_table());
    return p;
}

struct WordStreams {
    QByteArray word;
    QByteArray table;
};

// Both streams, the compound file closed before their text is read.
WordStreams read_streams(const QByteArray& data)
{
    const CompoundFile file(data);
    QByteArray word = file.read(QStringLiteral("WordDocument"));
    const StreamView fibBase(word);
    const quint16 nFib = fibBase.u16(2);
    const quint16 flags = fibBase.u16(10);
    // The version comes first: an encrypted Word 95 file is refused as Word 95.
    if (nFib < FIRST_WORD97_NFIB)
        throw UnsupportedFormat(
            QStringLiteral("Dokument w formacie Word 6/95 nie jest obsługiwany"));
    if (flags & ENCRYPTED)
        throw UnsupportedFormat(QStringLiteral("Dokument jest chroniony hasłem"));
    QByteArray table =
        file.read(flags & TABLE_ONE ? QStringLiteral("1Table") : QStringLiteral("0Table"));
    return {std::move(word), std::move(table)};
}

} // namespace

bool is_rtf(QByteArrayView data)
{
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || (data[i] >= '\t' && data[i] <= '\r')))
        ++i;
    return data.sliced(i).startsWith("{\\rtf");
}

QString _doc_raw_text(const QByteArray& wordBytes, const QByteArray& tableBytes)
{
    const StreamView word(wordBytes);
    const StreamView table(tableBytes);
    const Fib fib = read_fib(word);
    const qint64 p = skip_prcs(table, fib.fcClx);
    const qint64 lcb = table.u32(p + 1);
    const qint64 q = p + 5;
    const qint64 pieces = lcb >= 4 ? (lcb - 4) / 12 : -1;
    // The whole piece table lies in the stream before anything is allocated
    // for it: the last descriptor's prm is not read.
    table.bytes(q, pieces < 0 ? 0 : 4 * (pieces + 1) + (pieces > 0 ? 8 * pieces - 2 : 0));
    std::vector<qint64> cps(size_t(pieces + 1));
    for (qint64 i = 0; i <= pieces; ++i)
        cps[size_t(i)] = table.u32(q + 4 * i);

    const qint64 commentsStart = fib.counts[0] + fib.counts[1] + fib.counts[2] + fib.counts[3];
    const qint64 commentsEnd = commentsStart + fib.counts[4];
    const auto keep = [&](qint64 cp) { return cp < commentsStart || cp >= commentsEnd; };
    const qint64 descriptors = q + 4 * (pieces + 1);
    QString text;
    for (qint64 i = 0; i < pieces; ++i) {
        const quint32 fc = table.u32(descriptors + 8 * i + 2);
        const qint64 length = cps[size_t(i + 1)] - cps[size_t(i)];
        if (length < 0)
            throw ContentError("character positions that fall");
        const bool compressed = fc & COMPRESSED;
        const qint64 start = compressed ? qint64(fc & 0x3FFFFFFF) / 2 : qint64(fc);
        // Cut at the end of the stream, which is no error.
        const qint64 wanted = compressed ? length : 2 * length;
        const qint64 taken = start >= word.size() ? 0 : std::min(wanted, word.size() - start);
        // At most one character per byte or unit, the odd byte's among them.
        check_text_length(text.size() + (compressed ? taken : (taken + 1) / 2));
        append_piece(text, word.bytes(std::min(start, word.size()), taken), compressed,
                     cps[size_t(i)], keep);
    }
    return text;
}

QString _doc_clean(const QString& text)
{
    // One entry per open field: whether it is still in its code part.
    std::vector<bool> fields;
    qsizetype inCode = 0;
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x13:
            fields.push_back(true);
            ++inCode;
            continue;
        case 0x14:
            if (!fields.empty() && fields.back()) {
                fields.back() = false;
                --inCode;
            }
            continue;
        case 0x15:
            if (!fields.empty()) {
                inCode -= fields.back() ? 1 : 0;
                fields.pop_back();
            }
            continue;
        }
        if (inCode > 0)
            continue;
        switch (c.unicode()) {
        case 0x0D:
        case 0x0B:
        case 0x07:
        case 0x0C:
        case 0x0E:
            plain += u'\n';
            break;
        case 0x1E:
            plain += u'-';
            break;
        default:
            // Tab and line feed stay; every other control character goes.
            if (c.unicode() > 0x1F || c == u'\t' || c == u'\n')
                plain += c;
        }
    }
    return plain;
}

QString _doc(const QString& path)
{
    const QByteArray data = read_file(path);
    if (!is_compound_file(data)) {
        if (is_rtf(data))
            return rtf_text(data);
        throw UnsupportedFormat(content_failure_message(path));
    }
    const auto [word, table] = read_streams(data);
    return _doc_clean(_doc_raw_text(word, table));
}

} // namespace counting
