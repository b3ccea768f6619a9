/*
 * Runs a parsed template by walking its statement tree and appending text to the string that `out`
 * points at, which a capture swaps for a buffer of its own. A Scope travels down the walk and says
 * which frame holds the variables, which Context holds the blocks, and whether output counts.
 * `extends` only records a parent, and its body runs in the same Context once the child's body has
 * finished. Macros, includes, blocks and recursive loops come back into the same walk under one
 * depth limit. What they refer to is kept until the destructor, which then breaks the reference
 * cycles.
 */
#include "Main/jinja/renderer.h"

#include "Main/jinja/environment.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/markup.h"
#include "Main/jinja/objects.h"
#include "Main/jinja/operators.h"
#include "Main/jinja/pystr.h"
#include "Main/jinja/runtime.h"

#include <unordered_set>

namespace jinja::detail {

namespace {

// Nested macro calls, includes, imports, blocks, recursive loops and parent
// templates together. Each level costs a few kilobytes of stack; this bound
// keeps a runaway template well inside even a one-megabyte thread stack.
constexpr int maxDepth = 60;

// The text becomes the reason held by an undefined value, not an exception, so importing a missing
// name does not fail by itself.
QString notExported(const QString& templateName, int line, const QString& name)
{
    return QStringLiteral("the template %1 (imported on line %2) does not export the requested "
                          "name %3")
        .arg(pystr::repr(templateName), QString::number(line), pystr::repr(name));
}

// One slot per thread, so renders on different threads do not see each other. It is null while the
// thread renders nothing.
thread_local Renderer* activeRenderer = nullptr;

// The name a for loop binds its loop object to.
const QString& loopName()
{
    static const QString name = QStringLiteral("loop");
    return name;
}

// Frames take a name together with its hash. This one is computed once and must come from the same
// string as loopName().
std::size_t loopHash()
{
    static const std::size_t hash = textHash(loopName());
    return hash;
}

// Makes a renderer the active one for the duration of a render.
class Activation {
public:
    // The previous renderer is remembered because a render can start while another is running on
    // the same thread; the outer one becomes active again afterwards.
    explicit Activation(Renderer* renderer)
        : previous(activeRenderer)
    {
        activeRenderer = renderer;
    }
    ~Activation() { activeRenderer = previous; }
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;

private:
    Renderer* previous;
};

} // namespace

class Renderer::Depth {
public:
    explicit Depth(Renderer& r)
        : r(r)
    {
        // A call makes a frame and runs a body: it costs two loop iterations.
        r.account.spendSteps(2);
        // With a limit of 60, the 60th nested level still runs and the 61st throws. The destructor
        // does not run when the constructor throws, so the count has to be taken back by hand.
        if (++r.depth > maxDepth) {
            --r.depth;
            throw TemplateRuntimeError(QStringLiteral("maximum recursion depth exceeded"));
        }
    }
    ~Depth() { --r.depth; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;

private:
    Renderer& r;
};

// The environment is kept by reference and its globals are read again in the destructor, so it
// must outlive the renderer.
Renderer::Renderer(const Environment& env)
    : env(env)
    , globalsFrame(std::make_shared<Frame>(nullptr, &env.globals()))
{
    spareArguments.reserve(maxSpareArguments);
}

Renderer::~Renderer()
{
    // This reads the caller's variables through a plain pointer, so the Dict given to render()
    // must still exist when the renderer is destroyed.
    releaseChangedContainers();
    // Macros refer to the frames they were defined in and namespaces may hold
    // themselves: emptying both frees every cycle a template can build.
    for (const FramePtr& frame : retainedFrames)
        frame->clear();
    for (const auto& context : contexts)
        context->frame->clear();
    // The pointers are weak, so tracking a namespace does not prolong its life; one that is
    // already gone is skipped.
    for (const auto& weak : namespaces) {
        if (const auto ns = weak.lock())
            ns->clear();
    }
}

// A container the render changed that neither the render variables nor the
// globals reach is garbage once the render ends; emptying it frees the
// cycles a template can build (`items.append(items)`), which shared
// ownership alone never frees. Containers the caller still reaches stay
// as the template left them.
void Renderer::releaseChangedContainers()
{
    if (changedContainers.empty())
        return;
    // Containers are identified by address. The set also ends the walk when a container holds
    // itself, as a second visit fails to insert and adds nothing to `pending`.
    std::unordered_set<const void*> reachable;
    // An explicit stack instead of recursion, so deeply nested data cannot exhaust the thread's
    // stack. It holds pointers to elements, so no container may be changed until the walk is over.
    std::vector<const Value*> pending;
    const auto visit = [&pending](const Dict& dict) {
        for (const auto& [key, value] : dict) {
            pending.push_back(&key);
            pending.push_back(&value);
        }
    };
    if (variables)
        visit(*variables);
    visit(env.globals());
    while (!pending.empty()) {
        const Value& v = *pending.back();
        pending.pop_back();
        if (v.isSequence() && reachable.insert(&v.asSequence()).second) {
            for (const Value& item : v.items())
                pending.push_back(&item);
        } else if (v.isDict() && reachable.insert(&v.asDict()).second) {
            visit(v.asDict());
        }
    }
    // `changedContainers` still owns each entry here, so emptying one cannot destroy another that
    // is yet to be checked. A template's own `items` list appended to itself is not in `reachable`
    // and is emptied, while a list from the caller's variables is left alone.
    for (const Value& container : changedContainers) {
        if (container.isSequence() && !reachable.contains(&container.asSequence()))
            container.mutableItems().clear();
        else if (container.isDict() && !reachable.contains(&container.asDict()))
            container.mutableDict().clear();
    }
}

Renderer* Renderer::active()
{
    return activeRenderer;
}

} // namespace jinja::detail

namespace jinja {

// Finds the setting through the thread's active renderer, so the caller needs no scope. The answer
// is false when no render is running.
bool autoescaping()
{
    const detail::Renderer* renderer = detail::Renderer::active();
    return renderer && renderer->filterAutoescapes();
}

} // namespace jinja

namespace jinja::detail {

QString Renderer::render(const Template& tmpl, const Dict& variables)
{
    const Activation activation(this);
    this->variables = &variables;
    QString result;
    result.reserve(4096);
    // Both pointers refer to this local string. append() compares them to tell real output from
    // captured text, which is charged to the account separately.
    out = &result;
    output = &result;
    // Three layers of variables: the globals, the caller's variables on top, and an empty frame on
    // top of those for what the template sets. Assignments go to the last one, so the caller's
    // Dict is not written to.
    const auto variablesFrame = std::make_shared<Frame>(globalsFrame, &variables);
    Context& context = newContext(std::make_shared<Frame>(variablesFrame));
    renderTemplate(tmpl, context);
    return result;
}

// Redirects writing to a local buffer while `body` runs. Captures may nest, since each restores
// the target it found. This must happen on an exception too, or `out` would be left pointing at a
// destroyed string.
template <typename Body> QString Renderer::captured(Body body)
{
    QString buffer;
    QString* const previous = out;
    out = &buffer;
    try {
        body();
    } catch (...) {
        out = previous;
        throw;
    }
    out = previous;
    return buffer;
}

QString Renderer::capture(const ast::Body& body, const Scope& scope)
{
    return captured([&] { exec(body, scope); });
}

Value Renderer::captureValue(const ast::Body& body, const Scope& scope)
{
    // Printed values were already escaped while the body ran. Marking the text as Markup keeps a
    // later print from doing it again: a printed `<` is `&lt;` by now and would otherwise become
    // `&amp;lt;`.
    QString text = capture(body, scope);
    return scope.autoescape ? Value::markup(std::move(text)) : Value(std::move(text));
}

// Contexts are allocated one by one so that the returned reference stays valid when the vector
// grows; scopes and `super` hold on to it.
Context& Renderer::newContext(FramePtr frame)
{
    contexts.push_back(std::make_unique<Context>());
    contexts.back()->frame = std::move(frame);
    return *contexts.back();
}

void Renderer::renderTemplate(const Template& tmpl, Context& context)
{
    const Depth depthGuard(*this);
    // The template's own blocks go in before its body runs, because `extends` adds the parent's
    // behind them. If both define `title`, the list is child, then parent, and index 0 is the
    // version that is shown.
    for (auto it = tmpl.module().blocks.begin(); it != tmpl.module().blocks.end(); ++it)
        context.blocks[it.key()].push_back({it.value(), &tmpl});
    exec(tmpl.module().body, {context.frame, &context, &tmpl, true});
    // Parents run one after another, not nested, so the depth guard does not count them. This
    // separate count allows 60 parents and also stops a template that extends itself.
    for (int chain = 1; context.parent; ++chain) {
        if (chain > maxDepth)
            throw TemplateRuntimeError(QStringLiteral("maximum recursion depth exceeded"));
        // The parent is taken out of the context before its body runs. If it stayed there,
        // suppressed() would drop the parent's output, and an `extends` in the parent would be
        // reported as a second one.
        const std::shared_ptr<const Template> parent = std::move(context.parent);
        context.parent.reset();
        exec(parent->module().body, {context.frame, &context, parent.get(), true});
    }
}

std::shared_ptr<const Template> Renderer::load(const Value& name)
{
    if (name.isUndefined())
        name.failUndefined();
    if (!name.isString())
        throw TemplateRuntimeError(
            QStringLiteral("template name must be a string, not %1").arg(typeName(name)));
    auto tmpl = env.getTemplate(name.asString());
    // Block references and scopes hold plain pointers into a template, so each loaded template is
    // kept until the render ends.
    templates.push_back(tmpl);
    return tmpl;
}

// --- statements ---------------------------------------------------------

void Renderer::exec(const ast::Body& body, const Scope& scope)
{
    for (const ast::StmtPtr& stmt : body)
        exec(*stmt, scope);
}

void Renderer::exec(const ast::Stmt& stmt, const Scope& scope)
{
    try {
        execStmt(stmt, scope);
    } catch (TemplateError& error) {
        // The scope's owner is the template the statement was written in, so an error in an
        // imported macro names the macro's template. The bare `throw` keeps the error's type,
        // which the handlers for TemplateNotFound depend on.
        error.locate(scope.owner->name(), stmt.line);
        throw;
    }
}

// True only after `extends` has run: in `A{% extends "base" %}B` the `A` is written and the `B` is
// dropped. Assignments and macro definitions below the tag still take effect.
bool Renderer::suppressed(const Scope& scope) const
{
    return scope.topLevel && scope.context->parent;
}

void Renderer::write(const QString& text, const Scope& scope)
{
    if (!suppressed(scope))
        append(text);
}

void Renderer::execStmt(const ast::Stmt& stmt, const Scope& scope)
{
    using Kind = ast::Stmt::Kind;
    switch (stmt.kind) {
    case Kind::Text:
        return write(static_cast<const ast::Text&>(stmt).text, scope);
    case Kind::Print:
        // A suppressed print is not evaluated at all, so its expression can neither fail nor
        // change anything.
        if (!suppressed(scope)) {
            QString (*const printed)(const Value&) =
                scope.autoescape ? markup::escapedText : toString;
            append(withOperand(*static_cast<const ast::Print&>(stmt).expr, scope, printed));
        }
        return;
    case Kind::If:
        return execIf(static_cast<const ast::If&>(stmt), scope);
    case Kind::For:
        return execFor(static_cast<const ast::For&>(stmt), scope);
    case Kind::Assign: {
        const auto& node = static_cast<const ast::Assign&>(stmt);
        return assign(node.target, eval(*node.value, scope), scope);
    }
    case Kind::AssignBlock:
        return execAssignBlock(static_cast<const ast::AssignBlock&>(stmt), scope);
    case Kind::Macro:
        return execMacro(static_cast<const ast::Macro&>(stmt), scope);
    case Kind::CallBlock:
        return execCallBlock(static_cast<const ast::CallBlock&>(stmt), scope);
    case Kind::FilterBlock:
        return execFilterBlock(static_cast<const ast::FilterBlock&>(stmt), scope);
    case Kind::With:
        return execWith(static_cast<const ast::With&>(stmt), scope);
    case Kind::Block:
        return execBlock(static_cast<const ast::Block&>(stmt), scope);
    case Kind::Extends:
        return execExtends(static_cast<const ast::Extends&>(stmt), scope);
    case Kind::Include:
        return execInclude(static_cast<const ast::Include&>(stmt), scope);
    case Kind::Import:
        return execImport(static_cast<const ast::Import&>(stmt), scope);
    case Kind::FromImport:
        return execFromImport(static_cast<const ast::FromImport&>(stmt), scope);
    case Kind::Autoescape:
        return execAutoescape(static_cast<const ast::Autoescape&>(stmt), scope);
    }
}

// The tests run in order and stop at the first true one. The chosen body uses the same scope, so
// variables set inside an `if` remain set after it.
void Renderer::execIf(const ast::If& node, const Scope& scope)
{
    for (const auto& [test, body] : node.branches) {
        if (withOperand(*test, scope, truthy)) {
            exec(body, scope);
            return;
        }
    }
    exec(node.otherwise, scope);
}

// Binds a single name directly and unpacks a list of targets by recursion: `a, (b, c)` with `[1,
// [2, 3]]` sets a to 1, then unpacks the inner list into b and c.
void Renderer::bindLoopTarget(const ast::Target& target, const Value& value, Frame& frame)
{
    if (target.kind == ast::Target::Kind::Name) {
        frame.set(target.name, target.hash, value);
        return;
    }
    if (!(value.isSequence() || value.isString() || value.isDict() || value.isObject() ||
          value.isUndefined())) {
        throw TemplateRuntimeError(
            QStringLiteral("cannot unpack non-iterable %1 object").arg(typeName(value)));
    }
    const std::vector<Value> items = ops::iterate(value);
    const std::size_t expected = target.items.size();
    // Both counts are checked before anything at this level is bound. Two targets fail with one
    // value as "expected 2, got 1" and with three values as too many.
    if (items.size() < expected) {
        throw TemplateRuntimeError(
            QStringLiteral("not enough values to unpack (expected %1, got %2)")
                .arg(expected)
                .arg(items.size()));
    }
    if (items.size() > expected) {
        throw TemplateRuntimeError(
            QStringLiteral("too many values to unpack (expected %1)").arg(expected));
    }
    for (std::size_t i = 0; i < expected; ++i)
        bindLoopTarget(target.items[i], items[i], frame);
}

void Renderer::execFor(const ast::For& node, const Scope& scope)
{
    runLoop(node, eval(*node.iterable, scope), scope, 1);
}

// Runs a loop one level further down and returns its text. The guard is needed because a recursive
// loop can call itself from its own body.
QString Renderer::renderLoop(const ast::For& node, const Value& iterable, const Scope& scope,
                             int depth)
{
    const Depth depthGuard(*this);
    return captured([&] { runLoop(node, iterable, scope, depth); });
}

// An empty frame for the next loop iteration, whose variables must not leak
// into the next one. The frame of the previous iteration is emptied and used
// again unless something (a macro defined in the loop) still holds it.
const FramePtr& Renderer::freshFrame(FramePtr& frame, const FramePtr& parent)
{
    // A count of one means only the loop itself holds the frame. `frame->reset()` empties the
    // Frame and does not release the pointer. A macro defined in the body retains its frame, which
    // raises the count and forces a new one.
    if (frame && frame.use_count() == 1)
        frame->reset();
    else
        frame = std::make_shared<Frame>(parent);
    return frame;
}

void Renderer::runLoop(const ast::For& node, const Value& iterable, const Scope& scope, int depth)
{
    // The items are collected up front, so a body that changes the container does not alter how
    // often the loop runs.
    std::vector<Value> items = ops::iterate(iterable);
    FramePtr frame;
    // The filter sees all items before the body sees the first one, so the loop object is built
    // from the kept items alone: `[1, 2, 3, 4]` filtered for even numbers is a loop of two. The
    // new `loop` does not exist yet during these tests.
    if (node.filter) {
        std::vector<Value> kept;
        for (Value& item : items) {
            const FramePtr& testFrame = freshFrame(frame, scope.frame);
            bindLoopTarget(node.target, item, *testFrame);
            if (truthy(eval(*node.filter, scope.inFrame(testFrame))))
                kept.push_back(std::move(item));
        }
        items = std::move(kept);
    }
    // `else` runs for an empty iterable and also when the filter rejected everything.
    if (items.empty()) {
        exec(node.otherwise, scope.inChildFrame());
        return;
    }
    // Calling the loop object runs the body again on top of this frame, so the frame must not go
    // away before the render ends.
    if (node.recursive)
        retain(scope.frame);
    const std::size_t loopKey = loopHash();
    // One loop object serves all iterations and is moved along, so a copy of `loop` that a
    // template keeps follows the current position.
    const auto loop = std::make_shared<LoopContext>(*this, items, depth, node, scope);
    const Value loopValue(loop);
    for (std::size_t i = 0; i < items.size(); ++i) {
        loop->moveTo(i);
        freshFrame(frame, scope.frame);
        bindLoopTarget(node.target, items[i], *frame);
        // Set after the targets, so the loop object wins over a target that is itself named
        // `loop`.
        frame->set(loopName(), loopKey, loopValue);
        exec(node.body, scope.inFrame(frame));
    }
}

void Renderer::assign(const ast::Target& target, const Value& value, const Scope& scope)
{
    if (target.kind != ast::Target::Kind::NamespaceAttribute) {
        bindLoopTarget(target, value, *scope.frame);
        return;
    }
    // The namespace is searched for through the enclosing frames and changed in place. This lets a
    // loop body pass a value out, which a plain `set` cannot do because it writes to the
    // iteration's own frame.
    const Value* ns = scope.frame->find(target.name, target.hash);
    if (!ns || !ns->isObject() || !ns->asObject().setAttribute(target.attribute, value))
        throw TemplateRuntimeError(
            QStringLiteral("cannot assign attribute on non-namespace object"));
}

void Renderer::execAssignBlock(const ast::AssignBlock& node, const Scope& scope)
{
    Scope inner = scope.inChildFrame();
    // The text is stored and not output, so it must be kept even after `extends`, when top-level
    // writes are dropped.
    inner.topLevel = false;
    Value text = captureValue(node.body, inner);
    // The filter runs in the outer scope, so its arguments do not see variables set inside the
    // block.
    if (node.filter)
        text = evalFilter(static_cast<const ast::Filter&>(*node.filter), scope, &text);
    assign(node.target, text, scope);
}

void Renderer::execMacro(const ast::Macro& node, const Scope& scope)
{
    // The macro's body will run on top of this frame later, perhaps after the loop iteration or
    // import that made it has ended. Retaining it also stops freshFrame() from emptying it for the
    // next iteration.
    retain(scope.frame);
    scope.frame->set(node.name,
                     Value(std::make_shared<Macro>(*this, node.signature, node.name, scope)));
}

void Renderer::execCallBlock(const ast::CallBlock& node, const Scope& scope)
{
    // The block's body becomes a macro handed to the call as `caller`. It is rendered only when
    // the called macro invokes it, and then sees the variables around the block.
    retain(scope.frame);
    const Value caller(
        std::make_shared<Macro>(*this, node.signature, QStringLiteral("caller"), scope));
    const Value result = evalCall(static_cast<const ast::Call&>(*node.call), scope, &caller);
    write(toString(result), scope);
}

void Renderer::execFilterBlock(const ast::FilterBlock& node, const Scope& scope)
{
    const Value text = captureValue(node.body, scope.inChildFrame());
    write(toString(evalFilter(static_cast<const ast::Filter&>(*node.filter), scope, &text)), scope);
}

void Renderer::execWith(const ast::With& node, const Scope& scope)
{
    // All values are computed in the outer scope before any target is set. In `with a = 1, b = a`,
    // b gets the outer `a`, not 1.
    std::vector<Value> values;
    for (const ast::ExprPtr& value : node.values)
        values.push_back(eval(*value, scope));
    const Scope inner = scope.inChildFrame();
    for (std::size_t i = 0; i < values.size(); ++i)
        assign(node.targets[i], values[i], inner);
    exec(node.body, inner);
}

void Renderer::execBlock(const ast::Block& node, const Scope& scope)
{
    if (suppressed(scope))
        return;
    // The list holds the required block itself, so one entry means that no child overrides it.
    // With a child's version in front there are two entries and the test passes.
    if (node.required && scope.context->blocks.value(node.name).size() <= 1) {
        throw TemplateRuntimeError(
            QStringLiteral("Required block %1 not found").arg(pystr::repr(node.name)));
    }
    writeBlock(*scope.context, node.name, 0, node.scoped ? &scope : nullptr);
}

// Writes one version of a block in a frame of its own. A scoped block builds on the variables
// around its tag, others on the top-level frame. `level` must be below the number of versions, as
// at() throws otherwise.
void Renderer::writeBlock(Context& context, const QString& name, std::size_t level,
                          const Scope* scoped)
{
    const Depth depthGuard(*this);
    const BlockRef ref = context.blocks.value(name).at(level);
    const auto frame = std::make_shared<Frame>(scoped ? scoped->frame : context.frame);
    Value super;
    // With two versions, level 0 gets a `super` that renders level 1, and level 1 gets an
    // undefined one. The parent's version is rendered when `super` is called, not before, and once
    // per call.
    if (level + 1 < std::size_t(context.blocks.value(name).size())) {
        super = BlockCall::make(QStringLiteral("super"),
                                [this, &context, name, level](const CallArgs&) {
                                    return Value(renderBlock(context, name, level + 1, nullptr));
                                });
    } else {
        super = Value::undefined(
            QStringLiteral("there is no parent block called %1.").arg(pystr::repr(name)));
    }
    frame->set(QStringLiteral("super"), super);
    // The block's owner goes into the scope so that errors name the template that wrote this
    // version, not the one being extended.
    exec(ref.block->body, {frame, &context, ref.owner, false});
}

QString Renderer::renderBlock(Context& context, const QString& name, std::size_t level,
                              const Scope* scoped)
{
    return captured([&] { writeBlock(context, name, level, scoped); });
}

// Only records the parent and appends its blocks behind the existing ones, so the more derived
// versions stay in front. The rest of the current body still runs before renderTemplate() turns to
// the parent.
void Renderer::execExtends(const ast::Extends& node, const Scope& scope)
{
    Context& context = *scope.context;
    // The parent is cleared before the next body of the chain starts, so this catches two
    // `extends` in one body but allows each parent to extend another.
    if (context.parent)
        throw TemplateRuntimeError(QStringLiteral("extended multiple times"));
    std::shared_ptr<const Template> parent = load(eval(*node.templateName, scope));
    const auto& blocks = parent->module().blocks;
    for (auto it = blocks.begin(); it != blocks.end(); ++it)
        context.blocks[it.key()].push_back({it.value(), parent.get()});
    context.parent = std::move(parent);
}

// The first of the names that a loader has, as Jinja2's select_template.
std::shared_ptr<const Template> Renderer::loadFirst(const std::vector<Value>& names)
{
    if (names.empty())
        throw TemplateNotFound(QStringLiteral("Tried to select from an empty list of templates."));
    for (const Value& name : names) {
        try {
            // Only "not found" moves on to the next name; another error, such as one for a name
            // that is not a string, ends the search.
            return load(name);
        } catch (const TemplateNotFound&) {
        }
    }
    QStringList shown;
    for (const Value& name : names)
        shown.append(toString(name));
    throw TemplateNotFound(QStringLiteral("none of the templates given were found: %1")
                               .arg(shown.join(QLatin1String(", "))));
}

// An included template sees the variables where it is included, but not
// the `loop` of a for loop around it.
void Renderer::execInclude(const ast::Include& node, const Scope& scope)
{
    if (suppressed(scope))
        return;
    const Value name = eval(*node.templateName, scope);
    std::shared_ptr<const Template> tmpl;
    try {
        tmpl = name.isSequence() ? loadFirst(name.items()) : load(name);
    } catch (const TemplateNotFound&) {
        // Covers the lookup alone. The included template renders outside the `try`, so a template
        // missing further inside is still an error.
        if (node.ignoreMissing)
            return;
        throw;
    }
    // Without context the included template sees only the globals, not even the caller's
    // variables. Either way it gets a frame of its own, so what it sets stays out of the including
    // template.
    const auto frame = std::make_shared<Frame>(node.withContext ? scope.frame : globalsFrame);
    const Value* loop = frame->find(loopName(), loopHash());
    // Only a real loop object is hidden; a variable that merely has the name `loop` stays visible.
    // The undefined value shadows it in the new frame and leaves the outer one untouched.
    if (loop && loop->isObject() && dynamic_cast<const LoopContext*>(&loop->asObject()))
        frame->set(loopName(), loopHash(), Value::undefined(QStringLiteral("'loop' is undefined")));
    renderTemplate(*tmpl, newContext(frame));
}

Value Renderer::importModule(const Value& name, bool withContext, const Scope& scope)
{
    const std::shared_ptr<const Template> tmpl = load(name);
    Context& context =
        newContext(std::make_shared<Frame>(withContext ? scope.frame : globalsFrame));
    // The module's body runs for the variables and macros it defines, and its text is thrown away.
    captured([&] { renderTemplate(*tmpl, context); });
    Dict exports;
    // Only names set in the module's own frame are exported, not those it sees from the frames
    // below. Names starting with an underscore stay private.
    for (const auto& [key, hash, value] : context.frame->own()) {
        if (!key.startsWith(QLatin1Char('_')))
            exports.insert(key, value);
    }
    return Value(std::make_shared<TemplateModule>(tmpl->name(), std::move(exports)));
}

void Renderer::execImport(const ast::Import& node, const Scope& scope)
{
    scope.frame->set(node.target,
                     importModule(eval(*node.templateName, scope), node.withContext, scope));
}

void Renderer::execFromImport(const ast::FromImport& node, const Scope& scope)
{
    const Value name = eval(*node.templateName, scope);
    // The module is rendered once for the whole statement, however many names are taken from it.
    const Value module = importModule(name, node.withContext, scope);
    for (const auto& [exported, alias] : node.names) {
        std::optional<Value> value = module.asObject().attribute(exported);
        scope.frame->set(
            alias,
            value ? *value : Value::undefined(notExported(toString(name), node.line, exported)));
    }
}

// The block has variables of its own, as Jinja2 scopes it.
void Renderer::execAutoescape(const ast::Autoescape& node, const Scope& scope)
{
    Scope inner = scope.inChildFrame();
    // The switch is evaluated in the outer scope and applies to the copied scope only, so the old
    // setting returns by itself after the block.
    inner.autoescape = truthy(eval(*node.enabled, scope));
    exec(node.body, inner);
}

// Binds the arguments of a macro call and returns the text of its body. Positional arguments come
// first, then named ones, then defaults; what remains goes to `varargs` and `kwargs` if the body
// uses them and is an error if not.
Value Renderer::invoke(const ast::Signature& signature, const QString& name, const Scope& closure,
                       const CallArgs& args)
{
    const Depth depthGuard(*this);
    const auto& params = signature.params;
    const std::size_t count = params.size();
    const auto frame = std::make_shared<Frame>(closure.frame);
    std::vector<std::pair<QString, Value>> named = args.named;
    // Each named argument is removed once used, so `named` ends up holding just those that fit no
    // parameter. In `m(1, a=2)` the first parameter `a` is filled by position, so `a=2` is left
    // over.
    const auto takeNamed = [&named](const QString& key) -> std::optional<Value> {
        for (auto it = named.begin(); it != named.end(); ++it) {
            if (it->first == key) {
                Value v = std::move(it->second);
                named.erase(it);
                return v;
            }
        }
        return std::nullopt;
    };
    Scope body = closure.inFrame(frame);
    body.topLevel = false;
    bool foundCaller = args.positional.size() >= count && signature.declaresCaller;
    // Defaults belong to the last parameters. With three parameters and one default this is 2, so
    // the third parameter uses `defaults[0]`. There must not be more defaults than parameters, or
    // the subtraction wraps around.
    const std::size_t firstDefault = count - signature.defaults.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<Value> value;
        if (i < args.positional.size()) {
            value = args.positional[i];
        } else {
            value = takeNamed(params[i]);
            foundCaller = foundCaller || params[i] == QLatin1String("caller");
        }
        // Defaults are evaluated at each call in the macro's own frame, which already holds the
        // earlier parameters: for `m(a, b=a)`, calling `m(1)` sets b to 1.
        if (!value && i >= firstDefault)
            value = eval(*signature.defaults[i - firstDefault], body);
        frame->set(
            params[i],
            value
                ? *value
                : Value::undefined(
                      QStringLiteral("parameter %1 was not provided").arg(pystr::repr(params[i]))));
    }
    // A body that uses `caller` without declaring it gets it here. It has to be taken before the
    // checks below, which would count it as a leftover argument.
    if (signature.usesCaller && !foundCaller) {
        const std::optional<Value> caller = takeNamed(QStringLiteral("caller"));
        frame->set(QStringLiteral("caller"),
                   caller ? *caller : Value::undefined(QStringLiteral("No caller defined")));
    }
    if (signature.usesKwargs && !signature.declaresKwargs) {
        Dict kwargs;
        for (const auto& [key, value] : named)
            kwargs.insert(key, value);
        frame->set(QStringLiteral("kwargs"), Value(std::move(kwargs)));
    } else if (!named.empty()) {
        if (takeNamed(QStringLiteral("caller"))) {
            throw TemplateRuntimeError(
                QStringLiteral("macro %1 was invoked with two values for the special caller "
                               "argument. This is most likely a bug.")
                    .arg(pystr::repr(name)));
        }
        throw TemplateRuntimeError(QStringLiteral("macro %1 takes no keyword argument %2")
                                       .arg(pystr::repr(name), pystr::repr(named.front().first)));
    }
    // Called with 1, 2, 3, a macro with one parameter gets `varargs` as the tuple (2, 3), or an
    // empty tuple when nothing is left. A body that does not use `varargs` rejects the extra
    // values.
    if (signature.usesVarargs && !signature.declaresVarargs) {
        std::vector<Value> rest;
        for (std::size_t i = count; i < args.positional.size(); ++i)
            rest.push_back(args.positional[i]);
        frame->set(QStringLiteral("varargs"), Value::tuple(std::move(rest)));
    } else if (args.positional.size() > count) {
        throw TemplateRuntimeError(QStringLiteral("macro %1 takes not more than %2 argument(s)")
                                       .arg(pystr::repr(name))
                                       .arg(count));
    }
    return capture(signature.body, body);
}

} // namespace jinja::detail
