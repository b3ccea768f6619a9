/*
 * Builds a synthetic register in memory and times two ways of writing it to a PDF in a temporary
 * folder. main creates the Qt application and the folder, then fills the two parallel lists the
 * benchmarks read: the entries handed to the PDF generator and the ready cell texts. The generator
 * gets the texts back through a callback, while the baseline walks them directly, so both draw the
 * same strings. Both lists and the folder must be ready before the benchmarks run.
 */
#include "Main/db/register.h"
#include "Main/skorvenal_pdf.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

// The register of 20,000 entries as a PDF, a section per year, beside a bare
// writer drawing the same texts in equal columns without any measuring.

namespace {

constexpr int ENTRIES = 20000;

// Points at a local of main, which owns it, so it is valid only while main runs.
QTemporaryDir* folder = nullptr;
QList<QVariantList> entries;
// Parallel to entries: the cells of entry i are at index i, in the order of HEADERS.
QList<QStringList> texts;

const QStringList HEADERS = {"Numer\nwendolium",
                             "Data przyjęcia",
                             "Data zwrotu",
                             "Zleceniodawca",
                             "Nazwa dokumentu",
                             "Data wystawienia",
                             "Język dokumentu",
                             "Uwagi",
                             "Czynność",
                             "Liczba\nstron",
                             "Liczba\nkopii",
                             "Pobrane\nwynagrodzenie",
                             "Opis tłumaczenia ustnego",
                             "Powód\nodmowy"};

// Appends to both lists in step, so it is meant to be called once, before any benchmark reads
// them.
void make_entries()
{
    const QStringList customers = {"Jan Kowalski", "Biuro Tłumaczeń Verba s.c.",
                                   "Sąd Okręgowy w Łodzi, II Wydział Cywilny",
                                   "Anna Nowak-Wiśniewska"};
    const QStringList documents = {
        "Akt urodzenia", "Świadectwo pracy wraz z załącznikami i pieczęciami urzędowymi",
        "Umowa sprzedaży samochodu osobowego marki Škoda Octavia", "Dyplom ukończenia studiów"};
    for (int i = 0; i < ENTRIES; ++i) {
        // Integer division spreads the entries over 2019 to 2024 in rising order: i = 3333 gives
        // 19998 / 20000 = 0, so 2019, and i = 3334 gives 2020. The last, 19999, gives 2024.
        const int year = 2019 + i * 6 / ENTRIES;
        // Days stop at 28, so the date is valid in every month: i = 13 gives 2019-02-14.
        const QString date = QStringLiteral("%1-%2-%3")
                                 .arg(year)
                                 .arg(1 + i % 12, 2, 10, QChar('0'))
                                 .arg(1 + i % 28, 2, 10, QChar('0'));
        // Sized so that CURRENCY is still a valid index; the columns not set below stay invalid
        // variants.
        QVariantList entry(register_::skorvenal_entry::CURRENCY + 1);
        entry[register_::skorvenal_entry::START_DATE] = date;
        // Holds the index into texts, not the number printed in the first cell; row_texts relies
        // on it.
        entry[register_::skorvenal_entry::NUMBER] = i;
        entries << entry;
        texts << QStringList{
            QStringLiteral("%1/%2").arg(i % 3000 + 1).arg(year),
            date,
            date,
            customers[i % 4] +
                QStringLiteral("\nul. Piotrkowska %1 m. 5\n90-006 Łódź").arg(i % 1500),
            documents[i % 4] + QStringLiteral(" nr %1/%2").arg(i).arg(i % 97),
            date + QStringLiteral("\nUrząd Stanu Cywilnego nr %1").arg(i % 300),
            i % 3 ? "niemiecki" : "angielski",
            i % 5 ? "kopia" : "oryginał z pieczęcią, stan dobry, dwie strony zszyte",
            "Tłumaczenie pisemne na język polski",
            QString::number(1 + i % 17),
            QString::number(i % 3),
            QStringLiteral("%1,00").arg(50 + i % 400),
            "",
            ""};
    }
}

QStringList row_texts(const QVariantList& entry)
{
    return texts[entry[register_::skorvenal_entry::NUMBER].toInt()];
}

void baseline(benchmark::State& state)
{
    for (auto _ : state) {
        // The painter is declared after the writer and so is destroyed first, which ends the
        // document inside the timed iteration.
        QPdfWriter writer(folder->filePath("baseline.pdf"));
        writer.setResolution(skorvenal_pdf::RESOLUTION);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        QPainter painter(&writer);
        QFont font;
        font.setPointSizeF(7.0);
        painter.setFont(font);
        const double column = writer.width() / 14.0;
        // A fixed row of 12 mm in device units, at 25.4 mm to the inch.
        const double row = 12 * skorvenal_pdf::RESOLUTION / 25.4;
        double y = 0.0;
        for (const QStringList& cells : texts) {
            // Breaks the page before a row that would cross the bottom edge, so no row is split.
            if (y + row > writer.height()) {
                writer.newPage();
                y = 0.0;
            }
            for (int c = 0; c < 14; ++c)
                painter.drawText(QRectF(c * column, y, column, row), Qt::TextWordWrap, cells[c]);
            y += row;
        }
    }
}
BENCHMARK(baseline)->Unit(benchmark::kMillisecond)->Iterations(1);

void register_pdf(benchmark::State& state)
{
    double measured = 0;
    double laid_out = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Reset in every iteration, so that each run records its own first progress call.
        bool first = true;
        skorvenal_pdf::generateSkorvenalPDF(folder->filePath("wendolium.pdf"), entries,
                                            "Każdy rok od nowej strony", HEADERS, row_texts,
                                            "Wendolium", "Okres: od 2019-01-01 do 2024-12-31",
                                            [&](qsizetype done, qsizetype total) {
                                                // The time to the first progress call counts as
                                                // measuring, and the halfway step as the end of
                                                // layout. A step that is never reported leaves its
                                                // counter at 0.
                                                if (first)
                                                    measured = double(timer.elapsed());
                                                first = false;
                                                if (done == total / 2)
                                                    laid_out = double(timer.elapsed());
                                            });
    }
    // Phases of the last run, cumulative from its start.
    state.counters["measured_ms"] = measured;
    state.counters["laid_out_ms"] = laid_out;
}
BENCHMARK(register_pdf)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Comes before the benchmark library reads the arguments, so Qt takes out its own switches
    // first; drawing text also needs it.
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    folder = &dir;
    make_entries();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kB, so 204800 prints as 200 MB. It is the peak of the whole
    // process, test data included.
    fprintf(stderr, "peak memory: %ld MB\n", usage.ru_maxrss / 1024);
    return 0;
}
