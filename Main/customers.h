#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// A customer as stored: the columns of the customer window, the cleaning of
// typed values and the checks a customer must pass to be saved.
namespace customers {

// The columns the window loads and stores, in the order of its statements;
// the accounting columns are not among them.
const QStringList& CUSTOMER_COLUMNS();

// Each column with the value to store, in the order of CUSTOMER_COLUMNS.
using ColumnValues = QList<std::pair<QString, QString>>;

// A single-line value as stored: line feeds as blanks, no white space at
// either end.
QString clean_line(const QString& text);

// Whether a NIP under this prefix is a Polish one, which alone is checked:
// no prefix, or PL.
bool is_polish_prefix(const QString& prefix);
// Whether the text holds exactly ten digits, counted by code point; any
// other character is ignored.
bool has_ten_digits(const QString& text);
// Whether every character is allowed in a phone number.
bool is_phone_number(const QString& text);
// Whether the text is a Polish postal code, "00-950".
bool is_postal_code(const QString& text);

// The typed texts the checks look at, uncleaned.
struct CheckedFields {
    QString name;
    QString nip;
    QString prefix;
    QString email;
    QString phone;
    QString phone2;
    QString code;
    QString country;
    QString payer_nip;
    QString payer_prefix;
};

// Why the customer cannot be saved, in the order the user is to read it;
// empty when it can. An empty name is reported alone.
QStringList customer_errors(const CheckedFields& fields);

} // namespace customers
