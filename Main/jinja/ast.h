#pragma once

#include "Main/jinja/operators.h"
#include "Main/jinja/value.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

// The tree a template is parsed into. Nodes are immutable once parsed and
// shared by every render of the template.
namespace jinja::ast {

struct Expr {
    enum class Kind {
        Const,
        Name,
        Getattr,
        Getitem,
        Slice,
        List,
        Dict,
        Unary,
        Binary,
        Logical,
        Concat,
        Compare,
        Conditional,
        Call,
        Filter,
        Test,
    };
    Expr(Kind kind, int line)
        : kind(kind)
        , line(line)
    {
    }
    virtual ~Expr() = default;
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;

    const Kind kind;
    const int line;
};
using ExprPtr = std::unique_ptr<Expr>;

struct Const : Expr {
    Const(int line, Value value)
        : Expr(Kind::Const, line)
        , value(std::move(value))
    {
    }
    Value value;
};

struct Name : Expr {
    // `hash` is textHash(name), which the lexer gives with the name.
    Name(int line, QString name, std::size_t hash)
        : Expr(Kind::Name, line)
        , name(std::move(name))
        , hash(hash)
    {
    }
    const QString name;
    const std::size_t hash;
};

struct Getattr : Expr {
    Getattr(int line, ExprPtr object, QString attribute, std::size_t hash)
        : Expr(Kind::Getattr, line)
        , object(std::move(object))
        , attribute(std::move(attribute))
        , hash(hash)
    {
    }
    ExprPtr object;
    const QString attribute;
    const std::size_t hash;
};

struct Getitem : Expr {
    Getitem(int line, ExprPtr object, ExprPtr key)
        : Expr(Kind::Getitem, line)
        , object(std::move(object))
        , key(std::move(key))
    {
    }
    ExprPtr object;
    ExprPtr key; // a Slice for obj[a:b]
};

// Only as the key of a Getitem; missing bounds are null.
struct Slice : Expr {
    explicit Slice(int line)
        : Expr(Kind::Slice, line)
    {
    }
    ExprPtr start;
    ExprPtr stop;
    ExprPtr step;
};

struct List : Expr {
    List(int line, bool tuple)
        : Expr(Kind::List, line)
        , tuple(tuple)
    {
    }
    std::vector<ExprPtr> items;
    bool tuple;
};

struct Dict : Expr {
    explicit Dict(int line)
        : Expr(Kind::Dict, line)
    {
    }
    std::vector<std::pair<ExprPtr, ExprPtr>> items;
};

struct Unary : Expr {
    enum class Op { Negate, Plus, Not };
    Unary(int line, Op op, ExprPtr operand)
        : Expr(Kind::Unary, line)
        , op(op)
        , operand(std::move(operand))
    {
    }
    Op op;
    ExprPtr operand;
};

struct Binary : Expr {
    Binary(int line, ops::Binary op, ExprPtr left, ExprPtr right)
        : Expr(Kind::Binary, line)
        , op(op)
        , left(std::move(left))
        , right(std::move(right))
    {
    }
    ops::Binary op;
    ExprPtr left;
    ExprPtr right;
};

// `and` / `or`, which give one of their operands, not a bool.
struct Logical : Expr {
    Logical(int line, bool isAnd, ExprPtr left, ExprPtr right)
        : Expr(Kind::Logical, line)
        , isAnd(isAnd)
        , left(std::move(left))
        , right(std::move(right))
    {
    }
    bool isAnd;
    ExprPtr left;
    ExprPtr right;
};

struct Concat : Expr {
    explicit Concat(int line)
        : Expr(Kind::Concat, line)
    {
    }
    std::vector<ExprPtr> items;
};

// a < b <= c: each comparison with the previous operand, all must hold.
struct Compare : Expr {
    Compare(int line, ExprPtr first)
        : Expr(Kind::Compare, line)
        , first(std::move(first))
    {
    }
    ExprPtr first;
    std::vector<std::pair<ops::Comparison, ExprPtr>> rest;
};

struct Conditional : Expr {
    explicit Conditional(int line)
        : Expr(Kind::Conditional, line)
    {
    }
    ExprPtr test;
    ExprPtr then;
    ExprPtr otherwise; // null: undefined when the test fails
};

struct Arguments {
    std::vector<ExprPtr> positional;
    std::vector<std::pair<QString, ExprPtr>> named;
    ExprPtr starArgs;   // *args
    ExprPtr starKwargs; // **kwargs
};

struct Call : Expr {
    Call(int line, ExprPtr callee)
        : Expr(Kind::Call, line)
        , callee(std::move(callee))
    {
    }
    ExprPtr callee;
    Arguments args;
};

// A filter or a test applied to an operand.
struct Application : Expr {
    // `hash` is textHash(name).
    Application(Kind kind, int line, ExprPtr operand, QString name, std::size_t hash)
        : Expr(kind, line)
        , operand(std::move(operand))
        , name(std::move(name))
        , hash(hash)
    {
    }
    ExprPtr operand;
    const QString name;
    const std::size_t hash;
    Arguments args;
};

// `value|name(args)`; the operand is null for the filter of a filter block
// or a block set, which applies to the block's output.
struct Filter : Application {
    Filter(int line, ExprPtr operand, QString name, std::size_t hash)
        : Application(Kind::Filter, line, std::move(operand), std::move(name), hash)
    {
    }
};

// `value is name(args)`.
struct Test : Application {
    Test(int line, ExprPtr operand, QString name, std::size_t hash)
        : Application(Kind::Test, line, std::move(operand), std::move(name), hash)
    {
    }
};

// What `set`, `for` and `with` assign to.
struct Target {
    enum class Kind { Name, NamespaceAttribute, Tuple };
    Kind kind = Kind::Name;
    int line = 0;
    QString name;
    std::size_t hash = 0; // textHash(name), so assigning hashes nothing
    QString attribute;
    std::vector<Target> items;
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Body = std::vector<StmtPtr>;

struct Stmt {
    enum class Kind {
        Text,
        Print,
        If,
        For,
        Assign,
        AssignBlock,
        Macro,
        CallBlock,
        FilterBlock,
        With,
        Block,
        Extends,
        Include,
        Import,
        FromImport,
        Autoescape,
    };
    Stmt(Kind kind, int line)
        : kind(kind)
        , line(line)
    {
    }
    virtual ~Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    const Kind kind;
    const int line;
};

struct Text : Stmt {
    Text(int line, QString text)
        : Stmt(Kind::Text, line)
        , text(std::move(text))
    {
    }
    QString text;
};

struct Print : Stmt {
    Print(int line, ExprPtr expr)
        : Stmt(Kind::Print, line)
        , expr(std::move(expr))
    {
    }
    ExprPtr expr;
};

struct If : Stmt {
    explicit If(int line)
        : Stmt(Kind::If, line)
    {
    }
    std::vector<std::pair<ExprPtr, Body>> branches; // if, then each elif
    Body otherwise;
};

struct For : Stmt {
    explicit For(int line)
        : Stmt(Kind::For, line)
    {
    }
    Target target;
    ExprPtr iterable;
    ExprPtr filter; // `for x in xs if test`, may be null
    bool recursive = false;
    Body body;
    Body otherwise;
};

struct Assign : Stmt {
    explicit Assign(int line)
        : Stmt(Kind::Assign, line)
    {
    }
    Target target;
    ExprPtr value;
};

struct AssignBlock : Stmt {
    explicit AssignBlock(int line)
        : Stmt(Kind::AssignBlock, line)
    {
    }
    Target target;
    ExprPtr filter; // may be null
    Body body;
};

// The parameters and body shared by macros and call blocks.
struct Signature {
    std::vector<QString> params;
    std::vector<ExprPtr> defaults; // for the last params
    Body body;
    // Whether the body reads these names, which turns on their collection.
    bool usesCaller = false;
    bool usesVarargs = false;
    bool usesKwargs = false;
    // Whether they are declared parameters, which turns it off again.
    bool declaresCaller = false;
    bool declaresVarargs = false;
    bool declaresKwargs = false;
};

struct Macro : Stmt {
    explicit Macro(int line)
        : Stmt(Kind::Macro, line)
    {
    }
    QString name;
    Signature signature;
};

struct CallBlock : Stmt {
    explicit CallBlock(int line)
        : Stmt(Kind::CallBlock, line)
    {
    }
    Signature signature;
    ExprPtr call; // a Call
};

struct FilterBlock : Stmt {
    explicit FilterBlock(int line)
        : Stmt(Kind::FilterBlock, line)
    {
    }
    ExprPtr filter;
    Body body;
};

struct With : Stmt {
    explicit With(int line)
        : Stmt(Kind::With, line)
    {
    }
    std::vector<Target> targets;
    std::vector<ExprPtr> values;
    Body body;
};

struct Block : Stmt {
    explicit Block(int line)
        : Stmt(Kind::Block, line)
    {
    }
    QString name;
    bool scoped = false;
    bool required = false;
    Body body;
};

struct Extends : Stmt {
    Extends(int line, ExprPtr name)
        : Stmt(Kind::Extends, line)
        , templateName(std::move(name))
    {
    }
    ExprPtr templateName;
};

struct Include : Stmt {
    explicit Include(int line)
        : Stmt(Kind::Include, line)
    {
    }
    ExprPtr templateName;
    bool ignoreMissing = false;
    bool withContext = true;
};

struct Import : Stmt {
    explicit Import(int line)
        : Stmt(Kind::Import, line)
    {
    }
    ExprPtr templateName;
    QString target;
    bool withContext = false;
};

struct FromImport : Stmt {
    explicit FromImport(int line)
        : Stmt(Kind::FromImport, line)
    {
    }
    ExprPtr templateName;
    std::vector<std::pair<QString, QString>> names; // name, alias
    bool withContext = false;
};

struct Autoescape : Stmt {
    explicit Autoescape(int line)
        : Stmt(Kind::Autoescape, line)
    {
    }
    ExprPtr enabled;
    Body body;
};

// A parsed template: its statements and every block it defines, nested
// blocks included.
struct Module {
    QString name;
    Body body;
    QHash<QString, const Block*> blocks;
};

} // namespace jinja::ast
