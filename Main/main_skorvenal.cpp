// The Wendolium tab: the register query, its order and limit, and the rows.
#include "Main/main.h"

#include "Main/MyTranslation.h"
#include "Main/db.h"
#include "Main/documents.h"
#include "Main/pycompat.h"
#include "Main/utils.h"

#include "ui_wiklor.h"

#include <QHeaderView>
#include <QSqlQuery>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace main_ {

namespace {

const QString REGISTER = QStringLiteral("poświadczone (wendolium)");

struct RegisterOrder {
    bool by_number; // else by record id
    bool descending;
};

std::optional<RegisterOrder> register_order(const QString& order)
{
    if (order == QStringLiteral("Od najpóźniej wprowadzonego"))
        return RegisterOrder{false, true};
    if (order == QStringLiteral("Od najwcześniej wprowadzonego"))
        return RegisterOrder{false, false};
    if (order == QStringLiteral("Od najmniejszego numeru wendolium"))
        return RegisterOrder{true, false};
    if (order == QStringLiteral("Od największego numeru wendolium"))
        return RegisterOrder{true, true};
    return std::nullopt;
}

// The stored number of copies plus the original; a count that is no finite
// number counts as none.
QString copies_text(const QVariant& copies)
{
    const double count = utils::to_number(copies);
    return pycompat::format_fixed(std::isfinite(count) ? std::trunc(count) + 1 : 1, 0);
}

QList<QVariantList> register_entries_of(MyMainWindow& window, const QVariant& translation_id)
{
    return window.querySkorvenal(
        SKORVENAL_CONDITIONS().value(REGISTER) + QStringLiteral(" and t.id = ?"), {translation_id});
}

} // namespace

const QString& SKORVENAL_SELECT()
{
    static const QString select = QStringLiteral(
        "select t.skorvenal_id, t.start_date, t.end_date, c.name, t.document_type, "
        "t.document_date, t.document_creator, t.translation_comb, t.notes, t.translation_type, "
        "t.page_count, t.copies, t.final_price, t.id, t.document_language, "
        "t.empty_document_date, t.currency from translation t, customer c");
    return select;
}

const QHash<QString, QString>& SKORVENAL_CONDITIONS()
{
    static const QHash<QString, QString> conditions = {
        {REGISTER, QStringLiteral("and ((t.skorvenal_id is not NULL and t.skorvenal_id != '' and "
                                  "t.translation_type like '%oświadcz%') or t.translation_type = "
                                  "'Odmowa')")},
        {QStringLiteral("zwykłe"),
         QStringLiteral("and (coalesce(t.skorvenal_id, '') = '' and t.translation_type not like "
                        "'%oświadcz%' and t.translation_type != 'Odmowa')")},
        {QStringLiteral("wszystkie"), QString()},
    };
    return conditions;
}

const QStringList& SKORVENAL_TAB_HEADERS()
{
    static const QStringList headers = {
        QStringLiteral("Numer\nwendolium"),
        QStringLiteral("Data przyjęcia\nlub odmowy\nzlecenia"),
        QStringLiteral("Data zwrotu\ndokumentu\nrazem z\ntłumaczeniem"),
        QStringLiteral("Zleceniodawca\ntłumaczenia"),
        QStringLiteral("Nazwa i oznaczenie\ndokumentu"),
        QStringLiteral("Data wystawienia i\nosoba/instytucja\nwystawiająca"),
        QStringLiteral("Język dokumentu"),
        QStringLiteral("Uwagi o rodzaju,\nformie i stanie\ndokumentu"),
        QStringLiteral("Wykonana czynność\ni język tłumaczenia"),
        QStringLiteral("Liczba\nstron/godzin"),
        QStringLiteral("Liczba\nkopii"),
        QStringLiteral("Pobrane\nwynagrodzenie"),
        QStringLiteral("Opis tłumaczenia\nustnego"),
        QStringLiteral("Powód\nodmowy"),
    };
    return headers;
}

QVariantList register_entry(QVariantList row)
{
    using namespace skorvenal_entry;
    if (row.size() <= EMPTY_DOCUMENT_DATE)
        row.resize(EMPTY_DOCUMENT_DATE + 1);
    // The activity reads the language pair before its place takes the
    // document's language.
    const QString type = utils::as_text(row[ACTIVITY]);
    const bool ofTranslation =
        type == QStringLiteral("Odmowa") || type == QStringLiteral("Poświadczenie");
    row[ACTIVITY] =
        type + (ofTranslation ? QStringLiteral(" tłumaczenia ") : QStringLiteral(" tłumaczenie ")) +
        utils::as_text(row[LANGUAGE]);
    row[LANGUAGE] = utils::as_text(row[DOCUMENT_LANGUAGE]);
    if (utils::as_text(row[EMPTY_DOCUMENT_DATE]) == QStringLiteral("TAK"))
        row[DOCUMENT_DATE] = QStringLiteral("b.d.");
    return row;
}

void order_register_entries(QList<QVariantList>& entries, const QString& order)
{
    const std::optional<RegisterOrder> by = register_order(order);
    if (!by)
        return;
    using Key = std::pair<qint64, qint64>;
    // The register number's key takes a pattern match: once per entry.
    std::vector<std::pair<Key, qsizetype>> keyed;
    keyed.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariantList& entry = entries[i];
        const Key key = by->by_number ? db::skorvenal_sort_key(entry.value(skorvenal_entry::NUMBER))
                                      : Key{entry.value(skorvenal_entry::ID).toLongLong(), 0};
        keyed.emplace_back(key, i);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [by](const auto& a, const auto& b) {
        return by->descending ? b.first < a.first : a.first < b.first;
    });
    QList<QVariantList> ordered;
    ordered.reserve(entries.size());
    for (const auto& [key, at] : keyed)
        ordered << std::move(entries[at]);
    entries = std::move(ordered);
}

QStringList skorvenal_tab_row(const QVariantList& entry)
{
    using namespace skorvenal_entry;
    QStringList text;
    for (qsizetype at = NUMBER; at <= CURRENCY; ++at)
        text << utils::as_text(entry.value(at));
    const bool oral = text[ACTIVITY].startsWith(QStringLiteral("Ustne"));
    const bool refusal = text[ACTIVITY].startsWith(QStringLiteral("Odmowa"));
    const bool document = !oral && !refusal;
    const auto only = [](bool kind, const QString& cell) { return kind ? cell : QString(); };
    return {
        text[NUMBER],
        text[START_DATE],
        only(document, text[END_DATE]),
        text[CUSTOMER],
        only(document, text[DOCUMENT]),
        only(document, text[DOCUMENT_DATE] + u'\n' + text[DOCUMENT_CREATOR]),
        only(document, text[LANGUAGE]),
        only(document, text[NOTES]),
        text[ACTIVITY],
        documents::format_number(text[PAGES]),
        only(document, copies_text(text[COPIES])),
        fee_text(text[FEE], text[CURRENCY]),
        only(oral, text[DOCUMENT] + QStringLiteral(",\n") + text[DOCUMENT_DATE] + u'\n' +
                       text[DOCUMENT_CREATOR]),
        only(refusal, text[DOCUMENT]),
    };
}

QList<QVariantList> MyMainWindow::querySkorvenal(const QString& condition,
                                                 const QVariantList& params)
{
    QSqlQuery query = db::exec_query(
        SKORVENAL_SELECT() + QStringLiteral(" where t.customer_id = c.id ") + condition, params);
    QList<QVariantList> entries = rows_of(query);
    logError(error_text(query));
    for (QVariantList& entry : entries)
        entry = register_entry(std::move(entry));
    return entries;
}

QList<QVariantList> MyMainWindow::getSkorvenal(const QString& start_date, const QString& end_date,
                                               const QVariant& limit, const QString& export_type,
                                               const QString& order)
{
    QList<QVariantList> entries =
        querySkorvenal(SKORVENAL_CONDITIONS().value(export_type) +
                           QStringLiteral(" and t.start_date >= ? and t.start_date <= ?"),
                       {start_date, end_date});
    order_register_entries(entries, order);
    const qint64 most = whole_number(limit).value_or(200);
    if (entries.size() > most)
        entries.resize(most);
    return entries;
}

void MyMainWindow::initSkorvenalTab()
{
    const QList<QVariantList> entries =
        getSkorvenal(QStringLiteral("1980-01-01"), QStringLiteral("2099-12-31"), limit);
    QTableWidget* table = ui->myWendoliumTableWidget;
    loadTable(table, SKORVENAL_TAB_HEADERS(), entries, skorvenal_entry::ID, skorvenal_tab_row);
    fit_columns_to_contents(table, 0);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    fit_rows_to_contents(table);
}

void MyMainWindow::insertToSkorvenalTab(const QVariant& translation_id)
{
    const QList<QVariantList> entries = register_entries_of(*this, translation_id);
    if (entries.isEmpty())
        return;
    QTableWidget* table = ui->myWendoliumTableWidget;
    table->insertRow(0);
    refreshTableRow(table, 0, skorvenal_tab_row(entries.first()),
                    entries.first().value(skorvenal_entry::ID));
}

void MyMainWindow::updateSkorvenalTab(const QVariant& translation_id)
{
    const QList<QVariantList> entries = register_entries_of(*this, translation_id);
    QTableWidget* table = ui->myWendoliumTableWidget;
    const std::optional<int> row = findTableRow(table, translation_id);
    if (entries.isEmpty() || !row)
        return;
    refreshTableRow(table, *row, skorvenal_tab_row(entries.first()),
                    entries.first().value(skorvenal_entry::ID));
}

void MyMainWindow::showWendolium()
{
    const std::optional<QVariant> id = first_selected_id(ui->myWendoliumTableWidget);
    if (!id)
        return;
    trans_ui_list.push_back(std::make_unique<MyTranslation::MyTranslation>(this, id->toLongLong()));
}

} // namespace main_
