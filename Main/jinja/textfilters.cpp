#include "Main/jinja/args.h"
#include "Main/jinja/budget.h"
#include "Main/jinja/environment.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/filterutil.h"
#include "Main/jinja/markup.h"
#include "Main/jinja/numbers.h"
#include "Main/jinja/pystr.h"

#include "Main/pycompat.h"

#include <climits>
#include <cmath>

namespace jinja::filterutil {

namespace {

// Jinja2's policy "truncate.leeway": a text this much over the length is
// left whole.
constexpr std::int64_t defaultLeeway = 5;

Value truncate(const Environment&, const Value& value, const CallArgs& args)
{
    const auto a =
        bindArguments("truncate", args,
                      {{"length", 255}, {"killwords", false}, {"end", "..."}, {"leeway", Value()}});
    const QString text = toString(value);
    const std::int64_t length = integerArgument(a[0]);
    const QString end = toString(a[2]);
    const std::int64_t leeway = a[3].isNone() ? defaultLeeway : integerArgument(a[3]);
    const std::int64_t endLength = pystr::length(end);
    if (length < endLength) {
        throw TemplateRuntimeError(
            QStringLiteral("expected length >= %1, got %2").arg(endLength).arg(length));
    }
    if (leeway < 0)
        throw TemplateRuntimeError(QStringLiteral("expected leeway >= 0, got %1").arg(leeway));
    if (pystr::length(text) - length <= leeway)
        return text;
    QString kept = pystr::slice(text, 0, qsizetype(length - endLength), 1);
    if (!truthy(a[1])) {
        // Without the word the cut went through.
        const qsizetype space = kept.lastIndexOf(u' ');
        if (space >= 0)
            kept.truncate(space);
    }
    return kept + end;
}

// Each line of the text wrapped on its own, so existing line breaks stay.
Value wordwrap(const Environment&, const Value& value, const CallArgs& args)
{
    const auto a = bindArguments("wordwrap", args,
                                 {{"width", 79},
                                  {"break_long_words", true},
                                  {"wrapstring", Value()},
                                  {"break_on_hyphens", true}});
    if (value.isUndefined())
        value.failUndefined();
    const std::int64_t width = integerArgument(a[0]);
    const QString wrapstring = a[2].isNone() ? QStringLiteral("\n") : toString(a[2]);
    pycompat::WrapOptions options;
    options.expand_tabs = false;
    options.replace_whitespace = false;
    options.break_long_words = truthy(a[1]);
    options.break_on_hyphens = truthy(a[3]);
    // The wrap string goes between the lines and between the wrapped parts
    // of each; a long one makes the text many times longer.
    QString out;
    const QStringList lines = pystr::splitlines(toString(value));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (width <= 0)
            throw TemplateRuntimeError(QStringLiteral("invalid width %1 (must be > 0)").arg(width));
        if (i > 0)
            budget::append(out, wrapstring);
        // No line is longer than INT_MAX, so a wider width changes nothing.
        const int limit = int(std::min<std::int64_t>(width, INT_MAX));
        const QStringList parts = pycompat::wrap(lines[i], limit, options);
        for (qsizetype j = 0; j < parts.size(); ++j) {
            if (j > 0)
                budget::append(out, wrapstring);
            budget::append(out, parts[j]);
        }
    }
    return out;
}

Value striptags(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("striptags", args);
    return markup::striptags(toString(value));
}

QString formatSize(double bytes, std::int64_t base, long double unit, const char* prefix)
{
    return pycompat::format_fixed(double(base) * bytes / double(unit), 1) + QLatin1Char(' ') +
           QLatin1String(prefix);
}

Value filesizeformat(const Environment&, const Value& value, const CallArgs& args)
{
    const auto a = bindArguments("filesizeformat", args, {{"binary", false}});
    const bool binary = truthy(a[0]);
    const double bytes = numbers::floatOf(value);
    const std::int64_t base = binary ? 1024 : 1000;
    if (bytes == 1)
        return QStringLiteral("1 Byte");
    if (bytes < double(base)) {
        if (std::isinf(bytes))
            throw TemplateRuntimeError(QStringLiteral("cannot convert float infinity to integer"));
        return pycompat::format_fixed(std::trunc(bytes), 0) + QLatin1String(" Bytes");
    }
    static const char* const decimal[] = {"kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    static const char* const binaryPrefixes[] = {"KiB", "MiB", "GiB", "TiB",
                                                 "PiB", "EiB", "ZiB", "YiB"};
    const char* const* prefixes = binary ? binaryPrefixes : decimal;
    // Powers of the base up to 1000^9 are exact in a long double, so the
    // comparison is as exact as Python's between a float and an int.
    long double unit = base;
    for (int i = 0; i < 8; ++i) {
        unit *= base;
        if ((long double)bytes < unit)
            return formatSize(bytes, base, unit, prefixes[i]);
    }
    return formatSize(bytes, base, unit, prefixes[7]);
}

} // namespace

void registerTextFilters(Environment& env)
{
    env.setFilter(QStringLiteral("truncate"), truncate);
    env.setFilter(QStringLiteral("wordwrap"), wordwrap);
    env.setFilter(QStringLiteral("striptags"), striptags);
    env.setFilter(QStringLiteral("filesizeformat"), filesizeformat);
}

} // namespace jinja::filterutil
