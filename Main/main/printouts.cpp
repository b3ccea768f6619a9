/*
 * Turns a template and a set of orders into a printout the user can preview and save.
 * generatePrintout gathers the data, has renderPrintout make the HTML and opens the preview, whose
 * save button leads back to savePrintout; both share one PrintoutRun meanwhile. An invoice without
 * a number gets one only peeked at for the preview. It is assigned to the orders after the file is
 * written, so a preview closed unsaved assigns nothing.
 */
#include "Main/main.h"

#include "Main/MyPrintouts.h"
#include "Main/PrintoutPreview.h"
#include "Main/db/numbering.h"
#include "Main/documents.h"
#include "Main/errors.h"
#include "Main/fsutil.h"
#include "Main/gui/dialogs.h"
#include "Main/gui/progress.h"
#include "Main/utils.h"

#include <QDir>
#include <QFileInfo>

namespace main_ {

// What one printout shares with its save step while the preview is open.
struct MyMainWindow::PrintoutRun {
    bool is_bill = false;
    QVariantList id_list;
    // Set only when the invoice had no number of its own; its presence is what makes savePrintout
    // assign one.
    std::optional<QString> new_number;
    QString html;
    QString file_name;
    bool saved = false;
};

QString MyMainWindow::_invoice_counter(bool is_bill)
{
    return numbering::invoice_counter(is_bill);
}

std::optional<QString> MyMainWindow::generatePrintout(const QString& template_name,
                                                      const QVariantList& id_list)
{
    PrintoutRun run;
    // A bill is an invoice too: "rachunek" in the name sets both flags, "faktura" alone only
    // is_invoice, and a contract template neither.
    run.is_bill = template_name.contains(u"rachunek");
    const bool is_invoice = run.is_bill || template_name.contains(u"faktura");

    std::optional<documents::TemplateData> data =
        documents::generateArgumentsJinja(*this, id_list, false, true, is_invoice);
    if (!data)
        return std::nullopt;
    run.id_list = data->id_list;

    // An invoice that already has a number keeps it, and new_number stays empty. If peeking gives
    // none, the printout goes on unnumbered and is titled after its template.
    if (is_invoice && utils::as_text(data->invoice.id).isEmpty()) {
        run.new_number = peekInvoiceNumber(run.is_bill);
        if (run.new_number)
            data->invoice.id = *run.new_number;
    }
    const QString invoice_id = is_invoice ? utils::as_text(data->invoice.id) : QString();

    std::optional<QString> html =
        renderPrintout(template_name, documents::template_variables(*data));
    if (!html)
        return std::nullopt;
    run.html = std::move(*html);
    run.file_name = documents::suggested_file_name(invoice_id, template_name,
                                                   output_format.toString(), QDate::currentDate());

    const QString title =
        invoice_id.isEmpty() ? MyPrintouts::template_title(template_name) : invoice_id;
    // The callback holds `run` by reference, which works because exec returns only once the
    // preview is closed.
    PrintoutPreview::PrintoutPreview preview(
        this, title, run.html,
        [this, &run](const QTextDocument* document) { return savePrintout(run, document); });
    preview.exec();

    if (!run.saved)
        return std::nullopt;
    return utils::as_text(data->invoice.id);
}

std::optional<QString> MyMainWindow::renderPrintout(const QString& template_name,
                                                    jinja::Dict variables)
{
    QString html;
    const QPointer<MyMainWindow> alive(this);
    // The work holds the environment and the variables itself, as the window
    // may go before the render ends, which its budget bounds.
    const progress::Outcome rendered =
        progress::run(this, QStringLiteral("Tworzenie wydruku…"),
                      [&html, &template_name, env = jinja_env,
                       variables = std::move(variables)](const progress::Report&) {
                          html = documents::render_printout(*env, template_name, variables);
                      });
    // `alive` is tested first, since `closed` is a member and the window may have been destroyed
    // during the render.
    if (!alive || closed || !rendered.ran)
        return std::nullopt;
    // An InvalidValue becomes a message and no printout; any other exception goes on to the
    // caller.
    if (rendered.failure) {
        try {
            std::rethrow_exception(rendered.failure);
        } catch (const errors::InvalidValue& error) {
            logError(error.message());
            return std::nullopt;
        }
    }
    return html;
}

bool MyMainWindow::savePrintout(PrintoutRun& run, const QTextDocument* document)
{
    const QString path =
        dialogs::save_file(this, QStringLiteral("Zapisz wydruk"),
                           QDir(PrintoutPreview::last_save_dir()).filePath(run.file_name));
    if (path.isEmpty())
        return false;
    // Writing comes before numbering, so that a file that cannot be written leaves the orders
    // without a number.
    try {
        documents::saveDocument(run.html, output_format.toString(), path, document);
    } catch (const fsutil::IoError& error) {
        logError(QStringLiteral("Nie udało się zapisać pliku ") + path + QStringLiteral(": ") +
                 error.message());
        return false;
    }
    PrintoutPreview::remember_save_dir(QFileInfo(path).absolutePath());
    // If the assignment is refused, `saved` stays false although the file is already on disk.
    if (run.new_number) {
        if (!assignInvoiceNumber(*run.new_number, run.id_list, run.is_bill))
            return false;
        // The lists and the orders' open windows show the number they now carry.
        QStringList ids;
        for (const QVariant& id : run.id_list)
            ids << utils::as_text(id);
        refreshTranslationRows(ids);
        Q_EMIT invoiceNumbered(*run.new_number, ids);
    }
    run.saved = true;
    return true;
}

std::optional<QString> MyMainWindow::peekInvoiceNumber(bool is_bill)
{
    const numbering::InvoiceNumber peeked = numbering::peek_invoice_number(is_bill);
    // The text is handed over on success as well, when it is empty.
    logError(peeked.error);
    return peeked.number;
}

bool MyMainWindow::assignInvoiceNumber(const QString& invoice_number, const QVariantList& id_list,
                                       bool is_bill)
{
    const QString failure = numbering::assign_invoice_number(invoice_number, id_list, is_bill);
    logError(failure);
    return failure.isEmpty();
}

void MyMainWindow::showPrintouts()
{
    // The new window is built before the pointer lets go of an earlier one, which is then
    // destroyed.
    printouts = std::make_unique<MyPrintouts::MyPrintoutsPrint>(this);
}

} // namespace main_
