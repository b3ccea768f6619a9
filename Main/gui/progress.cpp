#include "Main/gui/progress.h"

#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

namespace progress {

Outcome run(QWidget* parent, const QString& label, const std::function<void(const Report&)>& work)
{
    std::atomic<qsizetype> done = 0;
    std::atomic<qsizetype> total = 0;
    Outcome outcome;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work([&](qsizetype now, qsizetype all) {
                total = all;
                done = now;
            });
        } catch (...) {
            outcome.failure = std::current_exception();
        }
    }));

    // A child of the parent, so it may go with it before the work ends.
    const QPointer<QProgressDialog> dialog = new QProgressDialog(label, QString(), 0, 0, parent);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setCancelButton(nullptr);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(500);
    dialog->setValue(0);
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, dialog, [&] {
        const qsizetype all = total;
        if (all <= 0)
            return;
        dialog->setMaximum(static_cast<int>(all));
        dialog->setValue(static_cast<int>(std::min<qsizetype>(done, all)));
    });

    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    // Started from inside the loop: once the application quits, every loop
    // returns at once, and this one then starts nothing.
    QMetaObject::invokeMethod(
        &loop,
        [&] {
            outcome.ran = true;
            worker->start();
            poll.start();
        },
        Qt::QueuedConnection);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete dialog;
    return outcome;
}

} // namespace progress
