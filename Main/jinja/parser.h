#pragma once

#include "Main/jinja/ast.h"

#include <functional>
#include <memory>

namespace jinja {

// Which filter and test names exist, for the check Jinja2 makes when it
// compiles a template: an unknown name is a syntax error, except inside an
// `if` or a conditional expression, where it fails only when evaluated.
struct KnownNames {
    std::function<bool(const QString&)> filter;
    std::function<bool(const QString&)> test;
};

// Parses template source into its tree. Raises TemplateSyntaxError.
std::unique_ptr<ast::Module> parse(const QString& source, const QString& templateName,
                                   const KnownNames& known);

} // namespace jinja
