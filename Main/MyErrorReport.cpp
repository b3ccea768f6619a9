/*
 * Shows an error report for approval and sends it while the dialog waits. Typing in either field
 * runs updateDetails, which rebuilds the preview from the same report, address and description
 * that sendAndWait hands to send_report. sendAndWait turns a background request into a plain
 * return value through a nested event loop. sendReport reads three states from it: null ends
 * quietly, a text is shown and leaves the dialog open, and an empty string thanks the user and
 * closes it.
 */
#include "Main/MyErrorReport.h"

#include "Main/gui/messages.h"
#include "Main/http.h"
#include "Main/ui_scale.h"

#include "ui_zgloszenie_bledu.h"

#include <QEventLoop>
#include <QPointer>

namespace MyErrorReport {

MyErrorReport::MyErrorReport(error_report::Report report, QString log_path, QWidget* parent)
    : QDialog(parent)
    , report(std::move(report))
    , log_path(std::move(log_path))
    , report_ui(std::make_unique<Ui_errorReportDialog>())
{
    report_ui->setupUi(this);
    // The parameter of the same name has been moved from by now, so the text is read through
    // this->, which names the member.
    report_ui->errorLabel->setText(
        QStringLiteral("Wystąpił nieoczekiwany błąd programu: ") + this->report.error +
        QStringLiteral("\n\nSzczegóły zapisano w pliku ") + this->log_path);
    report_ui->detailsEdit->hide();

    connect(report_ui->detailsButton, &QPushButton::toggled, report_ui->detailsEdit,
            &QWidget::setVisible);
    connect(report_ui->descriptionEdit, &QPlainTextEdit::textChanged, this,
            &MyErrorReport::updateDetails);
    connect(report_ui->emailEdit, &QLineEdit::textChanged, this, &MyErrorReport::updateDetails);
    connect(report_ui->sendButton, &QPushButton::clicked, this, &MyErrorReport::sendReport);
    connect(report_ui->cancelButton, &QPushButton::clicked, this, &MyErrorReport::reject);
    // textChanged fires only on a change, so the preview is filled once by hand for a user who
    // types nothing.
    updateDetails();

    setWindowModality(Qt::ApplicationModal);
    ui_scale::fit_to_screen(this);
    show();
}

// Defined here, where the Ui class is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
MyErrorReport::~MyErrorReport() = default;

QString MyErrorReport::email() const
{
    return report_ui->emailEdit->text();
}

QString MyErrorReport::description() const
{
    return report_ui->descriptionEdit->toPlainText();
}

void MyErrorReport::updateDetails()
{
    report_ui->detailsEdit->setPlainText(error_report::report_text(report, email(), description()));
}

void MyErrorReport::sendReport()
{
    // The window can be destroyed while the nested loop runs, so this is checked before any member
    // is used again.
    const QPointer<MyErrorReport> alive(this);
    std::optional<QString> failure;
    {
        const ui_scale::WaitCursor waiting;
        failure = sendAndWait();
    }
    if (!alive || !failure)
        return;
    if (!failure->isEmpty()) {
        messages::warning(this, QStringLiteral("Nie wysłano zgłoszenia"),
                          *failure + QStringLiteral("\n\nSzczegóły błędu są w pliku ") + log_path +
                              QStringLiteral(".\nMożesz też napisać do nas: ") +
                              error_report::CONTACT_URL());
        return;
    }
    messages::information(this, QStringLiteral("Zgłoszenie wysłane"),
                          QStringLiteral("Dziękujemy, zgłoszenie zostało wysłane."));
    if (alive)
        accept();
}

std::optional<QString> MyErrorReport::sendAndWait()
{
    // The request runs on a worker; this loop keeps the window painted
    // while no click or key reaches the program.
    QEventLoop loop;
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    std::optional<QString> failure;
    auto outcome = std::make_shared<QString>();
    // The worker gets copies of the report and both texts, so it reads no widget, and the shared
    // outcome lives as long as either side holds it.
    http::detail::run_in_background(
        this,
        [outcome, report = report, email = email(), description = description()] {
            try {
                error_report::send_report(report, email, description);
            } catch (const error_report::ErrorReportError& error) {
                *outcome = error.message();
            }
        },
        [&loop, &failure, outcome](std::exception_ptr error) {
            loop.quit();
            // A passed exception leaves failure null, so sendReport then shows no message of its
            // own.
            if (error)
                std::rethrow_exception(error);
            failure = *outcome;
        });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return failure;
}

} // namespace MyErrorReport
