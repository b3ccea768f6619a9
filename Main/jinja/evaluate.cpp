/*
 * Computes the values of expressions by walking their tree. eval() is the way in for each node: it
 * hands over to evalExpr(), which picks the code for the node's kind, and that code calls eval()
 * again for the operands. Calls, filters and tests gather their arguments in an ArgumentList, then
 * run the callee and charge the render's account for long texts read and for text made. The pool
 * of argument vectors and the autoescaping flag are shared by the whole renderer, so small guard
 * classes hand them back even when an exception passes.
 */
#include "Main/jinja/budget.h"
#include "Main/jinja/environment.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/markup.h"
#include "Main/jinja/methods.h"
#include "Main/jinja/operators.h"
#include "Main/jinja/pystr.h"
#include "Main/jinja/renderer.h"
#include "Main/jinja/runtime.h"

// The expression half of the renderer.
namespace jinja::detail {

Value callValue(const Value& callee, const CallArgs& args)
{
    // Comes before the check below, so that an undefined callee is reported as undefined and not
    // by its type name.
    if (callee.isUndefined())
        callee.failUndefined();
    if (!callee.isObject() || !callee.asObject().isCallable())
        throw TemplateRuntimeError(
            QStringLiteral("'%1' object is not callable").arg(typeName(callee)));
    return callee.asObject().call(args);
}

Value Renderer::eval(const ast::Expr& expr, const Scope& scope)
{
    try {
        return evalExpr(expr, scope);
    } catch (TemplateError& error) {
        error.locate(scope.owner->name(), expr.line);
        throw;
    }
}

Value Renderer::evalExpr(const ast::Expr& expr, const Scope& scope)
{
    using Kind = ast::Expr::Kind;
    switch (expr.kind) {
    case Kind::Const:
        return static_cast<const ast::Const&>(expr).value;
    case Kind::Name:
        return evalName(static_cast<const ast::Name&>(expr), scope);
    case Kind::Getattr: {
        const auto& node = static_cast<const ast::Getattr&>(expr);
        return withOperand(*node.object, scope, [&](const Value& object) {
            return ops::getattr(object, node.attribute, node.hash);
        });
    }
    case Kind::Getitem:
        return evalGetitem(static_cast<const ast::Getitem&>(expr), scope);
    case Kind::Slice:
        // A slice has a meaning only as the key of a subscript, where getitem() takes it apart
        // without coming here. Anywhere else it ends in the error below.
        break;
    case Kind::List:
        return evalList(static_cast<const ast::List&>(expr), scope);
    case Kind::Dict:
        return evalDict(static_cast<const ast::Dict&>(expr), scope);
    case Kind::Unary:
        return evalUnary(static_cast<const ast::Unary&>(expr), scope);
    case Kind::Binary: {
        const auto& node = static_cast<const ast::Binary&>(expr);
        // Evaluated in a statement of its own, because C++ does not fix the order in which the
        // arguments of one call are evaluated.
        const Value left = eval(*node.left, scope);
        Value result = ops::binary(node.op, left, eval(*node.right, scope));
        account.payFor(result, left);
        return result;
    }
    case Kind::Logical: {
        const auto& node = static_cast<const ast::Logical&>(expr);
        Value left = eval(*node.left, scope);
        // The result is one of the operands, not a bool, and the right one is evaluated only if
        // needed. For "0 and 5", false differs from isAnd (true), so 0 is returned; for "0 or 5",
        // false equals isAnd (false), so the result is 5.
        if (truthy(left) != node.isAnd)
            return left;
        return eval(*node.right, scope);
    }
    case Kind::Concat:
        return evalConcat(static_cast<const ast::Concat&>(expr), scope);
    case Kind::Compare:
        return evalCompare(static_cast<const ast::Compare&>(expr), scope);
    case Kind::Conditional:
        return evalConditional(static_cast<const ast::Conditional&>(expr), scope);
    case Kind::Call:
        return evalCall(static_cast<const ast::Call&>(expr), scope);
    case Kind::Filter:
        return evalFilter(static_cast<const ast::Filter&>(expr), scope, nullptr);
    case Kind::Test:
        return evalTest(static_cast<const ast::Test&>(expr), scope);
    }
    throw TemplateRuntimeError(QStringLiteral("unexpected expression"));
}

Value Renderer::evalName(const ast::Name& node, const Scope& scope)
{
    // The frame is asked first, so a template variable named "self" hides the reference to the
    // template.
    if (const Value* found = scope.frame->find(node.name, node.hash))
        return *found;
    if (node.name == QLatin1String("self"))
        return Value(std::make_shared<TemplateReference>(*this, *scope.context));
    // An unknown name is no error yet: the undefined value carries this message for the use that
    // fails.
    return Value::undefined(QStringLiteral("%1 is undefined").arg(pystr::repr(node.name)));
}

Value Renderer::evalGetitem(const ast::Getitem& node, const Scope& scope)
{
    return withOperand(*node.object, scope,
                       [&](const Value& object) { return getitem(object, node, scope); });
}

Value Renderer::getitem(const Value& object, const ast::Getitem& node, const Scope& scope)
{
    // Charged by the length of the whole text, however small the part taken: a string of 1,000
    // characters costs 1000 / 256 = 3 steps, one below 256 characters none.
    account.spendReading(object);
    if (node.key->kind != ast::Expr::Kind::Slice)
        return ops::getitem(object, eval(*node.key, scope));
    const auto& slice = static_cast<const ast::Slice&>(*node.key);
    // A bound left out, as in x[1:], is passed as an empty Value.
    const auto bound = [&](const ast::ExprPtr& e) { return e ? eval(*e, scope) : Value(); };
    Value part = ops::slice(object, bound(slice.start), bound(slice.stop), bound(slice.step));
    account.payFor(part, object);
    return part;
}

Value Renderer::evalList(const ast::List& node, const Scope& scope)
{
    std::vector<Value> items;
    items.reserve(node.items.size());
    for (const ast::ExprPtr& item : node.items)
        items.push_back(eval(*item, scope));
    return node.tuple ? Value::tuple(std::move(items)) : Value::list(std::move(items));
}

Value Renderer::evalDict(const ast::Dict& node, const Scope& scope)
{
    Dict dict;
    for (const auto& [key, value] : node.items) {
        // The key gets its own statement so that it is evaluated before its value.
        const Value k = eval(*key, scope);
        dict.insert(k, eval(*value, scope));
    }
    return Value(std::move(dict));
}

Value Renderer::evalUnary(const ast::Unary& node, const Scope& scope)
{
    const Value operand = eval(*node.operand, scope);
    switch (node.op) {
    case ast::Unary::Op::Not:
        return !truthy(operand);
    case ast::Unary::Op::Negate:
        return ops::negate(operand);
    case ast::Unary::Op::Plus:
        return ops::plus(operand);
    }
    // Reached only with an operator outside the enum.
    return {};
}

Value Renderer::evalConcat(const ast::Concat& node, const Scope& scope)
{
    if (scope.autoescape)
        return evalEscapedConcat(node, scope);
    QString text;
    for (const ast::ExprPtr& item : node.items) {
        withOperand(*item, scope, [this, &text](const Value& part) {
            const QString printed = toString(part);
            // Paid piece by piece before it is added, so the text never grows past what the budget
            // allows, and each character is paid for once.
            account.spendText(printed.size());
            text += printed;
        });
    }
    return text;
}

Value Renderer::evalEscapedConcat(const ast::Concat& node, const Scope& scope)
{
    std::vector<Value> parts;
    // All parts are evaluated before any is joined, as markup::join() takes them together.
    for (const ast::ExprPtr& item : node.items)
        parts.push_back(eval(*item, scope));
    return markup::join(parts);
}

Value Renderer::evalCompare(const ast::Compare& node, const Scope& scope)
{
    Value left = eval(*node.first, scope);
    // Each operand is evaluated once and serves as the left side of the next comparison. "1 < 5 <
    // 3" tests 1 < 5, moves 5 to the left and fails at 5 < 3; operands after the first failure are
    // not evaluated.
    for (const auto& [op, operand] : node.rest) {
        Value right = eval(*operand, scope);
        if (!ops::compare(op, left, right))
            return false;
        left = std::move(right);
    }
    return true;
}

Value Renderer::evalConditional(const ast::Conditional& node, const Scope& scope)
{
    if (withOperand(*node.test, scope, truthy))
        return eval(*node.then, scope);
    // Without an else part the result is an undefined value, not an error; its message says where
    // the expression stands.
    if (node.otherwise)
        return eval(*node.otherwise, scope);
    QString where = QStringLiteral("line %1").arg(node.line);
    if (!scope.owner->name().isEmpty())
        where += QStringLiteral(" in %1").arg(pystr::repr(scope.owner->name()));
    return Value::undefined(QStringLiteral("the inline if-expression on %1 evaluated to false and "
                                           "no else section was defined.")
                                .arg(where));
}

// The arguments of one call. Their vector goes back to the renderer when the
// call is done and serves a later one: a printout makes thousands of calls,
// and this saves an allocation for each.
class Renderer::ArgumentList {
public:
    ArgumentList(Renderer& r, const ast::Arguments& args, const Scope& scope)
        : r(r)
    {
        // The vector leaves the pool before the arguments are evaluated, so a call nested in them,
        // as in f(g(x)), takes another one. If evaluating throws, the destructor does not run and
        // the vector is freed instead of going back.
        if (!r.spareArguments.empty()) {
            values.positional = std::move(r.spareArguments.back());
            r.spareArguments.pop_back();
        }
        r.evalArguments(args, scope, values);
    }
    ~ArgumentList()
    {
        // Releases the values at once but keeps the capacity, so the pool holds storage only and
        // evalArguments() starts from an empty vector.
        values.positional.clear();
        // Never grows the reserved pool, so this cannot throw.
        if (values.positional.capacity() > 0 && r.spareArguments.size() < maxSpareArguments)
            r.spareArguments.push_back(std::move(values.positional));
    }
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;

    // Valid only while this object lives. A temporary ArgumentList written inside a call lasts
    // until the full expression ends, so until the callee has returned.
    CallArgs& get() { return values; }

private:
    Renderer& r;
    CallArgs values;
};

// Tells the filter being applied whether autoescaping is on where it runs.
class Renderer::EvalContext {
public:
    EvalContext(Renderer& r, bool autoescape)
        : r(r)
        , outer(std::exchange(r.autoescapingFilter, autoescape))
    {
    }
    ~EvalContext() { r.autoescapingFilter = outer; }
    EvalContext(const EvalContext&) = delete;
    EvalContext& operator=(const EvalContext&) = delete;

private:
    Renderer& r;
    bool outer;
};

// Appends in a fixed order: positional arguments, the items of *args, named arguments, then the
// entries of **kwargs. Names are not compared here, so one given both by keyword and in the
// mapping is appended twice.
void Renderer::evalArguments(const ast::Arguments& args, const Scope& scope, CallArgs& result)
{
    result.positional.reserve(args.positional.size());
    for (const ast::ExprPtr& arg : args.positional)
        result.positional.push_back(eval(*arg, scope));
    if (args.starArgs) {
        for (Value& item : ops::iterate(eval(*args.starArgs, scope)))
            result.positional.push_back(std::move(item));
    }
    result.named.reserve(args.named.size());
    for (const auto& [key, value] : args.named)
        result.named.emplace_back(key, eval(*value, scope));
    if (args.starKwargs) {
        // Held in a local because the loop below refers to the dict inside it.
        const Value mapping = eval(*args.starKwargs, scope);
        if (!mapping.isDict())
            throw TemplateRuntimeError(QStringLiteral("argument after ** must be a mapping, not %1")
                                           .arg(typeName(mapping)));
        for (const auto& [key, value] : mapping.asDict()) {
            if (!key.isString())
                throw TemplateRuntimeError(QStringLiteral("keywords must be strings"));
            result.named.emplace_back(key.asString(), value);
        }
    }
}

Value Renderer::evalCall(const ast::Call& node, const Scope& scope, const Value* caller)
{
    // obj.method(...) on str, dict and list without building a bound method.
    if (node.callee->kind == ast::Expr::Kind::Getattr && !caller) {
        // The method is looked up before the arguments are evaluated, and the object is charged as
        // read before they are.
        const auto& getattr = static_cast<const ast::Getattr&>(*node.callee);
        return withOperand(*getattr.object, scope, [&](const Value& object) {
            if (const auto method = methods::find(object, getattr.attribute, getattr.hash)) {
                account.spendReading(object);
                Value result = method(object, ArgumentList(*this, node.args, scope).get());
                account.payFor(result, object);
                return result;
            }
            // With no built-in method of that name, the attribute itself is called. If it is
            // undefined, the arguments are still evaluated before callValue() raises the error.
            const Value callee = ops::getattr(object, getattr.attribute, getattr.hash);
            return call(callee, ArgumentList(*this, node.args, scope).get(), scope);
        });
    }
    return withOperand(*node.callee, scope, [&](const Value& callee) {
        ArgumentList args(*this, node.args, scope);
        // Added after the written arguments. A call with a caller always takes this path, so even
        // obj.method is fetched as an ordinary attribute there.
        if (caller)
            args.get().named.emplace_back(QStringLiteral("caller"), *caller);
        return call(callee, args.get(), scope);
    });
}

Value Renderer::call(const Value& callee, const CallArgs& args, const Scope& scope)
{
    Value result = callValue(callee, args);
    // Template output called for where autoescaping is on is Markup.
    if (scope.autoescape) {
        // callValue() has returned, so the callee is known to be an object. Results of other
        // callables keep their type; asString() relies on macros and block calls giving text.
        const Object& called = callee.asObject();
        if (dynamic_cast<const Macro*>(&called) || dynamic_cast<const BlockCall*>(&called))
            return Value::markup(result.asString());
    }
    return result;
}

// Applies a chain of filters, either to an operand or to the captured output of a block. In the
// second case the innermost filter has no operand and takes blockOutput, which must then not be
// null. For a block filtered with a|b, the node of b recurses into that of a, which is applied to
// the block's text, and b is applied to the result.
Value Renderer::evalFilter(const ast::Filter& node, const Scope& scope, const Value* blockOutput)
{
    const auto apply = [&](const Value& value) {
        const Filter* filter = env.filter(node.name, node.hash);
        if (!filter) {
            throw TemplateRuntimeError(
                QStringLiteral("No filter named %1 found.").arg(pystr::repr(node.name)));
        }
        ArgumentList args(*this, node.args, scope);
        // Set after the arguments are evaluated, so that it covers just the filter's own run;
        // filters within the arguments have restored the flag by then.
        const EvalContext context(*this, scope.autoescape);
        account.spendReading(value);
        Value result = (*filter)(env, value, args.get());
        account.payFor(result, value);
        return result;
    };
    if (!node.operand)
        return apply(*blockOutput);
    // Recurses directly rather than through eval(), which would pass no block output on to the
    // inner filter.
    if (node.operand->kind == ast::Expr::Kind::Filter && blockOutput)
        return apply(
            evalFilter(static_cast<const ast::Filter&>(*node.operand), scope, blockOutput));
    return withOperand(*node.operand, scope, apply);
}

Value Renderer::evalTest(const ast::Test& node, const Scope& scope)
{
    return withOperand(*node.operand, scope, [&](const Value& value) {
        const Test* test = env.test(node.name, node.hash);
        if (!test)
            throw TemplateRuntimeError(
                QStringLiteral("No test named %1 found.").arg(pystr::repr(node.name)));
        account.spendReading(value);
        // A test gives only a bool, so unlike a filter it has no text to pay for afterwards.
        return Value((*test)(env, value, ArgumentList(*this, node.args, scope).get()));
    });
}

} // namespace jinja::detail
