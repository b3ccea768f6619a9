#include "Main/MyStats.h"
#include "Main/config.h"
#include "Main/db.h"
#include "Main/gui/matplotWidgetFile.h"
#include "Main/logs.h"
#include "Main/main.h"
#include "Main/stats.h"
#include "bench/main_window_bench.h"

#include "ui_wiklor.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

// Refreshes of the statistics tab over 20,000 orders of twelve years (or as
// many as the switch --orders=N asks, at the same rate), each beside the
// bare run of its own statements, and the paint that follows.

namespace {

constexpr int DEFAULT_ORDERS = 20000;
int orders = DEFAULT_ORDERS;
constexpr int CUSTOMERS = 800;
constexpr int YEARS = 12;
// Orders reach this many days past today, as orders entered ahead do.
constexpr int AHEAD = 30;

using bench::window;

QDate first_day()
{
    return stats::today().addYears(-YEARS).addDays(1);
}

// Every day of the twelve years.
qint64 whole_span()
{
    return first_day().daysTo(stats::today()) + 1;
}

void fill_database(const QString& path)
{
    std::mt19937 random(2024);
    const QStringList kinds = {QStringLiteral("Organ państwowy"), QStringLiteral("Biuro tłumaczeń"),
                               QStringLiteral("Firma"), QStringLiteral("Osoba prywatna")};
    db::SqliteConnection connection(path);
    connection.execute("begin");
    for (int id = 1; id <= CUSTOMERS; ++id)
        connection.execute("insert into customer (id, name, customer_type) values (?, ?, ?)",
                           {id, QStringLiteral("Klient %1").arg(id), kinds[id % kinds.size()]});
    // 20,000 orders in twelve years and the days ahead, a longer history or a
    // shorter one for another count: the recent days hold as many orders.
    const qint64 days = whole_span() + AHEAD;
    const QDate last = first_day().addDays(days);
    for (int id = 1; id <= orders; ++id) {
        const QDate start = last.addDays(-qint64(orders - id) * days / DEFAULT_ORDERS);
        connection.execute(
            "insert into translation (id, customer_id, translation_type, translation_comb, "
            "start_date, final_price, expenses, author_tax) values (?, ?, ?, ?, ?, ?, ?, ?)",
            {id, 1 + int(random() % CUSTOMERS), QStringLiteral("Pisemne poświadczone"),
             QStringLiteral("z angielskiego na polski"), start.toString(Qt::ISODate),
             QString::number(std::uniform_int_distribution(20, 2000)(random)) +
                 QStringLiteral(".5"),
             id % 4 ? QVariant(QStringLiteral("12.30")) : QVariant(),
             id % 5 ? QStringLiteral("0") : QStringLiteral("50%")});
    }
    connection.execute("commit");
}

struct Choice {
    const char* type;
    const char* period;
    bool whole;
};

constexpr Choice CHOICES[] = {
    {"ogólne", "dzienne", false},
    {"szczegółowe", "dzienne", true},
    {"szczegółowe", "miesięczne", true},
    {"lista", "dzienne", true},
};

void choose(const Choice& choice)
{
    window->statsType = QString::fromUtf8(choice.type);
    window->statsPeriod = QString::fromUtf8(choice.period);
    window->statsDays = choice.whole ? whole_span() : 60;
}

void label(benchmark::State& state, const Choice& choice)
{
    state.SetLabel(std::string(choice.type) + ", " + choice.period + ", " +
                   (choice.whole ? "twelve years" : "60 days"));
}

void refresh(benchmark::State& state)
{
    const Choice& choice = CHOICES[state.range(0)];
    choose(choice);
    for (auto _ : state)
        window->stats->initStatsTab();
    label(state, choice);
    state.counters["orders"] = orders;
    if (const auto* table =
            qobject_cast<QTableWidget*>(window->ui->statsWidget->scrollArea->widget()))
        state.counters["rows"] = table->rowCount();
    else
        state.counters["bars"] = double(window->ui->statsWidget->canvas->ax.bars.value(0).x.size());
}
BENCHMARK(refresh)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The refresh's own statements, stepped to their end on the same connection.
void statements(benchmark::State& state)
{
    const Choice& choice = CHOICES[state.range(0)];
    choose(choice);
    const double tax = window->stats->tax;
    const stats::SpanDates span = stats::span_dates(window->statsDays);
    const bool list = QString::fromUtf8(choice.type) == QStringLiteral("lista");
    const auto step = [](QSqlQuery query) {
        while (query.next()) {
        }
    };
    for (auto _ : state) {
        step(db::exec_query(stats::TAX_EXPENSES_SELECT(), {span.first_excluded}));
        step(db::exec_query(stats::STATS_SELECT(), {tax, span.today, span.first_excluded}));
        if (list)
            step(db::exec_query(stats::LIST_SELECT(), {tax, span.first_excluded}));
    }
    label(state, choice);
}
BENCHMARK(statements)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// What the tab shows after the refresh, painted into an image of a full-screen tab.
void paint(benchmark::State& state)
{
    const Choice& choice = CHOICES[state.range(0)];
    choose(choice);
    window->stats->initStatsTab();
    QWidget* shown = window->ui->statsWidget->scrollArea->widget();
    QImage image(shown->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        shown->render(&image);
    label(state, choice);
    state.counters["width"] = shown->width();
    state.counters["height"] = shown->height();
}
BENCHMARK(paint)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--orders=", 9) == 0)
            orders = std::atoi(argv[i] + 9);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return bench::run_on_main_window(argc, argv, fill_database, [](main_::MyMainWindow& shown) {
        shown.ui->tabWidget->setCurrentWidget(shown.ui->statistics);
    });
}
