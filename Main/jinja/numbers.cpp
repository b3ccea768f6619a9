/*
 * Gives template expressions Python's results for comparing, converting and calculating with
 * 64-bit integers and doubles. Integer sums, differences and products are checked as they are
 * made, and overflow() raises when one does not fit; negate and the integer power rest on those
 * checked steps. Float floor division is built on the float modulo, so the two agree on rounding
 * and sign. Text becomes a number in two stages, a quick path for plain decimals and then the full
 * parser.
 */
#include "Main/jinja/numbers.h"

#include "Main/jinja/errors.h"
#include "Main/jinja/pystr.h"

#include "Main/pycompat.h"

#include <charconv>

#include <cmath>
#include <limits>

namespace jinja::numbers {

namespace {

// The largest int64 is 2^63 - 1, which a double cannot hold, so range tests use 2^63 itself as an
// exclusive upper bound. The lower bound, -2^63, is exact and is included.
constexpr double twoTo63 = 9223372036854775808.0;

Ordering orderOf(double a, double b)
{
    // NaN makes both < and > false, so without this test it would come out as Equal.
    if (std::isnan(a) || std::isnan(b))
        return Ordering::Unordered;
    if (a < b)
        return Ordering::Less;
    return a > b ? Ordering::Greater : Ordering::Equal;
}

Ordering orderOf(std::int64_t a, std::int64_t b)
{
    if (a < b)
        return Ordering::Less;
    return a > b ? Ordering::Greater : Ordering::Equal;
}

// Swaps the sides of a result; Equal and Unordered read the same from either side.
Ordering reversed(Ordering o)
{
    if (o == Ordering::Less)
        return Ordering::Greater;
    if (o == Ordering::Greater)
        return Ordering::Less;
    return o;
}

// An int against a double without rounding the int.
Ordering compareMixed(std::int64_t a, double b)
{
    if (std::isnan(b))
        return Ordering::Unordered;
    // These two tests also catch the infinities and must precede the cast below, which is
    // undefined for a double outside the int64 range.
    if (b >= twoTo63)
        return Ordering::Less;
    if (b < -twoTo63)
        return Ordering::Greater;
    const double whole = std::trunc(b);
    const Ordering o = orderOf(a, std::int64_t(whole));
    if (o != Ordering::Equal)
        return o;
    // The whole parts are equal, so the fraction decides: 2 against 2.5 compares 0 with 0.5 and
    // gives Less, while -2 against -2.5 compares 0 with -0.5 and gives Greater.
    return orderOf(0.0, b - whole);
}

[[noreturn]] void divisionByZero(const char* message)
{
    throw TemplateRuntimeError(QString::fromLatin1(message));
}

// The text as ASCII if it is a plain decimal number: an optional minus,
// digits and at most one point, no exponent, white space or underscores.
std::optional<QByteArray> plainDecimal(const QString& text)
{
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    QByteArray ascii;
    ascii.reserve(text.size());
    bool digit = false;
    bool point = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else if (!(c == '-' && i == 0))
            return std::nullopt;
        ascii.append(char(c));
    }
    // Texts such as "-" and "." pass the loop but hold no number.
    if (!digit)
        return std::nullopt;
    return ascii;
}

// Whether the text holds ASCII punctuation that no float literal can have
// (only signs, the point and underscores are allowed), which settles
// texts like "53,17" without the full parse.
bool hasForeignPunctuation(const QString& text)
{
    static const QLatin1String foreign("!\"#$%&'()*,/:;<=>?@[\\]^`{|}~");
    for (const QChar c : text) {
        if (c.unicode() < 0x80 && foreign.contains(c))
            return true;
    }
    return false;
}

} // namespace

std::optional<double> parseFloat(const QString& text)
{
    if (const auto ascii = plainDecimal(text)) {
        double value = 0;
        const auto [end, error] =
            std::from_chars(ascii->constData(), ascii->constData() + ascii->size(), value);
        // A value that from_chars reports as out of range is not returned here but goes on to the
        // full parser.
        if (error == std::errc() && end == ascii->constData() + ascii->size())
            return value;
    }
    // Letters are let through, since forms such as "1e5" and "nan" are left to the full parser.
    if (hasForeignPunctuation(text))
        return std::nullopt;
    return pycompat::parse_float(text);
}

double floatOf(const Value& value)
{
    if (value.isUndefined())
        value.failUndefined();
    if (value.isNumber())
        return value.asDouble();
    if (!value.isString()) {
        throw TemplateRuntimeError(
            QStringLiteral("float() argument must be a string or a real number, not '%1'")
                .arg(typeName(value)));
    }
    if (const auto d = parseFloat(value.asString()))
        return *d;
    throw TemplateRuntimeError(
        QStringLiteral("could not convert string to float: %1").arg(pystr::repr(value.asString())));
}

void overflow()
{
    throw TemplateRuntimeError(QStringLiteral("integer overflow"));
}

std::optional<std::int64_t> exactInt(double value)
{
    // The range test is negated so that NaN, which fails both comparisons, is rejected before the
    // cast.
    if (!(value >= -twoTo63 && value < twoTo63) || std::trunc(value) != value)
        return std::nullopt;
    return std::int64_t(value);
}

Ordering compare(const Value& a, const Value& b)
{
    if (a.isFloat() && b.isFloat())
        return orderOf(a.asDouble(), b.asDouble());
    // compareMixed takes the integer first, so the result is turned round when the float is on the
    // left.
    if (a.isFloat())
        return reversed(compareMixed(b.asInt(), a.asDouble()));
    if (b.isFloat())
        return compareMixed(a.asInt(), b.asDouble());
    return orderOf(a.asInt(), b.asInt());
}

std::int64_t add(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    // Signed overflow is undefined in C++, so the builtin detects it instead of a test on the
    // finished sum.
    if (__builtin_add_overflow(a, b, &r))
        overflow();
    return r;
}

std::int64_t subtract(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r))
        overflow();
    return r;
}

std::int64_t multiply(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        overflow();
    return r;
}

std::int64_t negate(std::int64_t a)
{
    // Only the lowest int64 has no positive counterpart; subtract reports it as an overflow.
    return subtract(0, a);
}

std::int64_t floorDivide(std::int64_t a, std::int64_t b)
{
    if (b == 0)
        divisionByZero("integer division or modulo by zero");
    // The one quotient that does not fit: 2^63 is one above the largest int64.
    if (a == std::numeric_limits<std::int64_t>::min() && b == -1)
        overflow();
    std::int64_t q = a / b;
    // C++ rounds towards zero and Python rounds down, so an inexact quotient of mixed signs drops
    // by one: -7 / 2 gives -3, then -4.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::int64_t modulo(std::int64_t a, std::int64_t b)
{
    if (b == 0)
        divisionByZero("integer modulo by zero");
    // The remainder is 0 for any a, and computing the lowest int64 % -1 would be undefined.
    if (b == -1)
        return 0;
    std::int64_t r = a % b;
    // Moves the remainder to the divisor's sign: -7 % 2 gives -1, then 1. The two have opposite
    // signs, so the sum cannot overflow.
    if (r != 0 && ((r < 0) != (b < 0)))
        r += b;
    return r;
}

double floorDivide(double a, double b)
{
    if (b == 0.0)
        divisionByZero("float floor division by zero");
    const double mod = modulo(a, b);
    double div = (a - mod) / b;
    if (div != 0.0) {
        const double floored = std::floor(div);
        // The quotient should be whole, but rounding can leave it just under; plain floor would
        // then be one too low.
        if (div - floored > 0.5)
            div = floored + 1.0;
        else
            div = floored;
    } else {
        // Keeps the sign of a zero result, so -0.0 divided by 2.0 stays -0.0.
        div = std::copysign(0.0, a / b);
    }
    return div;
}

double modulo(double a, double b)
{
    if (b == 0.0)
        divisionByZero("float modulo");
    double mod = std::fmod(a, b);
    if (mod != 0.0) {
        if ((b < 0) != (mod < 0))
            mod += b;
    } else {
        // A zero remainder takes the divisor's sign too: -4.0 % 2.0 gives 0.0, not -0.0.
        mod = std::copysign(0.0, b);
    }
    return mod;
}

// Squares the base for each bit of the exponent and multiplies in those that are set: 3 ** 5 takes
// 3, skips 9, takes 81 and gives 243.
std::int64_t power(std::int64_t base, std::int64_t exponent)
{
    std::int64_t result = 1;
    while (exponent > 0) {
        if (exponent & 1)
            result = multiply(result, base);
        exponent >>= 1;
        // No square is made after the last bit; it would go unused but could raise a false
        // overflow.
        if (exponent > 0)
            base = multiply(base, base);
    }
    return result;
}

double power(double base, double exponent)
{
    if (base == 0.0 && exponent < 0)
        divisionByZero("0.0 cannot be raised to a negative power");
    if (base < 0 && std::trunc(exponent) != exponent)
        throw TemplateRuntimeError(
            QStringLiteral("complex results of negative powers are not supported"));
    const double r = std::pow(base, exponent);
    // An infinite result is an error only when both operands were finite; an infinite operand may
    // give infinity.
    if (std::isinf(r) && std::isfinite(base) && std::isfinite(exponent))
        throw TemplateRuntimeError(QStringLiteral("(34, 'Numerical result out of range')"));
    return r;
}

} // namespace jinja::numbers
