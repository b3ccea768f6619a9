/*
 * Declares the printers that GoogleTest picks by argument type when an assertion fails; they stand
 * in the global namespace, where Qt's types are, for argument-dependent lookup to find them.
 */
#pragma once

// Readable failure messages for the Qt types that tests compare.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

void PrintTo(const QString& value, std::ostream* os);
void PrintTo(const QByteArray& value, std::ostream* os);
void PrintTo(const QVariant& value, std::ostream* os);
void PrintTo(const QStringList& value, std::ostream* os);
void PrintTo(const QVariantList& value, std::ostream* os);
void PrintTo(const QVariantMap& value, std::ostream* os);
void PrintTo(const QDate& value, std::ostream* os);
