// The translations tab: its list query and filters, rows, menu and paid flag.
#include "Main/main.h"

#include "Main/MyTranslation.h"
#include "Main/QTWI.h"
#include "Main/db.h"
#include "Main/utils.h"

#include "ui_wiklor.h"

#include <QMenu>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

#include <memory>

namespace main_ {

namespace {

// The first entries of the filter lists, which mean no restriction.
const TranslationFilters NO_FILTER;

// The two values written to t.payed. translation_conditions spells 'TAK' out in its SQL, so a
// change here must be made there too.
const QString PAID = QStringLiteral("TAK");
const QString UNPAID = QStringLiteral("NIE");

// SQLite's LIKE has no escape character unless one is named. After C++ unescaping the clause names
// a single backslash, the one like_literal writes.
const QString PAIR_NAME_LIKE = QStringLiteral("t.translation_comb like ? escape '\\'");

// A literal text inside a LIKE pattern with the escape character '\'.
QString like_literal(QString text)
{
    // The backslash is doubled first; done later, it would also double the backslashes added for %
    // and _. So "a_b%" becomes "a\_b\%".
    return text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
}

// Distinct non-empty names in character-code order.
QStringList language_entries(QStringList names)
{
    // A null QString equals an empty one, so this removes both. The sort goes by character code,
    // which puts "łaciński" after "włoski".
    names.removeAll(QString());
    names.sort();
    names.removeDuplicates();
    return names;
}

// For three ids the text ends in "where id in (?,?,?)". The flag takes the first placeholder, so
// it must be bound before the ids. id_count must be above zero.
QString paid_statement(qsizetype id_count)
{
    return QStringLiteral("update translation set payed=? where id in (") +
           QStringList(id_count, QStringLiteral("?")).join(u',') + u')';
}

} // namespace

// The column order is a contract with the translation_row constants that translation_tab_row and
// the ID lookups use. The two tables are only listed here; translations_statement adds the
// condition that ties them, without which each translation would pair with each customer.
const QString& TRANSLATIONS_SELECT()
{
    static const QString select = QStringLiteral(
        "select t.translation_type, t.translation_comb, t.start_date, t.end_date, c.name, "
        "t.skorvenal_id, t.invoice_id, t.final_price, t.id, t.document_type, t.payed, t.currency "
        "from translation t, customer c");
    return select;
}

const QStringList& TRANSLATIONS_TAB_HEADERS()
{
    static const QStringList headers = {
        QStringLiteral("Rodzaj\ntłumaczenia"),
        QStringLiteral("Język\ntłumaczenia"),
        QStringLiteral("Data\nprzyjęcia"),
        QStringLiteral("Data\noddania"),
        QStringLiteral("Zleceniodawca"),
        QStringLiteral("Numer\nwendolium"),
        QStringLiteral("Numer\nfaktury/rachunku"),
        QStringLiteral("Zapłata"),
        QStringLiteral("Dokument"),
    };
    return headers;
}

// Gives nine cells in the order of TRANSLATIONS_TAB_HEADERS: seven copied columns, TYPE to
// INVOICE_ID, then the fee and the document type, which the query returns in other places.
QStringList translation_tab_row(const QVariantList& translation)
{
    using namespace translation_row;
    QStringList cells;
    for (qsizetype at = TYPE; at <= INVOICE_ID; ++at)
        cells << utils::as_text(translation.value(at));
    // Any text but "TAK" counts as unpaid and adds "  (brak)" to the fee. With a blank currency
    // the cell then ends in "PLN  (brak)".
    const bool paid = utils::as_text(translation.value(PAYED)) == PAID;
    cells << fee_text(translation.value(FINAL_PRICE), translation.value(CURRENCY)) +
                 (paid ? QString() : QStringLiteral("  (brak)"));
    cells << utils::as_text(translation.value(DOCUMENT_TYPE));
    return cells;
}

// Conditions and parameters grow side by side. Placeholders are bound by position, so each branch
// must append its values in the same order as its question marks.
SqlConditions translation_conditions(const TranslationFilters& filters)
{
    // Both ends are included. The dates are yyyy-MM-dd text, whose alphabetical order is also date
    // order.
    SqlConditions where{{QStringLiteral("t.start_date >= ?"), QStringLiteral("t.start_date <= ?")},
                        {filters.start_date, filters.end_date}};
    if (!filters.pattern.isEmpty()) {
        where.conditions << QStringLiteral(
            "(c.name like ? or t.document_type like ? or t.document_creator like ? or t.comments "
            "like ? or t.skorvenal_id like ?)");
        const QString pattern = u'%' + filters.pattern + u'%';
        // One value for each of the five placeholders above.
        for (int i = 0; i < 5; ++i)
            where.params << pattern;
    }
    if (filters.translation_type != NO_FILTER.translation_type) {
        where.conditions << QStringLiteral("t.translation_type = ?");
        where.params << filters.translation_type;
    }
    if (filters.translation_tag != NO_FILTER.translation_tag) {
        where.conditions << QStringLiteral("t.tag = ?");
        where.params << filters.translation_tag;
    }
    // Whole phrases: the first letters of a name would let "słowacki" and
    // "słoweński" each list the other.
    if (filters.source_language != NO_FILTER.source_language) {
        where.conditions << PAIR_NAME_LIKE;
        where.params << like_literal(utils::phrases_of(filters.source_language).source + u' ') +
                            u'%';
    }
    // The mirror of the source test: the target phrase has to end the stored name, after a space.
    // A phrase "na angielski" gives "% na angielski", while a source phrase "z polskiego" gives "z
    // polskiego %". The spaces keep a phrase from matching as part of a longer word.
    if (filters.target_language != NO_FILTER.target_language) {
        where.conditions << PAIR_NAME_LIKE;
        where.params << u'%' +
                            like_literal(u' ' + utils::phrases_of(filters.target_language).target);
    }
    if (filters.payment_status == QStringLiteral("Opłacone"))
        where.conditions << QStringLiteral("t.payed = 'TAK'");
    else if (filters.payment_status != NO_FILTER.payment_status)
        where.conditions << QStringLiteral("coalesce(t.payed, '') != 'TAK'");
    // The unpaid test above uses coalesce because in SQL a null compared with 'TAK' is neither
    // true nor false, and rows without a flag would drop out of the list.
    return where;
}

// One condition "t.id = ?" with a limit gives "where t.customer_id = c.id and t.id = ? order by
// t.id desc limit ?". The limit's placeholder comes last, so its value must be the last parameter.
// Translations without a matching customer are not listed.
QString translations_statement(const QStringList& conditions, bool limited)
{
    const QStringList all = QStringList{QStringLiteral("t.customer_id = c.id")} + conditions;
    return TRANSLATIONS_SELECT() + QStringLiteral(" where ") + all.join(QStringLiteral(" and ")) +
           QStringLiteral(" order by t.id desc") +
           (limited ? QStringLiteral(" limit ?") : QString());
}

void MyMainWindow::initLanguageFilters()
{
    QSqlQuery query =
        db::exec_query(QStringLiteral("select language_from, language_to from languages"));
    QComboBox* sources = ui->sourceLanguageComboBox;
    QComboBox* targets = ui->targetLanguageComboBox;
    sources->clear();
    targets->clear();
    // The entry for no restriction must come first, because resetTranslationsFilters lifts a
    // filter by selecting index 0.
    sources->addItem(NO_FILTER.source_language);
    targets->addItem(NO_FILTER.target_language);
    // A language can occur in many pairs, so each side is gathered whole and language_entries
    // removes the repeats.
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

// Narrows the range to the span from the first translation until today. On an empty table min()
// still returns one row, holding null, so it is the failed date parse that leaves the range alone
// in that case.
void MyMainWindow::initTimeFilters()
{
    QSqlQuery query = db::exec_query(QStringLiteral("select min(start_date) from translation"));
    if (!query.next())
        return;
    const std::optional<QDate> earliest = utils::parse_date(query.value(0));
    if (!earliest)
        return;
    ui->startDate->setDate(*earliest);
    ui->endDate->setDate(QDate::currentDate());
}

// The filter widgets' signals end here. Their arguments are not needed, since translationFilters
// reads the widgets afresh.
void MyMainWindow::filterTranslationsTab()
{
    initTranslationsTab();
}

// The two marking actions read the selection when they are triggered, not when the menu is built.
// The caller decides how long the menu lives; the parent is only a fallback.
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
    // Deletes the menu as soon as it closes. Left to its parent, one menu per right click would
    // pile up until the main window is destroyed.
    const std::unique_ptr<QMenu> menu(translationsMenu());
    // For a table the requested position is relative to the viewport, not to the widget with its
    // headers.
    menu->exec(ui->myTranslationsTableWidget->viewport()->mapToGlobal(position));
}

// Changes all ids in one statement, so they succeed or fail together. After an error the rows on
// screen are left as they were.
void MyMainWindow::setTranslationsPaid(const QStringList& ids, bool paid)
{
    // An empty list would leave the statement without placeholders for its ids.
    if (ids.isEmpty())
        return;
    QVariantList params{paid ? PAID : UNPAID};
    for (const QString& id : ids)
        params << id;
    const QSqlQuery update = db::exec_query(paid_statement(ids.size()), params);
    if (update.lastError().isValid()) {
        logError(error_text(update));
        return;
    }
    refreshTranslationRows(ids);
}

// Reads each translation again from the database for both tabs; a tab that does not list it stays
// unchanged.
void MyMainWindow::refreshTranslationRows(const QStringList& ids)
{
    for (const QString& id : ids) {
        updateTranslationTab(id);
        updateSkorvenalTab(id);
    }
}

// The selection is a list of cells, so a fully selected row yields its ID nine times; the repeats
// are removed to leave one per translation.
QStringList MyMainWindow::getSelectedTranslations() const
{
    QStringList ids;
    for (const QTableWidgetItem* item : ui->myTranslationsTableWidget->selectedItems()) {
        if (const auto* cell = dynamic_cast<const QTWI::QTWI*>(item))
            ids << utils::as_text(cell->getID());
    }
    ids.removeDuplicates();
    return ids;
}

void MyMainWindow::showTranslation()
{
    const std::optional<QVariant> id = first_selected_id(ui->myTranslationsTableWidget);
    if (!id)
        return;
    trans_ui_list.push_back(std::make_unique<MyTranslation::MyTranslation>(this, id->toLongLong()));
}

// params is taken by value, so adding the limit does not touch the caller's list. Without a limit
// the statement has no limit clause at all.
QList<QVariantList> MyMainWindow::queryTranslations(const QStringList& conditions,
                                                    QVariantList params,
                                                    std::optional<qint64> limit)
{
    if (limit)
        params << *limit;
    QSqlQuery query = db::exec_query(translations_statement(conditions, limit.has_value()), params);
    QList<QVariantList> rows = rows_of(query);
    // Asked for after the rows are read, so that an error met while stepping through the result is
    // logged too.
    logError(error_text(query));
    return rows;
}

QList<QVariantList> MyMainWindow::getTranslations(const TranslationFilters& filters)
{
    const SqlConditions where = translation_conditions(filters);
    return queryTranslations(where.conditions, where.params, limitRecords());
}

// A limit of "500" gives 500, while "abc" or -1 falls back to 2000. Zero is a valid number and
// gives an empty list.
qint64 MyMainWindow::limitRecords() const
{
    return whole_number(limit).value_or(2000);
}

// Lists are read by their shown text, not by index. An entry lifts its restriction only if that
// text equals the one in NO_FILTER.
TranslationFilters MyMainWindow::translationFilters() const
{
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
    // Clears the header labels along with the cells; loadTable sets them again.
    table->clear();
    loadTable(table, TRANSLATIONS_TAB_HEADERS(), rows, translation_row::ID, translation_tab_row);
    fitStretchingLast(table);
}

void MyMainWindow::resetTranslationsFilters()
{
    ui->customerTransFilter->clear();
    for (QComboBox* list :
         {ui->translationTypeComboBox, ui->translationTagComboBox, ui->sourceLanguageComboBox,
          ui->targetLanguageComboBox, ui->paymentStatusComboBox})
        list->setCurrentIndex(0);
    ui->startDate->setDate(QDate(2014, 1, 1));
    ui->endDate->setDate(QDate(2099, 12, 31));
    // Clearing the customer text alone starts no reload, as that field reacts only to Enter, so
    // the list is loaded here in any case.
    initTranslationsTab();
}

// The row is read by id alone, so a new translation appears even when the current filters would
// leave it out. It goes on top, in line with the descending id order of the query.
void MyMainWindow::insertToTranslationTab(const QVariant& translation_id)
{
    const QList<QVariantList> rows =
        queryTranslations({QStringLiteral("t.id = ?")}, {translation_id});
    if (rows.isEmpty())
        return;
    QTableWidget* table = ui->myTranslationsTableWidget;
    table->insertRow(0);
    refreshTableRow(table, 0, translation_tab_row(rows.first()),
                    rows.first().value(translation_row::ID));
}

void MyMainWindow::updateTranslationTab(const QVariant& translation_id)
{
    const QList<QVariantList> rows =
        queryTranslations({QStringLiteral("t.id = ?")}, {translation_id});
    QTableWidget* table = ui->myTranslationsTableWidget;
    // Ids are compared as text, so the strings passed by refreshTranslationRows match numeric ids
    // in the cells. A translation that is filtered out or beyond the limit has no row and is
    // skipped.
    const std::optional<int> row = findTableRow(table, translation_id);
    if (rows.isEmpty() || !row)
        return;
    refreshTableRow(table, *row, translation_tab_row(rows.first()),
                    rows.first().value(translation_row::ID));
}

} // namespace main_
