#include "Main/fsutil.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

namespace fsutil {

namespace {

QString describe(const QString& action, const QString& path, const QString& reason)
{
    return action + u' ' + path + QStringLiteral(": ") + reason;
}

} // namespace

void copy2(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw IoError(
            describe(QStringLiteral("Nie można odczytać pliku"), source, in.errorString()));
    const QFileInfo info(source);

    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw IoError(
            describe(QStringLiteral("Nie można zapisać pliku"), target, out.errorString()));
    constexpr qint64 chunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray bytes = in.read(chunk);
        if (bytes.isEmpty() && in.error() != QFileDevice::NoError)
            throw IoError(
                describe(QStringLiteral("Nie można odczytać pliku"), source, in.errorString()));
        if (out.write(bytes) != bytes.size())
            throw IoError(
                describe(QStringLiteral("Nie można zapisać pliku"), target, out.errorString()));
    }
    // Times set before the last buffered bytes reach the disk would be lost.
    if (!out.flush())
        throw IoError(
            describe(QStringLiteral("Nie można zapisać pliku"), target, out.errorString()));
    out.setPermissions(info.permissions());
    out.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
    out.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
    if (!out.commit())
        throw IoError(
            describe(QStringLiteral("Nie można zapisać pliku"), target, out.errorString()));
}

void publish(const QString& finished, const QString& target)
{
    QFile file(finished);
    if (!file.rename(target)) {
        const QString reason = file.errorString();
        QFile::remove(finished);
        throw IoError(describe(QStringLiteral("Nie można utworzyć pliku"), target, reason));
    }
}

QString temporary_name_for(const QString& target)
{
    return target + QStringLiteral(".tmp-") +
           QString::number(QRandomGenerator::global()->generate64(), 36);
}

} // namespace fsutil
