/*
 * Checks when a window in a KeptWindows list is destroyed: once it is closed and no Busy holds it,
 * on a later turn of the event loop. The tests watch windows through QPointer, which turns null on
 * destruction, and run processEvents between a step and its effect. Clearing the list or deleting
 * a window elsewhere does not wait for holds. hold_while_shown ties an opener to the visibility of
 * a window it opened.
 */
#include "Main/gui/kept_windows.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using kept_windows::Busy;
using kept_windows::KeptWindows;

// The list owns the window; the returned pointer only observes it.
QPointer<QWidget> keepShown(KeptWindows& list)
{
    QWidget& window = list.keep(std::make_unique<QWidget>());
    window.show();
    return &window;
}

// Ignoring the event makes close() fail and leaves the window visible, so it must stay in the
// list.
class Stubborn : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

TEST(KeptWindows, AClosedWindowLeavesTheListOnceItsCloseIsHandled)
{
    KeptWindows list;
    const QPointer<QWidget> closed = keepShown(list);
    const QPointer<QWidget> open = keepShown(list);
    Stubborn& stubborn = list.keep(std::make_unique<Stubborn>());
    stubborn.show();

    closed->close();
    stubborn.close();
    ASSERT_TRUE(closed) << "not inside its own close";
    QCoreApplication::processEvents();

    EXPECT_FALSE(closed);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].get(), open.data());
    EXPECT_EQ(list[1].get(), &stubborn);
    EXPECT_TRUE(stubborn.isVisible());
}

TEST(KeptWindows, AClosedWindowWaitsForTheLastOfItsHolds)
{
    KeptWindows list;
    const QPointer<QWidget> window = keepShown(list);
    std::optional<Busy> save(std::in_place, window.data());
    // A copy is a hold of its own, so the window goes only after both are reset.
    std::optional<Busy> lookup = save;

    window->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    save.reset();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window) << "the copy holds it too";
    lookup.reset();
    EXPECT_TRUE(window) << "not inside the work that let it go";
    QCoreApplication::processEvents();

    EXPECT_FALSE(window);
    EXPECT_TRUE(list.empty());
}

TEST(KeptWindows, HoldsOfAnOpenWindowLeaveIt)
{
    KeptWindows list;
    const QPointer<QWidget> window = keepShown(list);
    {
        // Letting go of the last hold must not destroy a window that was never closed.
        const Busy work(window);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(window);
    EXPECT_EQ(list.size(), 1u);
}

TEST(KeptWindows, ClearingDestroysEveryWindowHeldOrNotAndAHoldMayOutliveItsWindow)
{
    std::optional<Busy> work;
    QPointer<QWidget> held;
    QPointer<QWidget> other;
    {
        KeptWindows list;
        held = keepShown(list);
        other = keepShown(list);
        work.emplace(held.data());
        list.clear();
        EXPECT_TRUE(list.empty());
        EXPECT_FALSE(held);
        EXPECT_FALSE(other);
        // Added after clear(), so that the end of the scope has a window to destroy.
        other = keepShown(list);
    }
    EXPECT_FALSE(other) << "the list's end clears it";
    // The held window is long gone; releasing the hold must cope with that.
    work.reset();
    QCoreApplication::processEvents();
}

TEST(KeptWindows, AWindowDestroyedElsewhereLeavesTheList)
{
    KeptWindows list;
    const QPointer<QWidget> window = keepShown(list);
    window->deleteLater();
    // deleteLater only posts an event; delivering it here destroys the window at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_TRUE(list.empty());
}

TEST(KeptWindows, AWindowItOpenedKeepsAClosedOpenerUntilItIsHidden)
{
    KeptWindows list;
    const QPointer<QWidget> opener = keepShown(list);
    const QPointer<QWidget> notHeld = keepShown(list);
    auto opened = std::make_unique<QWidget>();
    opened->show();
    kept_windows::hold_while_shown(opener, opened.get());
    auto hidden = std::make_unique<QWidget>();
    // Never shown, so it gives the opener no hold.
    kept_windows::hold_while_shown(notHeld, hidden.get());

    opener->close();
    notHeld->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(opener);
    EXPECT_FALSE(notHeld) << "a window not shown holds nothing";

    // A minimized window still counts as shown, so the opener stays.
    opened->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(opener);
    opened->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(opener);
}

TEST(KeptWindows, AWindowItOpenedThatIsDestroyedLetsTheOpenerGo)
{
    KeptWindows list;
    const QPointer<QWidget> opener = keepShown(list);
    auto opened = std::make_unique<QWidget>();
    opened->show();
    kept_windows::hold_while_shown(opener, opened.get());
    opener->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(opener);

    // Destroyed without being closed first, which must release the opener just as hiding does.
    opened.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(opener);
}

} // namespace
