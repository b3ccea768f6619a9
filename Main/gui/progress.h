#pragma once

#include <QString>

#include <QtGlobal>

#include <exception>
#include <functional>

class QWidget;

// Work that would freeze the windows, run on a thread of its own while they
// keep painting under a progress dialog.
namespace progress {

// What the work reports: `done` of `total` steps.
using Report = std::function<void(qsizetype done, qsizetype total)>;

struct Outcome {
    // False when the program was quitting already: the work never started.
    bool ran = false;
    std::exception_ptr failure; // what the work threw
};

// Runs `work` on a thread of its own under an application-modal dialog
// over `parent` showing `label`, busy until the work reports its steps, and
// returns once the work has ended. The windows keep painting and their
// timers keep running; the user's input waits, so that nothing, not even
// before the dialog shows, starts a second run meanwhile. A quit of the
// application ends the wait for the events at once: the work is then
// awaited without them. A parent destroyed meanwhile takes the dialog
// with it; the wait goes on until the work ends.
Outcome run(QWidget* parent, const QString& label, const std::function<void(const Report&)>& work);

} // namespace progress
