#pragma once

#include "Main/error_report.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class Ui_errorReportDialog;

namespace MyErrorReport {

// Asks whether a report of an unexpected error goes to the maker, lets the
// user add a description and an e-mail address and read exactly what would
// be sent. Nothing is sent before "Wyślij zgłoszenie". Shows itself,
// application-modal, when constructed.
class MyErrorReport : public QDialog {
    Q_OBJECT

public:
    MyErrorReport(error_report::Report report, QString log_path, QWidget* parent = nullptr);
    ~MyErrorReport() override;

    // As typed, not trimmed.
    QString email() const;
    QString description() const;

    void updateDetails();
    // Waits for the answer with the wait cursor while the window still
    // repaints; a failure leaves the window open with both fields.
    void sendReport();

    const error_report::Report report;
    const QString log_path;
    std::unique_ptr<Ui_errorReportDialog> report_ui;

private:
    // The error text for the user, or empty once the report is sent; null
    // when the window is gone before the answer.
    std::optional<QString> sendAndWait();
};

} // namespace MyErrorReport
