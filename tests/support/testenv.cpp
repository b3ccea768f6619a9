/*
 * Manages environment variables, the data folder and whole-file reads and writes for tests; a file
 * that cannot be opened or fully written throws.
 */
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace testenv {

ScopedEnv::ScopedEnv(const char* name_, std::optional<QByteArray> value)
    : name(name_)
{
    // qgetenv gives an empty value for an unset variable too, so this check tells unset from
    // empty.
    if (qEnvironmentVariableIsSet(name.constData()))
        previous = qgetenv(name.constData());
    if (value)
        qputenv(name.constData(), *value);
    else
        qunsetenv(name.constData());
}

ScopedEnv::~ScopedEnv()
{
    if (previous)
        qputenv(name.constData(), *previous);
    else
        qunsetenv(name.constData());
}

DataFolder::DataFolder()
    : env("ZEQ_DATA_DIR", dir.path().toUtf8())
{
    // Both members exist by now, so throwing here destroys them and puts the variable back.
    if (!dir.isValid())
        throw std::runtime_error("cannot create a temporary data folder");
}

QString dataDir()
{
    return qEnvironmentVariable("ZEQ_DATA_DIR");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write counts as a failure too.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error(QString("cannot write " + path).toStdString());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString("cannot read " + path).toStdString());
    return f.readAll();
}

} // namespace testenv
