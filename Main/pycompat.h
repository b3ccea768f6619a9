#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

// Conversions that behave exactly as Python's do. Stored files, templates and
// peers were written against that behaviour, so Qt's own conversions (which
// round and format differently) must not be used where these apply.
namespace pycompat {

// repr() of a float: the shortest text that reads back to the same value,
// "2.0" for whole numbers, exponent form below 1e-4 and from 1e16.
QString repr(double value);

// repr() of a str: in single quotes, or in double quotes when the text holds
// ' and no "; the backslash, that quote, \n, \r and \t escaped, and every
// character str.isprintable() refuses written \xNN, \uNNNN or \UNNNNNNNN.
QString repr(const QString& text);

// format(value, ".Nf"): the exact binary value rounded to `decimals` places,
// ties to even (0.125 gives "0.12"), always with a decimal point.
QString format_fixed(double value, int decimals);

// round(value, ndigits) for ndigits >= 0: correctly rounded, ties to even.
double round_half_even(double value, int ndigits);

// format(value, ",.Nf"): format_fixed with "," between groups of three
// digits of the whole part ("1,234,567.89").
QString format_grouped(double value, int decimals);

// int(text): white space around, one sign, decimal digits of any script with
// single underscores between them. A value past the range saturates. No
// value where int() would raise ValueError.
std::optional<qint64> parse_int(QStringView text);

// float(text): optional sign, digits with single underscores between them,
// a decimal point, an exponent, "inf"/"infinity"/"nan" in any case, white
// space around. No value where float() would raise ValueError.
std::optional<double> parse_float(const QString& text);

// date.fromisoformat(text): yyyy-mm-dd, yyyymmdd, yyyy-Www-d, yyyyWwwd,
// yyyy-Www and yyyyWww (Monday of that week). Like Python it reads only as
// far as the form needs, so in a text of ten bytes anything may follow a
// basic-form date ("20240305T1").
std::optional<QDate> date_fromisoformat(const QString& text);

// str() of datetime.time, datetime.datetime and datetime.timedelta, from
// microseconds: "13:45:30", "2024-01-15 00:00:00", "1 day, 2:03:04", each
// with ".ffffff" only when there are microseconds. A timedelta of negative
// microseconds counts whole days downwards ("-1 day, 23:00:00").
QString str_time(qint64 microseconds);
QString str_datetime(const QDate& date, qint64 microseconds);
QString str_timedelta(qint64 microseconds);

// The options of textwrap.TextWrapper that callers set; the defaults are
// textwrap's.
struct WrapOptions {
    bool expand_tabs = true;
    bool replace_whitespace = true;
    bool break_long_words = true;
    bool break_on_hyphens = true;
};

// textwrap.wrap(text, width): by default tabs expanded, white space turned
// into spaces, words broken after hyphens and, when longer than a line,
// anywhere. Lengths count code points, as Python's do.
QStringList wrap(const QString& text, int width, const WrapOptions& options = {});

// Sum with Neumaier's compensation, so that ten times 0.1 gives 1.0: the
// correction is added only when it is finite and not zero, so an infinite
// value gives the plain sum. Starts from the first value; 0.0 for none.
double neumaier_sum(std::span<const double> values);

// a < b on str: code point by code point, which UTF-16 order is not where a
// character beyond the BMP meets one from U+E000 up.
bool str_less(QStringView a, QStringView b);

// str.strip() without arguments: Python's notion of white space.
bool is_space(QChar c);
QString strip(const QString& text);
QStringView stripped(QStringView text);

// The cp1252 codec's character of a byte; no value for the five bytes it
// leaves undefined, which each reader settles in its own way.
std::optional<char16_t> windows1252(uchar byte);
// What html.unescape puts for the numeric reference of `code`: 0x80 to 0x9F
// read as Windows-1252, nothing for the code points it drops, U+FFFD for
// NUL, surrogates and values past U+10FFFF.
QString html_charref(char32_t code);

} // namespace pycompat
