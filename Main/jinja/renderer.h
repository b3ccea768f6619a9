#pragma once

#include "Main/jinja/ast.h"
#include "Main/jinja/budget.h"
#include "Main/jinja/frame.h"
#include "Main/jinja/template.h"

#include <QHash>

#include <memory>
#include <vector>

namespace jinja {

class Environment;
class Namespace;

namespace detail {

class Renderer;

struct BlockRef {
    const ast::Block* block;
    const Template* owner;
};

// The state one template render shares across an `extends` chain: the
// top-level variables and the blocks, most derived first.
struct Context {
    FramePtr frame;
    QHash<QString, std::vector<BlockRef>> blocks;
    std::shared_ptr<const Template> parent; // set by `extends`
};

// Where a statement runs.
struct Scope {
    FramePtr frame;
    Context* context;
    const Template* owner;
    // Output here is dropped once the template extends another, as only the
    // parent's output counts then (a template's top level, not macros or blocks).
    bool topLevel;
    // Inside `{% autoescape true %}`: printed values are escaped, and block
    // captures and macro results are Markup.
    bool autoescape = false;

    // The same place with variables of its own.
    Scope inFrame(FramePtr inner) const
    {
        return {std::move(inner), context, owner, topLevel, autoescape};
    }
    Scope inChildFrame() const { return inFrame(std::make_shared<Frame>(frame)); }
};

// Renders one template; lives for one call of Template::render and owns
// everything the render creates.
class Renderer {
public:
    explicit Renderer(const Environment& env);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    QString render(const Template& tmpl, const Dict& variables);
    // The renderer running on this thread, if any.
    static Renderer* active();

    // For the runtime objects (macros, loops, blocks).
    QString capture(const ast::Body& body, const Scope& scope);
    // The output of a body as a value: Markup where autoescaping is on.
    Value captureValue(const ast::Body& body, const Scope& scope);
    Value invoke(const ast::Signature& signature, const QString& name, const Scope& closure,
                 const CallArgs& args);
    QString renderLoop(const ast::For& loop, const Value& iterable, const Scope& scope, int depth);
    // Renders the block of that name at `level` of the extends chain (0 is
    // the most derived); `scoped` gives a scoped block its enclosing scope.
    QString renderBlock(Context& context, const QString& name, std::size_t level,
                        const Scope* scoped);
    // Keeps a frame or context alive until the render ends; objects that
    // refer back to them hold plain pointers, so no reference cycle forms.
    void retain(const FramePtr& frame) { retainedFrames.push_back(frame); }
    void track(const std::shared_ptr<Namespace>& ns) { namespaces.push_back(ns); }
    // A list or dict that was given a container or an object, and so may
    // now hold itself; see releaseChangedContainers().
    void trackChanged(const Value& container) { changedContainers.push_back(container); }

    Value eval(const ast::Expr& expr, const Scope& scope);
    // Whether the filter being applied runs with autoescaping on.
    bool filterAutoescapes() const { return autoescapingFilter; }

private:
    class Depth;
    class ArgumentList;
    class EvalContext;

    // Statements.
    void exec(const ast::Body& body, const Scope& scope);
    void exec(const ast::Stmt& stmt, const Scope& scope);
    void execStmt(const ast::Stmt& stmt, const Scope& scope);
    template <typename Body> QString captured(Body body);
    void runLoop(const ast::For& node, const Value& iterable, const Scope& scope, int depth);
    static const FramePtr& freshFrame(FramePtr& frame, const FramePtr& parent);
    void writeBlock(Context& context, const QString& name, std::size_t level, const Scope* scoped);
    void write(const QString& text, const Scope& scope);
    // Adds to the text being written: the output, or a capture.
    void append(const QString& text)
    {
        if (out == output)
            account.spendOutput(text.size());
        else
            account.spendText(text.size());
        out->append(text);
    }
    bool suppressed(const Scope& scope) const;
    void execIf(const ast::If& node, const Scope& scope);
    void execFor(const ast::For& node, const Scope& scope);
    void execAssignBlock(const ast::AssignBlock& node, const Scope& scope);
    void execMacro(const ast::Macro& node, const Scope& scope);
    void execCallBlock(const ast::CallBlock& node, const Scope& scope);
    void execFilterBlock(const ast::FilterBlock& node, const Scope& scope);
    void execWith(const ast::With& node, const Scope& scope);
    void execBlock(const ast::Block& node, const Scope& scope);
    void execExtends(const ast::Extends& node, const Scope& scope);
    void execInclude(const ast::Include& node, const Scope& scope);
    void execImport(const ast::Import& node, const Scope& scope);
    void execFromImport(const ast::FromImport& node, const Scope& scope);
    void execAutoescape(const ast::Autoescape& node, const Scope& scope);
    void assign(const ast::Target& target, const Value& value, const Scope& scope);
    void bindLoopTarget(const ast::Target& target, const Value& value, Frame& frame);

    void releaseChangedContainers();

    // Templates.
    std::shared_ptr<const Template> load(const Value& name);
    std::shared_ptr<const Template> loadFirst(const std::vector<Value>& names);
    Context& newContext(FramePtr frame);
    void renderTemplate(const Template& tmpl, Context& context);
    Value importModule(const Value& name, bool withContext, const Scope& scope);

    // Expressions.
    Value evalName(const ast::Name& node, const Scope& scope);
    Value evalList(const ast::List& node, const Scope& scope);
    Value evalDict(const ast::Dict& node, const Scope& scope);
    Value evalUnary(const ast::Unary& node, const Scope& scope);
    Value evalConcat(const ast::Concat& node, const Scope& scope);
    Value evalEscapedConcat(const ast::Concat& node, const Scope& scope);
    Value evalCompare(const ast::Compare& node, const Scope& scope);
    Value evalConditional(const ast::Conditional& node, const Scope& scope);
    Value evalGetitem(const ast::Getitem& node, const Scope& scope);
    void evalArguments(const ast::Arguments& args, const Scope& scope, CallArgs& result);
    Value evalCall(const ast::Call& node, const Scope& scope, const Value* caller = nullptr);
    Value call(const Value& callee, const CallArgs& args, const Scope& scope);
    Value evalFilter(const ast::Filter& node, const Scope& scope, const Value* blockOutput);
    Value evalTest(const ast::Test& node, const Scope& scope);
    Value evalExpr(const ast::Expr& expr, const Scope& scope);
    Value getitem(const Value& object, const ast::Getitem& node, const Scope& scope);
    // Calls `use` with the value of an operand that is only read. A variable
    // is passed where it is stored, not copied: it stays put while an
    // expression runs, as statements only set variables in the frame they
    // run in and every call gets a frame of its own.
    template <typename Use> auto withOperand(const ast::Expr& expr, const Scope& scope, Use&& use)
    {
        if (expr.kind == ast::Expr::Kind::Name) {
            const auto& name = static_cast<const ast::Name&>(expr);
            if (const Value* found = scope.frame->find(name.name, name.hash))
                return use(*found);
        }
        return use(eval(expr, scope));
    }

    // First, so that it counts from the start and until the very end.
    budget::Account account;
    const Environment& env;
    FramePtr globalsFrame;
    QString* out = nullptr;          // where the text written goes now
    const QString* output = nullptr; // the render's result
    int depth = 0;
    bool autoescapingFilter = false;
    std::vector<std::shared_ptr<const Template>> templates;
    std::vector<std::unique_ptr<Context>> contexts;
    std::vector<FramePtr> retainedFrames;
    std::vector<std::weak_ptr<Namespace>> namespaces;
    std::vector<Value> changedContainers;
    const Dict* variables = nullptr;
    // Argument vectors kept for reuse; nested calls hold one each at a time.
    static constexpr std::size_t maxSpareArguments = 16;
    std::vector<std::vector<Value>> spareArguments; // see ArgumentList
};

Value callValue(const Value& callee, const CallArgs& args);

} // namespace detail

} // namespace jinja
