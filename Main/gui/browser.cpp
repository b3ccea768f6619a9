/*
 * Passes web and folder addresses to the desktop through one replaceable service. Both ways of
 * opening end in open_silently(); open() adds a box with the address when the service returns
 * false.
 */
#include "Main/gui/browser.h"

#include "Main/gui/messages.h"

#include <QDesktopServices>

namespace browser {

namespace {

class DesktopBrowser : public Service {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

std::unique_ptr<Service>& current()
{
    static std::unique_ptr<Service> service = std::make_unique<DesktopBrowser>();
    return service;
}

} // namespace

std::unique_ptr<Service> install(std::unique_ptr<Service> service)
{
    // After the swap the parameter holds the former service, which the caller then owns and can
    // install again.
    std::swap(current(), service);
    return service;
}

void open(QWidget* parent, const QUrl& url)
{
    if (open_silently(url))
        return;
    messages::information(parent, QStringLiteral("Adres strony"),
                          QStringLiteral("Nie można otworzyć przeglądarki internetowej. Skopiuj "
                                         "adres i otwórz go samodzielnie:\n\n") +
                              url.toString());
}

bool open_silently(const QUrl& url)
{
    return current()->open(url);
}

} // namespace browser
