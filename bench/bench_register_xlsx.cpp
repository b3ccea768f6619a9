/*
 * Times writing the order register to an XLSX file, through documents::generateSkorvenal and
 * through plain libxlsxwriter calls. main fills a database in a temporary directory, loads the
 * rows into entries once and closes the connection, so that no query is timed. Both benchmarks
 * then read entries and write to the same target, with one argument choosing the wrap option and,
 * for the bare loop, a second choosing blank cells.
 */
#include "bench/register_database.h"

#include "Main/config.h"
#include "Main/db/register.h"
#include "Main/documents.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <string>
#include <vector>

// The register workbook of the 20,000 orders with a sheet per year, beside
// a bare libxlsxwriter loop writing the same texts, made beforehand, to one
// sheet with the same two formats: once as the library writes them (an
// empty text leaves no cell) and once with the formatted blank cells the
// workbook has in their place.

namespace {

QList<QVariantList> entries;
QString target;

// Argument 0 gives Nie and 1 gives Tak, used both as the option and in the label.
const char* wrapChoice(const benchmark::State& state)
{
    return state.range(0) ? "Tak" : "Nie";
}

void registerWorkbook(benchmark::State& state)
{
    const QString wrap = QString::fromLatin1(wrapChoice(state));
    for (auto _ : state)
        documents::generateSkorvenal(target, entries,
                                     QStringLiteral("Każdy rok w osobnej zakładce"), wrap);
    state.SetLabel(wrapChoice(state));
    state.counters["rows"] = double(entries.size());
}
BENCHMARK(registerWorkbook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void bareLibxlsxwriter(benchmark::State& state)
{
    const QString wrap = QString::fromLatin1(wrapChoice(state));
    const bool blanks = state.range(1) != 0;
    // Converted before the loop, so that only the library's work is timed. Row 0 is the header, so
    // entries[0] becomes row 1.
    std::vector<std::vector<std::string>> rows;
    rows.emplace_back();
    for (const QString& cell : documents::SKORVENAL_HEADERS())
        rows.back().push_back(cell.toStdString());
    for (const QVariantList& entry : entries) {
        rows.emplace_back();
        for (const QString& cell : documents::skorvenal_row(entry, wrap))
            rows.back().push_back(cell.toStdString());
    }
    const QByteArray path = QFile::encodeName(target);
    for (auto _ : state) {
        lxw_workbook* book = workbook_new(path.constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Wendolium");
        lxw_format* bold = workbook_add_format(book);
        format_set_bold(bold);
        format_set_text_wrap(bold);
        format_set_align(bold, LXW_ALIGN_VERTICAL_TOP);
        lxw_format* plain = workbook_add_format(book);
        format_set_text_wrap(plain);
        format_set_align(plain, LXW_ALIGN_VERTICAL_TOP);
        for (lxw_row_t row = 0; row < rows.size(); ++row)
            for (lxw_col_t column = 0; column < rows[row].size(); ++column) {
                lxw_format* format = row == 0 ? bold : plain;
                // libxlsxwriter keeps a blank cell only when it has a format, so the format is
                // passed here too.
                if (blanks && rows[row][column].empty())
                    worksheet_write_blank(sheet, row, column, format);
                else
                    worksheet_write_string(sheet, row, column, rows[row][column].c_str(), format);
            }
        // Writes the file and frees the book with its sheet and formats, so it belongs in every
        // iteration.
        if (workbook_close(book) != LXW_NO_ERROR)
            state.SkipWithError("the workbook was not written");
    }
    state.SetLabel(std::string(wrapChoice(state)) + (blanks ? ", blank cells" : ""));
    state.counters["rows"] = double(entries.size());
}
// Two values for each argument make four runs.
BENCHMARK(bareLibxlsxwriter)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    qputenv("ZEQ_DATA_DIR", data.path().toLocal8Bit());
    config::ensure_data_dir();
    bench::fill_database(config::db_path());
    {
        // The block ends the life of db before removeDatabase, as Qt requires: a connection still
        // referenced would be reported as in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(config::db_path());
        if (!db.open())
            return 1;
        entries =
            register_::get_skorvenal(QStringLiteral("1980-01-01"), QStringLiteral("2099-12-31"),
                                     1000000, QStringLiteral("wszystkie"))
                .rows;
    }
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    // A missing or extra row would change the amount of work, so the program ends before any
    // benchmark.
    if (entries.size() != bench::ORDERS)
        return 1;
    // The directory object lives to the end of main, so the folder of target exists during all the
    // runs.
    target = QDir(data.path()).filePath(QStringLiteral("wendolium.xlsx"));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
