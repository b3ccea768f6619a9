#pragma once

#include <QSqlError>
#include <QString>
#include <QVariant>

#include <optional>

// The numbers the law wants without gaps: the register (Wendolium) number of
// a certified order, the invoice and bill numbers, and the move of them all
// to a new year. Each takes a number only together with what carries it, and
// reports nothing itself: a failure comes back as the database's text.
namespace numbering {

// The outcome of numbering an order: the number it now carries, which is
// the one it already had when another window numbered it first, and the
// database's text of a failure, after which nothing was written.
struct RegisterNumber {
    QString number;
    QString error;
};

// Gives the order the counter's number and raises the counter, both or
// neither, and only when the order has no number yet.
RegisterNumber assign_register_number(qint64 translation_id);
// The same inside a transaction the caller has open and ends, so that the
// number is written together with the caller's own statements; after a
// failure, whose error is the failed statement's, the caller rolls back.
struct TakenNumber {
    QString number;
    QSqlError error;
};
TakenNumber take_register_number(qint64 translation_id);

// The next register number of `year`: one above the highest used in it.
qint64 next_register_number(int year);

// The numbering to be moved to a new calendar year: the year it counts in,
// the calendar year, and the register number it goes on with there.
struct YearChange {
    qint64 stored_year = 0;
    int year = 0;
    qint64 next_number = 0;
};

// The move due in the calendar year `year`; none when the numbering counts in
// it already or there is no translator row. Numbers already given in `year`
// (after the clock was set back, or a year returned to) are not given again.
std::optional<YearChange> due_year_change(int year);
// Moves the register to the new year; the invoice and bill counters stay.
// The database's text of a failure.
QString change_year(const YearChange& change);

// The counter column bills (`is_bill`) or invoices draw from.
QString invoice_counter(bool is_bill);

// The counter's next number and the year ("7/2026"), the counter left as it
// is; none without a translator row, with the database's text of a failure.
struct InvoiceNumber {
    std::optional<QString> number;
    QString error;
};
InvoiceNumber peek_invoice_number(bool is_bill);

// Raises the counter and writes `invoice_number` into the listed orders,
// both or neither; the database's text of a failure.
QString assign_invoice_number(const QString& invoice_number, const QVariantList& id_list,
                              bool is_bill);

} // namespace numbering
