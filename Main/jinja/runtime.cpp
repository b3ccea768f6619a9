/*
 * Gives templates the objects through which they reach back into the renderer: macros, the loop
 * variable, imported modules and the blocks under `self`. A template reads a member through
 * attribute(), where an empty optional means that the object has no such attribute, and runs the
 * object through call(), which hands the stored node or signature and scope to the renderer. Some
 * attributes return a function that runs later, so what its closure captures decides whether it
 * sees the state at lookup or at call time.
 */
#include "Main/jinja/runtime.h"

#include "Main/jinja/args.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/objects.h"
#include "Main/jinja/pystr.h"

namespace jinja::detail {

QString Macro::repr() const
{
    return QStringLiteral("<Macro %1>").arg(pystr::repr(name));
}

std::optional<Value> Macro::attribute(const QString& attr) const
{
    if (attr == QLatin1String("name"))
        return Value(name);
    if (attr == QLatin1String("arguments")) {
        std::vector<Value> names(signature.params.begin(), signature.params.end());
        return Value::tuple(std::move(names));
    }
    if (attr == QLatin1String("catch_kwargs"))
        return Value(signature.usesKwargs);
    if (attr == QLatin1String("catch_varargs"))
        return Value(signature.usesVarargs);
    if (attr == QLatin1String("caller"))
        return Value(signature.usesCaller);
    return std::nullopt;
}

Value Macro::call(const CallArgs& args)
{
    return renderer.invoke(signature, name, closure, args);
}

QString LoopContext::repr() const
{
    // The position counts from 0, so the first of three items prints as 1/3.
    return QStringLiteral("<LoopContext %1/%2>").arg(position + 1).arg(items.size());
}

std::optional<Value> LoopContext::attribute(const QString& attr) const
{
    const auto index0 = std::int64_t(position);
    if (attr == QLatin1String("index0"))
        return Value(index0);
    if (attr == QLatin1String("index"))
        return Value(index0 + 1);
    // With three items, the first has revindex0 2 and revindex 3, and the last has 0 and 1.
    if (attr == QLatin1String("revindex0"))
        return Value(size() - index0 - 1);
    if (attr == QLatin1String("revindex"))
        return Value(size() - index0);
    if (attr == QLatin1String("first"))
        return Value(index0 == 0);
    if (attr == QLatin1String("last"))
        return Value(index0 == size() - 1);
    if (attr == QLatin1String("length"))
        return Value(size());
    if (attr == QLatin1String("depth"))
        return Value(depth);
    if (attr == QLatin1String("depth0"))
        return Value(depth - 1);
    if (attr == QLatin1String("previtem")) {
        // At either end the attribute still exists and gives an undefined value with its own hint.
        // The test also keeps the unsigned position - 1 from wrapping round at the first item.
        return index0 > 0 ? items[position - 1]
                          : Value::undefined(QStringLiteral("there is no previous item"));
    }
    if (attr == QLatin1String("nextitem")) {
        return index0 + 1 < size() ? items[position + 1]
                                   : Value::undefined(QStringLiteral("there is no next item"));
    }
    if (attr == QLatin1String("cycle")) {
        // The index is copied, so a function kept from an earlier item goes on choosing for that
        // item. Index 4 with three arguments gives 4 % 3 = 1, the second argument.
        return Function::make(attr, [index0](const CallArgs& args) {
            if (args.positional.empty())
                throw TemplateRuntimeError(QStringLiteral("no items for cycling given"));
            return args.positional[std::size_t(index0) % args.positional.size()];
        });
    }
    if (attr == QLatin1String("changed")) {
        // Each lookup of `changed` makes a new function, so the last arguments live in a cell
        // shared with the loop; a cell of its own would make every new function report a change.
        // The first call finds the cell empty and gives true.
        return Function::make(attr, [last = lastChanged](const CallArgs& args) {
            const Value current = Value::tuple(args.positional);
            if (*last && equals(**last, current))
                return Value(false);
            *last = current;
            return Value(true);
        });
    }
    return std::nullopt;
}

Value LoopContext::call(const CallArgs& args)
{
    if (!node.recursive) {
        throw TemplateRuntimeError(
            QStringLiteral("The loop must have the 'recursive' marker to be called recursively."));
    }
    const auto bound = bindArguments("loop", args, {{"iterable"}});
    // The same loop node runs again over the new iterable, with the depth raised by one.
    return renderer.renderLoop(node, bound[0], scope, depth + 1);
}

QString TemplateModule::repr() const
{
    return QStringLiteral("<TemplateModule %1>").arg(pystr::repr(name));
}

std::optional<Value> TemplateModule::attribute(const QString& attr) const
{
    if (const Value* found = exports.find(attr))
        return *found;
    return std::nullopt;
}

std::optional<Value> TemplateReference::attribute(const QString& attr) const
{
    if (!context.blocks.contains(attr))
        return std::nullopt;
    // The closure holds plain pointers and keeps neither object alive, so it must not be called
    // after the renderer or the context is gone.
    Renderer* const r = &renderer;
    Context* const c = &context;
    return BlockCall::make(attr, [r, c, attr](const CallArgs& args) {
        expectNoArguments(attr.toLatin1().constData(), args);
        return Value(r->renderBlock(*c, attr, 0, nullptr));
    });
}

} // namespace jinja::detail
