#pragma once

#include <QString>
#include <QStringList>

namespace testenv {

// A database of the program at `path` holding orders for the given documents.
void makeDatabase(const QString& path, const QStringList& documents = {QStringLiteral("umowa")});
// The documents of the orders in the database at `path`, in the order stored.
QStringList documents(const QString& path);
// A database at `path` built by the SQL script tests/fixtures/<script>.
void databaseFromScript(const QString& script, const QString& path);
// Fills the database with enough orders to span many pages, then overwrites
// one page in the middle, as a failing disk would.
void damage(const QString& path);

} // namespace testenv
