#pragma once

#include "Main/orders.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QLineEdit;
class QSqlQuery;
class Ui_translationWidget;

namespace main_ {
class MyMainWindow;
}

namespace MyCustomer {
class MyCustomer;
}

namespace MyPrintouts {
class MyPrintoutsPrint;
}

// The window of one translation order; the arithmetic of its prices and the
// checks and statements of its save are the orders module's, its numbers the
// numbering module's.
namespace MyTranslation {

// The window's constants and conversions, which the order's logic holds.
using orders::ORAL_PKWIU;
using orders::parse_number;
using orders::PRICE_COLUMNS;
using orders::to_qdate;
using orders::WRITTEN_PKWIU;

class MyTranslation : public QWidget {
    Q_OBJECT

public:
    // A window on the stored order `item_id`, or on a new one for 0; it
    // shows itself.
    explicit MyTranslation(main_::MyMainWindow* mainWindow, qint64 item_id = 0);
    ~MyTranslation() override;

    void init_remarks();
    void init_tags();
    void init_customers();
    void init_translation_comb();

    std::optional<qint64> selectedCustomerId() const;
    std::optional<std::pair<QString, QString>> getIndividualPrice(const QString& price_column,
                                                                  qint64 customer_id,
                                                                  const QString& languages_comb);
    void updateDefaultPrice();
    void updateFinalPrice();
    void updateTranslationType();
    void updateLanguageComb();
    void updateIsEmptyDocumentDateBox();
    void updatePagePriceLabel();
    void lockVatForNonPayer(bool clear);
    void updateDefaultVAT();
    void updateDefaultTranslationType();
    void updateDefaultPaymentType();
    void updateDefaultCurrency();
    void updateDefaultInvoiceDeadline();
    void newCustomer();

    orders::ColumnValues formValues() const;
    // Shows the register number the save gave the order.
    void assignSkorvenalNumber(const QString& number);
    // Shows the invoice number a printout has just given the orders `ids`,
    // when this order is one of them.
    void takeInvoiceNumber(const QString& number, const QStringList& ids);
    void saveTranslation();

    void setTranslationPath(const QString& path);
    void deletePathToTranslation();
    void savePathToTranslation();
    void searchCustomer();
    void customerToDocCreator();
    void copyTrnaslation();
    // The printout chooser for this order alone.
    void showPrintouts();
    // The main window's accounting commands for this stored order; after
    // an invoice the form shows it as sent, with its number.
    void sendInvoice();
    void retrieveInvoice();

    main_::MyMainWindow* mainWindow;
    qint64 item_id;
    std::unique_ptr<Ui_translationWidget> trans_ui;
    // The customer window newCustomer opened last and the printout chooser
    // showPrintouts opened last; while one is shown, this window outlives
    // its own closing.
    std::unique_ptr<MyCustomer::MyCustomer> tmp;
    std::unique_ptr<MyPrintouts::MyPrintoutsPrint> printouts;

private:
    void connectCommands();
    void applyNewRecordDefaults();
    void loadRecord();
    void connectRepricing();
    void connectFinalPrice();
    // The current source language of the pair, empty when none is known.
    QString sourceLanguage() const;
    // A setting of the translator row into a field; the field keeps its text
    // without a row.
    void fillFromTranslator(const QString& statement, QLineEdit* field);
    void fillCustomers(QSqlQuery& query);

    orders::SaveInput saveInput() const;
    // The columns that other windows and commands write as well, as the
    // form shows them.
    QVariantMap sharedValues() const;
    bool customerExists(qint64 customer_id);
    // Write the order, and with `withNumber` its register number along with
    // it; each shows its outcome once the database is done.
    bool insertRecord(orders::ColumnValues values, bool withNumber);
    bool updateRecord(const orders::ColumnValues& values, bool withNumber);
    // Whether the folder commands may act: only on a stored order.
    bool savedForFolder();

    // The shared columns as this window last loaded, saved or set them. An
    // update writes one of them only when the form has changed it since, so
    // that an invoice number, a paid flag or a register number written
    // meanwhile by another window or command is not overwritten.
    QVariantMap known;
};

} // namespace MyTranslation
