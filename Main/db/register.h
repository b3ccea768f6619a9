#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QSqlQuery;

// The queries of the register (Wendolium) and of the translations list, and
// the texts of their rows, for every window that lists orders. (The namespace cannot be called
// "register": that word is reserved.)
namespace register_ {

// The rows a query gave, or the database's text of why it failed.
struct Rows {
    QList<QVariantList> rows;
    QString error; // empty when the query ran
};

// Every row of an executed query, each with all its values.
QList<QVariantList> rows_of(QSqlQuery& query);

const QString& TRANSLATIONS_SELECT();

// Positions in a row of TRANSLATIONS_SELECT. The currency comes after the
// values other windows address by position, so that theirs stay put.
namespace translation_row {
enum : qsizetype {
    TYPE,
    COMB,
    START_DATE,
    END_DATE,
    CUSTOMER,
    SKORVENAL_ID,
    INVOICE_ID,
    FINAL_PRICE,
    ID,
    DOCUMENT_TYPE,
    PAYED,
    CURRENCY,
};
}

// What the translations tab's filter panel shows; the first entry of each
// list (its caption) means no restriction. Dates as "yyyy-MM-dd".
struct TranslationFilters {
    QString pattern;
    QString translation_type = QStringLiteral("Typ tłumaczenia");
    QString translation_tag = QStringLiteral("Klasyfikacja własna");
    QString source_language = QStringLiteral("Język źródłowy");
    QString target_language = QStringLiteral("Język docelowy");
    QString payment_status = QStringLiteral("Status płatności");
    QString start_date = QStringLiteral("2014-01-01");
    QString end_date = QStringLiteral("2099-12-31");
};

// The conditions and their bound values that the filters put on the
// translations list; every value from the user is bound, never spliced.
struct SqlConditions {
    QStringList conditions;
    QVariantList params;
};
SqlConditions translation_conditions(const TranslationFilters& filters);
QString translations_statement(const QStringList& conditions, bool limited);

// The orders that meet every condition, the newest first, at most `limit`.
Rows query_translations(const QStringList& conditions, QVariantList params,
                        std::optional<qint64> limit = std::nullopt);
// The orders the filters let through, at most `limit`.
Rows get_translations(const TranslationFilters& filters, qint64 limit);

const QStringList& TRANSLATIONS_TAB_HEADERS();
// The nine cell texts of a translations list row.
QStringList translation_tab_row(const QVariantList& translation);

// A fee as shown in the lists: the amount and the order's own currency, PLN
// when it has none.
QString fee_text(const QVariant& price, const QVariant& currency);

const QString& SKORVENAL_SELECT();
// The condition an export type adds to the register query, keyed by the
// texts of the export window's type list.
const QHash<QString, QString>& SKORVENAL_CONDITIONS();
// The heading of a PDF export, by the same keys.
const QHash<QString, QString>& SKORVENAL_TITLES();
inline const QString REGISTER_EXPORT = QStringLiteral("poświadczone (wendolium)");
inline const QString LARGEST_NUMBER_FIRST = QStringLiteral("Od największego numeru wendolium");

// Positions in a register entry: a row of SKORVENAL_SELECT after
// register_entry() has rewritten ACTIVITY, LANGUAGE and DOCUMENT_DATE.
namespace skorvenal_entry {
enum : qsizetype {
    NUMBER,
    START_DATE,
    END_DATE,
    CUSTOMER,
    DOCUMENT,
    DOCUMENT_DATE,
    DOCUMENT_CREATOR,
    LANGUAGE,
    NOTES,
    ACTIVITY,
    PAGES,
    COPIES,
    FEE,
    ID,
    DOCUMENT_LANGUAGE,
    EMPTY_DOCUMENT_DATE,
    CURRENCY,
};
}

// A result row read as a register entry (see skorvenal_entry).
QVariantList register_entry(QVariantList row);

// The register entries that meet `condition` (SQL after the join's own
// condition, starting with "and"), in the database's order.
Rows query_skorvenal(const QString& condition, const QVariantList& params);

// The entries of an export type (a key of SKORVENAL_CONDITIONS) started
// between the two dates, both included, in `order` as the export window's
// order list names it (any other text keeps the database's order), at most
// `limit` of them (200 when it is no whole number). An unknown export type
// throws errors::InvalidValue.
Rows get_skorvenal(const QString& start_date, const QString& end_date, const QVariant& limit,
                   const QString& export_type = REGISTER_EXPORT,
                   const QString& order = LARGEST_NUMBER_FIRST);

const QStringList& SKORVENAL_TAB_HEADERS();
// The fourteen cell texts of a register entry.
QStringList skorvenal_tab_row(const QVariantList& entry);

} // namespace register_
