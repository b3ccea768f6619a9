/*
 * Times the counter window's reactions against a plain table. main builds the real window on a
 * temporary data folder, replaces text extraction with one fixed text and lists the documents
 * before the benchmarks run. They share that window through a global pointer, so a benchmark that
 * changes the list has to restore it.
 */
#include "Main/MyCounter.h"
#include "Main/config.h"
#include "Main/counting.h"
#include "Main/logs.h"
#include "Main/main.h"

#include "ui_licznik.h"

#include <QApplication>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

// The counter with 200 listed documents of 300 pages each: the refresh when
// one more result arrives and the recount after an option or page-size
// change, beside a bare table refreshed with the same texts.

namespace {

constexpr int DOCUMENTS = 200;
constexpr int PAGES = 300;

// Borrowed from the main window in main; valid while that window lives.
MyCounter::MyCounter* counter = nullptr;

QStringList documentPaths()
{
    QStringList paths;
    for (int i = 0; i < DOCUMENTS; ++i)
        paths << QStringLiteral("/dokumenty/dokument-%1.docx").arg(i);
    return paths;
}

// About 1,800 characters a page, words of Polish length.
const QString& document()
{
    // Built once and then shared. Whole lines are added until the length reaches 300 * 1800 =
    // 540,000 UTF-16 units.
    static const QString text = [] {
        const QString line = QStringLiteral("Zaświadcza się, że tłumaczenie jest zgodne z "
                                            "oryginałem\tdokumentu przedstawionego do wglądu.\n");
        QString whole;
        while (whole.size() < PAGES * 1800)
            whole += line;
        return whole;
    }();
    return text;
}

void deliver()
{
    // The pool must be idle first, so that events posted by its readers are already queued when
    // they are processed.
    counting::reader_pool().waitForDone();
    QApplication::processEvents();
}

void resultArrives(benchmark::State& state)
{
    int added = 0;
    for (auto _ : state) {
        // Listing the file is setup and stays outside the timing. The token is taken from the
        // entry just added and handed back with the text.
        state.PauseTiming();
        const QString path = QStringLiteral("/dokumenty/dodany-%1.docx").arg(++added);
        counter->addFiles({path});
        const quint64 token = counter->files.back().token;
        state.ResumeTiming();
        counter->fileExtracted(path, token, document());
    }
    // Lets outstanding reads finish, then restores the 200 documents, since the 20 passes have
    // grown the list to 220.
    deliver();
    counter->clearFiles();
    counter->addFiles(documentPaths());
    deliver();
}
// A fixed count keeps the list from growing far beyond 200 while it is measured.
BENCHMARK(resultArrives)->Iterations(20)->Unit(benchmark::kMillisecond);

void optionChange(benchmark::State& state)
{
    for (auto _ : state)
        counter->counter_ui->entersCheckBox->click();
}
BENCHMARK(optionChange)->Unit(benchmark::kMillisecond);

void pageSizeChange(benchmark::State& state)
{
    // Each pass of a run sets a value one higher, from 1126, as setting the same number again
    // would change nothing.
    int value = 1125;
    for (auto _ : state)
        counter->counter_ui->pageChars->setValue(++value);
}
BENCHMARK(pageSizeChange)->Unit(benchmark::kMillisecond);

// The baseline: the same cells set on a plain table, and one document
// counted as the counting module counts it.
void bareRefresh(benchmark::State& state)
{
    // The table takes ownership of the items.
    QTableWidget table(DOCUMENTS + 1, 5);
    for (int row = 0; row <= DOCUMENTS; ++row) {
        for (int column = 0; column < 5; ++column)
            table.setItem(row, column, new QTableWidgetItem);
    }
    table.show();
    qint64 total = 0;
    for (auto _ : state) {
        const qint64 chars = counting::count_characters(document());
        // The growing total gives the cells new texts on each pass.
        total += chars;
        for (int row = 0; row <= DOCUMENTS; ++row) {
            for (int column = 0; column < 5; ++column)
                table.item(row, column)->setText(QString::number(total + column));
        }
    }
}
BENCHMARK(bareRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir data;
    // Set before QApplication, which picks its platform when constructed; a value from the
    // environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qputenv("ZEQ_DATA_DIR", data.path().toLocal8Bit());
    config::ensure_data_dir();

    main_::MyMainWindow mainWindow;
    mainWindow.showCounter();
    counter = mainWindow.counter.get();
    // Replaced before files are added, so the made-up paths need not exist on disk.
    counter->extract = [](const QString&) { return document(); };
    counter->addFiles(documentPaths());
    deliver();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    deliver();
    mainWindow.closeConnection();
    logs::shutdown_logging();
    return 0;
}
