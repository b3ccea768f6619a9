#include "Main/counting.h"

#include "Main/counting/ole.h"
#include "Main/pycompat.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The Excel 97-2003 reader: the BIFF8 records of the "Workbook" stream. The
// workbook globals give the shared strings and where each worksheet's
// records begin; a worksheet's cell records give the values.
namespace counting {

namespace {

namespace record {
constexpr quint16 FORMULA = 0x0006;
constexpr quint16 END = 0x000A;
constexpr quint16 FILEPASS = 0x002F;
constexpr quint16 CONTINUE = 0x003C;
constexpr quint16 BOUNDSHEET = 0x0085;
constexpr quint16 MULRK = 0x00BD;
constexpr quint16 RSTRING = 0x00D6;
constexpr quint16 SST = 0x00FC;
constexpr quint16 LABELSST = 0x00FD;
constexpr quint16 NUMBER = 0x0203;
constexpr quint16 LABEL = 0x0204;
constexpr quint16 BOOLERR = 0x0205;
constexpr quint16 STRING = 0x0207;
constexpr quint16 ARRAY = 0x0221;
constexpr quint16 TABLE = 0x0236;
constexpr quint16 RK = 0x027E;
constexpr quint16 SHRFMLA = 0x04BC;
constexpr quint16 BOF = 0x0809;
} // namespace record

constexpr quint16 BIFF8 = 0x0600;
constexpr quint8 WORKSHEET = 0x00;

struct Record {
    quint16 type = 0;
    qint64 at = 0; // of its data
    qint64 length = 0;
};

// The records of the stream from a position on.
class Records {
public:
    Records(const StreamView& stream, qint64 at)
        : stream(stream)
        , position(at)
    {
    }

    Record next()
    {
        Record r{stream.u16(position), position + 4, stream.u16(position + 2)};
        stream.bytes(r.at, r.length);
        position = r.at + r.length;
        return r;
    }

    // The CONTINUE records that follow, which carry the rest of the last one.
    std::vector<QByteArrayView> continuations()
    {
        std::vector<QByteArrayView> chunks;
        while (position + 4 <= stream.size() && stream.u16(position) == record::CONTINUE) {
            const Record r = next();
            chunks.push_back(stream.bytes(r.at, r.length));
        }
        return chunks;
    }

    const StreamView& data() const { return stream; }

private:
    const StreamView& stream;
    qint64 position;
};

// A record's data from an offset on and its CONTINUE records as one run of
// bytes. Characters of a string that a record boundary cuts go on after a
// new flags byte; everything else runs on unmarked.
class Continued {
public:
    Continued(Records& records, const Record& r, qint64 offset)
    {
        chunks.push_back(records.data().bytes(r.at + offset, r.length - offset));
        for (QByteArrayView chunk : records.continuations())
            chunks.push_back(chunk);
        for (QByteArrayView chunk : chunks)
            total += chunk.size();
    }

    qint64 size() const { return total; }

    quint8 byte()
    {
        while (position == chunks[current].size())
            next_chunk();
        return quint8(chunks[current][position++]);
    }
    quint16 u16() { return quint16(byte() | byte() << 8); }
    quint32 u32() { return quint32(u16()) | quint32(u16()) << 16; }

    void skip(qint64 count)
    {
        while (count > 0) {
            if (position == chunks[current].size())
                next_chunk();
            const qint64 step = std::min<qint64>(count, chunks[current].size() - position);
            position += qsizetype(step);
            count -= step;
        }
    }

    // A string's header (its length and flags) first, then its characters.
    void characters(QString& out, qint64 count, bool wide)
    {
        for (;;) {
            const QByteArrayView chunk = chunks[current];
            const qint64 room = (chunk.size() - position) / (wide ? 2 : 1);
            const qint64 take = std::min(room, count);
            append(out, chunk.sliced(position, qsizetype(take) * (wide ? 2 : 1)), wide);
            position += qsizetype(take) * (wide ? 2 : 1);
            count -= take;
            if (count == 0)
                return;
            next_chunk();
            if (chunks[current].isEmpty())
                throw ContentError("a string cut without its flags");
            wide = chunks[current][position++] & 0x01;
        }
    }

    // An XLUnicodeString: 16-bit length, flags, characters.
    QString string()
    {
        const quint16 length = u16();
        const quint8 flags = byte();
        QString text;
        characters(text, length, flags & 0x01);
        return text;
    }

private:
    static void append(QString& out, QByteArrayView bytes, bool wide)
    {
        if (!wide) {
            out += QString::fromLatin1(bytes);
            return;
        }
        const qsizetype from = out.size();
        out.resize(from + bytes.size() / 2);
        for (qsizetype i = 0; i < bytes.size() / 2; ++i)
            out[from + i] = QChar(qFromLittleEndian<quint16>(bytes.data() + 2 * i));
    }

    void next_chunk()
    {
        if (current + 1 >= chunks.size())
            throw ContentError("a record continued in no CONTINUE record");
        ++current;
        position = 0;
    }

    std::vector<QByteArrayView> chunks;
    size_t current = 0;
    qsizetype position = 0;
    qint64 total = 0;
};

struct Span {
    qsizetype at = 0;
    qsizetype length = 0;
};

// The shared strings, one after another in one text.
struct SharedStrings {
    QString text;
    std::vector<Span> spans;
};

SharedStrings read_sst(Records& records, const Record& sst)
{
    Continued data(records, sst, 0);
    data.u32(); // total references
    const quint32 count = data.u32();
    SharedStrings strings;
    // Each string takes three bytes at least, whatever the count claims.
    strings.spans.reserve(size_t(std::min<qint64>(count, data.size() / 3)));
    for (quint32 i = 0; i < count; ++i) {
        const quint16 length = data.u16();
        const quint8 flags = data.byte();
        const qint64 runs = flags & 0x08 ? data.u16() : 0;
        const qint64 extension = flags & 0x04 ? data.u32() : 0;
        const qsizetype at = strings.text.size();
        data.characters(strings.text, length, flags & 0x01);
        data.skip(4 * runs + extension);
        strings.spans.push_back({at, strings.text.size() - at});
        // Strings are read to be shown: with one line feed each they must fit.
        check_text_length(strings.text.size() + qint64(strings.spans.size()));
    }
    return strings;
}

double rk_value(quint32 rk)
{
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 0x01 ? value / 100 : value;
}

// The cells of one worksheet as records give them; texts that are not
// shared strings are kept in `own`.
class SheetCells {
public:
    explicit SheetCells(const SharedStrings& shared)
        : shared(shared)
    {
    }

    void add_shared(quint16 row, quint16 column, quint32 index)
    {
        if (index >= shared.spans.size())
            throw ContentError("a shared string that is not there");
        keep(row, column, true, shared.spans[index]);
    }

    void add(quint16 row, quint16 column, const QString& text)
    {
        keep(row, column, false, {own.size(), text.size()});
        own += text;
    }

    void add_number(quint16 row, quint16 column, double value)
    {
        add(row, column, pycompat::repr(value));
    }

    // Appends the text of each cell in row, then column order; of two
    // records for one cell the later one wins.
    void write(QString& text, bool& first)
    {
        std::stable_sort(cells.begin(), cells.end(),
                         [](const Cell& a, const Cell& b) { return a.key < b.key; });
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i + 1 < cells.size() && cells[i + 1].key == cells[i].key)
                continue;
            const Cell& cell = cells[i];
            const QString& source = cell.shared ? shared.text : own;
            check_text_length(text.size() + 1 + cell.span.length);
            if (!first)
                text += u'\n';
            text += QStringView(source).sliced(cell.span.at, cell.span.length);
            first = false;
        }
    }

private:
    struct Cell {
        quint32 key;
        bool shared;
        Span span;
    };

    // Empty texts give nothing, so they are not kept: memory then follows
    // the text the cells give, which is capped.
    void keep(quint16 row, quint16 column, bool fromShared, Span span)
    {
        if (span.length == 0)
            return;
        given += span.length + 1;
        check_text_length(given);
        cells.push_back({key(row, column), fromShared, span});
    }

    static quint32 key(quint16 row, quint16 column) { return quint32(row) << 16 | column; }

    const SharedStrings& shared;
    QString own;
    std::vector<Cell> cells;
    qint64 given = 0;
};

void expect_biff8_bof(Records& records)
{
    const Record bof = records.next();
    if (bof.type != record::BOF || bof.length < 4 || records.data().u16(bof.at) != BIFF8)
        throw ContentError("no BIFF8 workbook");
}

// The text a formula's cached result gives, reading the STRING record that
// holds a text result.
QString formula_result(Records& records, const Record& r)
{
    const StreamView& stream = records.data();
    if (stream.u16(r.at + 12) != 0xFFFF)
        return pycompat::repr(stream.f64(r.at + 6));
    switch (stream.u8(r.at + 6)) {
    case 0:
        for (;;) {
            const Record next = records.next();
            if (next.type == record::STRING)
                return Continued(records, next, 0).string();
            if (next.type != record::SHRFMLA && next.type != record::ARRAY &&
                next.type != record::TABLE)
                throw ContentError("a text formula without its STRING record");
        }
    case 1: // truth value
    case 2: // error code
        return QString::number(stream.u8(r.at + 8));
    default:
        return {};
    }
}

void read_cell(Records& records, const Record& r, SheetCells& cells)
{
    const StreamView& stream = records.data();
    const auto row = [&] { return stream.u16(r.at); };
    const auto column = [&] { return stream.u16(r.at + 2); };
    switch (r.type) {
    case record::LABELSST:
        cells.add_shared(row(), column(), stream.u32(r.at + 6));
        break;
    case record::LABEL:
    case record::RSTRING:
        cells.add(row(), column(), Continued(records, r, 6).string());
        break;
    case record::NUMBER:
        cells.add_number(row(), column(), stream.f64(r.at + 6));
        break;
    case record::RK:
        cells.add_number(row(), column(), rk_value(stream.u32(r.at + 6)));
        break;
    case record::MULRK:
        for (qint64 k = 0; 6 + 6 * (k + 1) <= r.length; ++k)
            cells.add_number(row(), quint16(column() + k), rk_value(stream.u32(r.at + 6 + 6 * k)));
        break;
    case record::BOOLERR:
        cells.add(row(), column(), QString::number(stream.u8(r.at + 6)));
        break;
    case record::FORMULA:
        cells.add(row(), column(), formula_result(records, r));
        break;
    }
}

void read_sheet(const StreamView& stream, qint64 at, const SharedStrings& shared, QString& text,
                bool& first)
{
    Records records(stream, at);
    expect_biff8_bof(records);
    SheetCells cells(shared);
    // Substreams embedded in the sheet (charts) are passed over.
    int embedded = 0;
    for (;;) {
        const Record r = records.next();
        if (r.type == record::BOF)
            ++embedded;
        else if (r.type == record::END && embedded-- == 0)
            break;
        else if (embedded == 0)
            read_cell(records, r, cells);
    }
    cells.write(text, first);
}

QByteArray workbook_stream(const QByteArray& data)
{
    // A bare BIFF stream without a compound file around it reads as well.
    if (!is_compound_file(data))
        return data;
    const CompoundFile file(data);
    // Excel 5 and 95 wrote a "Book" stream of BIFF5, which is not read.
    return file.read(QStringLiteral("Workbook"));
}

} // namespace

QString _xls(const QString& path)
{
    const QByteArray workbook = workbook_stream(read_file(path));
    const StreamView stream(workbook);
    Records globals(stream, 0);
    expect_biff8_bof(globals);
    SharedStrings shared;
    std::vector<qint64> sheets;
    for (Record r = globals.next(); r.type != record::END; r = globals.next()) {
        if (r.type == record::FILEPASS)
            throw ContentError("an encrypted workbook");
        if (r.type == record::SST)
            shared = read_sst(globals, r);
        else if (r.type == record::BOUNDSHEET && stream.u8(r.at + 5) == WORKSHEET)
            sheets.push_back(stream.u32(r.at));
    }
    QString text;
    bool first = true;
    for (const qint64 at : sheets)
        read_sheet(stream, at, shared, text, first);
    return text;
}

} // namespace counting
