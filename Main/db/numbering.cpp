/*
 * Hands out register numbers and invoice or bill numbers from counters kept in the translator
 * table. A number is written to its orders and its counter raised within one transaction, so the
 * two cannot drift apart. At a change of year, due_year_change works out the new register counter
 * from the numbers already stored and change_year writes it.
 */
#include "Main/db/numbering.h"

#include "Main/db.h"
#include "Main/utils.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace numbering {

namespace {

// Gives an empty text when the order does not exist.
QString stored_register_number(qint64 translation_id)
{
    QSqlQuery query = db::exec_query(
        QStringLiteral("select skorvenal_id from translation where id=?"), {translation_id});
    return query.next() ? utils::as_text(query.value(0)) : QString();
}

} // namespace

RegisterNumber assign_register_number(qint64 translation_id)
{
    // Each early return below leaves the transaction uncommitted, and its destructor then rolls
    // back whatever was written.
    db::Transaction transaction;
    if (!transaction.beginError().isEmpty())
        return {{}, transaction.beginError()};
    const TakenNumber taken = take_register_number(translation_id);
    if (taken.error.isValid())
        return {{}, db::error_text(taken.error)};
    if (const QString error = transaction.commit(); !error.isEmpty())
        return {{}, error};
    return {taken.number, {}};
}

// Runs inside the caller's transaction and leaves commit or rollback to it. After an error the
// caller must roll back, since the order may already hold a number that the counter has not moved
// past.
TakenNumber take_register_number(qint64 translation_id)
{
    Q_ASSERT(db::in_transaction());
    QString number;
    {
        QSqlQuery counter = db::exec_query(
            QStringLiteral("select current_repository_number, current_year from translator"));
        if (!counter.next())
            return {{}, counter.lastError()};
        // A counter of 12 in the year 2024 gives "12/2024", and the raise below leaves 13 for the
        // next order.
        number = QString::number(counter.value(0).toLongLong()) + u'/' +
                 QString::number(counter.value(1).toLongLong());
    }
    // Only a row without a number takes one, so that two windows on one
    // order never number it twice.
    QSqlQuery write =
        db::exec_query(QStringLiteral("update translation set skorvenal_id=? where id=? and "
                                      "coalesce(skorvenal_id, '')=''"),
                       {number, translation_id});
    if (write.lastError().isValid())
        return {{}, write.lastError()};
    // No row changed means the order already had a number, which is returned with the counter left
    // alone. An order that does not exist also ends here, with an empty number and no error.
    if (write.numRowsAffected() == 0)
        return {stored_register_number(translation_id), {}};
    QSqlQuery raise = db::exec_query(QStringLiteral(
        "update translator set current_repository_number = current_repository_number + 1"));
    if (raise.lastError().isValid())
        return {{}, raise.lastError()};
    return {number, {}};
}

// Reads every stored number, as they are texts such as "7/2024" that must be split before
// comparing. With 3/2024, 7/2024 and 9/2023 stored, 2024 gives 8, and a year without entries gives
// 1. Texts that hold no number come back as year -1 and so match no real year.
qint64 next_register_number(int year)
{
    QSqlQuery query = db::exec_query(QStringLiteral("select skorvenal_id from translation"));
    qint64 highest = 0;
    while (query.next()) {
        const auto [entryYear, number] = db::skorvenal_sort_key(query.value(0));
        if (entryYear == year)
            highest = std::max(highest, number);
    }
    return highest + 1;
}

std::optional<YearChange> due_year_change(int year)
{
    qint64 stored = 0;
    {
        QSqlQuery query = db::exec_query(QStringLiteral("select current_year from translator"));
        if (!query.next())
            return std::nullopt;
        stored = static_cast<qint64>(std::trunc(utils::to_number(query.value(0))));
    }
    // Any difference counts, also a step back to an earlier year, whose numbering then goes on
    // after its highest stored number.
    if (stored == year)
        return std::nullopt;
    return YearChange{stored, year, next_register_number(year)};
}

QString change_year(const YearChange& change)
{
    // One statement sets both values, so the new year is never stored with the old counter. The
    // invoice and bill counters are not reset.
    return db::error_text(db::exec_query(
        QStringLiteral("update translator set current_year=?, current_repository_number=?"),
        {change.year, change.next_number}));
}

// A column name cannot be bound as a value, so it is spliced into the SQL text and chosen from
// these two literals only.
QString invoice_counter(bool is_bill)
{
    return is_bill ? QStringLiteral("current_bill_number")
                   : QStringLiteral("current_invoice_number");
}

// Only reads: the number is not reserved, and a second call returns the same one until
// assign_invoice_number raises the counter.
InvoiceNumber peek_invoice_number(bool is_bill)
{
    QSqlQuery query = db::exec_query(QStringLiteral("select ") + invoice_counter(is_bill) +
                                     QStringLiteral(", current_year from translator"));
    if (!query.next())
        return {std::nullopt, db::error_text(query)};
    return {utils::as_text(query.value(0)) + u'/' + utils::as_text(query.value(1)), {}};
}

QString assign_invoice_number(const QString& invoice_number, const QVariantList& id_list,
                              bool is_bill)
{
    const QString column = invoice_counter(is_bill);
    // Both or neither: a counter moved over unnumbered orders, or orders
    // numbered under an unmoved counter, would give a number twice.
    db::Transaction transaction;
    // Each later step runs only while `failure` is empty, so the first error skips the rest, the
    // commit included, and is the one returned.
    QString failure = transaction.beginError();
    if (failure.isEmpty())
        failure =
            db::error_text(db::exec_query(QStringLiteral("update translator set ") + column +
                                          QStringLiteral(" = ") + column + QStringLiteral(" + 1")));
    if (failure.isEmpty())
        failure = db::error_text(
            db::exec_query(QStringLiteral("update translation set invoice_id = ? where id in (") +
                               db::placeholders(id_list.size()) + u')',
                           QVariantList{invoice_number} + id_list));
    if (failure.isEmpty())
        failure = transaction.commit();
    return failure;
}

} // namespace numbering
