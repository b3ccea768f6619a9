#pragma once

#include "Main/jinja/value.h"

#include <memory>

namespace jinja {

// One level of variables: a loop iteration, a macro call, a `with` block, a
// template's own top level. Lookups fall through to the parent, so a `set`
// inside a loop body shadows the outer value for that iteration only.
class Frame {
public:
    explicit Frame(std::shared_ptr<const Frame> parent, const Dict* readOnly = nullptr)
        : parent(std::move(parent))
        , readOnly(readOnly)
    {
    }

    const Value* find(const QString& name) const
    {
        for (const Frame* f = this; f; f = f->parent.get()) {
            if (const Value* v = f->vars.find(name))
                return v;
            if (f->readOnly) {
                if (const Value* v = f->readOnly->find(name))
                    return v;
            }
        }
        return nullptr;
    }
    void set(const QString& name, const Value& value) { vars.insert(name, value); }
    // The variables set in this frame itself.
    const Dict& own() const { return vars; }
    // Drops the variables, which breaks the reference cycles a macro forms
    // with the frame it is stored in.
    void clear() { vars = Dict(); }

private:
    std::shared_ptr<const Frame> parent;
    const Dict* readOnly; // render variables or globals, owned elsewhere
    Dict vars;
};

using FramePtr = std::shared_ptr<Frame>;

} // namespace jinja
