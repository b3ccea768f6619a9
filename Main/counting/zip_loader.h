#pragma once

// libzip is loaded by the first archive read or written, not at the
// program's start (zip_loader.cpp).
namespace counting::libzip {

// Whether the library could be loaded.
bool loaded();

} // namespace counting::libzip
