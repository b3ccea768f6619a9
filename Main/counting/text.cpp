/*
 * Reads files within process-wide caps and turns their bytes into text whose line ends are plain
 * \n. Opening refuses special files first; read_up_to then reads in chunks, for the whole file as
 * well as for the sample that _looks_like_text judges. Decoding goes by a UTF-16 byte order mark,
 * then tries UTF-8, then Windows-1250, and gives no text at all rather than replacement
 * characters. The caps are atomics that set_limits swaps and the readers consult at each call.
 */
#include "Main/counting.h"

#include "Main/pycompat.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

namespace counting {

namespace {

std::atomic<qint64> fileCap{Limits{}.file_bytes};
std::atomic<qint64> textCap{Limits{}.text_length};
std::atomic<qint64> entryCap{Limits{}.entry_bytes};
std::atomic<qint64> archiveCap{Limits{}.archive_bytes};
std::atomic<qint64> depthCap{Limits{}.xml_depth};
std::atomic<qint64> tokenCap{Limits{}.xml_token};

constexpr qint64 SAMPLE_BYTES = 8192;

// Bytes 0x80 to 0xFF; 0 marks the five the code page leaves undefined.
constexpr char16_t WINDOWS_1250[128] = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, //
    0,      0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, //
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, //
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, //
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, //
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, //
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, //
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, //
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, //
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, //
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, //
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, //
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, //
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, //
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, //
};

// Asked only after an open has failed, to tell the user why. A loop of links shows as an error of
// the status call itself, so it is tested before the file's type.
FileAccessError::Cause cause_of_refusal(const QString& path)
{
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(QFile::encodeName(path).toStdString(), error);
    if (error == std::errc::too_many_symbolic_link_levels)
        return FileAccessError::Cause::LinkLoop;
    if (!error && std::filesystem::is_directory(status))
        return FileAccessError::Cause::Folder;
    return FileAccessError::Cause::Other;
}

// Neither a regular file nor a folder: a FIFO, a socket or a device, whose
// opening or reading could wait for ever.
bool is_special(const QString& path)
{
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(QFile::encodeName(path).toStdString(), error);
    // A path whose status cannot be read counts as not special, so that the open that follows
    // reports the real error.
    return !error && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

void open_for_reading(QFile& file)
{
    // Must come before open(), which could already block on a FIFO. A folder passes this test and
    // gets its cause once open() has refused it.
    if (is_special(file.fileName()))
        throw FileAccessError(file.fileName(), {}, FileAccessError::Cause::NotRegular);
    if (!file.open(QIODevice::ReadOnly))
        throw FileAccessError(file.fileName(), file.errorString(),
                              cause_of_refusal(file.fileName()));
}

// Reads from the current position until the end or `limit` bytes.
QByteArray read_up_to(QFile& file, qint64 limit)
{
    constexpr qint64 CHUNK = 1 << 20;
    QByteArray bytes;
    // The reported size is only a hint for the allocation, kept between 0 and `limit`; the loop
    // below goes by what is really read.
    bytes.reserve(std::clamp<qint64>(file.size(), 0, limit));
    while (bytes.size() < limit) {
        const qsizetype filled = bytes.size();
        // Makes room for the next chunk, at most up to `limit`; after the read the array is cut
        // back to the bytes that came. A short read just leads to another round, and 0 bytes mean
        // the end.
        bytes.resize(filled + std::min(CHUNK, limit - filled));
        const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            throw FileAccessError(file.fileName(), file.errorString());
        bytes.resize(filled + got);
        if (got == 0)
            break;
    }
    return bytes;
}

// The length a lead byte announces. ASCII, continuation bytes and bytes that cannot begin a
// sequence, such as C0 or F5, give 1, so that nothing counts as begun after them.
int utf8_sequence_length(uchar lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

// After these leads the second byte is narrower, which keeps out overlong
// forms, surrogates and values beyond U+10FFFF.
bool valid_utf8_second(uchar lead, uchar second)
{
    // For example ED A0 would begin the surrogate U+D800, but after ED the second byte may be at
    // most 9F.
    const uchar low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const uchar high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    return second >= low && second <= high;
}

// How many bytes at the end begin a valid UTF-8 sequence that the end cuts
// short: 0 to 3.
qsizetype cut_utf8_tail(QByteArrayView bytes)
{
    // Steps back over continuation bytes to the last lead. For a tail of E2 82, k = 1 is a
    // continuation and k = 2 finds E2, which announces 3 bytes, so 2 are cut. After a complete E2
    // 82 AC the lead is met at k = 3, and 3 > 3 fails, so nothing is cut.
    for (qsizetype k = 1; k <= 3 && k <= bytes.size(); ++k) {
        const uchar byte = uchar(bytes[bytes.size() - k]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const bool begun = utf8_sequence_length(byte) > k &&
                           (k == 1 || valid_utf8_second(byte, uchar(bytes[bytes.size() - k + 1])));
        return begun ? k : 0;
    }
    return 0;
}

std::optional<QString> decode_utf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The decoder replaces bad bytes and goes on; the error flag turns that into no text, which
    // lets try_decode turn to the next encoding.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool well_paired(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one is stepped over as a pair; any surrogate met
        // otherwise is unpaired.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

// Qt's UTF-16 decoder lets unpaired surrogates and an odd byte through.
std::optional<QString> decode_utf16(QByteArrayView bytes, bool bigEndian, bool cut)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString text(bytes.size() / 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char* unit = bytes.data() + 2 * i;
        out[i] = bigEndian ? qFromBigEndian<quint16>(unit) : qFromLittleEndian<quint16>(unit);
    }
    // In a sample the other half of the last pair may lie beyond the cut, so a final high
    // surrogate is dropped. In a whole file it stays and is refused below.
    if (cut && !text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    if (!well_paired(text))
        return std::nullopt;
    return text;
}

// `cut`: the bytes are the start of a longer file and may end inside a
// character.
std::optional<QString> try_decode(QByteArrayView data, bool cut)
{
    // The order matters: Windows-1250 accepts nearly any bytes, so it comes last. It gets the full
    // data, not the data without the cut tail, since each of its characters is one byte.
    std::optional<QString> text;
    if (data.startsWith("\xFF\xFE"))
        text = decode_utf16(data.sliced(2), false, cut);
    else if (data.startsWith("\xFE\xFF"))
        text = decode_utf16(data.sliced(2), true, cut);
    else if (!(text = decode_utf8(cut ? data.chopped(cut_utf8_tail(data)) : data)))
        text = decode_windows1250(data);
    // The pairs go first; otherwise each \r\n would become two line ends.
    if (text)
        text->replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return text;
}

bool has_utf16_mark(QByteArrayView data)
{
    return data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF");
}

// The bytes one by one, `character` giving each its character or none.
template <typename Character>
std::optional<QString> decode_bytes(QByteArrayView bytes, Character character)
{
    // Left uninitialised because each place is written below, or the whole text is dropped at the
    // first undefined byte.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const std::optional<char16_t> c = character(uchar(bytes[i]));
        if (!c)
            return std::nullopt;
        out[i] = *c;
    }
    return text;
}

} // namespace

// The message is "path: description", or the path alone when there is no description.
FileAccessError::FileAccessError(const QString& path, const QString& description, Cause cause)
    : std::runtime_error(
          (description.isEmpty() ? path : path + QStringLiteral(": ") + description).toStdString())
    , reason(description)
    , found(cause)
{
}

Limits limits()
{
    // Filled by position, so the order must be that of the fields of Limits; the same goes for
    // set_limits.
    return {fileCap.load(),    textCap.load(),  entryCap.load(),
            archiveCap.load(), depthCap.load(), tokenCap.load()};
}

// Gives back the caps that were in force, so a caller can restore them by passing the result in
// again.
Limits set_limits(const Limits& caps)
{
    return {fileCap.exchange(caps.file_bytes),   textCap.exchange(caps.text_length),
            entryCap.exchange(caps.entry_bytes), archiveCap.exchange(caps.archive_bytes),
            depthCap.exchange(caps.xml_depth),   tokenCap.exchange(caps.xml_token)};
}

void check_text_length(qint64 length)
{
    // A text of exactly the cap is still allowed.
    if (length > textCap.load())
        throw ContentError("text longer than " + std::to_string(textCap.load()) + " characters");
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    open_for_reading(file);
    // Loaded once, so that both checks and the messages use the same value even if the caps change
    // meanwhile.
    const qint64 cap = fileCap.load();
    // The size is checked first so that nothing is read in vain; the read
    // checks again for a file that grows meanwhile.
    if (file.size() > cap)
        throw FileTooLarge("file larger than " + std::to_string(cap) + " bytes");
    // One byte more than allowed is asked for, which is enough to tell a full file from one that
    // is too large: with a cap of 10, an 11th byte makes it throw.
    QByteArray bytes = read_up_to(file, cap + 1);
    if (bytes.size() > cap)
        throw FileTooLarge("file larger than " + std::to_string(cap) + " bytes");
    return bytes;
}

std::optional<QString> decode_windows1250(QByteArrayView bytes)
{
    return decode_bytes(bytes, [](uchar byte) -> std::optional<char16_t> {
        const char16_t c = byte < 0x80 ? byte : WINDOWS_1250[byte - 0x80];
        // A zero in the table marks an undefined byte, but the byte 0 itself is a valid character,
        // hence the second test. The byte 0xB9 reads entry 0x39, U+0105.
        if (c == 0 && byte != 0)
            return std::nullopt;
        return c;
    });
}

std::optional<QString> decode_windows1252(QByteArrayView bytes)
{
    return decode_bytes(bytes, pycompat::windows1252);
}

QString _decode(const QByteArray& data)
{
    // The data is a whole file, so a UTF-8 sequence broken off at the end is not forgiven and the
    // bytes are tried as Windows-1250. A lone 0x81 is valid in neither and throws.
    std::optional<QString> text = try_decode(data, false);
    if (!text)
        throw ContentError("bytes that are no text of the encodings read");
    return *std::move(text);
}

bool _looks_like_text(const QString& path)
{
    QFile file(path);
    open_for_reading(file);
    // Only a sample shorter than its file may end inside a character; a small file is judged as
    // strictly as _decode judges it.
    const bool cut = file.size() > SAMPLE_BYTES;
    const QByteArray sample = read_up_to(file, SAMPLE_BYTES);
    // Every Latin letter in UTF-16 has a zero byte.
    if (sample.contains('\0') && !has_utf16_mark(sample))
        return false;
    // An empty file decodes to an empty text and so counts as text.
    return try_decode(sample, cut).has_value();
}

QString _txt(const QString& path)
{
    return _decode(read_file(path));
}

} // namespace counting
