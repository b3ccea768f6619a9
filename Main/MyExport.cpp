/*
 * Collects a date range and the export options and passes them on as plain strings. A change of
 * the file format runs file_format_changed, which rewords the sheet choices; export_skorvenal
 * later reads the texts then shown. Both buttons end in close, and closeEvent brings the main
 * window back.
 */
#include "Main/MyExport.h"

#include "Main/clock.h"
#include "Main/main.h"
#include "Main/ui_scale.h"

#include "ui_eksport.h"

#include <QCloseEvent>

namespace MyExport {

namespace {

const QString DATE_FORMAT = QStringLiteral("yyyy-MM-dd");

} // namespace

MyExport::MyExport(main_::MyMainWindow* mainWindow)
    : QWidget(nullptr)
    , mainWindow(mainWindow)
    , export_ui(std::make_unique<Ui_exportWidget>())
{
    export_ui->setupUi(this);
    Ui_exportWidget& ui = *export_ui;
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &MyExport::export_skorvenal);
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &QWidget::close);

    const QDate today = clock_::today();
    // Five calendar years back, with a day that does not exist moved to the month's last:
    // 2024-02-29 gives 2019-02-28.
    ui.startDateEdit->setDate(today.addYears(-5));
    ui.startDateEdit->setCalendarPopup(true);
    ui.endDateEdit->setDate(today);
    ui.endDateEdit->setCalendarPopup(true);

    connect(ui.fileFormatComboBox, &QComboBox::currentTextChanged, this,
            &MyExport::file_format_changed);
    ui_scale::fit_to_screen(this);
    show();
}

MyExport::~MyExport() = default;

void MyExport::file_format_changed(const QString& file_format)
{
    Ui_exportWidget& ui = *export_ui;
    const bool pdf = file_format.startsWith(QStringLiteral("PDF"));
    ui.textWrapComboBox->setEnabled(!pdf);
    if (!pdf) {
        // The form's own texts come back through retranslateUi, which undoes the PDF wording
        // below.
        ui.retranslateUi(this);
        return;
    }
    // Only the wording changes, not the index; since currentText is what is exported,
    // saveSkorvenal receives these page texts for a PDF.
    ui.sheetsComboBox->setItemText(0, QStringLiteral("Każdy rok od nowej strony"));
    ui.sheetsComboBox->setItemText(1, QStringLiteral("Wszystkie rekordy razem"));
}

void MyExport::export_skorvenal()
{
    const Ui_exportWidget& ui = *export_ui;
    mainWindow->saveSkorvenal(
        ui.startDateEdit->date().toString(DATE_FORMAT),
        ui.endDateEdit->date().toString(DATE_FORMAT), ui.exportTypeComboBox->currentText(),
        ui.sheetsComboBox->currentText(), ui.orderComboBox->currentText(),
        ui.textWrapComboBox->currentText(), ui.fileFormatComboBox->currentText());
    close();
}

void MyExport::closeEvent(QCloseEvent* event)
{
    mainWindow->showMaximized();
    event->accept();
}

} // namespace MyExport
