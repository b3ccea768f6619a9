#pragma once

#include "Main/jinja/objects.h"
#include "Main/jinja/renderer.h"

// The objects a render creates that call back into the renderer.
namespace jinja::detail {

// A macro, or the `caller` of a call block.
class Macro : public Object {
public:
    Macro(Renderer& renderer, const ast::Signature& signature, QString name, Scope closure)
        : renderer(renderer)
        , signature(signature)
        , name(std::move(name))
        , closure(std::move(closure))
    {
    }

    QString typeName() const override { return QStringLiteral("Macro"); }
    QString repr() const override;
    std::optional<Value> attribute(const QString& attr) const override;
    bool isCallable() const override { return true; }
    Value call(const CallArgs& args) override;

private:
    Renderer& renderer;
    const ast::Signature& signature;
    QString name;
    Scope closure;
};

// The `loop` variable of a for loop.
class LoopContext : public Object {
public:
    LoopContext(Renderer& renderer, std::vector<Value> items, int depth, const ast::For& node,
                Scope scope)
        : renderer(renderer)
        , items(std::move(items))
        , depth(depth)
        , node(node)
        , scope(std::move(scope))
    {
    }

    void moveTo(std::size_t index) { position = index; }

    QString typeName() const override { return QStringLiteral("LoopContext"); }
    QString repr() const override;
    std::optional<Value> attribute(const QString& attr) const override;
    bool isCallable() const override { return true; }
    Value call(const CallArgs& args) override;

private:
    std::int64_t size() const { return std::int64_t(items.size()); }

    Renderer& renderer;
    std::vector<Value> items;
    std::size_t position = 0;
    int depth;
    const ast::For& node;
    Scope scope;
    std::shared_ptr<std::optional<Value>> lastChanged = std::make_shared<std::optional<Value>>();
};

// A block rendered by a call, `super()` or `self.name()`: like a macro, it
// gives Markup where autoescaping is on.
class BlockCall : public Function {
public:
    using Function::Function;

    static Value make(QString name, Body body)
    {
        return Value(std::make_shared<BlockCall>(std::move(name), std::move(body)));
    }
};

// What `import` gives: the template's top-level macros and variables.
class TemplateModule : public Object {
public:
    TemplateModule(QString name, Dict exports)
        : name(std::move(name))
        , exports(std::move(exports))
    {
    }

    QString typeName() const override { return QStringLiteral("TemplateModule"); }
    QString repr() const override;
    std::optional<Value> attribute(const QString& attr) const override;

private:
    QString name;
    Dict exports;
};

// `self`: the blocks of the template being rendered, callable by name.
class TemplateReference : public Object {
public:
    TemplateReference(Renderer& renderer, Context& context)
        : renderer(renderer)
        , context(context)
    {
    }

    QString typeName() const override { return QStringLiteral("TemplateReference"); }
    std::optional<Value> attribute(const QString& attr) const override;

private:
    Renderer& renderer;
    Context& context;
};

} // namespace jinja::detail
