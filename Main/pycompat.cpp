/*
 * Reproduces Python's handling of numbers, texts, dates and line wrapping, so that results agree
 * with those of the Python functions. Numbers are written with std::to_chars and read with
 * std::from_chars, which ignore the locale; rounding and grouping build on format_fixed. The
 * parsers strip or check the text themselves and answer an unreadable one with an empty optional.
 * wrap sends its text through munge_whitespace and ChunkSplitter and then fills lines from the
 * resulting stack of chunks. Code points are used instead of UTF-16 units where Python's results
 * depend on whole characters.
 */
#include "Main/pycompat.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace pycompat {

namespace {

QString special_repr(double value)
{
    // A not-a-number is written without its sign, as Python does.
    if (std::isnan(value))
        return QStringLiteral("nan");
    return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
}

// A decimal exponent held within ±2^60: far past any double's, and adding
// a text's digit count to it cannot overflow.
long long bounded_exponent(std::string_view text)
{
    constexpr long long LIMIT = 1LL << 60;
    const bool negative = text.starts_with('-');
    if (text.starts_with('-') || text.starts_with('+'))
        text.remove_prefix(1);
    long long value = 0;
    // The test comes before the multiplication, so value * 10 + digit stays within 2^60 + 9. Once
    // LIMIT is reached, further digits leave it there.
    for (const char digit : text)
        value = value > LIMIT / 10 ? LIMIT : std::min(LIMIT, value * 10 + (digit - '0'));
    return negative ? -value : value;
}

// Position of the first significant digit relative to the decimal point,
// exponent included: positive for values of 1 and above.
long long decimal_magnitude(std::string_view number)
{
    const auto ePos = number.find_first_of("eE");
    const long long exponent =
        ePos == std::string_view::npos ? 0 : bounded_exponent(number.substr(ePos + 1));
    const std::string_view mantissa = number.substr(0, ePos);
    const auto point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const auto firstWhole = whole.find_first_not_of('0');
    // Leading zeros do not count: "00123.4e2" has three significant whole digits and an exponent
    // of 2, which gives 5.
    if (firstWhole != std::string_view::npos)
        return exponent + (long long)(whole.size() - firstWhole);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    // "0.004" has two zeros after the point and gives -2. The fraction must hold a nonzero digit;
    // parse_float comes here only with a number that was out of range.
    return exponent - (long long)fraction.find_first_not_of('0');
}

// Reads `count` ASCII digits at `pos`, as CPython's date parser does.
std::optional<int> digits_at(const QByteArray& text, qsizetype pos, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        // Past the end a null stands in for the character. It is no digit, so a short text gives
        // no value.
        const char c = pos + i < text.size() ? text[pos + i] : '\0';
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool has_53_weeks(int year)
{
    const int firstDay = QDate(year, 1, 1).dayOfWeek();
    // An ISO year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year:
    // 2020 began on a Wednesday and has 53, 2021 began on a Friday and has 52.
    return firstDay == Qt::Thursday || (firstDay == Qt::Wednesday && QDate::isLeapYear(year));
}

std::optional<QDate> iso_week_date(int year, int week, int day)
{
    if (year < 1 || week < 1 || week > 53 || (week == 53 && !has_53_weeks(year)) || day < 1 ||
        day > 7)
        return std::nullopt;
    // Week 1 is the week holding 4 January.
    const QDate january4(year, 1, 4);
    // Going back by the weekday of 4 January reaches the Sunday before week 1, from which weeks
    // and days are counted. For week 1, day 1 of 2021 the sum is 0 + 1 - 1, so the result is
    // Monday, 4 January itself.
    const QDate date = january4.addDays((week - 1) * 7 + day - january4.dayOfWeek());
    // The last week of 9999 runs into the year 10000, which a Python date cannot hold.
    if (date.year() > 9999)
        return std::nullopt;
    return date;
}

std::optional<QDate> calendar_date(int year, int month, int day)
{
    // QDate knows years before 1, Python's dates do not.
    if (year < 1 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
}

// textwrap's white space: the six ASCII characters, no others.
bool wrap_space(char32_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The classes of textwrap's word-splitting pattern (Python's \w and "letter").
bool is_word(char32_t c)
{
    return c == '_' || QChar::isLetterOrNumber(c);
}

bool is_letter(char32_t c)
{
    // Only decimal digits are taken out of the word class, so the underscore counts as a letter.
    return is_word(c) && QChar::category(c) != QChar::Number_DecimalDigit;
}

bool is_word_punct(char32_t c)
{
    return is_word(c) || std::u32string_view(U"!\"'&.,?").find(c) != std::u32string_view::npos;
}

std::u32string munge_whitespace(const QString& text, const WrapOptions& options)
{
    constexpr std::size_t TAB_SIZE = 8;
    std::u32string out;
    std::size_t column = 0;
    for (const char32_t c : text.toUcs4()) {
        if (c == '\t' && options.expand_tabs) {
            // A tab fills up to the next multiple of 8: after 3 characters it becomes 5 spaces, at
            // column 8 it becomes 8.
            const std::size_t fill = TAB_SIZE - column % TAB_SIZE;
            out.append(fill, U' ');
            column += fill;
            continue;
        }
        out += wrap_space(c) && options.replace_whitespace ? U' ' : c;
        // Looks at the original character, so a line break restarts the tab columns even when a
        // space was written in its place.
        column = (c == '\n' || c == '\r') ? 0 : column + 1;
    }
    return out;
}

// Cuts a text into runs of white space, words and parts of hyphenated words; joined in order, the
// chunks give the text again. Only a reference to the text is kept, so the string must outlive the
// splitter. In wrap the temporary string lives until the end of the full expression, which
// includes the call of chunks().
class ChunkSplitter {
public:
    ChunkSplitter(const std::u32string& text, bool breakOnHyphens)
        : s(text)
        , breakOnHyphens(breakOnHyphens)
    {
    }

    std::vector<std::u32string> chunks() const
    {
        std::vector<std::u32string> result;
        for (std::size_t begin = 0; begin < s.size();) {
            // Lies at least one character past `begin` on each path of chunk_end, which is what
            // ends this loop.
            const std::size_t end = chunk_end(begin);
            result.push_back(s.substr(begin, end - begin));
            begin = end;
        }
        return result;
    }

private:
    char32_t at(std::ptrdiff_t i) const
    {
        // Outside the text a null is returned. It belongs to none of the character classes, so the
        // tests around a hyphen need no bounds checks of their own.
        return i >= 0 && std::size_t(i) < s.size() ? s[std::size_t(i)] : U'\0';
    }

    // End of a run of two or more hyphens at `i` that a word character
    // follows; `i` when there is none.
    std::size_t dash_run_end(std::size_t i) const
    {
        std::size_t end = i;
        while (end < s.size() && s[end] == '-')
            ++end;
        return end - i >= 2 && is_word(at(std::ptrdiff_t(end))) ? end : i;
    }

    // After the hyphen at `i` a hyphenated word may break: letter, letter
    // (or letter, hyphen, letter) before it and letter, optional hyphen,
    // letter after it.
    bool breaks_after_hyphen(std::ptrdiff_t i) const
    {
        // "czarno-biały" may break after its hyphen, while "e-mail" may not, having a single
        // letter before it.
        const bool before = (is_letter(at(i - 2)) && is_letter(at(i - 1))) ||
                            (is_letter(at(i - 3)) && at(i - 2) == '-' && is_letter(at(i - 1)));
        const bool after = is_letter(at(i + 1)) &&
                           (is_letter(at(i + 2)) || (at(i + 2) == '-' && is_letter(at(i + 3))));
        return before && after;
    }

    std::size_t chunk_end(std::size_t i) const
    {
        if (wrap_space(s[i])) {
            std::size_t end = i;
            while (end < s.size() && wrap_space(s[end]))
                ++end;
            return end;
        }
        if (!breakOnHyphens)
            return word_end(i);
        // A run of hyphens between words is a chunk of its own. In "tak--nie" the scan below stops
        // in front of the run, and the next call starts on it here, which gives "tak", "--" and
        // "nie".
        if (s[i] == '-' && is_word_punct(at(std::ptrdiff_t(i) - 1))) {
            if (const std::size_t end = dash_run_end(i); end != i)
                return end;
        }
        // Starts one past `i`, so a hyphen that opens the chunk is not itself tested as a break.
        for (std::size_t k = i + 1;; ++k) {
            if (k == s.size() || wrap_space(s[k]))
                return k;
            if (s[k] != '-')
                continue;
            if (breaks_after_hyphen(std::ptrdiff_t(k)))
                return k + 1;
            if (is_word_punct(s[k - 1]) && dash_run_end(k) != k)
                return k;
        }
    }

    std::size_t word_end(std::size_t i) const
    {
        while (i < s.size() && !wrap_space(s[i]))
            ++i;
        return i;
    }

    const std::u32string& s;
    bool breakOnHyphens;
};

bool is_blank(const std::u32string& chunk)
{
    // Code points above 0xFFFF are ruled out before the narrowing, which would turn them into
    // other characters. An empty chunk counts as blank.
    return std::all_of(chunk.begin(), chunk.end(),
                       [](char32_t c) { return c <= 0xFFFF && is_space(QChar(char16_t(c))); });
}

// Puts as much of the too long chunk on top of the stack onto the line as
// fits, preferring a cut after its last hyphen; or, when long words are not
// broken, the whole chunk onto an empty line.
void break_long_chunk(std::vector<std::u32string>& chunks, std::vector<std::u32string>& line,
                      std::size_t spaceLeft, const WrapOptions& options)
{
    if (!options.break_long_words) {
        // With text already on the line nothing is moved, and wrap meets the chunk again at the
        // start of the next line.
        if (line.empty()) {
            line.push_back(std::move(chunks.back()));
            chunks.pop_back();
        }
        return;
    }
    std::u32string& chunk = chunks.back();
    // On a full line this is 0 and the piece cut off is empty; wrap then removes it as blank.
    std::size_t end = spaceLeft;
    if (spaceLeft > 0 && options.break_on_hyphens) {
        // The hyphen has to lie within the space left and follow something other than hyphens.
        // With 6 places "abc-defgh" is cut to "abc-", while "--abcdefgh" is cut after 6
        // characters.
        const std::size_t hyphen = chunk.rfind(U'-', spaceLeft - 1);
        if (hyphen != std::u32string::npos && hyphen > 0 && chunk.find_first_not_of(U'-') < hyphen)
            end = hyphen + 1;
    }
    line.push_back(chunk.substr(0, end));
    chunk.erase(0, end);
}

QString join(const std::vector<std::u32string>& parts)
{
    std::u32string joined;
    for (const auto& part : parts)
        joined += part;
    return QString::fromUcs4(joined.data(), qsizetype(joined.size()));
}

// str.isprintable() of one character: all but the separators and the
// "other" categories, the space excepted.
bool is_printable(char32_t c)
{
    if (c == U' ')
        return true;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return false;
    default:
        return true;
    }
}

QString hex_escape(char32_t c)
{
    // The width follows the size of the code point: U+0007 takes two hex digits, U+200B four, and
    // anything above U+FFFF eight.
    const char* prefix = c <= 0xff ? "\\x" : c <= 0xffff ? "\\u" : "\\U";
    const int width = c <= 0xff ? 2 : c <= 0xffff ? 4 : 8;
    return QLatin1String(prefix) + QString::number(uint(c), 16).rightJustified(width, u'0');
}

// The code point at `i`, a surrogate pair joined; a lone surrogate stands
// for itself, as in a Python str. Moves `i` past what it read.
char32_t code_point_at(const QString& text, qsizetype& i)
{
    const QChar first = text[i++];
    if (first.isHighSurrogate() && i < text.size() && text[i].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[i++]);
    return first.unicode();
}

} // namespace

QString repr(double value)
{
    if (!std::isfinite(value))
        return special_repr(value);

    std::array<char, 64> buf{};
    // Without a precision to_chars writes the fewest digits that read back as the same double,
    // which is also what Python's repr shows.
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    const std::string sci(buf.data(), res.ptr);

    // sci is "[-]d[.ddd]e[+-]XX": split it into sign, digits and exponent.
    const bool negative = sci.front() == '-';
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0));
    const int exponent = std::stoi(sci.substr(ePos + 1));
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    const int count = int(digits.size());
    const int decpt = exponent + 1; // digits[0..decpt) stand before the point

    std::string out = negative ? "-" : "";
    // Exponents are used below 1e-4 and from 1e16 on: 0.0001 has decpt -3 and is written out,
    // 0.00001 has decpt -4 and becomes "1e-05", and 1e16 has decpt 17 and becomes "1e+16".
    if (decpt <= -4 || decpt > 16) {
        out += digits[0];
        if (count > 1)
            out += "." + digits.substr(1);
        const int e = decpt - 1;
        out += e < 0 ? "e-" : "e+";
        const std::string absExp = std::to_string(std::abs(e));
        out += (absExp.size() < 2 ? "0" : "") + absExp;
    } else if (decpt <= 0) {
        // For 0.05 the digits are "5" and decpt is -1, so one zero goes between the point and the
        // digit.
        out += "0." + std::string(-decpt, '0') + digits;
    } else if (decpt >= count) {
        // For 150 the digits are "15" and decpt is 3, so one zero is added before the ".0" that
        // marks a float.
        out += digits + std::string(decpt - count, '0') + ".0";
    } else {
        out += digits.substr(0, decpt) + "." + digits.substr(decpt);
    }
    return QString::fromLatin1(out);
}

QString repr(const QString& text)
{
    // Double quotes are chosen only for a text with a single quote and no double one. When it
    // holds both, single quotes enclose it and those inside are escaped.
    const QChar quote = text.contains(u'\'') && !text.contains(u'"') ? u'"' : u'\'';
    QString out(quote);
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = code_point_at(text, i);
        if (c == quote.unicode() || c == U'\\') {
            out += u'\\';
            out += QChar(char16_t(c));
        } else if (c == U'\n') {
            out += QStringLiteral("\\n");
        } else if (c == U'\r') {
            out += QStringLiteral("\\r");
        } else if (c == U'\t') {
            out += QStringLiteral("\\t");
        } else if (is_printable(c)) {
            out += QStringView(QChar::fromUcs4(c));
        } else {
            out += hex_escape(c);
        }
    }
    return out + quote;
}

QString format_fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return special_repr(value);
    // Large enough for 1e308 written out with many decimals.
    std::array<char, 512> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                   std::chars_format::fixed, decimals);
    return QString::fromLatin1(buf.data(), int(res.ptr - buf.data()));
}

double round_half_even(double value, int ndigits)
{
    if (!std::isfinite(value) || ndigits > 300)
        return value;
    // Rounds by writing the number out and reading it back. The exact binary value is rounded, so
    // a tie arises only when the double lies exactly halfway: 0.125 gives 0.12, while 2.675 is
    // stored slightly below its name and gives 2.67. A negative `ndigits` rounds to whole numbers.
    const QByteArray text = format_fixed(value, std::max(ndigits, 0)).toLatin1();
    double result = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), result);
    return result;
}

QString format_grouped(double value, int decimals)
{
    QString text = format_fixed(value, decimals);
    const qsizetype begin = text.startsWith(u'-') ? 1 : 0;
    qsizetype end = begin;
    // Stops at the point, so decimals get no commas. "inf" and "nan" have no digits here and come
    // back unchanged.
    while (end < text.size() && text[end].isDigit())
        ++end;
    // Going from right to left leaves the positions still to be visited unmoved. The strict
    // comparison keeps a comma from landing before the first digit: "123456.00" gets one at 3 and
    // none at 0.
    for (qsizetype pos = end - 3; pos > begin; pos -= 3)
        text.insert(pos, u',');
    return text;
}

double neumaier_sum(std::span<const double> values)
{
    if (values.empty())
        return 0.0;
    double sum = values.front();
    double correction = 0.0;
    for (const double x : values.subspan(1)) {
        const double t = sum + x;
        // Recovers what the addition rounded away, starting from the larger operand. For 1e16 + 1,
        // t is 1e16 again, and (1e16 - t) + 1 saves the lost 1.
        correction += std::abs(sum) >= std::abs(x) ? (sum - t) + x : (x - t) + sum;
        sum = t;
    }
    // After an overflow the correction is infinite or not-a-number. Adding it could turn an
    // infinite sum into not-a-number, so the plain sum is returned.
    return correction != 0.0 && std::isfinite(correction) ? sum + correction : sum;
}

bool str_less(QStringView a, QStringView b)
{
    // Moves the surrogates above U+E000..U+FFFF, which puts UTF-16 units in
    // the order of the code points they belong to.
    const auto rank = [](QChar c) {
        const char16_t u = c.unicode();
        // Surrogates land on 0xF800 to 0xFFFF and the units from 0xE000 up move down to 0xD800 to
        // 0xF7FF, so no two units share a rank.
        return u >= 0xE000 ? u - 0x800 : u >= 0xD800 ? u + 0x2000 : u;
    };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](QChar x, QChar y) { return rank(x) < rank(y); });
}

bool is_space(QChar c)
{
    const char16_t u = c.unicode();
    // Wider than wrap_space: it adds the control separators 0x1C to 0x1F and Unicode spaces such
    // as the no-break space.
    return (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x20) || u == 0x85 || u == 0xA0 ||
           u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 ||
           u == 0x202F || u == 0x205F || u == 0x3000;
}

// The result points into the characters of `text`, which must outlive it; strip returns a copy
// instead.
QStringView stripped(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_space(text[begin]))
        ++begin;
    while (end > begin && is_space(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

std::optional<char16_t> windows1252(uchar byte)
{
    // Bytes 0x80 to 0x9F; 0 marks the undefined ones. From 0xA0 up it is Latin-1.
    static constexpr char16_t C1[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      //
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, //
    };
    if (byte < 0x80 || byte >= 0xA0)
        return byte;
    if (C1[byte - 0x80] == 0)
        return std::nullopt;
    return C1[byte - 0x80];
}

QString html_charref(char32_t code)
{
    constexpr QChar REPLACEMENT(0xFFFD);
    if (code == 0)
        return QString(REPLACEMENT);
    if (code == u'\r')
        return QStringLiteral("\r");
    // These codes are read as Windows-1252 bytes, so 0x80 becomes the euro sign. One that is
    // undefined there, such as 0x81, keeps its own code.
    if (code >= 0x80 && code <= 0x9F)
        return QString(QChar(windows1252(uchar(code)).value_or(char16_t(code))));
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return QString(REPLACEMENT);
    // Control characters and noncharacters vanish instead of being replaced. The last test matches
    // the final two code points of every plane: 0x1FFFF masked with 0xFFFE gives 0xFFFE.
    const bool dropped = (code >= 0x01 && code <= 0x08) || code == 0x0B ||
                         (code >= 0x0E && code <= 0x1F) || code == 0x7F ||
                         (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
    if (dropped)
        return {};
    return QString::fromUcs4(&code, 1);
}

QString strip(const QString& text)
{
    return stripped(text).toString();
}

std::optional<qint64> parse_int(QStringView text)
{
    text = stripped(text);
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.sliced(1);
    constexpr qint64 HUGE_VALUE = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    bool digitBefore = false;
    const QList<uint> codePoints = text.toUcs4();
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        const char32_t c = codePoints[i];
        // An underscore is skipped only between digits. It clears `digitBefore`, so a second one
        // in a row reaches the digit test and fails: "1_000" gives 1000, while "1__0", "_1" and
        // "1_" give nothing.
        if (c == u'_' && digitBefore && i + 1 < codePoints.size()) {
            digitBefore = false;
            continue;
        }
        if (QChar::category(c) != QChar::Number_DecimalDigit)
            return std::nullopt;
        const int digit = QChar::digitValue(c);
        // A number too large is held at the greatest qint64 instead of being refused. The test
        // precedes the multiplication, which therefore cannot overflow, and the negated limit
        // still fits.
        value = value > (HUGE_VALUE - digit) / 10 ? HUGE_VALUE : value * 10 + digit;
        digitBefore = true;
    }
    // Catches the empty text and a lone sign, for which no digit was read.
    if (!digitBefore)
        return std::nullopt;
    return negative ? -value : value;
}

namespace {

// A number of ASCII digits and at most one point, as nearly every stored
// amount is, read without the patterns below; no value for any other text.
std::optional<double> plain_decimal(QStringView text)
{
    qsizetype digits = 0;
    qsizetype points = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    double result = 0;
    const auto res = std::from_chars(ascii.cbegin(), ascii.cend(), result);
    // A result out of range gives no value here, so parse_float goes on to its full path, which
    // settles overflow and underflow.
    if (res.ec != std::errc() || res.ptr != ascii.cend())
        return std::nullopt;
    return result;
}

} // namespace

std::optional<double> parse_float(const QString& text)
{
    const QString stripped = strip(text);
    if (const std::optional<double> plain = plain_decimal(stripped))
        return plain;
    QString s;
    for (QChar c : stripped) {
        // float() takes any Unicode decimal digit.
        if (c.category() == QChar::Number_DecimalDigit)
            s += QChar(u'0' + c.digitValue());
        else
            s += c;
    }

    static const QRegularExpression special(QStringLiteral("^([+-]?)(inf|infinity|nan)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Settled before the number pattern, which knows digits only and would refuse these words.
    if (const auto m = special.match(s); m.hasMatch()) {
        const bool negative = m.captured(1) == u'-';
        if (m.captured(2).compare(u"nan", Qt::CaseInsensitive) == 0)
            return negative ? -std::numeric_limits<double>::quiet_NaN()
                            : std::numeric_limits<double>::quiet_NaN();
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }

    // Digits may be missing on one side of the point but not on both: "5." and ".5" pass, "." does
    // not. Underscores are allowed only between digits.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:\\d(?:_?\\d)*(?:\\.(?:\\d(?:_?\\d)*)?)?|\\.\\d(?:_?\\d)*)(?:[eE][+"
                       "-]?\\d(?:_?\\d)*)?$"));
    if (!number.match(s).hasMatch())
        return std::nullopt;

    // The underscores may go only now, after the pattern has checked where they stand.
    QByteArray ascii = s.remove(u'_').toLatin1();
    const char* begin = ascii.constData();
    const char* end = begin + ascii.size();
    // from_chars takes no leading plus, so the sign is read by hand and applied at the end. The
    // range handling below thus deals with magnitudes only, and "-0" keeps its sign.
    const bool negative = *begin == '-';
    if (*begin == '+' || *begin == '-')
        ++begin;
    double result = 0;
    const auto res = std::from_chars(begin, end, result);
    // The same error code covers too large and too small, so the magnitude decides: "1e400" gives
    // 401 and becomes infinity, "1e-400" gives -399 and becomes 0.
    if (res.ec == std::errc::result_out_of_range) {
        // Python gives inf on overflow and 0.0 on underflow rather than failing.
        result = decimal_magnitude(std::string_view(begin, end)) > 0
                     ? std::numeric_limits<double>::infinity()
                     : 0.0;
    }
    return negative ? -result : result;
}

QString str_time(qint64 microseconds)
{
    constexpr qint64 SECOND = 1000000;
    // Expects no negative value; str_timedelta makes its remainder positive first. Hours are not
    // reduced to a day, and a fraction is written only when there is one: 3661500000 gives
    // "01:01:01.500000".
    const qint64 seconds = microseconds / SECOND;
    QString text =
        QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    if (const qint64 fraction = microseconds % SECOND)
        text += QString::asprintf(".%06lld", fraction);
    return text;
}

QString str_datetime(const QDate& date, qint64 microseconds)
{
    return QString::asprintf("%04d-%02d-%02d ", date.year(), date.month(), date.day()) +
           str_time(microseconds);
}

QString str_timedelta(qint64 microseconds)
{
    constexpr qint64 DAY = qint64(86400) * 1000000;
    qint64 days = microseconds / DAY;
    qint64 rest = microseconds % DAY;
    // C++ division cuts towards zero, while timedelta keeps its time part positive and lets only
    // the days be negative. Minus one second becomes -1 day and 23:59:59.
    if (rest < 0) {
        --days;
        rest += DAY;
    }
    QString time = str_time(rest);
    // timedelta writes its hours without padding.
    if (time.startsWith(u'0'))
        time.remove(0, 1);
    if (days == 0)
        return time;
    return QString::asprintf("%lld day%s, ", days, days == 1 || days == -1 ? "" : "s") + time;
}

std::optional<QDate> date_fromisoformat(const QString& text)
{
    // Python measures the text in UTF-8 bytes before reading it.
    const QByteArray bytes = text.toUtf8();
    // These are the lengths of the week and calendar forms with and without dashes. The check also
    // keeps the direct reads of bytes[4] and bytes[pos] within the text.
    if (bytes.size() != 7 && bytes.size() != 8 && bytes.size() != 10)
        return std::nullopt;
    const auto year = digits_at(bytes, 0, 4);
    if (!year)
        return std::nullopt;
    // The fifth byte settles the style: with a dash here, another is required before the day.
    const bool dashed = bytes[4] == '-';
    qsizetype pos = dashed ? 5 : 4;

    if (bytes[pos] == 'W') {
        const auto week = digits_at(bytes, pos + 1, 2);
        if (!week)
            return std::nullopt;
        pos += 3;
        // The day of a week date may be left out and is then Monday, as in "2021-W05".
        std::optional<int> day = 1;
        if (pos < bytes.size()) {
            if (dashed && bytes[pos++] != '-')
                return std::nullopt;
            day = digits_at(bytes, pos, 1);
        }
        return day ? iso_week_date(*year, *week, *day) : std::nullopt;
    }

    const auto month = digits_at(bytes, pos, 2);
    pos += 2;
    // The bounds test comes first because "2021-05" ends right after its month; it is refused for
    // want of a day.
    if (!month || (dashed && (pos >= bytes.size() || bytes[pos++] != '-')))
        return std::nullopt;
    const auto day = digits_at(bytes, pos, 2);
    return day ? calendar_date(*year, *month, *day) : std::nullopt;
}

namespace {

// A text that fits on one line, has no line-breaking white space but blanks
// and does not end in white space comes back whole: most cells of a list are
// such texts.
bool fits_unchanged(const QString& text, int width)
{
    // size() counts UTF-16 units, never fewer than the code points, so a text that passes does
    // fit. An empty text takes the full path, which returns no lines at all.
    if (text.isEmpty() || text.size() > width || is_space(text.back()))
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r')
            return false;
    }
    return true;
}

} // namespace

QStringList wrap(const QString& text, int width, const WrapOptions& options)
{
    // With a width of 0 break_long_chunk would cut off nothing and the loop below would not end.
    // The assertion is absent from release builds, so callers must keep to this.
    Q_ASSERT(width > 0);
    if (fits_unchanged(text, width))
        return {text};
    const std::size_t limit = std::size_t(width);
    std::vector<std::u32string> chunks =
        ChunkSplitter(munge_whitespace(text, options), options.break_on_hyphens).chunks();
    // Turned round so that the next chunk is at the back, where it is cheap to remove and where
    // the rest of a broken chunk simply stays.
    std::reverse(chunks.begin(), chunks.end());

    QStringList lines;
    while (!chunks.empty()) {
        std::vector<std::u32string> line;
        std::size_t length = 0;
        // White space that would open a line is dropped, except on the first line, which keeps its
        // indent.
        if (!lines.isEmpty() && is_blank(chunks.back()))
            chunks.pop_back();
        // Takes chunks while they fit. With width 10, "ala ma kota" fills 7 places with "ala", "
        // ", "ma" and " "; "kota" would make 11, so it waits, and the blank at the end is removed
        // below.
        while (!chunks.empty() && length + chunks.back().size() <= limit) {
            length += chunks.back().size();
            line.push_back(std::move(chunks.back()));
            chunks.pop_back();
        }
        // Only a chunk longer than a whole line is broken; one that merely exceeds the space left
        // moves to the next line.
        if (!chunks.empty() && chunks.back().size() > limit)
            break_long_chunk(chunks, line, limit - length, options);
        if (!line.empty() && is_blank(line.back()))
            line.pop_back();
        // A line that held nothing but a blank adds no entry, so a text of blanks alone gives an
        // empty list.
        if (!line.empty())
            lines.append(join(line));
    }
    return lines;
}

} // namespace pycompat
