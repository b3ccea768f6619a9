/*
 * Drives progress::run() with real threads, sleeps and timers, and checks what its Outcome says
 * about work that ends, throws, loses its parent widget or meets a quit. The dialog is never
 * handed out, so the tests look for it among the application's top-level widgets, from a timer
 * while the call waits and again after it returns.
 */
#include "Main/gui/progress.h"

#include "support/qtprint.h"

#include <QApplication>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

QList<QProgressDialog*> progressDialogs()
{
    QList<QProgressDialog*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QProgressDialog*>(widget))
            found << dialog;
    return found;
}

TEST(Progress, TheWorkRunsOnAThreadOfItsOwnAndWhatItThrewComesBack)
{
    QThread* ranOn = nullptr;
    const progress::Outcome outcome =
        progress::run(nullptr, QStringLiteral("Praca…"), [&](const progress::Report&) {
            ranOn = QThread::currentThread();
            throw std::runtime_error("zepsute");
        });
    EXPECT_TRUE(outcome.ran);
    EXPECT_NE(ranOn, nullptr);
    EXPECT_NE(ranOn, QThread::currentThread());
    // Must stop here on failure, since rethrowing a null exception_ptr is undefined.
    ASSERT_TRUE(outcome.failure);
    try {
        std::rethrow_exception(outcome.failure);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "zepsute");
    }
}

TEST(Progress, ASlowWorkShowsItsLabelOverAParentThatKeepsRunningItsTimers)
{
    QWidget parent;
    parent.show();
    int ticks = 0;
    QString shown;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // Sampled from the timer because the dialog exists only during the wait. The text is kept
        // only if the dialog is visible, application-modal and a child of the parent.
        for (QProgressDialog* dialog : progressDialogs()) {
            if (dialog->isVisible() && dialog->parentWidget() == &parent &&
                dialog->windowModality() == Qt::ApplicationModal)
                shown = dialog->labelText();
        }
    });
    timer.start();
    const progress::Outcome outcome =
        progress::run(&parent, QStringLiteral("Wysyłanie…"),
                      [](const progress::Report&) { std::this_thread::sleep_for(900ms); });
    EXPECT_TRUE(outcome.ran);
    EXPECT_FALSE(outcome.failure);
    // 900 ms of work at one tick per 20 ms allows about 45 ticks, so more than 20 leaves room for
    // late timers yet fails if the wait blocks events.
    EXPECT_GT(ticks, 20);
    EXPECT_EQ(shown, QStringLiteral("Wysyłanie…"));
    EXPECT_TRUE(progressDialogs().isEmpty()) << "the dialog outlived its work";
}

TEST(Progress, AParentDestroyedDuringTheWorkTakesTheDialogAndTheWorkStillEnds)
{
    auto* parent = new QWidget;
    parent->show();
    // Deletes the parent 300 ms before the work ends, so the test has nothing left to delete.
    QTimer::singleShot(700, [parent] { delete parent; });
    bool finished = false;
    const progress::Outcome outcome =
        progress::run(parent, QStringLiteral("Praca…"), [&](const progress::Report&) {
            std::this_thread::sleep_for(1000ms);
            finished = true;
        });
    EXPECT_TRUE(outcome.ran);
    EXPECT_TRUE(finished) << "returned before its work ended";
    EXPECT_TRUE(progressDialogs().isEmpty());
}

TEST(Progress, AQuitEndsTheWaitYetTheWorkIsAwaitedAndNoFurtherWorkStarts)
{
    std::atomic<bool> finished = false;
    progress::Outcome during;
    progress::Outcome after;
    bool laterRan = false;
    // The calls have to start inside exec(), as quit() only ends a loop that is already running.
    // It comes 500 ms before the first work is done.
    QTimer::singleShot(0, qApp, [&] {
        QTimer::singleShot(100, qApp, [] { QCoreApplication::quit(); });
        during = progress::run(nullptr, QStringLiteral("Praca…"), [&](const progress::Report&) {
            std::this_thread::sleep_for(600ms);
            finished = true;
        });
        EXPECT_TRUE(finished) << "returned before its work ended";
        after = progress::run(nullptr, QStringLiteral("Praca…"),
                              [&](const progress::Report&) { laterRan = true; });
    });
    QApplication::exec();
    EXPECT_TRUE(during.ran);
    EXPECT_FALSE(after.ran);
    EXPECT_FALSE(laterRan);
}

} // namespace
