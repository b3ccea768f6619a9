#pragma once

#include <QList>
#include <QUrl>

#include <memory>

namespace browser {
class Service;
}

namespace testenv {

// Takes the addresses the program hands to the browser while it lives,
// instead of starting one; made with `starts` false, no browser starts.
class UrlCatcher {
public:
    explicit UrlCatcher(bool starts = true);
    ~UrlCatcher();
    UrlCatcher(const UrlCatcher&) = delete;
    UrlCatcher& operator=(const UrlCatcher&) = delete;

    QList<QUrl> opened;

private:
    class Fake;
    std::unique_ptr<browser::Service> previous;
};

} // namespace testenv
