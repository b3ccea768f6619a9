#pragma once

#include <span>
#include <string_view>

namespace counting {

// A named character reference of HTML5, with ";" where the name is written
// with it; the legacy names are listed without it as well.
struct NamedReference {
    std::string_view name;
    std::u16string_view text;
};

// Every named reference, sorted by name.
std::span<const NamedReference> named_references();

} // namespace counting
