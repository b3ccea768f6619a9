// The Wendolium tab: the register query, its order and limit, and the rows.
#include "Main/main.h"

#include "Main/MyTranslation.h"
#include "Main/db.h"
#include "Main/documents.h"
#include "Main/errors.h"
#include "Main/utils.h"

#include "ui_wiklor.h"

#include <QHeaderView>
#include <QTableWidget>

namespace main_ {

// Shows the register as a table and keeps its single rows current. initSkorvenalTab loads the
// whole list through getSkorvenal, while insertToSkorvenalTab and updateSkorvenalTab read one
// translation again through registerEntriesOf and redraw just its row. These three paths build
// their cells with skorvenal_tab_row, so its cell order must stay in step with the labels here.
// Each cell carries the entry's ID, which is how a row is found again and how a double click knows
// what to open.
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

// Sorts an entry into one of three kinds by the start of its activity text: "Ustne" is oral,
// "Odmowa" is a refusal, anything else is a document. Columns that do not apply to the kind stay
// empty. The DOCUMENT field is shared: a refusal holding "Brak czasu" there leaves the document
// name column blank and shows the text in the last column.
QStringList skorvenal_tab_row(const QVariantList& entry)
{
    using namespace register_::skorvenal_entry;
    QStringList text;
    // The list is indexed below by the same constants, which holds only while NUMBER is 0 and the
    // constants run without gaps up to CURRENCY. A record that is too short gives empty values
    // here, not a crash.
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
        only(document, documents::copies_text(text[COPIES])),
        fee_text(text[FEE], text[CURRENCY]),
        only(oral, text[DOCUMENT] + QStringLiteral(",\n") + text[DOCUMENT_DATE] + u'\n' +
                       text[DOCUMENT_CREATOR]),
        only(refusal, text[DOCUMENT]),
    };
}

// The error text is handed to logError on each call, and the rows are returned whether or not
// there was an error.
QList<QVariantList> MyMainWindow::querySkorvenal(const QString& condition,
                                                 const QVariantList& params)
{
    register_::Rows entries = register_::query_skorvenal(condition, params);
    logError(entries.error);
    return entries.rows;
}

// A rejected value arrives as an exception; it is logged and becomes an empty list, so callers
// need no handling of their own.
QList<QVariantList> MyMainWindow::getSkorvenal(const QString& start_date, const QString& end_date,
                                               const QVariant& limit, const QString& export_type,
                                               const QString& order)
{
    try {
        register_::Rows entries =
            register_::get_skorvenal(start_date, end_date, limit, export_type, order);
        logError(entries.error);
        return entries.rows;
    } catch (const errors::InvalidValue& invalid) {
        logError(invalid.message());
        return {};
    }
}

void MyMainWindow::initSkorvenalTab()
{
    const QList<QVariantList> entries =
        getSkorvenal(QStringLiteral("1980-01-01"), QStringLiteral("2099-12-31"), limit);
    QTableWidget* table = ui->myWendoliumTableWidget;
    loadTable(table, SKORVENAL_TAB_HEADERS(), entries, register_::skorvenal_entry::ID,
              skorvenal_tab_row);
    // Must follow loadTable, which leaves the columns unsized so that they are measured once, with
    // all cells in place.
    fitToWindow(table, 0);
}

// Adds the id to the register's own condition, so the result is empty for a translation that does
// not meet it.
QList<QVariantList> MyMainWindow::registerEntriesOf(const QVariant& translation_id)
{
    return querySkorvenal(register_::SKORVENAL_CONDITIONS().value(register_::REGISTER_EXPORT) +
                              QStringLiteral(" and t.id = ?"),
                          {translation_id});
}

// A translation outside the register adds no row. Otherwise the empty row is inserted first,
// because refreshTableRow only fills a row that exists.
void MyMainWindow::insertToSkorvenalTab(const QVariant& translation_id)
{
    const QList<QVariantList> entries = registerEntriesOf(translation_id);
    if (entries.isEmpty())
        return;
    QTableWidget* table = ui->myWendoliumTableWidget;
    table->insertRow(0);
    refreshTableRow(table, 0, skorvenal_tab_row(entries.first()),
                    entries.first().value(register_::skorvenal_entry::ID));
}

// Never adds or removes a row. An entry that is not in the table, for example one beyond the limit
// at loading, is passed over.
void MyMainWindow::updateSkorvenalTab(const QVariant& translation_id)
{
    const QList<QVariantList> entries = registerEntriesOf(translation_id);
    QTableWidget* table = ui->myWendoliumTableWidget;
    const std::optional<int> row = findTableRow(table, translation_id);
    if (entries.isEmpty() || !row)
        return;
    refreshTableRow(table, *row, skorvenal_tab_row(entries.first()),
                    entries.first().value(register_::skorvenal_entry::ID));
}

void MyMainWindow::showWendolium()
{
    const std::optional<QVariant> id = first_selected_id(ui->myWendoliumTableWidget);
    if (!id)
        return;
    // The list owns the new window, which therefore lives on after this slot returns.
    trans_ui_list.push_back(std::make_unique<MyTranslation::MyTranslation>(this, id->toLongLong()));
}

} // namespace main_
