#pragma once

#include "Main/jinja/value.h"

#include <memory>
#include <vector>

namespace jinja {

// One level of variables: a loop iteration, a macro call, a `with` block, a
// template's own top level. Lookups fall through to the parent, so a `set`
// inside a loop body shadows the outer value for that iteration only.
class Frame {
public:
    // A variable set in a frame; frames hold few, so they are kept in order
    // and scanned by hash, which needs one allocation and no hash table.
    struct Variable {
        QString name;
        std::size_t hash;
        Value value;
    };

    explicit Frame(std::shared_ptr<const Frame> parent, const Dict* readOnly = nullptr)
        : parent(std::move(parent))
        , readOnly(readOnly)
    {
    }

    const Value* find(const QString& name) const { return find(name, textHash(name)); }
    // `hash` is textHash(name), which names in the template tree keep.
    // Inlined into the expression evaluation, where most lookups happen.
    Q_ALWAYS_INLINE const Value* find(const QString& name, std::size_t hash) const
    {
        for (const Frame* f = this; f; f = f->parent.get()) {
            if (const qsizetype at = f->indexOf(name, hash); at >= 0)
                return &f->vars[std::size_t(at)].value;
            if (f->readOnly) {
                if (const Value* v = f->readOnly->find(name, hash))
                    return v;
            }
        }
        return nullptr;
    }
    void set(const QString& name, const Value& value) { set(name, textHash(name), value); }
    void set(const QString& name, std::size_t hash, const Value& value)
    {
        if (const qsizetype at = indexOf(name, hash); at >= 0)
            vars[std::size_t(at)].value = value;
        else
            append({name, hash, value});
    }
    // The variables set in this frame itself, in the order first set.
    const std::vector<Variable>& own() const { return vars; }
    // Drops the variables, which breaks the reference cycles a macro forms
    // with the frame it is stored in.
    void clear() { vars = {}; }
    // Forgets the variables but keeps their storage, for a frame used again.
    void reset() { vars.clear(); }

private:
    void append(Variable variable)
    {
        // Most frames hold a loop item and a few `set` names.
        if (vars.capacity() == 0)
            vars.reserve(8);
        vars.push_back(std::move(variable));
    }
    // Names from one template share their storage (the lexer interns them),
    // so most matches need no character comparison.
    static bool sameText(const QString& a, const QString& b)
    {
        return a.size() == b.size() &&
               (a.constData() == b.constData() || QStringView(a) == QStringView(b));
    }
    qsizetype indexOf(const QString& name, std::size_t hash) const
    {
        for (std::size_t i = 0; i < vars.size(); ++i) {
            if (vars[i].hash == hash && sameText(vars[i].name, name))
                return qsizetype(i);
        }
        return -1;
    }

    std::shared_ptr<const Frame> parent;
    const Dict* readOnly; // render variables or globals, owned elsewhere
    std::vector<Variable> vars;
};

using FramePtr = std::shared_ptr<Frame>;

} // namespace jinja
