/*
 * Writes small Excel BIFF8 workbooks byte by byte for tests. The cell functions each return one
 * finished record; a caller joins them into a sheet's cells, and workbookStream() frames the
 * sheets and works out their positions. workbook() then wraps that stream in a compound file.
 * Numbers are little-endian throughout.
 */
#include "support/biffwriter.h"

#include "support/compoundfile.h"

#include <algorithm>

namespace testenv::biff {

namespace {

// Six bytes that begin the single-cell records: row, column and a fixed format index.
QByteArray cell(quint16 row, quint16 column)
{
    return le16(row) + le16(column) + le16(15);
}

// True for empty text too, which is then written in the one-byte form.
bool fitsOneByte(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// The leading flag tells the reader how wide the characters are: "é" fits one byte, while "ż"
// (U+017C) turns the whole text into UTF-16.
QByteArray characters(const QString& text)
{
    if (fitsOneByte(text))
        return '\0' + text.toLatin1();
    return '\x01' + utf16le(text);
}

QByteArray bof(quint16 type)
{
    return record(0x0809, le16(0x0600) + le16(type) + le32(0) + le32(0) + le32(0));
}

QByteArray boundSheet(quint32 at, const Sheet& sheet)
{
    return record(0x0085, le32(at) + '\0' + char(sheet.type) + shortUnicodeString(sheet.name));
}

QByteArray eof()
{
    return record(0x000A, {});
}

} // namespace

// The length field has 16 bits and nothing is split into further records, so `data` must stay
// below 65,536 bytes.
QByteArray record(quint16 type, const QByteArray& data)
{
    return le16(type) + le16(quint16(data.size())) + data;
}

QByteArray unicodeString(const QString& text)
{
    // Counts UTF-16 units, not bytes: "Łódź" is written as 4 although 8 bytes follow the flag.
    return le16(quint16(text.size())) + characters(text);
}

// The count is a single byte here, which limits the text to 255 units.
QByteArray shortUnicodeString(const QString& text)
{
    return char(text.size()) + characters(text);
}

// Writes the same count as total and as distinct strings and doesn't merge repeats. A string's
// position in the list is the index labelSst() refers to.
QByteArray sst(const QStringList& strings)
{
    QByteArray data = le32(quint32(strings.size())) + le32(quint32(strings.size()));
    for (const QString& text : strings)
        data += unicodeString(text);
    return record(0x00FC, data);
}

QByteArray labelSst(quint16 row, quint16 column, quint32 index)
{
    return record(0x00FD, cell(row, column) + le32(index));
}

QByteArray label(quint16 row, quint16 column, const QString& text)
{
    return record(0x0204, cell(row, column) + unicodeString(text));
}

QByteArray number(quint16 row, quint16 column, double value)
{
    return record(0x0203, cell(row, column) + leDouble(value));
}

QByteArray rk(quint16 row, quint16 column, quint32 value)
{
    return record(0x027E, cell(row, column) + le32(value));
}

// The format index is repeated for each value, so cell() doesn't fit. The record ends with the
// last column: three values from column 2 end at 4. At least one value is needed.
QByteArray mulRk(quint16 row, quint16 column, const std::vector<quint32>& values)
{
    QByteArray data = le16(row) + le16(column);
    for (const quint32 value : values)
        data += le16(15) + le32(value);
    return record(0x00BD, data + le16(quint16(column + values.size() - 1)));
}

QByteArray boolErr(quint16 row, quint16 column, quint8 value, bool error)
{
    return record(0x0205, cell(row, column) + char(value) + char(error ? 1 : 0));
}

QByteArray formula(quint16 row, quint16 column, double result)
{
    return record(0x0006, cell(row, column) + leDouble(result) + le16(0) + le32(0) + le16(0));
}

// Fills the eight bytes that otherwise hold the double; 0xFFFF at the end marks the result as not
// a number. A text result follows in a record from stringResult().
QByteArray formulaSpecial(quint16 row, quint16 column, quint8 kind, quint8 value)
{
    const QByteArray result =
        char(kind) + QByteArray(1, '\0') + char(value) + QByteArray(3, '\0') + le16(0xFFFF);
    return record(0x0006, cell(row, column) + result + le16(0) + le32(0) + le16(0));
}

QByteArray stringResult(const QString& text)
{
    return record(0x0207, unicodeString(text));
}

QByteArray filePass()
{
    return record(0x002F, le16(1) + QByteArray(52, '\0'));
}

// Sheet positions precede the sheets, so the size of the global part is added up first; a
// boundSheet() record is equally long for any position. With empty globals and sheets A and B
// without cells, it is 20 + 4 + 2 × 13 = 50, so A starts at 50 and B at 74.
QByteArray workbookStream(const std::vector<Sheet>& sheets, const QByteArray& globals)
{
    qsizetype globalsSize = bof(5).size() + globals.size() + eof().size();
    for (const Sheet& sheet : sheets)
        globalsSize += boundSheet(0, sheet).size();
    QByteArray head = bof(5) + globals;
    QByteArray bodies;
    for (const Sheet& sheet : sheets) {
        // Must come before `bodies` grows, since its size so far is where this sheet begins.
        head += boundSheet(quint32(globalsSize + bodies.size()), sheet);
        bodies += bof(sheet.type == 2 ? 0x20 : 0x10) + sheet.cells + eof();
    }
    return head + eof() + bodies;
}

QByteArray workbook(const std::vector<Sheet>& sheets, const QByteArray& globals)
{
    // Readers look for the stream by this name.
    return compoundFile({{"Workbook", workbookStream(sheets, globals)}});
}

} // namespace testenv::biff
