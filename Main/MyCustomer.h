#pragma once

#include "Main/logs.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <utility>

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

// The window of one customer, with its checks and the cleaning of what is
// stored.
namespace MyCustomer {

// The columns the window loads and stores, in the order of its statements;
// the accounting columns are not among them.
const QStringList& CUSTOMER_COLUMNS();

// Each column with the value to store, in the order of CUSTOMER_COLUMNS.
using ColumnValues = QList<std::pair<QString, QString>>;

// A single-line value as stored: line feeds as blanks, no white space at
// either end.
QString clean_line(const QString& text);

// Whether the text holds exactly ten digits, counted by code point; any
// other character is ignored.
bool has_ten_digits(const QString& text);
// Whether every character is allowed in a phone number.
bool is_phone_number(const QString& text);
// Whether the text is a Polish postal code, "00-950".
bool is_postal_code(const QString& text);

// The typed texts the checks look at, uncleaned.
struct CheckedFields {
    QString name;
    QString nip;
    QString prefix;
    QString email;
    QString phone;
    QString phone2;
    QString code;
    QString country;
    QString payer_nip;
    QString payer_prefix;
};

// Why the customer cannot be saved, in the order the user is to read it;
// empty when it can. An empty name is reported alone.
QStringList customer_errors(const CheckedFields& fields);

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
    // from the register of VAT taxpayers by the NIP typed.
    void fillFromRegistry(bool payer = false);
    // The customer's price list; one still shown is brought to the front.
    void openPrices();
    ColumnValues formValues() const;

    qint64 item_id;
    QPointer<MyTranslation::MyTranslation> translation;
    main_::MyMainWindow* mainWindow;
    std::unique_ptr<Ui_zleceniodawcaWidget> cust_ui;
    std::unique_ptr<MyPrices::MyPrices> prices;
    logs::Logger logger{QStringLiteral("Main.MyCustomer")};

private:
    void loadCustomer();
    CheckedFields checkedFields() const;
    void insertCustomer(const ColumnValues& values);
    void updateCustomer(const ColumnValues& values);
};

} // namespace MyCustomer
