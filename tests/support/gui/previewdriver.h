#pragma once

#include "Main/PrintoutPreview.h"

#include <functional>

namespace testenv {

// Acts on the printout preview once its modal run has begun (the next pass
// of the event loop). A preview the action leaves open is discarded, so
// that the run ends; any other modal window, or none, fails the test.
void whenPreviewOpens(std::function<void(PrintoutPreview::PrintoutPreview&)> action);

} // namespace testenv
