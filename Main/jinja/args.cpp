/*
 * Turns the arguments of a call into one flat array holding a value for each parameter in
 * declaration order, so a built-in function reads them by index. Surplus positional arguments are
 * rejected first; a call without keywords then takes a short path, while others place positional
 * values, keyword values and fallbacks in that order. A binding mismatch throws a
 * TemplateRuntimeError naming the function, so no partly filled array is returned.
 */
#include "Main/jinja/args.h"

#include "Main/jinja/errors.h"

#include <array>

namespace jinja {

namespace {

[[noreturn]] void fail(const char* function, const QString& problem)
{
    throw TemplateRuntimeError(QString::fromLatin1(function) + QLatin1String("() ") + problem);
}

// The common case of no keyword arguments: each parameter is copied once,
// from its argument or its fallback, instead of being assigned twice.
BoundArguments bindPositional(const char* function, const std::vector<Value>& positional,
                              std::span<const Param> params)
{
    BoundArguments result;
    result.reserve(qsizetype(params.size()));
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i < positional.size()) {
            result.append(positional[i]);
        } else {
            if (!params[i].fallback)
                fail(function, QStringLiteral("missing required argument '%1'")
                                   .arg(QLatin1String(params[i].name)));
            result.append(*params[i].fallback);
        }
    }
    return result;
}

} // namespace

BoundArguments bindArguments(const char* function, const CallArgs& args,
                             std::span<const Param> params)
{
    const std::size_t count = params.size();
    Q_ASSERT(qsizetype(count) <= maxParams);
    // Both paths below rely on this check: the copy into `result` has room for just `count`
    // values.
    if (args.positional.size() > count) {
        fail(function, QStringLiteral("takes at most %1 argument(s) (%2 given)")
                           .arg(count)
                           .arg(args.positional.size()));
    }
    if (args.named.empty())
        return bindPositional(function, args.positional, params);
    BoundArguments result(static_cast<qsizetype>(count));
    std::copy(args.positional.begin(), args.positional.end(), result.begin());
    // Tracks which slots were given, since a default-constructed Value in `result` does not tell
    // whether an argument was passed.
    std::array<bool, maxParams> bound{};
    std::fill_n(bound.begin(), args.positional.size(), true);
    for (const auto& [key, value] : args.named) {
        std::size_t i = 0;
        for (const Param& p : params) {
            if (key == QLatin1String(p.name))
                break;
            ++i;
        }
        // Must precede the use of `bound[i]`, which with eight parameters would read past the
        // array.
        if (i == count)
            fail(function, QStringLiteral("got an unexpected keyword argument '%1'").arg(key));
        // Catches a clash with a positional argument too: for parameters (a, b), the call f(1,
        // a=2) has already marked slot 0.
        if (bound[i])
            fail(function, QStringLiteral("got multiple values for argument '%1'").arg(key));
        result[qsizetype(i)] = value;
        bound[i] = true;
    }
    // Fallbacks come last, once no keyword can still fill a slot.
    std::size_t i = 0;
    for (const Param& p : params) {
        if (!bound[i]) {
            if (!p.fallback)
                fail(function,
                     QStringLiteral("missing required argument '%1'").arg(QLatin1String(p.name)));
            result[qsizetype(i)] = *p.fallback;
        }
        ++i;
    }
    return result;
}

std::int64_t integerArgument(const Value& v)
{
    if (!v.isInteger()) {
        throw TemplateRuntimeError(
            QStringLiteral("'%1' object cannot be interpreted as an integer").arg(typeName(v)));
    }
    return v.asInt();
}

void expectNoArguments(const char* function, const CallArgs& args)
{
    if (!args.positional.empty() || !args.named.empty())
        fail(function, QStringLiteral("takes no arguments"));
}

} // namespace jinja
