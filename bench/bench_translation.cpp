#include "Main/MyTranslation.h"
#include "Main/config.h"
#include "Main/db.h"
#include "Main/logs.h"
#include "Main/main.h"
#include "Main/utils.h"
#include "bench/main_window_bench.h"

#include "ui_tlumaczenie.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Opening a stored order in the translation window on a database of 5,000
// customers and 300 language pairs, beside the bare form built and shown.

namespace {

constexpr int CUSTOMERS = 5000;
constexpr int PAIRS = 300;
constexpr qint64 ORDER = 1;

using bench::window;

void fill_database(const QString& path)
{
    db::SqliteConnection connection(path);
    connection.execute("begin");
    connection.execute("delete from languages");
    int pairs = 0;
    for (const QString& source : utils::languages()) {
        for (const QString& target : utils::languages()) {
            if (source == target || pairs == PAIRS)
                continue;
            ++pairs;
            const QString name =
                utils::phrases_of(source).source + u' ' + utils::phrases_of(target).target;
            connection.execute("insert into languages (translation_comb, gov_written_price, "
                               "gov_oral_price, com_written_price, com_oral_price, copy_price, "
                               "authorization_price, language_from, language_to) values (?, "
                               "'44.07', '74.94', '40', '90', '5', '22.03', ?, ?)",
                               {name, source, target});
        }
    }
    for (int id = 1; id <= CUSTOMERS; ++id)
        connection.execute(
            "insert into customer (id, name, city) values (?, ?, ?)",
            {id, QStringLiteral("Biuro Tłumaczeń Lingua %1").arg(id), QStringLiteral("Kraków")});
    for (int id = 1; id <= CUSTOMERS; id += 10)
        connection.execute("insert into prices (customer_id, languages_comb, gov_written, copy) "
                           "values (?, 'z angielskiego na polski', '50', '6')",
                           {id});
    connection.execute(
        "insert into translation (id, customer_id, translation_type, translation_comb, "
        "start_date, end_date, skorvenal_id, invoice_id, final_price, page_price, page_count, "
        "copies, page_copy_price, document_type, payed, currency, count_type, document_date, "
        "document_creator, notes, document_language, invoice_date) values (?, 4321, "
        "'Pisemne poświadczone', 'z angielskiego na polski', '2024-03-05', '2024-03-08', "
        "'12/2024', '3/2024', '151.5', '45.5', '3.0', '1', '5.0', 'Akt urodzenia', 'TAK', "
        "'PLN', 'Stron', '2001-02-03', 'USC Kraków', 'Dokument bez zastrzeżeń', 'angielski', "
        "'2024-03-10')",
        {ORDER});
    connection.execute("commit");
}

void openStoredOrder(benchmark::State& state)
{
    for (auto _ : state) {
        auto opened = std::make_unique<MyTranslation::MyTranslation>(window, ORDER);
        QApplication::processEvents();
        state.PauseTiming();
        opened.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(openStoredOrder)->Unit(benchmark::kMillisecond);

// The same form with none of the window's lists, load or wiring.
void bareForm(benchmark::State& state)
{
    for (auto _ : state) {
        auto widget = std::make_unique<QWidget>();
        Ui_translationWidget form;
        form.setupUi(widget.get());
        widget->show();
        QApplication::processEvents();
        state.PauseTiming();
        widget.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(bareForm)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_on_main_window(argc, argv, fill_database);
}
