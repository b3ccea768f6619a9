/*
 * Replaces the browser service with one that appends each address to the catcher's list and
 * returns the chosen start result, until the destructor reinstates the former service.
 */
#include "support/gui/urlcatcher.h"

#include "Main/gui/browser.h"

namespace testenv {

class UrlCatcher::Fake : public browser::Service {
public:
    Fake(QList<QUrl>& opened, bool starts)
        : opened(opened)
        , starts(starts)
    {
    }

    bool open(const QUrl& url) override
    {
        opened << url;
        return starts;
    }

private:
    // Refers to the catcher's own list, which is declared before `previous` and so exists when the
    // fake is made.
    QList<QUrl>& opened;
    bool starts;
};

UrlCatcher::UrlCatcher(bool starts)
    : previous(browser::install(std::make_unique<Fake>(opened, starts)))
{
}

UrlCatcher::~UrlCatcher()
{
    browser::install(std::move(previous));
}

} // namespace testenv
