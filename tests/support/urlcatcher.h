#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace testenv {

// Takes the addresses the program hands to the desktop's browser or file
// manager, instead of starting one.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher();
    ~UrlCatcher() override;

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url);
};

} // namespace testenv
