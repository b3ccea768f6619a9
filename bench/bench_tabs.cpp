#include "bench/register_database.h"

#include "Main/config.h"
#include "Main/db.h"
#include "Main/logs.h"
#include "Main/main.h"
#include "bench/main_window_bench.h"

#include "ui_wiklor.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QMainWindow>
#include <QProcess>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

// Fills of the translations and Wendolium tabs from a database of 20,000
// orders, beside a bare QTableWidget doing the same steps with plain items.

namespace {

using bench::window;

// A list is fitted only once it is shown: the fills measure the shown tab.
void showTab(QTableWidget* table)
{
    window->ui->tabWidget->setCurrentWidget(table->parentWidget());
    QApplication::processEvents();
}

void translationsTab(benchmark::State& state)
{
    showTab(window->ui->myTranslationsTableWidget);
    window->limit = QString::number(state.range(0));
    for (auto _ : state)
        window->initTranslationsTab();
    state.counters["rows"] = window->ui->myTranslationsTableWidget->rowCount();
}
BENCHMARK(translationsTab)->Arg(200)->Arg(bench::ORDERS)->Unit(benchmark::kMillisecond);

// The same query, texts, sorting and sizing, with plain items and Qt's own
// fit of every row.
void bareTableWidget(benchmark::State& state)
{
    QTableWidget table;
    table.setSortingEnabled(true);
    table.horizontalHeader()->setMinimumSectionSize(17);
    table.horizontalHeader()->setStretchLastSection(true);
    table.verticalHeader()->setMinimumSectionSize(20);
    table.verticalHeader()->setDefaultSectionSize(25);
    const register_::SqlConditions where = register_::translation_conditions({});
    for (auto _ : state) {
        QSqlQuery query = db::exec_query(register_::translations_statement(where.conditions, true),
                                         where.params + QVariantList{qint64(state.range(0))});
        const QList<QVariantList> rows = register_::rows_of(query);
        table.clear();
        table.setRowCount(int(rows.size()));
        table.setColumnCount(int(main_::TRANSLATIONS_TAB_HEADERS().size()));
        table.setHorizontalHeaderLabels(main_::TRANSLATIONS_TAB_HEADERS());
        table.setSortingEnabled(false);
        for (int row = 0; row < rows.size(); ++row) {
            const QStringList cells = main_::translation_tab_row(rows[row]);
            for (int column = 0; column < cells.size(); ++column)
                table.setItem(row, column, new QTableWidgetItem(cells[column]));
        }
        table.setSortingEnabled(true);
        table.resizeColumnsToContents();
        table.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table.horizontalHeader()->setStretchLastSection(true);
        table.resizeRowsToContents();
    }
    state.counters["rows"] = table.rowCount();
}
BENCHMARK(bareTableWidget)->Arg(200)->Arg(bench::ORDERS)->Unit(benchmark::kMillisecond);

void skorvenalTab(benchmark::State& state)
{
    showTab(window->ui->myWendoliumTableWidget);
    window->limit = QString::number(state.range(0));
    for (auto _ : state)
        window->initSkorvenalTab();
    state.counters["rows"] = window->ui->myWendoliumTableWidget->rowCount();
}
BENCHMARK(skorvenalTab)->Arg(200)->Arg(bench::ORDERS)->Unit(benchmark::kMillisecond);

// The register entries the tab shows, as its fill queries them.
void skorvenalQuery(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(register_::get_skorvenal(
            QStringLiteral("1980-01-01"), QStringLiteral("2099-12-31"), qint64(state.range(0))));
}
BENCHMARK(skorvenalQuery)->Arg(200)->Unit(benchmark::kMillisecond);

// The main window's construction and first show on the same database: the
// program's start as the user waits for it.
void mainWindowStart(benchmark::State& state)
{
    window->closeConnection();
    for (auto _ : state) {
        main_::MyMainWindow started;
        started.showMaximized();
        QApplication::processEvents();
        started.closeConnection();
    }
    window->newDBConnection();
}
BENCHMARK(mainWindowStart)->Unit(benchmark::kMillisecond);

// The baseline of the start: a bare window with four tabs, each with an
// empty table, constructed, shown and closed the same way; `shown` runs
// while it is shown.
void showBareWindow(const std::function<void()>& shown = {})
{
    QMainWindow bare;
    auto* tabs = new QTabWidget;
    for (const char* name : {"Zleceniodawcy", "Tłumaczenia", "Wendolium", "Statystyki"})
        tabs->addTab(new QTableWidget, QString::fromUtf8(name));
    bare.setCentralWidget(tabs);
    bare.showMaximized();
    QApplication::processEvents();
    if (shown)
        shown();
}

void bareWindowStart(benchmark::State& state)
{
    for (auto _ : state)
        showBareWindow();
}
BENCHMARK(bareWindowStart)->Unit(benchmark::kMillisecond);

const char CHILD_SWITCH[] = "--start-and-quit";

// The resident memory of this process and the part of it that maps files
// (the libraries and their data), in kB, as the line the started process
// writes.
QByteArray resident_memory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    QByteArray line;
    for (const QByteArray& field : status.readAll().split('\n'))
        if (field.startsWith("VmRSS:") || field.startsWith("RssFile:"))
            line += field.simplified() + ' ';
    return line;
}

// The start as the user waits for it: a process of this program that opens
// the window (the main window or the bare one), shows it and ends, timed
// by the clock as this process only waits. The counters are its resident
// memory once shown, in MB, and the file-backed part of it.
void startProcess(benchmark::State& state, const char* which)
{
    double resident = 0;
    double files = 0;
    for (auto _ : state) {
        QProcess started;
        started.setStandardErrorFile(QProcess::nullDevice());
        started.start(QCoreApplication::applicationFilePath(),
                      {QString::fromLatin1(CHILD_SWITCH), QString::fromLatin1(which)});
        if (!started.waitForFinished(-1) || started.exitCode() != 0)
            state.SkipWithError("the started process failed");
        const QList<QByteArray> memory = started.readAllStandardOutput().split(' ');
        resident += memory.value(1).toDouble() / 1024;
        files += memory.value(4).toDouble() / 1024;
    }
    state.counters["resident_MB"] =
        benchmark::Counter(resident, benchmark::Counter::kAvgIterations);
    state.counters["files_MB"] = benchmark::Counter(files, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(startProcess, mainWindow, "main")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(startProcess, bareWindow, "bare")->Unit(benchmark::kMillisecond)->UseRealTime();

int start_and_quit(int argc, char** argv, const QString& which)
{
    QApplication app(argc, argv);
    const auto report = [] { std::fputs(resident_memory().constData(), stdout); };
    if (which == QStringLiteral("bare")) {
        showBareWindow(report);
        return 0;
    }
    main_::MyMainWindow started;
    started.showMaximized();
    QApplication::processEvents();
    report();
    started.closeConnection();
    logs::shutdown_logging();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The started processes find the screen and the data folder set below.
    if (argc == 3 && qstrcmp(argv[1], CHILD_SWITCH) == 0)
        return start_and_quit(argc, argv, QString::fromLatin1(argv[2]));
    return bench::run_on_main_window(argc, argv,
                                     [](const QString& path) { bench::fill_database(path); });
}
