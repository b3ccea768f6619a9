#pragma once

#include "Main/customers.h"
#include "Main/logs.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <memory>

class Ui_zleceniodawcaWidget;

namespace main_ {
class MyMainWindow;
}

namespace MyPrices {
class MyPrices;
}

namespace MyTranslation {
class MyTranslation;
}

// The window of one customer; the checks and the cleaning of what it stores
// are the customers module's.
namespace MyCustomer {

class MyCustomer : public QWidget {
    Q_OBJECT

public:
    // A window on the stored customer `item_id`, or on a new one for 0; a
    // `translation` window receives the customer once it is stored. It
    // shows itself.
    explicit MyCustomer(main_::MyMainWindow* mainWindow, qint64 item_id = 0,
                        MyTranslation::MyTranslation* translation = nullptr);
    ~MyCustomer() override;

    void saveCustomer();
    void deleteCustomer();
    // Fills the name, address and REGON of the customer, or of the payer,
    // from the register of VAT taxpayers by the NIP typed. The register is
    // asked on a worker thread; the window stays usable and shows that it
    // waits until the answer has been written or shown.
    void fillFromRegistry(bool payer = false);
    // The customer's price list; one still shown is brought to the front.
    void openPrices();
    customers::ColumnValues formValues() const;

    qint64 item_id;
    QPointer<MyTranslation::MyTranslation> translation;
    main_::MyMainWindow* mainWindow;
    std::unique_ptr<Ui_zleceniodawcaWidget> cust_ui;
    // While shown, it keeps this window past its closing.
    std::unique_ptr<MyPrices::MyPrices> prices;
    logs::Logger logger{QStringLiteral("Main.MyCustomer")};

private:
    void showRegistryLookup(bool running);
    void showRegistryFailure(std::exception_ptr error);
    void loadCustomer();
    customers::CheckedFields checkedFields() const;
    void insertCustomer(const customers::ColumnValues& values);
    void updateCustomer(const customers::ColumnValues& values);
};

} // namespace MyCustomer
