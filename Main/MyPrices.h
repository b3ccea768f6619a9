#pragma once

#include <QList>
#include <QSqlTableModel>
#include <QStringList>
#include <QWidget>

#include <memory>

class Ui_pricesWidget;

namespace main_ {
class MyMainWindow;
}

// One customer's own prices, a row per language pair.
namespace MyPrices {

// The rows of one customer in table `prices`. The pair name is the row's
// link to its pair, so it is shown but not edited.
class PriceListModel : public QSqlTableModel {
    Q_OBJECT

public:
    static constexpr int PAIR_COLUMN = 2;

    explicit PriceListModel(qint64 customer_id);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

class MyPrices : public QWidget {
    Q_OBJECT

public:
    // It shows itself; every pair without a row for the customer gets one,
    // stored at once.
    MyPrices(main_::MyMainWindow* mainWindow, qint64 customer_id);
    ~MyPrices() override;

    void showCustomerName();
    // The pairs that have no row of this customer yet.
    QStringList getLanguages() const;
    void fillPrices();
    std::unique_ptr<PriceListModel> createModel() const;
    void initTable();
    // Writes every edit, all or none.
    void saveChanges();

    qint64 customer_id;
    main_::MyMainWindow* mainWindow;
    std::unique_ptr<Ui_pricesWidget> prices_ui;
    std::unique_ptr<PriceListModel> model;

private:
    struct Edit {
        QVariant id;
        int column;
        QVariant value;
    };

    QList<Edit> pendingEdits() const;
    bool submitAtOnce();
    void restore(const QList<Edit>& edits);
};

} // namespace MyPrices
