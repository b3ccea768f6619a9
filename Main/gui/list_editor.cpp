#include "Main/gui/list_editor.h"

#include "Main/main.h"
#include "Main/ui_scale.h"

#include <QHeaderView>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QTableView>

#include <utility>

namespace list_editor {

namespace {

const QString ROWID = QStringLiteral("rowid");

QSqlIndex rowid_key()
{
    QSqlIndex key;
    key.append(QSqlField(ROWID, QMetaType(QMetaType::LongLong)));
    return key;
}

} // namespace

RowidTableModel::RowidTableModel(const QString& table, const QString& column)
    : column(column)
{
    setTable(table);
    setPrimaryKey(rowid_key());
}

bool RowidTableModel::select()
{
    const bool selected = QSqlTableModel::select();
    // A failed reading falls back to the table's own (empty) key.
    setPrimaryKey(rowid_key());
    return selected;
}

int RowidTableModel::columnCount(const QModelIndex& parent) const
{
    const int columns = QSqlTableModel::columnCount(parent);
    return record().contains(ROWID) ? columns - 1 : columns;
}

QString RowidTableModel::selectStatement() const
{
    const QSqlDriver* driver = database().driver();
    QString statement = QStringLiteral("select %1, %2 from %3")
                            .arg(driver->escapeIdentifier(column, QSqlDriver::FieldName), ROWID,
                                 driver->escapeIdentifier(tableName(), QSqlDriver::TableName));
    // The model reads a single row back through the filter after each write.
    if (!filter().isEmpty())
        statement += QStringLiteral(" where ") + filter();
    const QString order = orderByClause();
    if (!order.isEmpty())
        statement += u' ' + order;
    return statement;
}

bool RowidTableModel::insertRowIntoTable(const QSqlRecord& values)
{
    // SQLite numbers the new row itself.
    QSqlRecord written = values;
    if (const int at = written.indexOf(ROWID); at >= 0)
        written.setGenerated(at, false);
    return signalIfRefused(QSqlTableModel::insertRowIntoTable(written));
}

bool RowidTableModel::updateRowInTable(int row, const QSqlRecord& values)
{
    return signalIfRefused(QSqlTableModel::updateRowInTable(row, values));
}

bool RowidTableModel::deleteRowFromTable(int row)
{
    return signalIfRefused(QSqlTableModel::deleteRowFromTable(row));
}

bool RowidTableModel::signalIfRefused(bool written)
{
    if (!written)
        Q_EMIT writeFailed(lastError().text());
    return written;
}

ListEditor::ListEditor(main_::MyMainWindow* mainWindow, ListTable table,
                       std::function<void()> afterSave)
    : QWidget(nullptr)
    , mainWindow(mainWindow)
    , table(std::move(table))
    , afterSave(std::move(afterSave))
{
}

ListEditor::~ListEditor() = default;

void ListEditor::initTable(QTableView* tableView)
{
    view = tableView;
    model = createModel();
    view->setModel(model.get());
    view->resizeColumnsToContents();
    connect(model.get(), &RowidTableModel::writeFailed, this, &ListEditor::reportLater);
}

void ListEditor::reportLater(const QString& error)
{
    // Shown once the action is over: not inside the view's commit of a cell,
    // and once for a refusal the view meets again as it closes the editor.
    if (refusals.isEmpty())
        QMetaObject::invokeMethod(this, &ListEditor::reportRefusals, Qt::QueuedConnection);
    if (!refusals.contains(error))
        refusals << error;
}

void ListEditor::reportRefusals()
{
    mainWindow->logError(std::exchange(refusals, {}).join(u'\n'));
}

void ListEditor::present()
{
    ui_scale::fit_to_screen(this);
    show();
}

std::unique_ptr<RowidTableModel> ListEditor::createModel()
{
    auto created = std::make_unique<RowidTableModel>(table.table, table.column);
    created->setEditStrategy(QSqlTableModel::OnFieldChange);
    created->select();
    created->setHeaderData(0, Qt::Horizontal, table.header);
    view->horizontalHeader()->setStretchLastSection(true);
    return created;
}

void ListEditor::addRow()
{
    QSqlRecord record = model->record();
    // Not a null text, which would be stored as NULL.
    record.setValue(0, QStringLiteral(""));
    if (!model->insertRecord(-1, record))
        return;
    model->select();
    view->edit(model->index(model->rowCount() - 1, 0));
}

void ListEditor::saveRows()
{
    model->submitAll();
    if (afterSave)
        afterSave();
}

void ListEditor::deleteRow()
{
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    if (selected.size() != 1) {
        mainWindow->logError(QStringLiteral("Dokładnie jeden wiersz musi być zaznaczony!"));
        return;
    }
    // A refused removal stays pending: submitting it again at once would
    // only repeat the refusal.
    if (model->removeRow(selected.first().row()))
        model->submitAll();
}

} // namespace list_editor
