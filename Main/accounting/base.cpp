/*
 * Masks request and reply bodies for the log, writes JSON in the layout of Python's json.dumps,
 * and keeps the process-wide time-outs that requests receive. A raw body passes through body_text,
 * which finds its encoding, then parse_json, _redact and json_text; a QString body enters after
 * the encoding step. A body that is not JSON is reduced to its size, and one whose masking throws
 * to a fixed text. The time-outs are shared state behind a mutex, while the provider base class
 * holds only throwing defaults.
 */
#include "Main/accounting/base.h"

#include "Main/http.h"
#include "Main/pycompat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <string_view>
#include <utility>

namespace accounting::base {

namespace {

using nlohmann::ordered_json;

// Members whose whole value the log keeps, at every depth below them.
constexpr std::array<std::string_view, 9> _LOGGABLE_TREES{
    "code", "error", "errors", "id", "Identyfikator", "Informacja", "Kod", "message", "status",
};

// Members whose value the log keeps when it is a text, a number or a flag,
// directly or in an array under them. An object under them is judged by its
// own members' names.
constexpr std::array<std::string_view, 36> _LOGGABLE_SCALARS{
    "classification",
    "currency",
    "DataObowiazkuPodatkowego",
    "DataSprzedazy",
    "DataWystawienia",
    "date",
    "disposaldate",
    "document_type",
    "FormatDatySprzedazy",
    "fullnumber",
    "invoice_date",
    "Jednostka",
    "Jezyk",
    "LiczOd",
    "locale",
    "NazwaSeriiNumeracji",
    "number",
    "Numer",
    "payment_date",
    "payment_method",
    "paymentdate",
    "paymentmethod",
    "PelnyNumer",
    "pkwiu",
    "PKWiU",
    "RodzajPodpisuOdbiorcy",
    "sale_date",
    "SposobZaplaty",
    "StawkaVat",
    "tax_id_type",
    "tax_symbol",
    "TerminPlatnosci",
    "TypStawkiVat",
    "unit",
    "vat",
    "Waluta",
};

// Far beyond any provider's answer; deeper bodies are neither built nor walked.
constexpr int MAX_JSON_DEPTH = 900;

// Logged in place of a body that could not be processed, so that a failure halfway reveals none of
// its content.
const QString NOT_MASKED = QStringLiteral("<treść pominięta - nie udało się jej zamaskować>");

// The match is exact and case-sensitive, which is why both "pkwiu" and "PKWiU" stand in the table.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Copies the value recursively, masking as it goes. `keep` is never switched off further down, so
// {"errors": {"name": ["bad"]}} stays whole. `key` is the nearest enclosing member name; it is
// null for a top-level scalar or array, whose texts are therefore masked.
ordered_json _redact(const ordered_json& value, bool keep, const std::string* key = nullptr)
{
    if (value.is_object()) {
        ordered_json masked = ordered_json::object();
        for (auto member = value.begin(); member != value.end(); ++member) {
            const std::string& name = member.key();
            masked[name] = _redact(*member, keep || listed(_LOGGABLE_TREES, name), &name);
        }
        return masked;
    }
    if (value.is_array()) {
        ordered_json masked = ordered_json::array();
        // Items inherit the array's own name, while an object among them starts again with its
        // members' names: {"vat": ["23", {"name": "X"}]} becomes {"vat": ["23", {"name": "***"}]}.
        for (const ordered_json& item : value)
            masked.push_back(_redact(item, keep, key));
        return masked;
    }
    if (keep || value.is_null() || value.is_number() || value.is_boolean())
        return value;
    if (value.is_string() && key && listed(_LOGGABLE_SCALARS, *key))
        return value;
    return "***";
}

// A first pass over the text that stops at a syntax error or past
// MAX_JSON_DEPTH, so that no deeper value is ever built or walked.
struct DepthCheck {
    int depth = 0;
    bool tooDeep = false;

    bool enter()
    {
        // The 900th nested level still passes and the 901st returns false, which stops sax_parse.
        // The flag lets the caller tell this stop from a syntax error, since sax_parse returns
        // false for both.
        tooDeep = ++depth > MAX_JSON_DEPTH;
        return !tooDeep;
    }
    bool leave()
    {
        --depth;
        return true;
    }

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(ordered_json::number_integer_t) { return true; }
    bool number_unsigned(ordered_json::number_unsigned_t) { return true; }
    bool number_float(ordered_json::number_float_t, const ordered_json::string_t&) { return true; }
    bool string(ordered_json::string_t&) { return true; }
    bool binary(ordered_json::binary_t&) { return true; }
    bool start_object(std::size_t) { return enter(); }
    bool key(ordered_json::string_t&) { return true; }
    bool end_object() { return leave(); }
    bool start_array(std::size_t) { return enter(); }
    bool end_array() { return leave(); }
    // Returning false makes bad syntax an ordinary false result of sax_parse instead of an
    // exception.
    bool parse_error(std::size_t, const std::string&, const ordered_json::exception&)
    {
        return false;
    }
};

// Keeps a body that is too deep apart from one that is not JSON: this exception ends as NOT_MASKED
// in redact_for_log, whereas a syntax error ends as the size form.
class TooDeep : public std::runtime_error {
public:
    TooDeep()
        : std::runtime_error("JSON nested too deep to mask")
    {
    }
};

// The value of a JSON text in UTF-8; none when it is not JSON.
std::optional<ordered_json> parse_json(const QByteArray& utf8)
{
    // nlohmann would skip a leading mark and end the text at a zero byte; in
    // JSON text neither may stand.
    if (utf8.startsWith("\xEF\xBB\xBF") || utf8.contains('\0'))
        return std::nullopt;
    DepthCheck check;
    if (!ordered_json::sax_parse(utf8.cbegin(), utf8.cend(), &check)) {
        if (check.tooDeep)
            throw TooDeep();
        return std::nullopt;
    }
    // The same bytes have just passed the syntax and depth check, so this second parse, which
    // builds the value, meets no syntax error.
    return ordered_json::parse(utf8.cbegin(), utf8.cend());
}

// A high half directly followed by a low half is one character and is skipped as a pair; D83D DE00
// passes, DE00 D83D does not. UTF-8 cannot represent a lone half, so converting one would silently
// change the text.
bool has_lone_surrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// Code units of `width` bytes in the given order.
template <typename Unit> std::basic_string<Unit> code_units(QByteArrayView bytes, bool bigEndian)
{
    constexpr int width = sizeof(Unit);
    std::basic_string<Unit> units;
    // Bytes are gathered from the most significant down: little-endian 41 00 reads index 1, then
    // 0, and gives 0x0041. An incomplete unit at the end is dropped, so callers must check the
    // length themselves.
    for (qsizetype at = 0; at + width <= bytes.size(); at += width) {
        char32_t unit = 0;
        for (int i = 0; i < width; ++i)
            unit = unit << 8 | uchar(bytes[at + (bigEndian ? i : width - 1 - i)]);
        units.push_back(Unit(unit));
    }
    return units;
}

// UTF-16 bytes as UTF-8; none when they do not make whole characters.
std::optional<QByteArray> from_utf16(QByteArrayView bytes, bool bigEndian)
{
    const std::u16string units = code_units<char16_t>(bytes, bigEndian);
    const QString text = QString::fromUtf16(units.data(), qsizetype(units.size()));
    if (bytes.size() % 2 != 0 || has_lone_surrogate(text))
        return std::nullopt;
    return text.toUtf8();
}

std::optional<QByteArray> from_utf32(QByteArrayView bytes, bool bigEndian)
{
    const std::u32string points = code_units<char32_t>(bytes, bigEndian);
    // Surrogate values and anything above 0x10FFFF are not characters in UTF-32, so one of them
    // rejects the whole body.
    const auto invalid = [](char32_t c) { return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF); };
    if (bytes.size() % 4 != 0 || std::any_of(points.begin(), points.end(), invalid))
        return std::nullopt;
    return QString::fromUcs4(points.data(), qsizetype(points.size())).toUtf8();
}

// The body's text in UTF-8, its encoding told as json.loads tells it: by the
// UTF-32, UTF-16 and UTF-8 marks, else by the zero bytes among the first
// four; none when the bytes do not decode.
std::optional<QByteArray> body_text(const QByteArray& body)
{
    const QByteArrayView bytes(body);
    // The UTF-32 little-endian mark begins with the UTF-16 one, FF FE, so it has to be tested
    // first. The explicit lengths matter because a view made from a literal alone would end at its
    // first zero byte.
    if (bytes.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)))
        return from_utf32(bytes.sliced(4), false);
    if (bytes.startsWith(QByteArrayView("\0\0\xFE\xFF", 4)))
        return from_utf32(bytes.sliced(4), true);
    if (bytes.startsWith(QByteArrayView("\xFE\xFF", 2)))
        return from_utf16(bytes.sliced(2), true);
    if (bytes.startsWith(QByteArrayView("\xFF\xFE", 2)))
        return from_utf16(bytes.sliced(2), false);
    // The mark is cut off here because parse_json refuses a text that still carries it.
    if (bytes.startsWith(QByteArrayView("\xEF\xBB\xBF", 3)))
        return body.sliced(3);
    // JSON text starts with an ASCII character, so the zeros show the unit's width and order: "{"
    // followed by a quote is 00 7B 00 22 in big-endian UTF-16 and 7B 00 22 00 in little-endian,
    // while "{" alone is 7B 00 00 00 in little-endian UTF-32.
    if (bytes.size() >= 4) {
        if (bytes[0] == 0)
            return bytes[1] ? from_utf16(bytes, true) : from_utf32(bytes, true);
        if (bytes[1] == 0)
            return bytes[2] || bytes[3] ? from_utf16(bytes, false) : from_utf32(bytes, false);
    } else if (bytes.size() == 2) {
        if (bytes[0] == 0)
            return from_utf16(bytes, true);
        if (bytes[1] == 0)
            return from_utf16(bytes, false);
    }
    // Returned without a check of its own; malformed UTF-8 is rejected by the JSON parser and so
    // still ends in the size form.
    return body;
}

QString size_form(qsizetype bytes)
{
    return QStringLiteral("<%1 bajtów spoza JSON>").arg(bytes);
}

// The masked form of a body whose text is `utf8`, `size` bytes as sent.
QString redact_text(const std::optional<QByteArray>& utf8, qsizetype size)
{
    // Undecodable bytes and invalid JSON, an empty body included, share one outcome: only the size
    // is logged.
    const std::optional<ordered_json> value = utf8 ? parse_json(*utf8) : std::nullopt;
    if (!value)
        return size_form(size);
    return json_text(_redact(*value, false));
}

void append_escape(std::string& out, char16_t unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hex[(unit >> shift) & 0xF];
}

// Python's short escapes; none for the other characters.
const char* short_escape(char16_t c)
{
    switch (c) {
    case u'"':
        return "\\\"";
    case u'\\':
        return "\\\\";
    case u'\b':
        return "\\b";
    case u'\f':
        return "\\f";
    case u'\n':
        return "\\n";
    case u'\r':
        return "\\r";
    case u'\t':
        return "\\t";
    default:
        return nullptr;
    }
}

void write_string(std::string& out, const std::string& text, NonAscii nonAscii)
{
    out += '"';
    if (nonAscii == NonAscii::Escaped) {
        for (const QChar c : QString::fromStdString(text)) {
            if (const char* escape = short_escape(c.unicode()))
                out += escape;
            else if (c.unicode() < 0x20 || c.unicode() > 0x7E)
                append_escape(out, c.unicode());
            else
                out += char(c.unicode());
        }
    } else {
        // Here the text stays UTF-8 and is copied byte by byte. The cast to uchar keeps bytes from
        // 0x80 up from turning negative where char is signed and being taken for control
        // characters.
        for (const char c : text) {
            if (const char* escape = short_escape(char16_t(uchar(c))))
                out += escape;
            else if (uchar(c) < 0x20)
                append_escape(out, char16_t(c));
            else
                out += c;
        }
    }
    out += '"';
}

// JSON has no form for these special values and nlohmann's dump would write null; the names used
// here are those Python's json.dumps writes.
std::string float_text(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    return pycompat::repr(value).toStdString();
}

// Recurses once per nesting level; values arriving from redact_text are already bounded by
// MAX_JSON_DEPTH. Members come out in insertion order, which ordered_json preserves.
void write_value(std::string& out, const ordered_json& value, NonAscii nonAscii)
{
    switch (value.type()) {
    case ordered_json::value_t::object: {
        out += '{';
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (member != value.begin())
                out += ", ";
            write_string(out, member.key(), nonAscii);
            out += ": ";
            write_value(out, *member, nonAscii);
        }
        out += '}';
        return;
    }
    case ordered_json::value_t::array: {
        out += '[';
        for (auto item = value.begin(); item != value.end(); ++item) {
            if (item != value.begin())
                out += ", ";
            write_value(out, *item, nonAscii);
        }
        out += ']';
        return;
    }
    case ordered_json::value_t::string:
        return write_string(out, value.get_ref<const std::string&>(), nonAscii);
    case ordered_json::value_t::number_float:
        out += float_text(value.get<double>());
        return;
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
    case ordered_json::value_t::boolean:
    case ordered_json::value_t::null:
        out += value.dump();
        return;
    // Neither kind has a JSON form, so both leave the switch and reach the throw below.
    case ordered_json::value_t::binary:
    case ordered_json::value_t::discarded:
        break;
    }
    throw std::invalid_argument("no JSON text for a binary value");
}

struct InstalledTimeouts {
    std::mutex mutex;
    Timeouts timeouts = REQUEST_TIMEOUT;
};

InstalledTimeouts& installed()
{
    // A function-local static is built on first use, and the language makes that safe when several
    // threads arrive at once.
    static InstalledTimeouts instance;
    return instance;
}

} // namespace

void apply_request_timeout(http::Request& request)
{
    InstalledTimeouts& current = installed();
    // Both values are read under one lock, so a request cannot get the connect time of one setting
    // and the read time of another.
    const std::lock_guard guard(current.mutex);
    request.connectTimeout = current.timeouts.connect;
    request.readTimeout = current.timeouts.read;
}

Timeouts install_request_timeout(Timeouts timeouts)
{
    InstalledTimeouts& current = installed();
    const std::lock_guard guard(current.mutex);
    // Returning the former pair lets a caller put it back later with a second call.
    return std::exchange(current.timeouts, timeouts);
}

// Stored as UTF-8, which message() relies on when it decodes what().
AccountingProviderError::AccountingProviderError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// The defaults throw std::logic_error, not AccountingProviderError, so a method left without an
// override is not reported as a failure of the service.
ClientResult BaseAccountingProvider::create_client(const InvoiceClient&)
{
    throw std::logic_error("create_client() must be implemented by the provider");
}

InvoiceResult BaseAccountingProvider::send_invoice(const InvoiceDocument&)
{
    throw std::logic_error("send_invoice() must be implemented by the provider");
}

QByteArray BaseAccountingProvider::get_invoice_pdf(const QString&, bool)
{
    throw std::logic_error("get_invoice_pdf() must be implemented by the provider");
}

QString redact_for_log(const QByteArray& body)
{
    // Catches everything, TooDeep and memory failures included, because an exception escaping here
    // would displace the error being reported.
    try {
        return redact_text(body_text(body), body.size());
    } catch (...) {
        return NOT_MASKED;
    }
}

QString redact_for_log(const QString& body)
{
    try {
        // Checked before the conversion, which would otherwise replace the lone half and hide that
        // the text was damaged.
        if (has_lone_surrogate(body))
            return NOT_MASKED;
        const QByteArray utf8 = body.toUtf8();
        // The size reported is that of the UTF-8 form, not the character count: the single letter
        // "ł" is logged as 2 bytes.
        return redact_text(utf8, utf8.size());
    } catch (...) {
        return NOT_MASKED;
    }
}

QString json_text(const ordered_json& value, NonAscii nonAscii)
{
    std::string out;
    write_value(out, value, nonAscii);
    return QString::fromStdString(out);
}

} // namespace accounting::base
