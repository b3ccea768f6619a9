// The Wendolium tab: the register query, its order and limit, and the rows.
#include "Main/main.h"

#include "Main/MyExport.h"
#include "Main/MyTranslation.h"
#include "Main/documents.h"
#include "Main/errors.h"
#include "Main/fsutil.h"
#include "Main/gui/dialogs.h"
#include "Main/gui/progress.h"
#include "Main/skorvenal_pdf.h"

#include "ui_wiklor.h"

#include <QFileInfo>
#include <QTableWidget>

#include <memory>

namespace main_ {

// Whatever rows came back are returned even when there is an error to log, so callers check for an
// empty list, not for a failure.
QList<QVariantList> MyMainWindow::querySkorvenal(const QString& condition,
                                                 const QVariantList& params)
{
    register_::Rows entries = register_::query_skorvenal(condition, params);
    logError(entries.error);
    return entries.rows;
}

// A value the query refuses is logged and gives an empty list, which a caller cannot tell from a
// period without entries. Exceptions of other types pass through.
QList<QVariantList> MyMainWindow::getSkorvenal(const QString& start_date, const QString& end_date,
                                               const QVariant& limit, const QString& export_type,
                                               const QString& order)
{
    try {
        register_::Rows entries =
            register_::get_skorvenal(start_date, end_date, limit, export_type, order);
        logError(entries.error);
        return entries.rows;
    } catch (const errors::InvalidValue& invalid) {
        logError(invalid.message());
        return {};
    }
}

void MyMainWindow::initSkorvenalTab()
{
    // The tab has no period of its own: the dates are set wide apart, and `limit` is what bounds
    // the list.
    const QList<QVariantList> entries =
        getSkorvenal(QStringLiteral("1980-01-01"), QStringLiteral("2099-12-31"), limit);
    QTableWidget* table = ui->myWendoliumTableWidget;
    // loadTable comes first: it also cancels a fill still waiting for the tab to be shown, and the
    // fitting after it measures the loaded cells. Column 0 takes the spare width.
    loadTable(table, SKORVENAL_TAB_HEADERS(), entries, register_::skorvenal_entry::ID,
              skorvenal_tab_row);
    fitToWindow(table, 0);
}

// The order's entry under the register's own condition, so an order outside the register gives an
// empty list. The space before "and" keeps it apart from the condition it is joined to.
QList<QVariantList> MyMainWindow::registerEntriesOf(const QVariant& translation_id)
{
    return querySkorvenal(register_::SKORVENAL_CONDITIONS().value(register_::REGISTER_EXPORT) +
                              QStringLiteral(" and t.id = ?"),
                          {translation_id});
}

void MyMainWindow::insertToSkorvenalTab(const QVariant& translation_id)
{
    QTableWidget* table = ui->myWendoliumTableWidget;
    // A list not filled yet will read the entry with the rest.
    if (waitsForFill(table))
        return;
    const QList<QVariantList> entries = registerEntriesOf(translation_id);
    if (entries.isEmpty())
        return;
    // The row's id is read from the entry, as loadTable does, so that findTableRow later matches
    // this row like the loaded ones.
    insertTableRow(table, skorvenal_tab_row(entries.first()),
                   entries.first().value(register_::skorvenal_entry::ID));
}

void MyMainWindow::updateSkorvenalTab(const QVariant& translation_id)
{
    QTableWidget* table = ui->myWendoliumTableWidget;
    // The table is searched before the database: an order without a row, for instance one left out
    // by the limit, costs no query and is not added here.
    const std::optional<int> row = findTableRow(table, translation_id);
    if (!row)
        return;
    const QList<QVariantList> entries = registerEntriesOf(translation_id);
    if (entries.isEmpty())
        return;
    refreshTableRow(table, *row, skorvenal_tab_row(entries.first()),
                    entries.first().value(register_::skorvenal_entry::ID));
}

void MyMainWindow::showWendolium()
{
    const std::optional<QVariant> id = first_selected_id(ui->myWendoliumTableWidget);
    if (!id)
        return;
    // A register row carries the id of its order, so a double click opens the order itself. The
    // list owns the window from here on.
    trans_ui_list.keep(std::make_unique<MyTranslation::MyTranslation>(this, id->toLongLong()));
}

void MyMainWindow::showExport()
{
    exportWindow = std::make_unique<MyExport::MyExport>(this);
    showMinimized();
}

// Exports a period in three stages: the entries are read, the user names the file, and only then
// is it written under a progress window. Giving up at any question leaves no file written.
void MyMainWindow::saveSkorvenal(const QString& start_date, const QString& end_date,
                                 const QString& export_type, const QString& sheets_type,
                                 const QString& order, const QString& text_wrap,
                                 const QString& file_format)
{
    // The high limit stands in for the tab's own, so that the export is not cut to what the tab
    // lists.
    const QList<QVariantList> entries =
        getSkorvenal(start_date, end_date, 1000000, export_type, order);
    if (entries.isEmpty()) {
        logWarning(QStringLiteral("Brak wpisów do wyeksportowania."));
        return;
    }
    // Only the start of the chosen format counts: a text beginning with "PDF" gives a PDF,
    // anything else a workbook.
    const bool pdf = file_format.startsWith(QStringLiteral("PDF"));
    const QString extension = pdf ? QStringLiteral(".pdf") : QStringLiteral(".xlsx");
    QString file_name =
        dialogs::save_file(this, QStringLiteral("Zapisz wendolium do pliku"), QString(),
                           pdf ? QStringLiteral("PDF (*.pdf)") : QStringLiteral("Excel (*.xlsx)"));
    logger.debug(QStringLiteral("Creating skorvenal"));
    if (file_name.isEmpty())
        return;
    // The comparison ignores case: for a workbook "raport.XLSX" stays as typed, "raport" becomes
    // "raport.xlsx" and "raport.pdf" becomes "raport.pdf.xlsx".
    if (!file_name.toLower().endsWith(extension)) {
        file_name += extension;
        // The dialog confirmed replacing only the name as typed.
        if (QFileInfo::exists(file_name) &&
            !askYesNo(QStringLiteral("Plik %1 już istnieje. Czy chcesz go zastąpić?")
                          .arg(QFileInfo(file_name).fileName())))
            return;
    }

    // Only the PDF prints the title and the period; the workbook is given neither.
    const QString title = register_::SKORVENAL_TITLES().value(export_type);
    const QString subtitle =
        QStringLiteral("Okres: od ") + start_date + QStringLiteral(" do ") + end_date;
    // This runs off the window's thread, so it uses only the arguments and locals captured here
    // and touches no member of the window.
    const auto write = [&](const progress::Report& progress) {
        if (!pdf) {
            documents::generateSkorvenal(file_name, entries, sheets_type, text_wrap, progress);
            return;
        }
        skorvenal_pdf::generateSkorvenalPDF(
            file_name, entries, sheets_type, documents::SKORVENAL_HEADERS(),
            // The wrapping choice is the workbook's: a PDF breaks its lines itself.
            [](const QVariantList& entry) { return documents::skorvenal_row(entry, QString()); },
            title, subtitle, progress);
    };
    // The main window is minimised while the export window is open.
    QWidget* shown = this;
    if (exportWindow && exportWindow->isVisible())
        shown = exportWindow.get();
    const progress::Outcome written =
        progress::run(shown, QStringLiteral("Eksportowanie wendolium…"), write);
    // The work never started, so there is neither a success nor a failure to report.
    if (!written.ran)
        return;
    // The failure is thrown again on this thread to be sorted by type; a type not caught below
    // goes on to the caller.
    try {
        if (written.failure)
            std::rethrow_exception(written.failure);
    } catch (const fsutil::IoError& error) {
        // The file is named already: its reason alone is what is new.
        reportExportFailure(file_name, error.reason().isEmpty() ? error.message() : error.reason());
        return;
    } catch (const errors::InvalidValue& error) {
        reportExportFailure(file_name, error.message());
        return;
    }
    logSuccess(QStringLiteral("Wendolium za okres ") + start_date + QStringLiteral(" - ") +
               end_date + QStringLiteral(" zostało wyeksportowane"));
}

// Must be called from within a catch block: the log entry takes the exception being handled, and
// outside one there is none. The user's message gets only the reason.
void MyMainWindow::reportExportFailure(const QString& file_name, const QString& reason)
{
    logger.exception(logs::Level::Error, QStringLiteral("Błąd eksportu wendolium do %s"),
                     {file_name}, std::current_exception());
    logError(QStringLiteral("Nie udało się zapisać wendolium do pliku ") + file_name +
             QStringLiteral(": ") + reason);
}

} // namespace main_
