#include "Main/MyTranslation.h"
#include "Main/config.h"
#include "Main/db.h"
#include "Main/gui/messages.h"
#include "Main/logs.h"
#include "Main/main.h"
#include "Main/orders.h"
#include "Main/utils.h"
#include "bench/main_window_bench.h"
#include "bench/register_database.h"

#include "ui_tlumaczenie.h"
#include "ui_wiklor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <vector>

// The translation window on a database of 300 language pairs and, by the
// switches --customers=N (5,000) and --orders=N (20,000), as many customers
// and register orders: opening a stored order beside the bare form built
// and shown, and saving it, with 200 rows listed and with all, beside the
// bare UPDATE of what the save writes; and a long session that opens the
// order from the list and closes it again 1,000 times.

namespace {

constexpr int PAIRS = 300;

constexpr int SESSION = 1000;
constexpr int SAMPLE = 100;

int customers = 5000;
int orders = bench::ORDERS;

using bench::window;

// The newest order, numbered and certified: both lists show it.
qint64 stored_order()
{
    return orders;
}

void fill_database(const QString& path)
{
    bench::fill_database(path, orders, customers);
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
    for (int id = 1; id <= customers; id += 10)
        connection.execute("insert into prices (customer_id, languages_comb, gov_written, copy) "
                           "values (?, 'z angielskiego na polski', '50', '6')",
                           {id});
    // The stored order as the form fills it in full.
    connection.execute(
        "update translation set page_price = '45.5', page_copy_price = '5.0', count_type = "
        "'Stron', invoice_date = '2024-03-10', translation_comb = 'z angielskiego na polski' "
        "where id = ?",
        {stored_order()});
    connection.execute("update translator set name = 'Jan Tłumacz', last_backup = date('now')");
    connection.execute("commit");
}

// The boxes a save shows, shown nowhere.
class Quiet : public messages::Service {
public:
    QMessageBox::StandardButton show(messages::Kind, QWidget*, const QString&,
                                     const QString&) override
    {
        return QMessageBox::Yes;
    }
};

void openStoredOrder(benchmark::State& state)
{
    for (auto _ : state) {
        auto opened = std::make_unique<MyTranslation::MyTranslation>(window, stored_order());
        QApplication::processEvents();
        state.PauseTiming();
        opened.reset();
        state.ResumeTiming();
    }
    state.counters["customers"] = customers;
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

// Both lists hold `rows` rows at most, the stored order among them.
void listRows(qint64 rows)
{
    window->limit = QString::number(rows);
    window->initTranslationsTab();
    window->initSkorvenalTab();
    QApplication::processEvents();
}

// A save of the stored order whose notes changed: the update, the rows of
// both lists and the statistics refreshed. Argument: the rows listed, 0
// for all.
void saveOrder(benchmark::State& state)
{
    listRows(state.range(0) ? state.range(0) : orders);
    auto opened = std::make_unique<MyTranslation::MyTranslation>(window, stored_order());
    QPlainTextEdit* notes = opened->trans_ui->notes;
    int saves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        notes->setPlainText(QStringLiteral("Dokument bez zastrzeżeń, zapis %1").arg(++saves));
        state.ResumeTiming();
        opened->saveTranslation();
    }
    state.counters["rows"] = window->ui->myTranslationsTableWidget->rowCount();
    state.counters["orders"] = orders;
}
BENCHMARK(saveOrder)->Arg(200)->Arg(0)->Unit(benchmark::kMillisecond);

// The UPDATE of the form's columns that the save writes, alone.
void bareUpdate(benchmark::State& state)
{
    const auto opened = std::make_unique<MyTranslation::MyTranslation>(window, stored_order());
    const orders::ColumnValues values = opened->formValues();
    QVariantMap params{{QStringLiteral("ID"), stored_order()}};
    for (const auto& [name, value] : values)
        params.insert(name, value);
    const QString statement = orders::update_statement(values);
    int saves = 0;
    for (auto _ : state) {
        params[QStringLiteral("notes")] =
            QStringLiteral("Dokument bez zastrzeżeń, %1").arg(++saves);
        db::exec_query(statement, params);
    }
    state.counters["orders"] = orders;
}
BENCHMARK(bareUpdate)->Unit(benchmark::kMillisecond);

double resident_megabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> pages = statm.readAll().split(' ');
    return pages.size() > 1 ? pages[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// The CPU time of this thread, which the rest of the machine does not move.
double thread_cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The median, which a few opens slowed by the rest of the machine move little.
double median(std::vector<double> times)
{
    const auto middle = times.begin() + std::ptrdiff_t(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    return *middle;
}

// The order is opened as a double-click on its row opens it, shown, then
// closed as the user closes it. The time counts the opening and showing.
void openAndCloseInOneSession(benchmark::State& state)
{
    listRows(200);
    QTableWidget* list = window->ui->myTranslationsTableWidget;
    list->setCurrentCell(*main_::MyMainWindow::findTableRow(list, stored_order()), 0);
    for (auto _ : state) {
        std::vector<double> opening;
        std::vector<double> openingCpu;
        opening.reserve(SESSION);
        openingCpu.reserve(SESSION);
        const double start = resident_megabytes();
        double afterFirst = start;
        for (int i = 0; i < SESSION; ++i) {
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = thread_cpu_ms();
            window->showTranslation();
            QApplication::processEvents();
            opening.push_back(double(timer.nsecsElapsed()) / 1e6);
            openingCpu.push_back(thread_cpu_ms() - cpuStart);
            window->trans_ui_list.back()->close();
            QApplication::processEvents();
            if (i + 1 == SAMPLE)
                afterFirst = resident_megabytes();
        }
        const double end = resident_megabytes();
        const double first = median({opening.cbegin(), opening.cbegin() + SAMPLE});
        const double last = median({opening.cend() - SAMPLE, opening.cend()});
        const double firstCpu = median({openingCpu.cbegin(), openingCpu.cbegin() + SAMPLE});
        const double lastCpu = median({openingCpu.cend() - SAMPLE, openingCpu.cend()});
        state.counters["first100_ms"] = first;
        state.counters["last100_ms"] = last;
        state.counters["last_vs_first_pct"] = (last / first - 1) * 100;
        state.counters["first100_cpu_ms"] = firstCpu;
        state.counters["last100_cpu_ms"] = lastCpu;
        state.counters["cpu_last_vs_first_pct"] = (lastCpu / firstCpu - 1) * 100;
        state.counters["rss_start_MB"] = start;
        state.counters["growth_MB"] = end - start;
        state.counters["growth_after_first100_MB"] = end - afterFirst;
    }
}
BENCHMARK(openAndCloseInOneSession)->Iterations(1)->Unit(benchmark::kSecond);

// Takes --customers=N and --orders=N out of the arguments.
void read_switches(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--customers=", 12) == 0)
            customers = std::atoi(argv[i] + 12);
        else if (std::strncmp(argv[i], "--orders=", 9) == 0)
            orders = std::atoi(argv[i] + 9);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

} // namespace

int main(int argc, char** argv)
{
    read_switches(argc, argv);
    messages::install(std::make_unique<Quiet>());
    return bench::run_on_main_window(argc, argv, fill_database);
}
