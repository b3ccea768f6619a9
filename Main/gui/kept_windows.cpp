#include "Main/gui/kept_windows.h"

#include <QEvent>

#include <algorithm>
#include <optional>

namespace kept_windows {

// The count of a window's holds, a child of the window.
class Holds : public QObject {
    Q_OBJECT

public:
    static Holds* of(QWidget* window)
    {
        auto* holds = window->findChild<Holds*>(QString(), Qt::FindDirectChildrenOnly);
        return holds ? holds : new Holds(window);
    }

    bool busy() const { return count > 0; }
    void take() { ++count; }
    void release()
    {
        if (--count == 0)
            Q_EMIT released();
    }

Q_SIGNALS:
    void released();

private:
    explicit Holds(QWidget* window)
        : QObject(window)
    {
    }

    int count = 0;
};

namespace {

// Keeps a Busy on the opener until the window it belongs to is hidden (by
// the window's own hiding, not by its being minimised) or destroyed.
class ShownHold : public QObject {
public:
    ShownHold(QWidget* opener, QWidget* opened)
        : QObject(opened)
        , busy(std::in_place, opener)
    {
        opened->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !event->spontaneous())
            busy.reset();
        return false;
    }

private:
    std::optional<Busy> busy;
};

} // namespace

// Tells the list of every closing of its windows, once the close has been
// handled, and of every last hold released.
class KeptWindows::Watcher : public QObject {
public:
    explicit Watcher(KeptWindows& list)
        : list(list)
    {
    }

    void watch(QWidget* window)
    {
        window->installEventFilter(this);
        // The last hold is released inside the work, still on the window's stack.
        connect(
            Holds::of(window), &Holds::released, this,
            [this, window = QPointer(window)] {
                if (window)
                    list.settle(window);
            },
            Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            // Once the window has handled the event, and left its handler.
            QMetaObject::invokeMethod(
                this,
                [this, window = QPointer(static_cast<QWidget*>(watched))] {
                    if (window)
                        list.settle(window);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    KeptWindows& list;
};

KeptWindows::KeptWindows()
    : watcher(std::make_unique<Watcher>(*this))
{
}

KeptWindows::~KeptWindows()
{
    clear();
}

void KeptWindows::clear()
{
    // Each window tells the list of its destruction.
    std::vector<std::unique_ptr<QWidget>> closing = std::move(windows);
    windows.clear();
    closing.clear();
}

void KeptWindows::add(std::unique_ptr<QWidget> window)
{
    QWidget* raw = window.get();
    watcher->watch(raw);
    QObject::connect(raw, &QObject::destroyed, watcher.get(), [this, raw] { forget(raw); });
    windows.push_back(std::move(window));
}

void KeptWindows::settle(QWidget* window)
{
    if (!window->isHidden() || Holds::of(window)->busy())
        return;
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [window](const auto& kept) { return kept.get() == window; });
    if (found == windows.end())
        return;
    const std::unique_ptr<QWidget> closed = std::move(*found);
    windows.erase(found);
}

void KeptWindows::forget(const QWidget* window)
{
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [window](const auto& kept) { return kept.get() == window; });
    if (found == windows.end())
        return;
    static_cast<void>(found->release());
    windows.erase(found);
}

Busy::Busy(QWidget* window)
    : holds(Holds::of(window))
{
    holds->take();
}

Busy::Busy(const Busy& other)
    : holds(other.holds)
{
    if (holds)
        holds->take();
}

Busy::~Busy()
{
    if (holds)
        holds->release();
}

void hold_while_shown(QWidget* opener, QWidget* opened)
{
    if (opened->isVisible())
        new ShownHold(opener, opened);
}

} // namespace kept_windows

#include "kept_windows.moc"
