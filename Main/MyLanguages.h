#pragma once

#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <memory>

class QLineEdit;
class Ui_languagesWidget;

namespace main_ {
class MyMainWindow;
}

// The window of the language pairs and their six default prices.
namespace MyLanguages {

// The price columns of `languages` in the order of the table, the fields and
// every statement of the window.
const QStringList& PRICE_COLUMNS();

class MyLanguages : public QWidget {
    Q_OBJECT

public:
    // It shows itself.
    explicit MyLanguages(main_::MyMainWindow* mainWindow);
    ~MyLanguages() override;

    // Stores the pair of the two chosen languages with the typed prices: a
    // new pair is inserted, a stored one gets the new prices.
    void addPrices();
    void delPrices();
    // Puts the official rates of the chosen pair into the three sworn
    // fields, or empties them when the pair has none.
    void fillOfficialPrices();
    // Shows the pair of the first selected cell in the edit row.
    void loadPrices();
    void initTable();

    main_::MyMainWindow* mainWindow;
    std::unique_ptr<Ui_languagesWidget> languages_ui;

private:
    // The six price fields in the order of PRICE_COLUMNS.
    QList<QLineEdit*> priceFields() const;
    QVariantList typedPrices() const;
};

} // namespace MyLanguages
