// The translations tab: its list query and filters, rows, menu and paid flag.
#include "Main/main.h"

#include "Main/MyTranslation.h"
#include "Main/QTWI.h"
#include "Main/clock.h"
#include "Main/db.h"
#include "Main/utils.h"

#include "ui_wiklor.h"

#include <QMenu>
#include <QSignalBlocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

#include <memory>
#include <vector>

namespace main_ {

namespace {

// The first entries of the filter lists, which mean no restriction.
const register_::TranslationFilters NO_FILTER;

// The payed column holds these texts rather than a boolean. Rows already stored keep the old text
// if either constant changes.
const QString PAID = QStringLiteral("TAK");
const QString UNPAID = QStringLiteral("NIE");

// Distinct non-empty names in character-code order.
QStringList language_entries(QStringList names)
{
    names.removeAll(QString());
    names.sort();
    names.removeDuplicates();
    return names;
}

// The first placeholder takes the paid text and the id placeholders follow, so values must be
// bound in that order. An id_count of 0 would leave the list in the brackets without an id;
// setTranslationsPaid returns before that can happen.
QString paid_statement(qsizetype id_count)
{
    return QStringLiteral("update translation set payed=? where id in (") +
           db::placeholders(id_count) + u')';
}

} // namespace

// Each row of languages is a pair that feeds both lists. Pairs en-pl and en-de put en into the
// source names twice, and language_entries reduces that to one entry.
void MyMainWindow::initLanguageFilters()
{
    QSqlQuery query =
        db::exec_query(QStringLiteral("select language_from, language_to from languages"));
    QComboBox* sources = ui->sourceLanguageComboBox;
    QComboBox* targets = ui->targetLanguageComboBox;
    sources->clear();
    targets->clear();
    // Goes in ahead of the languages so that it sits at index 0, the entry
    // resetTranslationsFilters selects to lift the restriction.
    sources->addItem(NO_FILTER.source_language);
    targets->addItem(NO_FILTER.target_language);
    QStringList from;
    QStringList to;
    while (query.next()) {
        from << utils::as_text(query.value(0));
        to << utils::as_text(query.value(1));
    }
    sources->addItems(language_entries(from));
    targets->addItems(language_entries(to));
}

void MyMainWindow::initTagFilters()
{
    QComboBox* tags = ui->translationTagComboBox;
    tags->clear();
    tags->addItem(NO_FILTER.translation_tag);
    QSqlQuery query = db::exec_query(QStringLiteral("select tag from tags"));
    while (query.next())
        tags->addItem(utils::as_text(query.value(0)));
}

void MyMainWindow::initTimeFilters()
{
    QSqlQuery query = db::exec_query(QStringLiteral("select min(start_date) from translation"));
    // An aggregate without group by yields one row even for an empty table, so a missing row here
    // means the query failed, not that there are no translations.
    if (!query.next())
        return;
    const std::optional<QDate> earliest = utils::parse_date(query.value(0));
    if (!earliest)
        return;
    // Reached only with a readable earliest date, so the two ends of the range are set together or
    // both left alone.
    ui->startDate->setDate(*earliest);
    ui->endDate->setDate(clock_::today());
}

void MyMainWindow::filterTranslationsTab()
{
    initTranslationsTab();
}

// The caller must delete the menu. The window is its parent, so an undeleted menu would stay in
// memory until the window goes. The paid actions read the selection when triggered, not when the
// menu is built.
QMenu* MyMainWindow::translationsMenu()
{
    auto* menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("Oznacz jako zapłacone")), &QAction::triggered, this,
            [this] { setTranslationsPaid(getSelectedTranslations(), true); });
    connect(menu->addAction(QStringLiteral("Oznacz jako niezapłacone")), &QAction::triggered, this,
            [this] { setTranslationsPaid(getSelectedTranslations(), false); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Otwórz")), &QAction::triggered, this,
            &MyMainWindow::showTranslation);
    return menu;
}

void MyMainWindow::showTranslationsMenu(const QPoint& position)
{
    if (getSelectedTranslations().isEmpty())
        return;
    const std::unique_ptr<QMenu> menu(translationsMenu());
    // exec blocks until the menu closes, so the menu outlives the handling of the chosen action.
    // The position is taken as relative to the viewport, not to the whole table with its headers.
    menu->exec(ui->myTranslationsTableWidget->viewport()->mapToGlobal(position));
}

void MyMainWindow::setTranslationsPaid(const QStringList& ids, bool paid)
{
    if (ids.isEmpty())
        return;
    // The paid text comes first to match paid_statement: marking ids 5 and 9 as paid binds TAK, 5,
    // 9.
    QVariantList params{paid ? PAID : UNPAID};
    for (const QString& id : ids)
        params << id;
    const QSqlQuery update = db::exec_query(paid_statement(ids.size()), params);
    if (update.lastError().isValid()) {
        logError(db::error_text(update));
        return;
    }
    // Rows are read again by id without rerunning the filters, so a translation that no longer
    // matches the payment filter stays listed until the next full load.
    refreshTranslationRows(ids);
}

void MyMainWindow::refreshTranslationRows(const QStringList& ids)
{
    for (const QString& id : ids) {
        updateTranslationTab(id);
        updateSkorvenalTab(id);
    }
}

QStringList MyMainWindow::getSelectedTranslations() const
{
    QStringList ids;
    for (const QTableWidgetItem* item : ui->myTranslationsTableWidget->selectedItems()) {
        // Cells that are not QTWI items carry no id and are skipped.
        if (const auto* cell = dynamic_cast<const QTWI::QTWI*>(item))
            ids << utils::as_text(cell->getID());
    }
    // The selection is reported cell by cell, so a row with six selected cells gives its id six
    // times.
    ids.removeDuplicates();
    return ids;
}

// Opens one translation even when several are selected, unlike the paid actions, which take the
// whole selection.
void MyMainWindow::showTranslation()
{
    const std::optional<QVariant> id = first_selected_id(ui->myTranslationsTableWidget);
    if (!id)
        return;
    trans_ui_list.keep(std::make_unique<MyTranslation::MyTranslation>(this, id->toLongLong()));
}

// The params must follow the order of the placeholders in the conditions. An error goes to
// logError only; callers receive just the rows.
QList<QVariantList> MyMainWindow::queryTranslations(const QStringList& conditions,
                                                    QVariantList params,
                                                    std::optional<qint64> limit)
{
    register_::Rows rows = register_::query_translations(conditions, std::move(params), limit);
    logError(rows.error);
    return rows.rows;
}

QList<QVariantList> MyMainWindow::getTranslations(const register_::TranslationFilters& filters)
{
    register_::Rows rows = register_::get_translations(filters, limitRecords());
    logError(rows.error);
    return rows.rows;
}

qint64 MyMainWindow::limitRecords() const
{
    // Falls back to 2000 when limit does not yield a whole number. The cap applies to the filtered
    // list, not to the lookups by id.
    return utils::whole_number(limit).value_or(2000);
}

register_::TranslationFilters MyMainWindow::translationFilters() const
{
    // Year first and zero-padded, so comparing two dates as text agrees with their order in time.
    const QString day = QStringLiteral("yyyy-MM-dd");
    return {
        .pattern = ui->customerTransFilter->text(),
        .translation_type = ui->translationTypeComboBox->currentText(),
        .translation_tag = ui->translationTagComboBox->currentText(),
        .source_language = ui->sourceLanguageComboBox->currentText(),
        .target_language = ui->targetLanguageComboBox->currentText(),
        .payment_status = ui->paymentStatusComboBox->currentText(),
        .start_date = ui->startDate->date().toString(day),
        .end_date = ui->endDate->date().toString(day),
    };
}

void MyMainWindow::initTranslationsTab()
{
    const QList<QVariantList> rows = getTranslations(translationFilters());
    QTableWidget* table = ui->myTranslationsTableWidget;
    // clear() also removes the header items, which is why the headers are passed again with the
    // rows.
    table->clear();
    loadTable(table, TRANSLATIONS_TAB_HEADERS(), rows, register_::translation_row::ID,
              translation_tab_row);
    fitToWindow(table, table->columnCount() - 1);
}

void MyMainWindow::resetTranslationsFilters()
{
    // Every filter reloads the list as it changes: reset them all first.
    const QList<QComboBox*> lists = {ui->translationTypeComboBox, ui->translationTagComboBox,
                                     ui->sourceLanguageComboBox, ui->targetLanguageComboBox,
                                     ui->paymentStatusComboBox};
    {
        // Each blocker silences its widget until the vector is destroyed at the closing brace, so
        // signals work again before the reload below.
        std::vector<QSignalBlocker> quiet;
        for (QObject* filter :
             std::initializer_list<QObject*>{ui->customerTransFilter, ui->startDate, ui->endDate})
            quiet.emplace_back(filter);
        for (QComboBox* list : lists)
            quiet.emplace_back(list);
        ui->customerTransFilter->clear();
        for (QComboBox* list : lists)
            list->setCurrentIndex(0);
        // A fixed wide range, not the earliest-to-today range that initTimeFilters sets.
        ui->startDate->setDate(QDate(2014, 1, 1));
        ui->endDate->setDate(QDate(2099, 12, 31));
    }
    // One query replaces the reloads that eight separate filter changes could cause.
    initTranslationsTab();
}

// The lookup uses the id alone, so the row is added even if the current filters would hide it.
void MyMainWindow::insertToTranslationTab(const QVariant& translation_id)
{
    const QList<QVariantList> rows =
        queryTranslations({QStringLiteral("t.id = ?")}, {translation_id});
    if (rows.isEmpty())
        return;
    QTableWidget* table = ui->myTranslationsTableWidget;
    insertTableRow(table, translation_tab_row(rows.first()),
                   rows.first().value(register_::translation_row::ID));
}

void MyMainWindow::updateTranslationTab(const QVariant& translation_id)
{
    const QList<QVariantList> rows =
        queryTranslations({QStringLiteral("t.id = ?")}, {translation_id});
    QTableWidget* table = ui->myTranslationsTableWidget;
    const std::optional<int> row = findTableRow(table, translation_id);
    // A translation the filters or the row limit keep out of the table is left out, and one no
    // longer found in the database keeps its old row.
    if (rows.isEmpty() || !row)
        return;
    // The id comes from the queried row because translation_id may be text, as it is when
    // refreshTranslationRows calls this.
    refreshTableRow(table, *row, translation_tab_row(rows.first()),
                    rows.first().value(register_::translation_row::ID));
}

} // namespace main_
