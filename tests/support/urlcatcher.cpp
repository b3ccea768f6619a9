/*
 * Registers itself with QDesktopServices as the handler for http, https and file addresses, so
 * opened URLs collect in a list until the destructor unregisters them.
 */
#include "support/urlcatcher.h"

#include <QDesktopServices>

namespace testenv {

UrlCatcher::UrlCatcher()
{
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

UrlCatcher::~UrlCatcher()
{
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void UrlCatcher::open(const QUrl& url)
{
    opened << url;
}

} // namespace testenv
