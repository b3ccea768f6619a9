/*
 * Drives a modal preview from inside its own event loop: a 5 ms timer waits for the preview, runs
 * the action once and rejects the preview if it is still visible. whenPreviewOpens therefore has
 * to be called before the code that opens the preview and blocks. RenderGate adds a template
 * filter that waits on a semaphore until open().
 */
#include "support/gui/previewdriver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace testenv {

void whenPreviewOpens(std::function<void(PrintoutPreview::PrintoutPreview&)> action)
{
    // Has no parent and outlives this call; the callback deletes it on both of its final paths.
    auto* poll = new QTimer;
    poll->setInterval(5);
    const QDeadlineTimer deadline(10000);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        QPointer preview = qobject_cast<PrintoutPreview::PrintoutPreview*>(modal);
        if (!preview) {
            // The template may still be rendering, its busy dialog shown or not yet.
            const bool rendering = !modal || qobject_cast<QProgressDialog*>(modal);
            if (rendering && !deadline.hasExpired())
                return;
            ADD_FAILURE() << "no printout preview open";
            if (modal)
                modal->close();
            poll->deleteLater();
            return;
        }
        // Stopped before the action, which may run a nested event loop where another tick would
        // start it again.
        poll->stop();
        poll->deleteLater();
        action(*preview);
        if (preview && preview->isVisible())
            preview->reject();
    });
    poll->start();
}

RenderGate::RenderGate(jinja::Environment& env)
{
    env.setFilter(QStringLiteral("wait"),
                  [passes = passes](const jinja::Environment&, const jinja::Value& value,
                                    const jinja::CallArgs&) {
                      // Once open, every render passes.
                      passes->acquire();
                      // Gives the permit back: open() raises the count from 0 to 1, and each
                      // render takes it to 0 and back to 1.
                      passes->release();
                      return value;
                  });
}

} // namespace testenv
