#pragma once

namespace jinja {

class Environment;

// The global functions of Jinja2's default environment: range, dict,
// namespace, cycler and joiner.
void registerGlobals(Environment& env);
// Jinja2's built-in filters and tests.
void registerFilters(Environment& env);
void registerTests(Environment& env);

} // namespace jinja
