#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

// One translation order without its window: the arithmetic of its prices,
// the checks and statements of its save.
namespace orders {

// The column of `languages` that holds each translation type's page price;
// the column of `prices` is the same name without "_price". A refusal has
// none. Only these names are ever put into SQL text.
const QHash<QString, QString>& PRICE_COLUMNS();

inline constexpr char ORAL_PKWIU[] = "74.30.12.0";
inline constexpr char WRITTEN_PKWIU[] = "74.30.11.0";

// A number typed into the form, decimal comma accepted, empty as 0. Throws
// errors::InvalidValue for anything else, infinity, not-a-number and digit
// groups ("1_000") included, so that no such value reaches a price.
double parse_number(const QString& text);

// A stored date ("yyyy-MM-dd", a time after it ignored); today when the
// value is missing or no such date.
QDate to_qdate(const QVariant& text);

// Today's date, which a new order and a missing stored date take.
QDate today();

// The fields the final price is computed from.
struct PriceFields {
    QString page_price;
    QString pages_count;
    QString copies;
    QString page_copy_price;
    QString transport;
};

// A recomputed final price: the new text, or none to keep the one shown,
// and the message for a field that holds no number.
struct FinalPrice {
    std::optional<QString> text;
    QString error;
};

// The net price: the pages, each additional copy at the copy price per unit,
// and the postage, rounded to the cent with ties to even. Without a page
// price or count nothing changes, and no message says so.
FinalPrice final_price(const PriceFields& fields);

// The caption of the page price for a unit of count; none for an unknown
// unit, which keeps the caption shown.
std::optional<QString> page_price_caption(const QString& unit);

// The customer id at the end of a customer list entry (name, city and id
// joined by commas); none for an empty entry.
std::optional<qint64> customer_id_of(const QString& entry);

// A customer's own (page price, copy price) for a pair; none when its page
// price is not set. `error` is the database's text of a failure.
struct IndividualPrice {
    std::optional<std::pair<QString, QString>> prices;
    QString error;
};
IndividualPrice individual_price(const QString& price_column, qint64 customer_id,
                                 const QString& languages_comb);

// What a choice of customer, type and pair puts into the page and copy
// price fields; a field without a value keeps its text. `priced` says that
// the prices were looked up, so the final price is to follow.
struct DefaultPrices {
    std::optional<QString> page_price;
    std::optional<QString> copy_price;
    bool priced = false;
    QStringList errors;
};
DefaultPrices default_prices(std::optional<qint64> customer_id, const QString& type,
                             const QString& pair);

// The column values of one save, in the order of the statements' column lists.
using ColumnValues = QList<std::pair<QString, QVariant>>;

// A whole number typed into the form, blanks around ignored, empty as 0.
// Throws errors::InvalidValue for anything else, a decimal included.
qint64 parse_whole_number(const QString& text);

// What the checks of a save look at, as the form shows it.
struct SaveInput {
    QString customer;
    QString type;
    QString final_price;
    QString vat;
    QDate start_date;
    QDate end_date;
    QDate document_date;
    bool undated_document = false;
    QString number;
    QString page_price;
    QString pages_count;
    QString document_type;
    QString document_creator;
    QString notes;
};

// The message of the first check the input fails, in the order the user is
// told about them; empty when it passes them all. Asks the settings whether
// the translator is a VAT payer only where that matters.
QString first_failed_check(const SaveInput& input);

// Whether a type is entered in the Wendolium with a number.
bool is_certified(const QString& type);

QString insert_statement(const ColumnValues& values);
// Sets the given columns of the row ":ID".
QString update_statement(const ColumnValues& values);

// What a save wrote: the order's id and, when it was to be numbered, the
// register number it carries now (none without a counter row). `error` is
// the failed statement's, after which nothing was written.
struct Saved {
    qint64 id = 0;
    QString number;
    QSqlError error;
};

// Inserts an order (no `id`) or sets the given columns of order `id`. With
// `with_number`, the order also takes the next register number unless it has
// one, in the same transaction: the row, its number and the counter are
// written together or not at all.
Saved save(std::optional<qint64> id, const ColumnValues& values, bool with_number);

} // namespace orders
