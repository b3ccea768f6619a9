#pragma once

#include <QSqlTableModel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QTableView;

namespace main_ {
class MyMainWindow;
}

// The editor of a one-column list table (the tags, the stock remarks): the
// window logic its twin windows share.
namespace list_editor {

// A table model over a one-column table without a key. Rows are told apart by
// SQLite's rowid, selected after the column and kept from the views, so that
// a write reaches exactly the row the user touched even where texts repeat.
class RowidTableModel : public QSqlTableModel {
    Q_OBJECT

public:
    RowidTableModel(const QString& table, const QString& column);

    bool select() override;
    int columnCount(const QModelIndex& parent = {}) const override;

Q_SIGNALS:
    // A statement of the model was refused; the text is the model's error.
    void writeFailed(const QString& error);

protected:
    QString selectStatement() const override;
    bool insertRowIntoTable(const QSqlRecord& values) override;
    bool updateRowInTable(int row, const QSqlRecord& values) override;
    bool deleteRowFromTable(int row) override;

private:
    bool signalIfRefused(bool written);

    QString column;
};

// What a twin edits: its table, the table's column and the column's header.
struct ListTable {
    QString table;
    QString column;
    QString header;
};

// A top-level window over one list table. A subclass builds its form on the
// window, then calls initTable() and present(). Every committed change is
// written at once, so closing the window needs no step of its own.
class ListEditor : public QWidget {
    Q_OBJECT

public:
    ~ListEditor() override;

    // Stores an empty row, reloads and opens the editor on it.
    void addRow();
    // Submits what is still pending, then runs the after-save step.
    void saveRows();
    // Removes the one selected row; the list keeps a blank row in its place
    // until the next reload.
    void deleteRow();

protected:
    ListEditor(main_::MyMainWindow* mainWindow, ListTable table,
               std::function<void()> afterSave = {});

    void initTable(QTableView* tableView);
    // Fits the window to the screen and shows it, not modal.
    void present();

    main_::MyMainWindow* mainWindow;
    std::unique_ptr<RowidTableModel> model;

private:
    std::unique_ptr<RowidTableModel> createModel();
    void reportLater(const QString& error);
    void reportRefusals();

    ListTable table;
    std::function<void()> afterSave;
    QTableView* view = nullptr;
    QStringList refusals;
};

} // namespace list_editor
