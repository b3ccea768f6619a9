/*
 * Edits one customer's price rows through a table model that holds changes back until they are
 * saved together. On opening, fillPrices inserts a row for each pair that getLanguages finds
 * lacking, and only then does initTable build the model, so its first select includes the new
 * rows. Saving runs submitAtOnce: pendingEdits copies the changes, the model writes them inside
 * one transaction, and on failure restore puts them back. Edits are tied to row ids, not
 * positions, so a new select cannot misplace them.
 */
#include "Main/MyPrices.h"

#include "Main/db.h"
#include "Main/main.h"
#include "Main/ui_scale.h"
#include "Main/utils.h"

#include "ui_ceny.h"

#include <QSqlQuery>

namespace MyPrices {

namespace {

constexpr int ID_COLUMN = 0;
constexpr int CUSTOMER_COLUMN = 1;

// The place in this list is the column number in the model, so the texts must follow the column
// order of table prices; entry 2 is PriceListModel::PAIR_COLUMN.
const QStringList& HEADERS()
{
    static const QStringList headers = {
        QStringLiteral("ID"),
        QStringLiteral("Customer ID"),
        QStringLiteral("Kombinacja języków"),
        QStringLiteral("Pisemne\npoświadczone"),
        QStringLiteral("Ustne\npoświadczone"),
        QStringLiteral("Pisemne\nzwykłe"),
        QStringLiteral("Ustne\nzwykłe"),
        QStringLiteral("Poświadczenie"),
        QStringLiteral("Kopia"),
    };
    return headers;
}

} // namespace

PriceListModel::PriceListModel(qint64 customer_id)
{
    setTable(QStringLiteral("prices"));
    // An integer: nothing typed can reach the filter.
    setFilter(QStringLiteral("customer_id=") + QString::number(customer_id));
    // Edits stay in the model until submitAll, so that isDirty can find them and one transaction
    // can hold them all.
    setEditStrategy(OnManualSubmit);
}

Qt::ItemFlags PriceListModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags inherited = QSqlTableModel::flags(index);
    return index.column() == PAIR_COLUMN ? inherited & ~Qt::ItemIsEditable : inherited;
}

MyPrices::MyPrices(main_::MyMainWindow* mainWindow, qint64 customer_id)
    : QWidget(nullptr)
    , customer_id(customer_id)
    , mainWindow(mainWindow)
    , prices_ui(std::make_unique<Ui_pricesWidget>())
{
    prices_ui->setupUi(this);
    initTable();
    connect(prices_ui->saveButton, &QPushButton::clicked, this, &MyPrices::saveChanges);
    showCustomerName();
    ui_scale::fit_to_screen(this);
    show();
}

MyPrices::~MyPrices() = default;

void MyPrices::showCustomerName()
{
    QSqlQuery query =
        db::exec_query(QStringLiteral("select name from customer where id=?"), {customer_id});
    if (query.next()) {
        // The name is appended to the label's own text, so this is meant to run once per window; a
        // customer not found leaves the label as it was.
        QLabel* label = prices_ui->customerLabel;
        label->setText(label->text() + QStringLiteral(" - ") + utils::as_text(query.value(0)));
    }
}

QStringList MyPrices::getLanguages() const
{
    // With pairs A, B and C in languages and a row of this customer for B, the result is A and C.
    QSqlQuery query = db::exec_query(
        QStringLiteral("select l.translation_comb from languages l where not exists (select * "
                       "from prices p where p.customer_id=? and "
                       "p.languages_comb=l.translation_comb)"),
        {customer_id});
    QStringList names;
    while (query.next())
        names << utils::as_text(query.value(0));
    return names;
}

void MyPrices::fillPrices()
{
    // Each row on its own: a refused one is logged and the rest still go in.
    for (const QString& name : getLanguages())
        db::exec_query(QStringLiteral("insert into prices(customer_id, languages_comb) values "
                                      "(?, ?)"),
                       {customer_id, name});
}

std::unique_ptr<PriceListModel> MyPrices::createModel() const
{
    auto created = std::make_unique<PriceListModel>(customer_id);
    created->select();
    for (int column = 0; column < int(HEADERS().size()); ++column)
        created->setHeaderData(column, Qt::Horizontal, HEADERS()[column]);
    return created;
}

void MyPrices::initTable()
{
    fillPrices();
    model = createModel();
    QTableView* view = prices_ui->priceTableView;
    view->setModel(model.get());
    // The columns are hidden, not dropped: pendingEdits and restore still read the id from the
    // model.
    view->hideColumn(ID_COLUMN);
    view->hideColumn(CUSTOMER_COLUMN);
    view->resizeColumnsToContents();
}

void MyPrices::saveChanges()
{
    if (submitAtOnce())
        mainWindow->logSuccess(QStringLiteral("Dane zostały zaktualizowane"));
    else
        mainWindow->logError(QStringLiteral("Zmiany nie zostały zapisane!"));
}

bool MyPrices::submitAtOnce()
{
    // The model counts the rows it wrote before a refusal as saved, so after
    // the rollback every edit is put back for the next try.
    const QList<Edit> edits = pendingEdits();
    db::Transaction transaction;
    // Without a transaction nothing is written, and the edits stay pending in the model.
    if (!transaction.beginError().isEmpty())
        return false;
    // commit runs only after submitAll has succeeded; a refused commit is handled like a refused
    // row.
    const bool saved = model->submitAll() && transaction.commit().isEmpty();
    if (!saved) {
        // The rollback precedes restore because restore reads the table again and must find the
        // old rows.
        transaction.rollback();
        restore(edits);
    }
    return saved;
}

// Changing column 3 of the row with id 7 to 50 yields the entry {7, 3, 50}.
QList<MyPrices::Edit> MyPrices::pendingEdits() const
{
    QList<Edit> edits;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            if (model->isDirty(index))
                edits.append(
                    {model->index(row, ID_COLUMN).data(), column, index.data(Qt::EditRole)});
        }
    }
    return edits;
}

void MyPrices::restore(const QList<Edit>& edits)
{
    // revertAll and select drop the model's own record of the edits; each is then set anew in the
    // row with its id and so counts as dirty again. A row gone meanwhile is skipped.
    model->revertAll();
    model->select();
    for (const Edit& edit : edits) {
        const QModelIndexList rows =
            model->match(model->index(0, ID_COLUMN), Qt::EditRole, edit.id, 1, Qt::MatchExactly);
        if (!rows.isEmpty())
            model->setData(rows.first().siblingAtColumn(edit.column), edit.value);
    }
}

} // namespace MyPrices
