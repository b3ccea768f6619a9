#pragma once

#include "Main/jinja/ast.h"
#include "Main/jinja/parser.h"

namespace jinja {

// The checks Jinja2 makes when it compiles a parsed template. Raises
// TemplateSyntaxError for the first filter or test name that is not known,
// unless it stands inside an `if` or a conditional expression (where Jinja2
// defers the failure until the name is evaluated), and for an `extends`
// inside a loop, macro or block.
void checkTree(const ast::Module& module, const KnownNames& known);

} // namespace jinja
