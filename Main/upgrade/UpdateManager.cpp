#include "Main/upgrade/UpdateManager.h"

#include "Main/db.h"
#include "Main/http.h"
#include "Main/pycompat.h"
#include "Main/site.h"

#include <QSqlQuery>

namespace upgrade {

namespace {

constexpr int MAX_REDIRECTS = 10;

double to_version(int tenths)
{
    return tenths / 10.0;
}

} // namespace

QString VERSION_URL()
{
    return site::version_url();
}

QString version_text(double version)
{
    return pycompat::format_fixed(version, 1);
}

UpdateManager::UpdateManager(UpdateHost* host)
    : url(VERSION_URL())
    , host(host)
    , check_update(QStringLiteral("nie"))
{
    QSqlQuery query = db::exec_query(QStringLiteral("select version from translator"));
    if (query.next()) {
        const auto stored = pycompat::parse_float(query.value(0).toString());
        current_version = stored.value_or(0);
        logger.info(QStringLiteral("Current version is %s"), {version_text(current_version)});
    }
}

void UpdateManager::run()
{
    for (const auto& [tenths, step] : upgrades) {
        const double version = to_version(tenths);
        if (version <= current_version)
            continue;
        if (!step()) {
            host->logError(QStringLiteral("Aktualizacja do wersji ") + version_text(version) +
                           QStringLiteral(" zakończona niepowodzeniem."));
            return;
        }
        update_current_version(version);
    }
}

void UpdateManager::update_current_version(double version)
{
    db::exec_query(QStringLiteral("update translator set version=?"), {version_text(version)});
    current_version = version;
    host->logSuccess(QStringLiteral("Aktualizacja do wersji ") + version_text(version) +
                     QStringLiteral(" zakończyła się sukcesem"));
    host->showVersion(version_text(version));
}

bool UpdateManager::check_new_version(QObject* receiver, std::function<void(bool newer)> answered)
{
    QSqlQuery query = db::exec_query(QStringLiteral("select check_update from translator"));
    if (query.next())
        check_update = query.value(0);
    if (check_update.isNull() || check_update.toString() != u"tak")
        return false;

    http::Request request;
    request.url = QUrl(url);
    request.connectTimeout = versionTimeout;
    request.readTimeout = versionTimeout;
    request.totalTimeout = versionTimeout;
    request.maxRedirects = MAX_REDIRECTS;
    http::send_in_background(
        receiver, request,
        [answered, current = current_version, logger = logger](const http::Response& response) {
            const QString body = pycompat::strip(QString::fromUtf8(response.body));
            logger.info(QStringLiteral("Latest ZEQ version: %s"), {body.left(20)});
            const auto latest = pycompat::parse_float(body);
            answered(response.status < 400 && latest && *latest > current);
        },
        [answered](const http::HttpError&) { answered(false); });
    return true;
}

} // namespace upgrade
