#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <initializer_list>
#include <optional>
#include <utility>

// How one translation becomes a line of an invoice or bill, the same for a
// printed invoice and one issued by the accounting service.
namespace pricing {

// A database row: column names to values in column order, as the driver
// gives them (qlonglong, QString, or null for NULL). Copies share their data
// until one is changed.
class RowMap {
public:
    using Entry = std::pair<QString, QVariant>;

    RowMap() = default;
    RowMap(std::initializer_list<Entry> entries);

    // Null for a column the row lacks, as for a NULL.
    QVariant value(QStringView column) const;
    bool contains(QStringView column) const;
    // Replaces the value in place, or appends the column.
    void set(const QString& column, const QVariant& value);

    const QList<Entry>& entries() const { return columns; }

    bool operator==(const RowMap& other) const = default;

private:
    qsizetype indexOf(QStringView column) const;

    QList<Entry> columns;
};

// The count type of a translation billed as whole documents.
inline constexpr QStringView DOCUMENTS = u"Dokumenty";

// The net price of the whole document, rounded to grosze, for a translation
// without a page price; none when it has one or nothing is left to bill once
// a delivery charged on its own line is taken off.
std::optional<double> document_price(const RowMap& translation);

// The translation as one document at its document price (page count 1, the
// price with two decimals and a point, count type DOCUMENTS, no copies), or
// the translation itself when it is billed by its page price. Every other
// value stays, so the delivery line can still be added.
RowMap as_invoice_line(const RowMap& translation);

} // namespace pricing
