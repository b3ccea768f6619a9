#pragma once

#include "Main/jinja/value.h"

namespace jinja {

class Environment;

// dict(mapping_or_pairs, **kwargs) as Python builds it, for `function`
// (dict, namespace, dict.update).
Dict buildDict(const char* function, const CallArgs& args);

// The global functions of Jinja2's default environment: range, dict,
// namespace, cycler and joiner.
void registerGlobals(Environment& env);
// Jinja2's built-in filters and tests.
void registerFilters(Environment& env);
void registerTests(Environment& env);

} // namespace jinja
