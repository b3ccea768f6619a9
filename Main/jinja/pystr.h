#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Python's str behaviour where it differs from QString's: indexes count code
// points, not UTF-16 units, and repr() has its own quoting and escapes.
namespace jinja::pystr {

// The longest text or list one operation may build (repeating, padding,
// filling, joining, formatting, replacing, escaping): far beyond any
// printout, small enough that `'x' * 10**12` or a width of 10**12 cannot
// exhaust memory.
constexpr std::int64_t maxBuiltSize = std::int64_t(1) << 25;
// Raises TemplateRuntimeError when `size` is beyond maxBuiltSize.
void checkBuiltSize(std::int64_t size);

// repr() of a str: single quotes unless the text holds ' and no ".
QString repr(const QString& text);

// The value of an ASCII hexadecimal digit, -1 for any other character.
int hexValue(QChar c);

qsizetype length(const QString& text);
// The code point at `index` (0 <= index < length) as a string.
QString at(const QString& text, qsizetype index);
// The code points [start, stop) stepping by `step`, indexes already adjusted.
QString slice(const QString& text, qsizetype start, qsizetype stop, qsizetype step);

// str.split(sep, maxsplit) and str.rsplit; no separator splits at white space.
QStringList split(const QString& text, const std::optional<QString>& sep, qsizetype maxsplit,
                  bool fromRight = false);
// str.strip(chars) family; no chars strips Python's white space.
QString strip(const QString& text, const std::optional<QString>& chars, bool left, bool right);
// str.replace(old, new, count); a negative count replaces every occurrence.
QString replace(const QString& text, const QString& before, const QString& after,
                qsizetype count = -1);
// str.capitalize() and str.title().
QString capitalize(const QString& text);
QString title(const QString& text);
// str.splitlines() without keepends.
QStringList splitlines(const QString& text);

} // namespace jinja::pystr
