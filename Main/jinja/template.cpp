/*
 * Ties a parsed module to its environment and renders it, with a new Renderer for each render()
 * call, so the Template itself keeps no render state.
 */
#include "Main/jinja/template.h"

#include "Main/jinja/ast.h"
#include "Main/jinja/renderer.h"

namespace jinja {

Template::Template(const Environment& env, std::shared_ptr<const ast::Module> module)
    : env(env)
    , tree(std::move(module))
{
}

const QString& Template::name() const
{
    return tree->name;
}

QString Template::render(const Dict& variables) const
{
    return detail::Renderer(env).render(*this, variables);
}

} // namespace jinja
