#pragma once

#include <QDate>
#include <QHash>
#include <QList>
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

// The window of one translation order, and the arithmetic of its prices.
namespace MyTranslation {

// The column of `languages` that holds each translation type's page price;
// the column of `prices` is the same name without "_price". A refusal has
// none. Only these names are ever put into SQL text.
const QHash<QString, QString>& PRICE_COLUMNS();

inline constexpr char ORAL_PKWIU[] = "74.30.12.0";
inline constexpr char WRITTEN_PKWIU[] = "74.30.11.0";

// A number typed into the form, decimal comma accepted, empty as 0. Throws
// errors::InvalidValue for anything else, infinity, not-a-number and digit
// groups ("1_000") included, so that no such value reaches a price.
double parse_number(const QString& text);

// A stored date ("yyyy-MM-dd", a time after it ignored); today when the
// value is missing or no such date.
QDate to_qdate(const QVariant& text);

// Today's date as the window sees it.
QDate today();

// The fields the final price is computed from.
struct PriceFields {
    QString page_price;
    QString pages_count;
    QString copies;
    QString page_copy_price;
    QString transport;
};

// A recomputed final price: the new text, or none to keep the one shown,
// and the message for a field that holds no number.
struct FinalPrice {
    std::optional<QString> text;
    QString error;
};

// The net price: the pages, each additional copy at the copy price per unit,
// and the postage, rounded to the cent with ties to even. Without a page
// price or count nothing changes, and no message says so.
FinalPrice final_price(const PriceFields& fields);

// The caption of the page price for a unit of count; none for an unknown
// unit, which keeps the caption shown.
std::optional<QString> page_price_caption(const QString& unit);

// The customer id at the end of a customer list entry (name, city and id
// joined by commas); none for an empty entry.
std::optional<qint64> customer_id_of(const QString& entry);

// A customer's own (page price, copy price) for a pair; none when its page
// price is not set. `error` is the database's text of a failure.
struct IndividualPrice {
    std::optional<std::pair<QString, QString>> prices;
    QString error;
};
IndividualPrice individual_price(const QString& price_column, qint64 customer_id,
                                 const QString& languages_comb);

// What a choice of customer, type and pair puts into the page and copy
// price fields; a field without a value keeps its text. `priced` says that
// the prices were looked up, so the final price is to follow.
struct DefaultPrices {
    std::optional<QString> page_price;
    std::optional<QString> copy_price;
    bool priced = false;
    QStringList errors;
};
DefaultPrices default_prices(std::optional<qint64> customer_id, const QString& type,
                             const QString& pair);

// The column values of one save, in the order of the statements' column lists.
using ColumnValues = QList<std::pair<QString, QVariant>>;

// A whole number typed into the form, blanks around ignored, empty as 0.
// Throws errors::InvalidValue for anything else, a decimal included.
qint64 parse_whole_number(const QString& text);

// What the checks of a save look at, as the form shows it.
struct SaveInput {
    QString customer;
    QString type;
    QString final_price;
    QString vat;
    QDate start_date;
    QDate end_date;
    QDate document_date;
    bool undated_document = false;
    QString number;
    QString page_price;
    QString pages_count;
    QString document_type;
    QString document_creator;
    QString notes;
};

// The message of the first check the input fails, in the order the user is
// told about them; empty when it passes them all. Asks the settings whether
// the translator is a VAT payer only where that matters.
QString first_failed_check(const SaveInput& input);

// Whether a type is entered in the Wendolium with a number.
bool is_certified(const QString& type);

QString insert_statement(const ColumnValues& values);
// Sets the given columns of the row ":ID".
QString update_statement(const ColumnValues& values);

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

    ColumnValues formValues() const;
    void assignSkorvenalNumber();
    void saveTranslation();

    void setTranslationPath(const QString& path);
    void deletePathToTranslation();
    void savePathToTranslation();
    void searchCustomer();
    void customerToDocCreator();
    void copyTrnaslation();
    // The printout chooser for this order alone.
    void showPrintouts();

    main_::MyMainWindow* mainWindow;
    qint64 item_id;
    std::unique_ptr<Ui_translationWidget> trans_ui;
    // The customer window newCustomer opened last.
    std::unique_ptr<MyCustomer::MyCustomer> tmp;
    // The printout chooser showPrintouts opened last.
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

    SaveInput saveInput() const;
    // The columns that other windows and commands write as well, as the
    // form shows them.
    QVariantMap sharedValues() const;
    bool customerExists(qint64 customer_id);
    bool insertRecord(ColumnValues values);
    bool updateRecord(const ColumnValues& values);
    // Whether the folder commands may act: only on a stored order.
    bool savedForFolder();

    // The shared columns as this window last loaded, saved or set them. An
    // update writes one of them only when the form has changed it since, so
    // that an invoice number, a paid flag or a register number written
    // meanwhile by another window or command is not overwritten.
    QVariantMap known;
};

} // namespace MyTranslation
