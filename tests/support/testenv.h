#pragma once

#include "support/qtprint.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace testenv {

// Sets (or, with no value, unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray name;
    std::optional<QByteArray> previous;
};

// A temporary data folder that ZEQ_DATA_DIR points at while it lives. Each
// test gets one automatically; `path()` is where the program's files go.
class DataFolder {
public:
    DataFolder();
    QString path() const { return dir.path(); }
    QString file(const QString& name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
    ScopedEnv env;
};

// The data folder of the running test.
QString dataDir();

// Writes bytes to a file, creating the folders above it.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace testenv
