#pragma once

#include "Main/jinja/value.h"

#include <QVarLengthArray>

#include <initializer_list>
#include <optional>
#include <span>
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
                             std::span<const Param> params);
// Functions called for every row of a printout keep their parameters in a
// static array instead, so the fallback values are not built on each call.
inline BoundArguments bindArguments(const char* function, const CallArgs& args,
                                    std::initializer_list<Param> params)
{
    return bindArguments(function, args, std::span<const Param>(params.begin(), params.size()));
}

// An argument that must be an integer (a bool counts as one, as in Python).
std::int64_t integerArgument(const Value& v);

// Raises unless the call has no arguments at all.
void expectNoArguments(const char* function, const CallArgs& args);

} // namespace jinja
