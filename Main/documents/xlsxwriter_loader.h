#pragma once

// libxlsxwriter is loaded by the first register export, not at the
// program's start (xlsxwriter_loader.cpp).
namespace documents::xlsxwriter {

// Whether the library could be loaded.
bool loaded();

} // namespace documents::xlsxwriter
