#include "Main/google_drive.h"

#include "Main/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace google_drive {

bool is_available()
{
    return !config::google_client_id().isEmpty() && !config::google_client_secret().isEmpty();
}

QString token_path()
{
    return QDir(config::data_dir()).filePath(QStringLiteral("google_drive_token.json"));
}

bool is_connected()
{
    return QFileInfo(token_path()).isFile();
}

void disconnect()
{
    const QString path = token_path();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(path);
    if (info.isDir() || !file.remove())
        throw fsutil::IoError(QStringLiteral("%1: %2").arg(
            info.isDir() ? QStringLiteral("To jest katalog") : file.errorString(), path));
}

} // namespace google_drive
