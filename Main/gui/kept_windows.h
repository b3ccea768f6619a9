#pragma once

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <vector>

// The lifetime of windows that no widget parents: the lists that keep them
// while they are open, and the work that holds a closed one until it is done.
namespace kept_windows {

class Holds;

// Keeps windows alive while they are open: a window leaves the list, and is
// destroyed, once it has closed and no Busy holds it. Clearing the list, or
// destroying it, destroys every window still in it, held or not.
class KeptWindows {
public:
    KeptWindows();
    ~KeptWindows();
    KeptWindows(const KeptWindows&) = delete;
    KeptWindows& operator=(const KeptWindows&) = delete;

    template <typename Window> Window& keep(std::unique_ptr<Window> window)
    {
        Window& kept = *window;
        add(std::move(window));
        return kept;
    }
    void clear();

    std::size_t size() const { return windows.size(); }
    bool empty() const { return windows.empty(); }
    const std::unique_ptr<QWidget>& operator[](std::size_t index) const { return windows[index]; }
    const std::unique_ptr<QWidget>& back() const { return windows.back(); }
    auto begin() const { return windows.cbegin(); }
    auto end() const { return windows.cend(); }

private:
    class Watcher;

    void add(std::unique_ptr<QWidget> window);
    // Destroys `window` when it has closed and nothing holds it.
    void settle(QWidget* window);
    void forget(const QWidget* window);

    std::vector<std::unique_ptr<QWidget>> windows;
    std::unique_ptr<Watcher> watcher;
};

// Held by a window's work that outlives an event loop: a save waiting on its
// message box, a lookup waiting for its answer. Until the last Busy of a
// window is released, closing the window only hides it; then its list
// destroys it. Each copy is one more hold. A Busy is released on the window's
// thread, and outliving its window does no harm.
class Busy {
public:
    explicit Busy(QWidget* window);
    Busy(const Busy& other);
    Busy& operator=(const Busy&) = delete;
    ~Busy();

private:
    QPointer<Holds> holds;
};

// A window that `opener` opened holds it while shown, so that closing the
// opener leaves that one open.
void hold_while_shown(QWidget* opener, QWidget* opened);

} // namespace kept_windows
