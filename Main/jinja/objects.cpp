/*
 * Implements objects that templates use at run time: callable functions, namespaces with
 * assignable attributes, integer ranges, cyclers and joiners. Attribute lookups return nullopt for
 * a name the object lacks. A cycler's methods are handed out as Function values that carry what
 * they need, so they can be called apart from the lookup. Namespaces, cyclers and joiners keep
 * state between calls, while a range builds its list afresh whenever it is iterated.
 */
#include "Main/jinja/objects.h"

#include "Main/jinja/args.h"
#include "Main/jinja/budget.h"
#include "Main/jinja/errors.h"

#include <algorithm>

namespace jinja {

namespace {

// As Jinja2's sandbox bounds range(): a template cannot make the engine
// build a list that exhausts memory.
constexpr std::int64_t maxRangeSize = 100000;

} // namespace

Value Function::make(QString name, Body body)
{
    return Value(std::make_shared<Function>(std::move(name), std::move(body)));
}

QString Function::repr() const
{
    return QStringLiteral("<built-in function %1>").arg(name);
}

QString Namespace::repr() const
{
    // As Python's dict repr does, a namespace inside itself prints as {...}.
    thread_local std::vector<const Namespace*> printing;
    if (std::find(printing.begin(), printing.end(), this) != printing.end())
        return QStringLiteral("<Namespace {...}>");
    // The entry must be on the list before the attributes are printed, because their text may lead
    // back to this namespace.
    printing.push_back(this);
    QString text;
    try {
        text = jinja::repr(Value(attributes));
    } catch (...) {
        // Without this, a failed repr would leave the entry behind, and later calls on this thread
        // would print the namespace as {...}.
        printing.pop_back();
        throw;
    }
    printing.pop_back();
    return QStringLiteral("<Namespace %1>").arg(text);
}

std::optional<Value> Namespace::attribute(const QString& name) const
{
    if (const Value* found = attributes.find(name))
        return *found;
    return std::nullopt;
}

bool Namespace::setAttribute(const QString& name, const Value& value)
{
    const qsizetype before = attributes.size();
    attributes.insert(name, value);
    // The size grows only for a new name, so assigning again to an existing attribute is not
    // charged to the budget.
    if (attributes.size() > before)
        budget::spendItems(2);
    return true;
}

Range::Range(std::int64_t start, std::int64_t stop, std::int64_t step)
    : start(start)
    , stop(stop)
    , step(step)
{
    // Refusing zero here lets iterate divide by the step's magnitude.
    if (step == 0)
        throw TemplateRuntimeError(QStringLiteral("range() arg 3 must not be zero"));
}

QString Range::repr() const
{
    if (step == 1)
        return QStringLiteral("range(%1, %2)").arg(start).arg(stop);
    return QStringLiteral("range(%1, %2, %3)").arg(start).arg(stop).arg(step);
}

std::optional<Value> Range::attribute(const QString& name) const
{
    if (name == QLatin1String("start"))
        return Value(start);
    if (name == QLatin1String("stop"))
        return Value(stop);
    if (name == QLatin1String("step"))
        return Value(step);
    return std::nullopt;
}

std::optional<std::vector<Value>> Range::iterate() const
{
    // Computed in long double so that no bound near the int64 limits overflows.
    const long double span = step > 0 ? (long double)stop - start : (long double)start - stop;
    const long double magnitude = step > 0 ? (long double)step : -(long double)step;
    // Rounds a partial last step up, and the cast below drops the fraction: 0 to 10 by 3 gives (10
    // + 3 - 1) / 3 = 4 items. An empty or backward span gives 0.
    const long double count = span <= 0 ? 0 : (span + magnitude - 1) / magnitude;
    // Checked before the cast and the reserve, so an oversized range fails without allocating its
    // list.
    if (count > maxRangeSize) {
        throw TemplateRuntimeError(
            QStringLiteral("range too big, maximum size for range is %1").arg(maxRangeSize));
    }
    std::vector<Value> items;
    items.reserve(std::size_t(count));
    for (std::int64_t i = 0; i < std::int64_t(count); ++i)
        items.emplace_back(start + i * step);
    return items;
}

std::optional<Value> Cycler::attribute(const QString& name) const
{
    // With no items there is nothing to return, and the modulo in next would divide by zero.
    if (items.empty())
        return std::nullopt;
    // The functions below capture these locals rather than this. The index is reached through
    // position, so they move the same one that current reads.
    const auto position = this->position;
    const auto items = this->items;
    if (name == QLatin1String("current"))
        return items[*position];
    if (name == QLatin1String("next")) {
        return Function::make(name, [position, items](const CallArgs& args) {
            expectNoArguments("next", args);
            // The item is taken before the index moves: with three items at index 2, next returns
            // the third and wraps to 0, and current then shows the first.
            const Value current = items[*position];
            *position = (*position + 1) % items.size();
            return current;
        });
    }
    if (name == QLatin1String("reset")) {
        return Function::make(name, [position](const CallArgs& args) {
            expectNoArguments("reset", args);
            *position = 0;
            return Value();
        });
    }
    return std::nullopt;
}

Value Joiner::call(const CallArgs& args)
{
    expectNoArguments("joiner", args);
    // The first call gives an empty text and later ones the separator, so calling it before each
    // of a, b and c puts separators only between them.
    if (!used) {
        used = true;
        return QString();
    }
    return separator;
}

} // namespace jinja
