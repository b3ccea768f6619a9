/*
 * Gives templates their global callables: registerGlobals stores native functions in an
 * Environment under the names templates call them by. A call arrives as CallArgs, has its
 * arguments checked or bound to defaults, and ends as a Value holding a new object. buildDict is
 * the shared part, since a namespace starts from the same arguments as a dict.
 */
#include "Main/jinja/args.h"
#include "Main/jinja/budget.h"
#include "Main/jinja/builtins.h"
#include "Main/jinja/environment.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/objects.h"
#include "Main/jinja/operators.h"
#include "Main/jinja/renderer.h"

namespace jinja {

// A dict source is taken whole, anything else is iterated as pairs, and keyword arguments are
// inserted last: dict([["a", 1]], b=2) inserts a and then b. `function` only names the caller in
// the error message.
Dict buildDict(const char* function, const CallArgs& args)
{
    if (args.positional.size() > 1) {
        throw TemplateRuntimeError(QStringLiteral("%1 expected at most 1 argument, got %2")
                                       .arg(QLatin1String(function))
                                       .arg(args.positional.size()));
    }
    Dict dict;
    if (!args.positional.empty()) {
        const Value& source = args.positional.front();
        if (source.isDict()) {
            dict = source.asDict();
        } else {
            for (const Value& pair : ops::iterate(source)) {
                const std::vector<Value> items = ops::iterate(pair);
                if (items.size() != 2) {
                    throw TemplateRuntimeError(
                        QStringLiteral(
                            "dictionary update sequence element has length %1; 2 is required")
                            .arg(items.size()));
                }
                dict.insert(items[0], items[1]);
            }
        }
    }
    for (const auto& [key, value] : args.named)
        dict.insert(key, value);
    return dict;
}

namespace {

Value range(const CallArgs& args)
{
    if (!args.named.empty())
        throw TemplateRuntimeError(QStringLiteral("range() takes no keyword arguments"));
    const auto& p = args.positional;
    if (p.empty() || p.size() > 3) {
        throw TemplateRuntimeError(
            QStringLiteral("range expected at most 3 arguments, got %1").arg(p.size()));
    }
    // One argument is the stop, two are start and stop, and a third is the step: range(5) becomes
    // 0, 5, 1 and range(2, 8) becomes 2, 8, 1.
    const std::int64_t start = p.size() == 1 ? 0 : integerArgument(p[0]);
    const std::int64_t stop = integerArgument(p.size() == 1 ? p[0] : p[1]);
    const std::int64_t step = p.size() == 3 ? integerArgument(p[2]) : 1;
    return Value(std::make_shared<Range>(start, stop, step));
}

Value makeNamespace(const CallArgs& args)
{
    Dict attributes = buildDict("namespace", args);
    // Three attributes cost 7 items, one for the namespace and two for each entry; the charge
    // comes before the object is made.
    budget::spendItems(1 + 2 * attributes.size());
    auto ns = std::make_shared<Namespace>(std::move(attributes));
    // With no active renderer the namespace is returned untracked.
    if (detail::Renderer* renderer = detail::Renderer::active())
        renderer->track(ns);
    return Value(ns);
}

Value cycler(const CallArgs& args)
{
    if (!args.named.empty())
        throw TemplateRuntimeError(QStringLiteral("cycler() takes no keyword arguments"));
    if (args.positional.empty())
        throw TemplateRuntimeError(QStringLiteral("at least one item has to be provided"));
    return Value(std::make_shared<Cycler>(args.positional));
}

Value joiner(const CallArgs& args)
{
    // The separator goes through toString, so one given as a number is used as text.
    const auto a = bindArguments("joiner", args, {{"sep", ", "}});
    return Value(std::make_shared<Joiner>(toString(a[0])));
}

} // namespace

void registerGlobals(Environment& env)
{
    env.setGlobal(QStringLiteral("range"), Function::make(QStringLiteral("range"), range));
    env.setGlobal(QStringLiteral("dict"),
                  Function::make(QStringLiteral("dict"), [](const CallArgs& args) {
                      return Value(buildDict("dict", args));
                  }));
    env.setGlobal(QStringLiteral("namespace"),
                  Function::make(QStringLiteral("namespace"), makeNamespace));
    env.setGlobal(QStringLiteral("cycler"), Function::make(QStringLiteral("cycler"), cycler));
    env.setGlobal(QStringLiteral("joiner"), Function::make(QStringLiteral("joiner"), joiner));
}

} // namespace jinja
