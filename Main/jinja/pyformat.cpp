/*
 * Turns template values into text by Python's rules, through three entry points: `formatted`
 * applies one format spec to one value, `percent` runs the `%` operator, and `braces` runs
 * `str.format`. Brace fields are resolved by an argument reader and then go through `formatted`,
 * while `%` conversions fill the same `Spec` themselves from flags, width and precision. Numbers
 * are split into a head and a body, the body is grouped if asked, and `pad` applies fill and
 * alignment last. Argument readers keep the position in the argument list for a whole call, so
 * fields must be resolved strictly from left to right. Malformed formats and unsuitable values end
 * in an exception, never in partial output.
 */
#include "Main/jinja/pyformat.h"

#include "Main/jinja/budget.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/markup.h"
#include "Main/jinja/numbers.h"
#include "Main/jinja/operators.h"
#include "Main/jinja/pystr.h"

#include "Main/pycompat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace jinja::pyformat {

namespace {

// Parsed form of both syntaxes: `parseSpec` fills it from a brace spec, `percent` from its flags.
// It holds no view into the source text, so it may outlive the string it was read from.
struct Spec {
    QChar fill = QLatin1Char(' ');
    char align = 0; // '<', '>', '^', '=' or 0 for the type's default
    char sign = '-';
    bool alternate = false;
    int width = 0;
    // Either ',' or '_', or 0 for no grouping.
    char grouping = 0;
    // Negative means not given, which differs from 0: a float with 'f' then shows 6 decimals
    // rather than none.
    int precision = -1;
    // 0 means no type was written, and each formatter then picks its own default.
    char type = 0;
};

// A formatted number: sign and base prefix, then the digits; padding of
// alignment '=' goes between the two.
struct Number {
    // For -255 with "#x" the head is "-0x" and the body "ff". Keeping them apart lets zero padding
    // and grouping leave the sign and prefix alone.
    QString head;
    QString body;
};

// Must stay noreturn: value-returning functions such as `fieldEnd` and `integerFor` end in a call
// to it with no return after.
[[noreturn]] void fail(const QString& message)
{
    throw TemplateRuntimeError(message);
}

// Reads decimal digits at `i` and leaves `i` on the first character after them. With no digit
// there it returns 0 and does not move, so a missing width reads as 0, and "%.f" gets precision 0.
int readNumber(QStringView text, qsizetype& i)
{
    std::int64_t n = 0;
    while (i < text.size() && text[i].isDigit()) {
        n = n * 10 + text[i].digitValue();
        // Checked after each digit, so `n` is at most the int maximum before the next
        // multiplication and the 64-bit sum cannot overflow, however long the digit run.
        if (n > std::numeric_limits<int>::max())
            fail(QStringLiteral("Too many decimal digits in format string"));
        ++i;
    }
    return int(n);
}

bool isAlign(QChar c)
{
    return c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('^') ||
           c == QLatin1Char('=');
}

// Consumes the parts in their fixed order: fill and alignment, sign, '#', '0', width, grouping,
// precision, type. "08.2f" gives fill '0', alignment '=', width 8, precision 2 and type 'f'. An
// empty text yields the defaults, and anything left after the type is an error.
Spec parseSpec(QStringView text)
{
    Spec s;
    qsizetype i = 0;
    // The second character is tested first so that an alignment character can itself be the fill:
    // "<<5" means fill '<', aligned left. In "<5" the second character is no alignment, so the
    // other branch takes '<' as the alignment.
    if (text.size() >= 2 && isAlign(text[1])) {
        s.fill = text[0];
        s.align = char(text[1].unicode());
        i = 2;
    } else if (!text.isEmpty() && isAlign(text[0])) {
        s.align = char(text[0].unicode());
        i = 1;
    }
    if (i < text.size() && QStringLiteral("+- ").contains(text[i]))
        s.sign = char(text[i++].unicode());
    if (i < text.size() && text[i] == QLatin1Char('#')) {
        s.alternate = true;
        ++i;
    }
    // Must come before the width is read, or the zero would be swallowed as a leading digit of the
    // width.
    if (i < text.size() && text[i] == QLatin1Char('0')) {
        if (!s.align) {
            s.fill = QLatin1Char('0');
            s.align = '=';
        }
        ++i;
    }
    s.width = readNumber(text, i);
    if (i < text.size() && (text[i] == QLatin1Char(',') || text[i] == QLatin1Char('_')))
        s.grouping = char(text[i++].unicode());
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        // A brace spec needs a digit after the point, whereas `percent` accepts a bare point as
        // precision 0.
        if (i == text.size() || !text[i].isDigit())
            fail(QStringLiteral("Format specifier missing precision"));
        s.precision = readNumber(text, i);
    }
    if (i < text.size())
        s.type = char(text[i++].unicode());
    if (i < text.size())
        fail(QStringLiteral("Invalid format specifier"));
    return s;
}

// Widens head plus body to the requested width and never shortens them. `defaultAlign` applies
// when the spec names no alignment: '<' for `formatString`, '>' for the other callers.
QString pad(const Number& n, const Spec& s, char defaultAlign)
{
    // Stays ahead of the fill strings below, since the width comes from the format and may be far
    // larger than the text.
    budget::affordText(s.width);
    const qsizetype size = pystr::length(n.head) + pystr::length(n.body);
    if (size >= s.width)
        return n.head.isEmpty() ? n.body : n.head + n.body;
    const qsizetype gap = s.width - size;
    const QString fill(gap, s.fill);
    switch (s.align ? s.align : defaultAlign) {
    case '<':
        return n.head + n.body + fill;
    case '^':
        // An odd gap puts the extra fill on the right: "ab" in width 5 has a gap of 3, one before
        // and two after.
        return QString(gap / 2, s.fill) + n.head + n.body + QString(gap - gap / 2, s.fill);
    case '=':
        // Fill goes between head and body, so -5 with "04" becomes "-005", not "00-5".
        return n.head + fill + n.body;
    default:
        return fill + n.head + n.body;
    }
}

// Inserts `separator` into the leading run of digits, counting from the right end of that run, and
// copies the rest unchanged. "1234567.89" with ',' and 3 has a run of 7, so (7 - 1) / 3 = 2
// separators go in, before indexes 1 and 4, giving "1,234,567.89".
QString group(const QString& body, char separator, int every)
{
    qsizetype end = 0;
    while (end < body.size() && body[end].isLetterOrNumber() && body[end] != QLatin1Char('e') &&
           body[end] != QLatin1Char('E'))
        ++end;
    const qsizetype separators = end > 0 ? (end - 1) / every : 0;
    // The buffer is uninitialised and sized exactly, so the count above and the condition in the
    // loop have to agree: one separator too few leaves garbage at the end, one too many writes
    // past it.
    QString out(body.size() + separators, Qt::Uninitialized);
    QChar* to = out.data();
    for (qsizetype i = 0; i < end; ++i) {
        if (i > 0 && (end - i) % every == 0)
            *to++ = QLatin1Char(separator);
        *to++ = body[i];
    }
    std::copy(body.begin() + end, body.end(), to);
    return out;
}

// A '-' setting marks only negative numbers; '+' and ' ' also put a character before the others.
QString signOf(bool negative, char sign)
{
    if (negative)
        return QStringLiteral("-");
    if (sign == '+')
        return QStringLiteral("+");
    return sign == ' ' ? QStringLiteral(" ") : QString();
}

// Formats with snprintf, passing the precision through `*`. Callers replace a negative precision
// first, because C would take it as not given.
QString printfDouble(const char* conversion, bool alternate, int precision, double x)
{
    const char* format = alternate ? "%#.*" : "%.*";
    char pattern[8];
    std::snprintf(pattern, sizeof pattern, "%s%s", format, conversion);
    budget::affordText(precision);
    // The first snprintf writes nothing and returns the length needed; the extra element holds the
    // terminating zero.
    std::vector<char> buffer(std::size_t(std::snprintf(nullptr, 0, pattern, precision, x)) + 1);
    std::snprintf(buffer.data(), buffer.size(), pattern, precision, x);
    return QString::fromLatin1(buffer.data());
}

// The digits of |x| for a float presentation type.
QString floatBody(double x, char type, int precision, bool alternate)
{
    // The sign is dropped here because `formatFloat` puts it in the head.
    x = std::fabs(x);
    const bool upper = type == 'F' || type == 'E' || type == 'G';
    QString out;
    if (!std::isfinite(x)) {
        out = std::isnan(x) ? QStringLiteral("nan") : QStringLiteral("inf");
    } else {
        switch (type) {
        case 'f':
        case 'F':
            budget::affordText(precision);
            out = pycompat::format_fixed(x, precision < 0 ? 6 : precision);
            // With no decimals, '#' still keeps the point: 3.0 becomes "3.".
            if (alternate && precision == 0)
                out += QLatin1Char('.');
            break;
        case 'e':
        case 'E':
            out = printfDouble("e", alternate, precision < 0 ? 6 : precision, x);
            break;
        case '%':
            // Scales, formats as 'f' and appends the sign, so 0.25 with precision 0 gives "25%".
            return floatBody(x * 100, 'f', precision, alternate) + QLatin1Char('%');
        case 'g':
        case 'G':
        case 'n':
            out = printfDouble("g", alternate, precision < 0 ? 6 : std::max(precision, 1), x);
            break;
        default:
            // Neither a type nor a precision: the text is the value's repr, the same digits the
            // number shows when printed.
            if (precision < 0)
                return pycompat::repr(x);
            out = printfDouble("g", alternate, std::max(precision, 1), x);
            // Without a type a float must still look like one: 3.0 with precision 3 comes out of
            // "%g" as "3" and becomes "3.0".
            if (!out.contains(QLatin1Char('.')) && !out.contains(QLatin1Char('e')))
                out += QLatin1String(".0");
            break;
        }
    }
    return upper ? out.toUpper() : out;
}

QString unsignedDigits(std::uint64_t magnitude, int base, bool upper)
{
    QString digits = QString::number(magnitude, base);
    return upper ? digits.toUpper() : digits;
}

QString basePrefix(char type)
{
    switch (type) {
    case 'b':
        return QStringLiteral("0b");
    case 'o':
        return QStringLiteral("0o");
    case 'x':
        return QStringLiteral("0x");
    case 'X':
        return QStringLiteral("0X");
    default:
        return {};
    }
}

int baseOf(char type)
{
    switch (type) {
    case 'b':
        return 2;
    case 'o':
        return 8;
    case 'x':
    case 'X':
        return 16;
    default:
        return 10;
    }
}

std::uint64_t magnitudeOf(std::int64_t v)
{
    // Negating in unsigned arithmetic is well defined even for the smallest 64-bit integer, whose
    // magnitude does not fit the signed type.
    return v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
}

QString formatFloat(double x, const Spec& s)
{
    // signbit rather than a comparison with zero, so that -0.0 keeps its minus; a NaN never gets
    // one.
    Number n{signOf(std::signbit(x) && !std::isnan(x), s.sign),
             floatBody(x, s.type, s.precision, s.alternate)};
    if (s.grouping)
        n.body = group(n.body, s.grouping, 3);
    return pad(n, s, '>');
}

QString formatInt(std::int64_t v, const Spec& s)
{
    // Float types are handed over before the precision check below, so 3 with ".2f" gives "3.00"
    // while 3 with ".2d" is refused.
    if (QByteArrayLiteral("eEfFgG%").contains(s.type))
        return formatFloat(double(v), s);
    if (s.precision >= 0)
        fail(QStringLiteral("Precision not allowed in integer format specifier"));
    if (s.type == 'c') {
        const char32_t cp = char32_t(v);
        return pad({QString(), QString::fromUcs4(&cp, 1)}, s, '>');
    }
    if (!QByteArrayLiteral("dnboxX").contains(s.type) && s.type != 0) {
        fail(QStringLiteral("Unknown format code '%1' for object of type 'int'")
                 .arg(QLatin1Char(s.type)));
    }
    Number n{signOf(v < 0, s.sign) + (s.alternate ? basePrefix(s.type) : QString()),
             unsignedDigits(magnitudeOf(v), baseOf(s.type), s.type == 'X')};
    if (s.grouping)
        n.body = group(n.body, s.grouping, baseOf(s.type) == 10 ? 3 : 4);
    return pad(n, s, '>');
}

// Here precision is a maximum length: "abcdef" with ".3" gives "abc". The text is cut before
// padding, so the width applies to what remains.
QString formatString(const QString& text, const Spec& s)
{
    if (s.type != 0 && s.type != 's') {
        fail(QStringLiteral("Unknown format code '%1' for object of type 'str'")
                 .arg(QLatin1Char(s.type)));
    }
    if (s.sign != '-')
        fail(QStringLiteral("Sign not allowed in string format specifier"));
    if (s.align == '=')
        fail(QStringLiteral("'=' alignment not allowed in string format specifier"));
    const qsizetype size = pystr::length(text);
    const QString shown =
        s.precision >= 0 && s.precision < size ? pystr::slice(text, 0, s.precision, 1) : text;
    return pad({QString(), shown}, s, '<');
}

// --- printf-style -------------------------------------------------------

class PercentArguments {
public:
    // Only a tuple is spread into separate arguments. Any other value, a list or dict included, is
    // a single argument.
    explicit PercentArguments(const Value& args)
        : args(args)
    {
        if (args.isTuple())
            items = args.items();
        else
            items = {args};
    }

    // Takes the next positional argument. Values, `*` widths and `*` precisions all draw from this
    // one sequence.
    Value next()
    {
        if (used >= items.size())
            fail(QStringLiteral("not enough arguments for format string"));
        return items[used++];
    }
    // Looks up a "%(key)s" name without advancing the position, and records that the arguments
    // were used as a mapping, which `finish` relies on.
    Value byKey(const QString& key)
    {
        mapped = true;
        if (args.isUndefined())
            args.failUndefined();
        if (!args.isDict())
            fail(QStringLiteral("format requires a mapping"));
        const Value* found = args.asDict().find(key);
        if (!found)
            fail(QStringLiteral("'%1'").arg(key));
        return *found;
    }
    // Rejects leftover arguments, so "%s" with a tuple of two fails. Keyed lookups waive the
    // check, and so does a dict or undefined value that was not touched at all: text without
    // conversions accepts it.
    void finish() const
    {
        const bool mapping = args.isDict() || args.isUndefined();
        if (!mapped && used < items.size() && !(mapping && used == 0))
            fail(QStringLiteral("not all arguments converted during string formatting"));
    }

private:
    Value args;
    std::vector<Value> items;
    std::size_t used = 0;
    bool mapped = false;
};

// Gets the integer for an integer conversion. 'd', 'i' and 'u' truncate floats towards zero, so
// -3.7 gives -3; 'x', 'X' and 'o' refuse floats.
std::int64_t integerFor(char conversion, const Value& v)
{
    if (v.isInteger())
        return v.asInt();
    // Python asks the value for its number, which undefined refuses.
    if (v.isUndefined() && (conversion == 'd' || conversion == 'i' || conversion == 'u'))
        v.failUndefined();
    if (v.isFloat() && (conversion == 'd' || conversion == 'i' || conversion == 'u')) {
        const double whole = std::trunc(v.asDouble());
        if (!std::isfinite(whole))
            fail(QStringLiteral("cannot convert float %1 to integer").arg(repr(v)));
        // Runs before the cast, which is undefined for a double out of range. The upper bound is
        // 2^63, exact as a double but one past the largest integer, hence >=; the lower bound is
        // itself a valid integer, hence <.
        if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0)
            numbers::overflow();
        return std::int64_t(whole);
    }
    if (conversion == 'd' || conversion == 'i' || conversion == 'u') {
        fail(QStringLiteral("%%1 format: a real number is required, not %2")
                 .arg(QString(QLatin1Char(conversion)), typeName(v)));
    }
    fail(QStringLiteral("%%1 format: an integer is required, not %2")
             .arg(QString(QLatin1Char(conversion)), typeName(v)));
}

// Does not go through `formatInt`, which forbids a precision; here it is a minimum number of
// digits. 255 with "%#.4x" gives "0x00ff", since the zeros join the body and the prefix stays in
// the head.
QString percentInt(char conversion, const Value& v, Spec s)
{
    const std::int64_t n = integerFor(conversion, v);
    s.type = conversion == 'd' || conversion == 'i' || conversion == 'u' ? 'd' : conversion;
    QString digits = unsignedDigits(magnitudeOf(n), baseOf(s.type), s.type == 'X');
    budget::affordText(s.precision);
    if (s.precision > digits.size())
        digits = QString(s.precision - digits.size(), QLatin1Char('0')) + digits;
    Number num{signOf(n < 0, s.sign) + (s.alternate ? basePrefix(s.type) : QString()), digits};
    return pad(num, s, '>');
}

QString percentChar(const Value& v, const Spec& s)
{
    if (v.isString() && pystr::length(v.asString()) == 1)
        return pad({QString(), v.asString()}, s, '>');
    if (!v.isInteger())
        fail(QStringLiteral("%c requires int or char"));
    const char32_t cp = char32_t(v.asInt());
    return pad({QString(), QString::fromUcs4(&cp, 1)}, s, '>');
}

QString convertPercent(char conversion, const Value& v, Spec s, Escaping escaping)
{
    switch (conversion) {
    case 's':
    case 'r':
    case 'a': {
        QString text = conversion == 's' ? toString(v) : repr(v);
        // Escaping precedes the cut, so precision and width count characters of the escaped text.
        // Only markup under 's' is exempt; its repr is escaped like any other.
        if (escaping == Escaping::Escaped && !(conversion == 's' && v.isMarkup()))
            text = markup::escapeText(text);
        const QString shown =
            s.precision >= 0
                ? pystr::slice(text, 0, std::min<qsizetype>(s.precision, pystr::length(text)), 1)
                : text;
        // The '0' flag has no effect on text: "%05s" pads "ab" with three spaces on the left. A
        // '-' flag has set '<', which survives.
        if (s.align == '=')
            s.align = 0;
        s.fill = QLatin1Char(' ');
        return pad({QString(), shown}, s, '>');
    }
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        return percentInt(conversion, v, s);
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
        if (v.isUndefined())
            v.failUndefined();
        if (!v.isNumber()) {
            fail(QStringLiteral("must be real number, not %1").arg(typeName(v)));
        }
        s.type = conversion;
        return formatFloat(v.asDouble(), s);
    case 'c':
        return percentChar(v, s);
    default:
        fail(QStringLiteral("unsupported format character '%1'").arg(QLatin1Char(conversion)));
    }
}

// Reads a width or precision, either written out or, for `*`, taken from the arguments. "%*.*f"
// therefore uses up the width, the precision and then the value, in that order.
int starOrNumber(const QString& format, qsizetype& i, PercentArguments& args)
{
    if (i < format.size() && format[i] == QLatin1Char('*')) {
        ++i;
        const Value v = args.next();
        if (!v.isInteger())
            fail(QStringLiteral("* wants int"));
        return int(v.asInt());
    }
    return readNumber(format, i);
}

// --- str.format ---------------------------------------------------------

class BraceArguments {
public:
    BraceArguments(const CallArgs& args, Escaping escaping)
        : escaping(escaping)
        , args(args)
    {
    }

    // Fixed for the whole call, so fields nested in a spec are escaped on the same terms as outer
    // ones.
    const Escaping escaping;

    // Resolves a field name such as "user.name[0]": `root` finds "user", then `accessors` walks
    // the rest.
    Value field(QStringView name)
    {
        qsizetype end = 0;
        while (end < name.size() && name[end] != QLatin1Char('.') && name[end] != QLatin1Char('['))
            ++end;
        const Value& v = root(name.left(end));
        return end == name.size() ? v : accessors(v, name, end);
    }

private:
    // Finds the argument a name starts from: empty takes the next position, a number picks that
    // position, anything else is a keyword. Automatic and explicit numbering exclude each other
    // for the whole call, though either mixes with keywords. The reference points into the
    // caller's arguments.
    const Value& root(QStringView key)
    {
        if (key.isEmpty()) {
            if (manual)
                fail(QStringLiteral(
                    "cannot switch from numbered fields to automatic field numbering"));
            automatic = true;
            return positional(next++);
        }
        bool isIndex = false;
        const int index = key.toInt(&isIndex);
        if (isIndex) {
            if (automatic)
                fail(QStringLiteral(
                    "cannot switch from automatic field numbering to numbered fields"));
            manual = true;
            return positional(std::size_t(index));
        }
        for (const auto& [k, v] : args.named) {
            if (k == key)
                return v;
        }
        fail(QStringLiteral("'%1'").arg(key));
    }

    const Value& positional(std::size_t index) const
    {
        if (index >= args.positional.size()) {
            fail(QStringLiteral("Replacement index %1 out of range for positional args tuple")
                     .arg(index));
        }
        return args.positional[index];
    }

    // Applies ".name" and "[key]" steps from left to right, each to the result of the one before.
    // Keys in brackets carry no quotes: "[0]" looks up the integer 0, "[id]" the string "id".
    static Value accessors(Value v, QStringView name, qsizetype i)
    {
        while (i < name.size()) {
            if (name[i] == QLatin1Char('.')) {
                qsizetype end = ++i;
                while (end < name.size() && name[end] != QLatin1Char('.') &&
                       name[end] != QLatin1Char('['))
                    ++end;
                v = ops::getattr(v, name.mid(i, end - i).toString());
                i = end;
            } else {
                const qsizetype close = name.indexOf(QLatin1Char(']'), i);
                if (close < 0)
                    fail(QStringLiteral("Missing ']' in format string"));
                const QString key = name.mid(i + 1, close - i - 1).toString();
                bool isIndex = false;
                const int index = key.toInt(&isIndex);
                v = ops::getitem(v, isIndex ? Value(index) : Value(key));
                i = close + 1;
            }
        }
        return v;
    }

    const CallArgs& args;
    std::size_t next = 0;
    bool automatic = false;
    bool manual = false;
};

// The end of the replacement field opened at `open`, nested fields included.
qsizetype fieldEnd(QStringView format, qsizetype open)
{
    int depth = 0;
    // In "{0:{1}}" the depth reaches 2, the brace at index 5 brings it back to 1, and the one at
    // index 6 ends the field.
    for (qsizetype i = open; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('{'))
            ++depth;
        else if (format[i] == QLatin1Char('}') && --depth == 0)
            return i;
    }
    fail(QStringLiteral("expected '}' before end of string"));
}

// Declared ahead because it and `replacementField` call each other when a spec contains fields.
void expand(QStringView format, BraceArguments& args, QString& out);

// Takes the text between the outer braces, "name!conversion:spec" with the last two optional, and
// returns its finished, escaped text.
QString replacementField(QStringView field, BraceArguments& args)
{
    qsizetype nameEnd = 0;
    while (nameEnd < field.size() && field[nameEnd] != QLatin1Char('!') &&
           field[nameEnd] != QLatin1Char(':'))
        ++nameEnd;
    // Resolved before the spec is expanded, so in "{:{}}" the first automatic argument is the
    // value and the second its width.
    const Value v = args.field(field.left(nameEnd));
    QChar conversion;
    qsizetype at = nameEnd;
    if (at < field.size() && field[at] == QLatin1Char('!')) {
        if (at + 1 >= field.size())
            fail(QStringLiteral("end of string while looking for conversion specifier"));
        conversion = field[at + 1];
        at += 2;
    }
    QStringView specText;
    // Owns the characters `specText` may view, so it has to live until the value is formatted.
    QString expandedSpec;
    if (at < field.size()) {
        if (field[at] != QLatin1Char(':'))
            fail(QStringLiteral("expected ':' after conversion specifier"));
        specText = field.mid(at + 1);
        // A format holds '}' only after a nested '{' (fieldEnd counts them),
        // so one without '{' has nothing to expand.
        if (specText.contains(QLatin1Char('{'))) {
            expand(specText, args, expandedSpec);
            specText = expandedSpec;
        }
    }
    Value converted;
    if (conversion.isNull())
        converted = v;
    else if (conversion == QLatin1Char('s'))
        converted = toString(v);
    else if (conversion == QLatin1Char('r') || conversion == QLatin1Char('a'))
        converted = repr(v);
    else
        fail(QStringLiteral("Unknown conversion specifier %1").arg(conversion));
    if (args.escaping == Escaping::Plain)
        return formatted(converted, specText);
    // Escapes after formatting, so the width counts the characters before escaping. Markup goes
    // out unescaped and takes no spec, since cutting or padding would work on its tags.
    if (!converted.isMarkup())
        return markup::escapeText(formatted(converted, specText));
    if (!specText.isEmpty())
        fail(QStringLiteral("Unsupported format code for Markup."));
    return converted.asString();
}

// Appends `format` with its fields replaced to `out`; literal text between
// fields is appended as one run.
void expand(QStringView format, BraceArguments& args, QString& out)
{
    qsizetype i = 0;
    while (i < format.size()) {
        qsizetype literalEnd = i;
        while (literalEnd < format.size() && format[literalEnd] != QLatin1Char('{') &&
               format[literalEnd] != QLatin1Char('}'))
            ++literalEnd;
        out += format.mid(i, literalEnd - i);
        i = literalEnd;
        if (i == format.size())
            break;
        // A doubled brace stands for one literal brace: "{{}}" gives "{}". Testing this before
        // looking for a field keeps "{{" from opening one.
        const bool doubled = i + 1 < format.size() && format[i + 1] == format[i];
        if (format[i] == QLatin1Char('}')) {
            if (!doubled)
                fail(QStringLiteral("Single '}' encountered in format string"));
            out += format[i];
            i += 2;
        } else if (doubled) {
            out += format[i];
            i += 2;
        } else {
            const qsizetype end = fieldEnd(format, i);
            // Replaced values go through the budget, as their length does not depend on the
            // format's; literal runs cannot exceed the format itself.
            budget::append(out, replacementField(format.mid(i + 1, end - i - 1), args));
            i = end + 1;
        }
    }
}

} // namespace

QString formatted(const Value& value, QStringView specText)
{
    // An undefined value may be shown without a spec but not formatted with one.
    if (value.isUndefined() && !specText.isEmpty())
        value.failUndefined();
    // Numbers continue even with an empty spec: ints and floats are formatted with the defaults,
    // while a bool is caught below and shown as its name.
    if (specText.isEmpty() && !value.isNumber())
        return toString(value);
    const Spec s = parseSpec(specText);
    switch (value.kind()) {
    case Value::Kind::Bool:
        if (specText.isEmpty())
            return toString(value);
        // With a spec a bool is formatted as an integer, so True with "d" gives "1".
        [[fallthrough]];
    case Value::Kind::Int:
        return formatInt(value.asInt(), s);
    case Value::Kind::Float:
        if (s.type && !QByteArrayLiteral("eEfFgGn%").contains(s.type)) {
            fail(QStringLiteral("Unknown format code '%1' for object of type 'float'")
                     .arg(QLatin1Char(s.type)));
        }
        return formatFloat(value.asDouble(), s);
    case Value::Kind::String:
        return formatString(value.asString(), s);
    default:
        fail(QStringLiteral("unsupported format string passed to %1.__format__")
                 .arg(typeName(value)));
    }
}

// Copies text up to each '%', then reads key, flags, width, precision, length letters and
// conversion in that order. The order also fixes which argument each `*` consumes.
QString percent(const QString& format, const Value& argsValue, Escaping escaping)
{
    PercentArguments args(argsValue);
    QString out;
    qsizetype i = 0;
    while (i < format.size()) {
        const qsizetype at = format.indexOf(QLatin1Char('%'), i);
        if (at < 0) {
            out += QStringView(format).mid(i);
            break;
        }
        out += QStringView(format).mid(i, at - i);
        i = at + 1;
        if (i == format.size())
            fail(QStringLiteral("incomplete format"));
        std::optional<Value> mapped;
        if (format[i] == QLatin1Char('(')) {
            const qsizetype close = format.indexOf(QLatin1Char(')'), i);
            if (close < 0)
                fail(QStringLiteral("incomplete format key"));
            mapped = args.byKey(format.mid(i + 1, close - i - 1));
            i = close + 1;
        }
        Spec s;
        // Only remembered for now: whether zeros apply depends on a '-' that may come later and on
        // the sign of a `*` width.
        bool zero = false;
        for (; i < format.size() && QStringLiteral("-+ #0").contains(format[i]); ++i) {
            switch (format[i].unicode()) {
            case '-':
                s.align = '<';
                break;
            case '+':
                s.sign = '+';
                break;
            case ' ':
                // '+' overrides a space whichever comes first.
                if (s.sign != '+')
                    s.sign = ' ';
                break;
            case '#':
                s.alternate = true;
                break;
            default:
                zero = true;
            }
        }
        s.width = starOrNumber(format, i, args);
        // Only a `*` argument can be negative: -5 means left-aligned in width 5.
        if (s.width < 0) {
            s.align = '<';
            s.width = -s.width;
        }
        if (i < format.size() && format[i] == QLatin1Char('.')) {
            ++i;
            s.precision = starOrNumber(format, i, args);
        }
        // C length letters are accepted and change nothing.
        while (i < format.size() && QStringLiteral("hlL").contains(format[i]))
            ++i;
        if (i == format.size())
            fail(QStringLiteral("incomplete format"));
        const char conversion = char(format[i++].unicode());
        // "%%" yields one percent sign, and `continue` leaves before an argument is taken.
        if (conversion == '%') {
            out += QLatin1Char('%');
            continue;
        }
        // Left alignment wins over the '0' flag: "%-05d" pads 42 with spaces on the right.
        if (zero && s.align != '<') {
            s.fill = QLatin1Char('0');
            s.align = '=';
        }
        budget::append(out,
                       convertPercent(conversion, mapped ? *mapped : args.next(), s, escaping));
    }
    args.finish();
    return out;
}

// The argument reader lives for one call, so automatic numbering starts again at 0 each time.
QString braces(const QString& format, const CallArgs& args, Escaping escaping)
{
    BraceArguments arguments(args, escaping);
    QString out;
    expand(format, arguments, out);
    return out;
}

} // namespace jinja::pyformat
