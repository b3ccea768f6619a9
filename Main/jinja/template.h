#pragma once

#include "Main/jinja/value.h"

#include <memory>

namespace jinja {

namespace ast {
struct Module;
}
class Environment;

// A compiled template. It refers to its environment, which must outlive it.
class Template {
public:
    Template(const Environment& env, std::shared_ptr<const ast::Module> module);

    const QString& name() const;
    const ast::Module& module() const { return *tree; }

    // Renders with the given variables. Raises TemplateError (a syntax
    // error of an included template, a missing template, a render error).
    QString render(const Dict& variables = {}) const;

private:
    const Environment& env;
    std::shared_ptr<const ast::Module> tree;
};

} // namespace jinja
