#pragma once

#include <QUrl>

#include <memory>

class QWidget;

// Every address the program hands to the desktop (web pages, and the folders
// of translations) goes through this one service, so that tests can put a
// recorder in place of the desktop's browser and file manager.
namespace browser {

class Service {
public:
    virtual ~Service() = default;
    // Hands the address to a browser; false when none could be started.
    virtual bool open(const QUrl& url) = 0;
};

// Replaces the service for the whole process; returns the one it replaced.
std::unique_ptr<Service> install(std::unique_ptr<Service> service);

// Opens the address in a browser; when none starts, shows the address in a
// box so that the user can copy it.
void open(QWidget* parent, const QUrl& url);
// Hands the address on and says nothing when nothing opens it, for callers
// that leave the outcome to the desktop.
bool open_silently(const QUrl& url);

} // namespace browser
