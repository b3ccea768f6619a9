#pragma once

#include "Main/jinja/value.h"

#include <QVarLengthArray>

#include <initializer_list>
#include <optional>
#include <vector>

namespace jinja {

// A parameter of a built-in function; without a fallback it is required.
struct Param {
    const char* name;
    std::optional<Value> fallback = std::nullopt;
};

// No built-in function of the engine has more parameters.
constexpr qsizetype maxParams = 8;
using BoundArguments = QVarLengthArray<Value, maxParams>;

// Binds call arguments to parameters the way Python binds them (positional
// first, then by name, then the fallbacks), for a function called `function`.
BoundArguments bindArguments(const char* function, const CallArgs& args,
                             std::initializer_list<Param> params);

// An argument that must be an integer (a bool counts as one, as in Python).
std::int64_t integerArgument(const Value& v);

// Raises unless the call has no arguments at all.
void expectNoArguments(const char* function, const CallArgs& args);

} // namespace jinja
