/*
 * Times an invoice printout stage by stage on a main window with a filled database: the template
 * data alone, data and render together, then both with saving as PDF, ODT or HTML. Each stage
 * repeats the one before it, so the cost of a step is the difference between two figures. The
 * callback in main has to run before the benchmarks, since it inserts the orders and sets the
 * folder they write to.
 */
#include "Main/config.h"
#include "Main/db.h"
#include "Main/documents.h"
#include "Main/jinja/template.h"
#include "Main/logs.h"
#include "Main/main.h"
#include "bench/main_window_bench.h"

#include <QApplication>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

// An invoice of 20 orders of one customer from the data to the saved file,
// beside a bare print of the same HTML to a printer set up the same way.

namespace {

// Bounds both the inserts and the list of ids, so that every id asked for exists.
constexpr int ORDERS = 20;

using bench::window;
// Directory of the database, set in main; empty until then.
QString folder;

// Only adds to an existing database: the tables must be there, and so must the translator row,
// since an update creates none.
void fill_database(const QString& path)
{
    db::SqliteConnection connection(path);
    // One transaction around all statements saves SQLite a commit to disk for each insert.
    connection.execute("begin");
    connection.execute(
        "update translator set name = 'Anna Kowalska', street = 'ul. Piotrkowska 120 m. 5', "
        "code = '90-006', city = 'Łódź', NIP = '7251234560', bank_name = 'PKO Bank Polski', "
        "account_number1 = '12 1020 3352 0000 1502 0123 4567', current_invoice_number = 7");
    connection.execute("insert into customer (id, name, customer_type, street, code, city, NIP) "
                       "values (1, 'Biuro Tłumaczeń Verba s.c.', 'Biuro tłumaczeń', "
                       "'ul. Marszałkowska 84/92 lok. 15', '00-514', 'Warszawa', '5272689012')");
    for (int id = 1; id <= ORDERS; ++id) {
        // Every fourth order is billed as one whole document.
        const bool whole = id % 4 == 0;
        // Order 1 has 1 + 1 % 5 = 2 pages and costs 2 * 44.07 + 5 = 93.14. Order 4 has 5 pages and
        // costs 225.35, but its page price is bound as a null string.
        connection.execute(
            "insert into translation (id, customer_id, translation_type, translation_comb, "
            "skorvenal_id, page_count, page_price, final_price, copies, page_copy_price, "
            "document_type, start_date, end_date, invoice_date, payment_type, payment_days, "
            "author_tax, VAT, currency, count_type, delivery_price, delivery_on_bill) "
            "values (?, 1, 'Pisemne poświadczone', 'z angielskiego na polski', ?, ?, ?, ?, '1', "
            "'5.0', 'Akt urodzenia', '2026-03-02', '2026-03-09', '2026-03-10', 'przelew', '14', "
            "'0', '', 'PLN', 'Stron', '', 'NIE')",
            {id, QStringLiteral("%1/2026").arg(id), QString::number(1 + id % 5),
             whole ? QString() : QStringLiteral("44.07"),
             QString::number((1 + id % 5) * 44.07 + 5, 'f', 2)});
    }
    connection.execute("commit");
}

QVariantList order_ids()
{
    QVariantList ids;
    for (int id = 1; id <= ORDERS; ++id)
        ids << QString::number(id);
    return ids;
}

// What the printout command does for "faktura.txt" before the preview.
QString rendered_invoice()
{
    auto data = documents::generateArgumentsJinja(*window, order_ids(), false, true, true);
    // The number has to be set before template_variables reads the data.
    data->invoice.id = QStringLiteral("7/2026");
    return window->jinja_env->getTemplate(QStringLiteral("faktura.txt"))
        ->render(documents::template_variables(*data));
}

void templateData(benchmark::State& state)
{
    for (auto _ : state) {
        auto data = documents::generateArgumentsJinja(*window, order_ids(), false, true, true);
        benchmark::DoNotOptimize(documents::template_variables(*data));
    }
}
BENCHMARK(templateData)->Unit(benchmark::kMillisecond);

void render(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(rendered_invoice());
}
BENCHMARK(render)->Unit(benchmark::kMillisecond);

// The data, the render and the file, in each format.
void wholePath(benchmark::State& state, const char* format)
{
    // The path carries no extension and is the same for all formats and iterations.
    const QString path = folder + QStringLiteral("/7_2026");
    for (auto _ : state)
        documents::saveDocument(rendered_invoice(), QString::fromLatin1(format), path);
}
// The second argument only names the run, as in wholePath/PDF; the third is what the function gets
// as format.
BENCHMARK_CAPTURE(wholePath, PDF, "PDF")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wholePath, ODT, "ODT")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wholePath, HTML, "HTML")->Unit(benchmark::kMillisecond);

// Loading the same HTML into a document and printing it, nothing more.
void bareQtPrint(benchmark::State& state)
{
    // Rendered once, ahead of the loop, so that only loading and printing are timed.
    const QString html = rendered_invoice();
    const QString path = folder + QStringLiteral("/bare.pdf");
    for (auto _ : state) {
        QTextDocument document;
        document.setHtml(html);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        document.print(&printer);
    }
}
BENCHMARK(bareQtPrint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_on_main_window(argc, argv, [](const QString& db_path) {
        folder = QFileInfo(db_path).path();
        fill_database(db_path);
    });
}
