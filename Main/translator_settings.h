#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The translator row as the settings window writes it: the checks its
// values must pass first.
namespace translator_settings {

// The VAT status a payer and a non-payer store.
inline const QString PAYER = QStringLiteral("tak");
inline const QString NON_PAYER = QStringLiteral("nie");

// A save that found no row to update.
inline const QString NO_SETTINGS_ROW =
    QStringLiteral("Ustawienia nie zostały zapisane. Brak wiersza ustawień w bazie danych.");

// Column name to text, in the order of the statements.
using FormValues = QList<std::pair<QString, QString>>;

// The text of `column`; empty when the values have none.
QString value_of(const FormValues& values, const QString& column);
// The decimal value of a typed percentage, -1 when it is not a number.
double percentage(const QString& text);

// The first check the values fail, as its message; none when all pass. The
// digit fields come back written with ASCII digits, so that the integer
// columns store numbers whatever digits were typed.
std::optional<QString> check_values(FormValues& values);

} // namespace translator_settings
