/*
 * Edits the default prices in table languages, where translation_comb holds the pair name that
 * identifies a row. Choosing a language fills the sworn price fields through fillOfficialPrices; a
 * double click in the table runs loadPrices, which overwrites them with the stored values.
 * addPrices and delPrices write to the database and then rebuild the table with initTable, so what
 * is shown comes from a fresh read. PRICE_COLUMNS and priceFields must keep the same order,
 * because values and columns are matched by position alone.
 */
#include "Main/MyLanguages.h"

#include "Main/db.h"
#include "Main/main.h"
#include "Main/sworn_rates.h"
#include "Main/ui_scale.h"
#include "Main/utils.h"

#include "ui_jezyki.h"

#include <QSqlQuery>

namespace MyLanguages {

namespace {

// findText gives -1 for a text not in the list; the list then keeps its present choice instead of
// going blank, as setCurrentIndex(-1) would make it.
void select_text(QComboBox* list, const QString& text)
{
    if (const int index = list->findText(text); index >= 0)
        list->setCurrentIndex(index);
}

} // namespace

const QStringList& PRICE_COLUMNS()
{
    static const QStringList columns = {
        QStringLiteral("gov_written_price"),   QStringLiteral("gov_oral_price"),
        QStringLiteral("com_written_price"),   QStringLiteral("com_oral_price"),
        QStringLiteral("authorization_price"), QStringLiteral("copy_price"),
    };
    return columns;
}

MyLanguages::MyLanguages(main_::MyMainWindow* mainWindow)
    : QWidget(nullptr)
    , mainWindow(mainWindow)
    , languages_ui(std::make_unique<Ui_languagesWidget>())
{
    languages_ui->setupUi(this);
    connect(languages_ui->addButton, &QPushButton::clicked, this, &MyLanguages::addPrices);
    connect(languages_ui->delButton, &QPushButton::clicked, this, &MyLanguages::delPrices);
    connect(languages_ui->fromLanguageComboBox, &QComboBox::currentTextChanged, this,
            &MyLanguages::fillOfficialPrices);
    connect(languages_ui->toLanguageComboBox, &QComboBox::currentTextChanged, this,
            &MyLanguages::fillOfficialPrices);
    // Run by hand for the pair chosen when the form opens, since the signals report later changes
    // only.
    fillOfficialPrices();
    initTable();
    connect(languages_ui->priceTableWidget, &QTableWidget::itemDoubleClicked, this,
            &MyLanguages::loadPrices);
    ui_scale::fit_to_screen(this);
    show();
}

MyLanguages::~MyLanguages() = default;

QList<QLineEdit*> MyLanguages::priceFields() const
{
    const Ui_languagesWidget& ui = *languages_ui;
    return {ui.govWrittenPrice, ui.govOralPrice,       ui.comWrittenPrice,
            ui.comOralPrice,    ui.authorizationPrice, ui.copyPrice};
}

QVariantList MyLanguages::typedPrices() const
{
    QVariantList prices;
    for (const QLineEdit* field : priceFields())
        prices << field->text();
    return prices;
}

// The table has one column more than PRICE_COLUMNS: the pair name in column 0, then the six
// prices, seven in all. Shorter pair names come first.
void MyLanguages::initTable()
{
    QSqlQuery query = db::exec_query(QStringLiteral("select translation_comb, ") +
                                     PRICE_COLUMNS().join(QStringLiteral(", ")) +
                                     QStringLiteral(" from languages order by "
                                                    "length(translation_comb)"));
    mainWindow->logError(db::error_text(query));
    const QList<QVariantList> rows = register_::rows_of(query);
    QTableWidget* table = languages_ui->priceTableWidget;
    table->setRowCount(int(rows.size()));
    table->setColumnCount(int(PRICE_COLUMNS().size()) + 1);
    for (int row = 0; row < int(rows.size()); ++row) {
        QStringList texts;
        for (const QVariant& value : rows[row])
            texts << utils::as_text(value);
        // The pair name doubles as the row's id: delPrices and loadPrices use the id of the
        // selected row as translation_comb.
        main_::MyMainWindow::fillTableRow(table, row, texts, rows[row].value(0));
    }
    // Columns wider than the window would hide the last behind a scroll bar.
    main_::MyMainWindow::fitToWindow(table, table->columnCount() - 1);
}

// comWrittenPrice, comOralPrice and copyPrice are left out, so what was typed there stays when
// another language is chosen.
void MyLanguages::fillOfficialPrices()
{
    Ui_languagesWidget& ui = *languages_ui;
    const auto official = sworn_rates::official_prices(ui.fromLanguageComboBox->currentText(),
                                                       ui.toLanguageComboBox->currentText());
    // A pair without rates clears them, so the previous pair's do not stay.
    ui.govWrittenPrice->setText(official ? official->gov_written_price.text() : QString());
    ui.govOralPrice->setText(official ? official->gov_oral_price.text() : QString());
    ui.authorizationPrice->setText(official ? official->authorization_price.text() : QString());
}

void MyLanguages::addPrices()
{
    const QString source = languages_ui->fromLanguageComboBox->currentText();
    const QString target = languages_ui->toLanguageComboBox->currentText();
    const QString name = utils::pair_name(source, target);
    QVariantList prices = typedPrices();

    QSqlQuery count = db::exec_query(
        QStringLiteral("select count(1) from languages where translation_comb=?"), {name});
    mainWindow->logError(db::error_text(count));
    QSqlQuery written;
    // A count of 0 means a new pair. Any other result, even a failed count, leads to the update,
    // which changes no row if the name is not stored.
    if (count.next() && count.value(0).toLongLong() == 0) {
        // Nine columns and nine values: name, source and target for the three fixed marks, then
        // the six prices for the marks put in at %2.
        written = db::exec_query(
            QStringLiteral("insert into languages (translation_comb, language_from, "
                           "language_to, %1) values (?, ?, ?, %2)")
                .arg(PRICE_COLUMNS().join(QStringLiteral(", ")), db::placeholders(prices.size())),
            QVariantList{name, source, target} + prices);
        // Only an insert adds a pair, so initLanguageFilters is called in this branch alone.
        mainWindow->initLanguageFilters();
    } else {
        // The join puts =? after each column but the last, and the =? in the statement serves that
        // one: a, b becomes a=?, b=?. The name is appended to the six prices to fill the seventh
        // mark, the one after where.
        written =
            db::exec_query(QStringLiteral("update languages set %1=? where translation_comb=?")
                               .arg(PRICE_COLUMNS().join(QStringLiteral("=?, "))),
                           prices << name);
    }
    mainWindow->logError(db::error_text(written));
    initTable();
}

void MyLanguages::delPrices()
{
    const auto name = main_::first_selected_id(languages_ui->priceTableWidget);
    if (!name)
        return;
    QSqlQuery query =
        db::exec_query(QStringLiteral("delete from languages where translation_comb=?"), {*name});
    mainWindow->logError(db::error_text(query));
    initTable();
}

void MyLanguages::loadPrices()
{
    const auto name = main_::first_selected_id(languages_ui->priceTableWidget);
    if (!name)
        return;
    QSqlQuery query = db::exec_query(QStringLiteral("select %1 from languages where "
                                                    "translation_comb=?")
                                         .arg(PRICE_COLUMNS().join(QStringLiteral(", "))),
                                     {*name});
    if (query.next()) {
        const utils::PairLanguages languages = utils::pair_languages(utils::as_text(*name));
        // A pair name without a source language leaves the first list at its present choice.
        if (languages.source)
            select_text(languages_ui->fromLanguageComboBox, *languages.source);
        select_text(languages_ui->toLanguageComboBox, languages.target);
        // The prices come after the languages: a changed language fires fillOfficialPrices, which
        // would otherwise replace the stored sworn prices with the official ones.
        const QList<QLineEdit*> fields = priceFields();
        for (int column = 0; column < int(fields.size()); ++column)
            fields[column]->setText(utils::as_text(query.value(column)));
    }
    mainWindow->logError(db::error_text(query));
}

} // namespace MyLanguages
