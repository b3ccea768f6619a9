/*
 * Draws one PDF of pseudo-random lines and times three readers on it: bench::count_document, an
 * external pdftotext process and a direct poppler-qt6 loop. All of them get the path from pdf(),
 * which makes the file on its first call. main has to create the QGuiApplication before the
 * benchmarks run, because that call draws text.
 */
#include "bench/counted_documents.h"

#include "Main/counting.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <poppler-qt6.h>

#include <random>

// A 300-page PDF read by extract_text and counted, beside Debian's pdftotext
// on the same file and a bare poppler-qt6 loop over the pages' words.

namespace {

constexpr int PAGES = 300;
// Twenty-four lines of about 75 characters: about 1,800 characters a page.
constexpr int LINES_PER_PAGE = 24;
constexpr int WORDS_PER_LINE = 9;

QString line(std::mt19937& random)
{
    QString text;
    for (int i = 0; i < WORDS_PER_LINE; ++i) {
        if (i > 0)
            text += u' ';
        text += QString::fromUtf8(bench::random_word(random));
    }
    return text;
}

const QString& pdf()
{
    static const QTemporaryDir folder;
    // The lambda runs once. folder stands first because the lambda writes into it, and being
    // static it keeps the file until exit.
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("dokument.pdf"));
        QPdfWriter writer(file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // At 72 dpi one unit is one point: the baselines run from 80 to 80 + 28 * 23 = 724.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        std::mt19937 random(2024);
        for (int page = 0; page < PAGES; ++page) {
            if (page > 0)
                writer.newPage();
            for (int i = 0; i < LINES_PER_PAGE; ++i)
                painter.drawText(60, 80 + 28 * i, line(random));
        }
        // Ending the painter finishes the file, which must be complete before its path is handed
        // out.
        painter.end();
        return file;
    }();
    return path;
}

void countPdf(benchmark::State& state)
{
    bench::count_document(state, pdf());
}

void pdftotext(benchmark::State& state)
{
    const QTemporaryDir folder;
    const QString output = folder.filePath(QStringLiteral("tekst.txt"));
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {pdf(), output});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            state.SkipWithError("pdftotext failed (package poppler-utils)");
            return;
        }
    }
}

void barePoppler(benchmark::State& state)
{
    for (auto _ : state) {
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf());
        qsizetype characters = 0;
        for (int i = 0; i < document->numPages(); ++i) {
            for (const auto& word : document->page(i)->textList())
                characters += word->text().size();
        }
        benchmark::DoNotOptimize(characters);
    }
}

// pdftotext does its work in a child process, whose CPU time is not the benchmark's own, so all
// three are compared by wall clock.
BENCHMARK(countPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(barePoppler)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must come before QGuiApplication, which picks its platform plugin when constructed. A value
    // already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QPdfWriter needs the fonts of a GUI application.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
