/*
 * Checks a syntax tree by a recursive walk whose only result is the exception it may throw. body()
 * hands each statement to stmt(), which sends expressions to expr() and nested statements back to
 * body(), while require() checks the filter and test names met on the way. Two flags travel down
 * the walk: `soft` switches the name checks off, and `topLevel` permits `extends`. Each kind of
 * statement decides which flags its children inherit and which are reset.
 */
#include "Main/jinja/treecheck.h"

#include "Main/jinja/errors.h"
#include "Main/jinja/pystr.h"

namespace jinja {

namespace {

using namespace ast;

// Holds references to the template name and the known names, so it must not outlive them;
// checkTree() uses it as a temporary for one walk.
class TreeCheck {
public:
    TreeCheck(const QString& templateName, const KnownNames& known)
        : templateName(templateName)
        , known(known)
    {
    }

    // `soft`: inside an if or a conditional expression; `topLevel`: at the
    // template's top level or in an if there, the only place for `extends`.
    void body(const Body& stmts, bool soft, bool topLevel = false)
    {
        for (const StmtPtr& s : stmts)
            stmt(*s, soft, topLevel);
    }

private:
    void expr(const Expr* e, bool soft)
    {
        // Optional parts, such as a slice bound left out, may be null. Testing here spares every
        // caller the same check.
        if (!e)
            return;
        // There is no default case: a kind added to the tree but not here would pass unchecked,
        // along with its children.
        switch (e->kind) {
        case Expr::Kind::Const:
        case Expr::Kind::Name:
            return;
        case Expr::Kind::Getattr:
            return expr(static_cast<const Getattr*>(e)->object.get(), soft);
        case Expr::Kind::Getitem: {
            const auto* g = static_cast<const Getitem*>(e);
            expr(g->object.get(), soft);
            return expr(g->key.get(), soft);
        }
        case Expr::Kind::Slice: {
            const auto* s = static_cast<const Slice*>(e);
            expr(s->start.get(), soft);
            expr(s->stop.get(), soft);
            return expr(s->step.get(), soft);
        }
        case Expr::Kind::List:
            for (const ExprPtr& item : static_cast<const List*>(e)->items)
                expr(item.get(), soft);
            return;
        case Expr::Kind::Dict:
            for (const auto& [key, value] : static_cast<const ast::Dict*>(e)->items) {
                expr(key.get(), soft);
                expr(value.get(), soft);
            }
            return;
        case Expr::Kind::Unary:
            return expr(static_cast<const Unary*>(e)->operand.get(), soft);
        case Expr::Kind::Binary: {
            const auto* b = static_cast<const Binary*>(e);
            expr(b->left.get(), soft);
            return expr(b->right.get(), soft);
        }
        case Expr::Kind::Logical: {
            const auto* l = static_cast<const Logical*>(e);
            expr(l->left.get(), soft);
            return expr(l->right.get(), soft);
        }
        case Expr::Kind::Concat:
            for (const ExprPtr& item : static_cast<const Concat*>(e)->items)
                expr(item.get(), soft);
            return;
        case Expr::Kind::Compare: {
            const auto* c = static_cast<const Compare*>(e);
            expr(c->first.get(), soft);
            for (const auto& [op, operand] : c->rest)
                expr(operand.get(), soft);
            return;
        }
        case Expr::Kind::Conditional: {
            const auto* c = static_cast<const Conditional*>(e);
            // The condition is soft as well as the two results, so an unknown filter in any of the
            // three parts is let through.
            expr(c->test.get(), true);
            expr(c->then.get(), true);
            return expr(c->otherwise.get(), true);
        }
        case Expr::Kind::Call: {
            const auto* c = static_cast<const Call*>(e);
            expr(c->callee.get(), soft);
            return args(c->args, soft);
        }
        case Expr::Kind::Filter: {
            const auto* f = static_cast<const Filter*>(e);
            expr(f->operand.get(), soft);
            args(f->args, soft);
            // The name comes after the operand and the arguments. In `x|a|b` the operand of b is
            // `x|a`, so if both filters are unknown, a is the one reported.
            return require(known.filter, f->name, QStringLiteral("filter"), f->line, soft);
        }
        case Expr::Kind::Test: {
            const auto* t = static_cast<const Test*>(e);
            expr(t->operand.get(), soft);
            args(t->args, soft);
            return require(known.test, t->name, QStringLiteral("test"), t->line, soft);
        }
        }
    }

    void args(const Arguments& a, bool soft)
    {
        for (const ExprPtr& p : a.positional)
            expr(p.get(), soft);
        for (const auto& [key, value] : a.named)
            expr(value.get(), soft);
        expr(a.starArgs.get(), soft);
        expr(a.starKwargs.get(), soft);
    }

    // Serves macros and call blocks. Defaults and body are checked with `soft` off even when the
    // macro stands inside an `if`, so an unknown filter there is still an error, and an `extends`
    // in the body is refused.
    void signature(const Signature& s)
    {
        for (const ExprPtr& d : s.defaults)
            expr(d.get(), false);
        body(s.body, false);
    }

    void stmt(const Stmt& s, bool soft, bool topLevel)
    {
        switch (s.kind) {
        case Stmt::Kind::Text:
            return;
        case Stmt::Kind::Print:
            return expr(static_cast<const Print&>(s).expr.get(), soft);
        case Stmt::Kind::If:
            // Every branch is soft, but `topLevel` goes through as it came: an `extends` is
            // accepted in an `if` at the top level and refused in an `if` inside a loop.
            for (const auto& [test, branch] : static_cast<const If&>(s).branches) {
                expr(test.get(), true);
                body(branch, true, topLevel);
            }
            return body(static_cast<const If&>(s).otherwise, true, topLevel);
        case Stmt::Kind::For: {
            const auto& f = static_cast<const For&>(s);
            // Only the iterable inherits `soft`. The loop's filter and both bodies start with it
            // off, so an `if` around a loop does not excuse unknown names within the loop, while
            // an `if` inside the body does so again for its own branches.
            expr(f.iterable.get(), soft);
            expr(f.filter.get(), false);
            body(f.body, false);
            return body(f.otherwise, false);
        }
        case Stmt::Kind::Assign:
            return expr(static_cast<const Assign&>(s).value.get(), soft);
        case Stmt::Kind::AssignBlock:
            // The block's filter is checked even inside an `if`, unlike the value of a plain
            // assignment above.
            expr(static_cast<const AssignBlock&>(s).filter.get(), false);
            return body(static_cast<const AssignBlock&>(s).body, false);
        case Stmt::Kind::Macro:
            return signature(static_cast<const Macro&>(s).signature);
        case Stmt::Kind::CallBlock:
            expr(static_cast<const CallBlock&>(s).call.get(), soft);
            return signature(static_cast<const CallBlock&>(s).signature);
        case Stmt::Kind::FilterBlock:
            expr(static_cast<const FilterBlock&>(s).filter.get(), false);
            return body(static_cast<const FilterBlock&>(s).body, false);
        case Stmt::Kind::With:
            // The values are computed in the surrounding scope and inherit `soft`; the body does
            // not.
            for (const ExprPtr& v : static_cast<const With&>(s).values)
                expr(v.get(), soft);
            return body(static_cast<const With&>(s).body, false);
        case Stmt::Kind::Block:
            return body(static_cast<const Block&>(s).body, false);
        case Stmt::Kind::Extends:
            // Tested before the name expression is walked, so a misplaced `extends` is reported
            // ahead of an unknown filter in its template name.
            if (!topLevel) {
                throw TemplateSyntaxError(
                    QStringLiteral("cannot use extend from a non top-level scope"), templateName,
                    s.line);
            }
            return expr(static_cast<const Extends&>(s).templateName.get(), soft);
        case Stmt::Kind::Include:
            return expr(static_cast<const Include&>(s).templateName.get(), soft);
        case Stmt::Kind::Import:
            return expr(static_cast<const Import&>(s).templateName.get(), soft);
        case Stmt::Kind::FromImport:
            return expr(static_cast<const FromImport&>(s).templateName.get(), soft);
        case Stmt::Kind::Autoescape:
            // Both flags pass through unchanged, unlike in a loop or a block: an `extends`
            // directly inside a top-level autoescape section is accepted, and a section inside an
            // `if` stays soft.
            expr(static_cast<const Autoescape&>(s).enabled.get(), soft);
            return body(static_cast<const Autoescape&>(s).body, soft, topLevel);
        }
    }

    void require(const std::function<bool(const QString&)>& exists, const QString& name,
                 const QString& kind, int line, bool soft) const
    {
        // An empty function means there is no list to check against, so every name passes. That
        // test has to come before the call, because calling an empty std::function throws.
        if (soft || !exists || exists(name))
            return;
        throw TemplateSyntaxError(QStringLiteral("No %1 named %2.").arg(kind, pystr::repr(name)),
                                  templateName, line);
    }

    const QString& templateName;
    const KnownNames& known;
};

} // namespace

void checkTree(const ast::Module& module, const KnownNames& known)
{
    // The walk starts with the name checks on and `extends` permitted.
    TreeCheck(module.name, known).body(module.body, false, true);
}

} // namespace jinja
