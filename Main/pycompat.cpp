#include "Main/pycompat.h"

#include <QRegularExpression>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace pycompat {

namespace {

QString special_repr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
}

// Position of the first significant digit relative to the decimal point,
// exponent included: positive for values of 1 and above.
long long decimal_magnitude(std::string_view number)
{
    const auto ePos = number.find_first_of("eE");
    const long long exponent =
        ePos == std::string_view::npos ? 0 : std::atoll(std::string(number.substr(ePos + 1)).c_str());
    const std::string_view mantissa = number.substr(0, ePos);
    const auto point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const auto firstWhole = whole.find_first_not_of('0');
    if (firstWhole != std::string_view::npos)
        return exponent + (long long)(whole.size() - firstWhole);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    return exponent - (long long)fraction.find_first_not_of('0');
}

} // namespace

QString repr(double value)
{
    if (!std::isfinite(value))
        return special_repr(value);

    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                   std::chars_format::scientific);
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
    if (decpt <= -4 || decpt > 16) {
        out += digits[0];
        if (count > 1)
            out += "." + digits.substr(1);
        const int e = decpt - 1;
        out += e < 0 ? "e-" : "e+";
        const std::string absExp = std::to_string(std::abs(e));
        out += (absExp.size() < 2 ? "0" : "") + absExp;
    } else if (decpt <= 0) {
        out += "0." + std::string(-decpt, '0') + digits;
    } else if (decpt >= count) {
        out += digits + std::string(decpt - count, '0') + ".0";
    } else {
        out += digits.substr(0, decpt) + "." + digits.substr(decpt);
    }
    return QString::fromLatin1(out);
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
    const QByteArray text = format_fixed(value, std::max(ndigits, 0)).toLatin1();
    double result = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), result);
    return result;
}

bool is_space(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x20) || u == 0x85 || u == 0xA0 ||
           u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 ||
           u == 0x202F || u == 0x205F || u == 0x3000;
}

QString strip(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_space(text[begin]))
        ++begin;
    while (end > begin && is_space(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<double> parse_float(const QString& text)
{
    QString s;
    for (QChar c : strip(text)) {
        // float() takes any Unicode decimal digit.
        if (c.category() == QChar::Number_DecimalDigit)
            s += QChar(u'0' + c.digitValue());
        else
            s += c;
    }

    static const QRegularExpression special(
        QStringLiteral("^([+-]?)(inf|infinity|nan)$"), QRegularExpression::CaseInsensitiveOption);
    if (const auto m = special.match(s); m.hasMatch()) {
        const bool negative = m.captured(1) == u'-';
        if (m.captured(2).compare(u"nan", Qt::CaseInsensitive) == 0)
            return negative ? -std::numeric_limits<double>::quiet_NaN()
                            : std::numeric_limits<double>::quiet_NaN();
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }

    static const QRegularExpression number(QStringLiteral(
        "^[+-]?(?:\\d(?:_?\\d)*(?:\\.(?:\\d(?:_?\\d)*)?)?|\\.\\d(?:_?\\d)*)(?:[eE][+-]?\\d(?:_?\\d)*)?$"));
    if (!number.match(s).hasMatch())
        return std::nullopt;

    QByteArray ascii = s.remove(u'_').toLatin1();
    const char* begin = ascii.constData();
    const char* end = begin + ascii.size();
    const bool negative = *begin == '-';
    if (*begin == '+' || *begin == '-')
        ++begin;
    double result = 0;
    const auto res = std::from_chars(begin, end, result);
    if (res.ec == std::errc::result_out_of_range) {
        // Python gives inf on overflow and 0.0 on underflow rather than failing.
        result = decimal_magnitude(std::string_view(begin, end)) > 0
                     ? std::numeric_limits<double>::infinity()
                     : 0.0;
    }
    return negative ? -result : result;
}

} // namespace pycompat
