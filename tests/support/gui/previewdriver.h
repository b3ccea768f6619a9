#pragma once

#include "Main/PrintoutPreview.h"
#include "Main/jinja/environment.h"

#include <QSemaphore>

#include <functional>
#include <memory>

namespace testenv {

// Acts on the printout preview once its modal run has begun, after the
// template has rendered. A preview the action leaves open is discarded, so
// that the run ends; any other modal window, or none within ten seconds,
// fails the test.
void whenPreviewOpens(std::function<void(PrintoutPreview::PrintoutPreview&)> action);

// Holds each render of `env` at the filter "wait" (`x|wait` gives x) until
// opened, so that a test acts while a printout renders; opens when it goes.
class RenderGate {
public:
    explicit RenderGate(jinja::Environment& env);
    ~RenderGate() { open(); }
    RenderGate(const RenderGate&) = delete;
    RenderGate& operator=(const RenderGate&) = delete;

    void open() { passes->release(); }

private:
    // Shared with the filter, which a render may hold beyond the test.
    std::shared_ptr<QSemaphore> passes = std::make_shared<QSemaphore>();
};

} // namespace testenv
