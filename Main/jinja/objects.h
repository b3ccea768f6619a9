#pragma once

#include "Main/jinja/budget.h"
#include "Main/jinja/value.h"

#include <functional>

// The engine's own objects that need nothing of the renderer.
namespace jinja {

// A built-in function or a bound method.
class Function : public Object {
public:
    using Body = std::function<Value(const CallArgs&)>;
    Function(QString name, Body body)
        : name(std::move(name))
        , body(std::move(body))
    {
    }

    static Value make(QString name, Body body);

    QString typeName() const override { return QStringLiteral("builtin_function_or_method"); }
    QString repr() const override;
    bool isCallable() const override { return true; }
    // A text it gives (a bound str method's) is paid for as new text.
    Value call(const CallArgs& args) override { return budget::paidFor(body(args), Value()); }

private:
    QString name;
    Body body;
};

// namespace(): the one object whose attributes a template may set.
class Namespace : public Object {
public:
    explicit Namespace(Dict attributes)
        : attributes(std::move(attributes))
    {
    }

    QString typeName() const override { return QStringLiteral("Namespace"); }
    QString repr() const override;
    std::optional<Value> attribute(const QString& name) const override;
    bool setAttribute(const QString& name, const Value& value) override;
    void clear() { attributes = Dict(); }

private:
    Dict attributes;
};

// range(): iterated lazily by size, printed as Python prints it.
class Range : public Object {
public:
    Range(std::int64_t start, std::int64_t stop, std::int64_t step);

    QString typeName() const override { return QStringLiteral("range"); }
    QString repr() const override;
    std::optional<Value> attribute(const QString& name) const override;
    std::optional<std::vector<Value>> iterate() const override;

private:
    std::int64_t start;
    std::int64_t stop;
    std::int64_t step;
};

// cycler(*items): `next()`, `reset()`, `current`.
class Cycler : public Object {
public:
    explicit Cycler(std::vector<Value> items)
        : items(std::move(items))
    {
    }

    QString typeName() const override { return QStringLiteral("Cycler"); }
    std::optional<Value> attribute(const QString& name) const override;

private:
    std::vector<Value> items;
    std::shared_ptr<std::size_t> position = std::make_shared<std::size_t>(0);
};

// joiner(sep): empty text on the first call, the separator after that.
class Joiner : public Object {
public:
    explicit Joiner(QString separator)
        : separator(std::move(separator))
    {
    }

    QString typeName() const override { return QStringLiteral("Joiner"); }
    bool isCallable() const override { return true; }
    Value call(const CallArgs& args) override;

private:
    QString separator;
    bool used = false;
};

} // namespace jinja
