#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPdfWriter>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QPaintDevice;
class QPainter;
class QTextLayout;

// The register as a landscape A4 PDF: one font size and one set of column
// widths for the whole file, chosen so that the table is as low as possible.
namespace skorvenal_pdf {

inline constexpr double MAX_FONT_SIZE = 7.0;
inline constexpr double MIN_FONT_SIZE = 5.0;
inline constexpr double FONT_SIZE_STEP = 0.25;
inline constexpr double TITLE_FONT_SIZE = 12.0;
inline constexpr double FOOTER_FONT_SIZE = 7.0;
inline constexpr int RESOLUTION = 300;
inline constexpr double PAGE_MARGIN = 10;
inline constexpr double CELL_PADDING_X = 1.0;
inline constexpr double CELL_PADDING_Y = 0.7;
inline constexpr double GRID_WIDTH = 0.2;
inline constexpr double WIDTH_RESERVE = 1.02;
inline constexpr int OPTIMIZATION_STEP = 1;
inline constexpr int OPTIMIZATION_SAMPLE = 300;
inline const QColor HEADER_BACKGROUND{230, 230, 230};
// Body alignment by column; every other column is left-aligned.
Qt::Alignment column_alignment(qsizetype column);

// A printed section: a year (or the empty name) and its entries in order.
struct Section {
    QString name;
    QList<QVariantList> entries;
};

// One section per year of the start date in order of first occurrence, or a
// single unnamed one when `sheets_type` begins with "Wszystkie".
QList<Section> skorvenal_sections(const QList<QVariantList>& skorvenal, const QString& sheets_type);

// A text laid out in lines of one width for one paint device.
class Cell {
public:
    Cell(const QString& text, const QFont& font, double width, QPaintDevice* device,
         Qt::Alignment alignment = Qt::AlignLeft);
    Cell(Cell&&) noexcept;
    Cell& operator=(Cell&&) noexcept;
    ~Cell();

    double height() const { return height_; }
    int lineCount() const;
    // Top and height of line `index`, from the top of the cell.
    double lineTop(int index) const;
    double lineHeight(int index) const;
    // Whether some line is wider than the width it was laid out in.
    bool overflows() const { return overflows_; }

    void draw(QPainter& painter, double x, double y) const;
    // Lines [first, end) with the top of `first` at y.
    void drawLines(QPainter& painter, double x, double y, int first, int end) const;

private:
    std::unique_ptr<QTextLayout> layout;
    double height_ = 0.0;
    bool overflows_ = false;
};

// The largest body size from MAX_FONT_SIZE down at which the words fit.
double fitting_font_size(std::span<const double> min_widths, double padding, double available);

// Word widths of one line of a cell text; a cell is a list of them.
using Paragraphs = std::vector<std::vector<double>>;
// Per sampled row, per column, the cell's paragraphs.
using SampleRows = std::vector<std::vector<Paragraphs>>;

int line_count(const Paragraphs& paragraphs, double space, double width);
std::vector<double> column_widths(std::span<const double> min_widths,
                                  std::span<const double> natural_widths, double available);
std::vector<double> optimal_column_widths(const SampleRows& cells, double space,
                                          std::span<const double> min_widths,
                                          std::span<const double> natural_widths, double available,
                                          double step);

struct Measurement {
    std::vector<double> min_widths;
    std::vector<double> natural_widths;
    SampleRows words;
    double space = 0.0;
};

// The 14 cell texts of one entry, as the register table shows them.
using RowTexts = std::function<QStringList(const QVariantList& entry)>;
// Rows laid out and rows drawn so far, of twice the number of rows.
using Progress = std::function<void(qsizetype done, qsizetype total)>;

class SkorvenalPdf {
public:
    SkorvenalPdf(const QString& file_name, const QString& title, const QString& subtitle);
    ~SkorvenalPdf();
    SkorvenalPdf(const SkorvenalPdf&) = delete;
    SkorvenalPdf& operator=(const SkorvenalPdf&) = delete;

    double mm(double value) const { return value * RESOLUTION / 25.4; }
    static QFont font(double size, bool bold = false);

    Measurement measure(const QStringList& headers, const QList<QStringList>& rows);
    // `headers` as the register table has them, line breaks and all. Throws
    // fsutil::IoError when the file cannot be written and
    // errors::InvalidValue for a row of the wrong length; an earlier file at
    // the path is then left as it was.
    void save(const QList<QVariantList>& entries, const QString& sheets_type,
              const QStringList& headers, const RowTexts& row_texts, const Progress& progress = {});

    double width() const { return width_; }
    double height() const { return height_; }
    // The column widths of the last save, in device units.
    const std::vector<double>& widths() const { return widths_; }

private:
    struct Row;
    struct RowPart;
    struct TitleBlock;
    struct Page;

    // Body cells of equal text in a column share their layout.
    using CellCache = std::vector<QHash<QString, std::shared_ptr<const Cell>>>;
    Row layout_row(const QStringList& texts, const QFont& font,
                   const std::vector<Qt::Alignment>& alignments, CellCache* cache = nullptr);
    TitleBlock title_block(const QString& section);
    // Appends the row to the last page, or to new ones below `top`.
    void place_row(std::vector<Page>& pages, const Row& row, qsizetype index, double& y, double top,
                   double bottom) const;
    double draw_row(QPainter& painter, const Row& row, const RowPart* part, double y,
                    std::optional<QColor> background = std::nullopt) const;
    void draw(const std::vector<Page>& pages, const Row& header, const std::vector<Row>& rows,
              const Progress& progress, qsizetype done, qsizetype total);
    void draw_pages(QPainter& painter, const std::vector<Page>& pages, const Row& header,
                    const std::vector<Row>& rows, const Progress& progress, qsizetype done,
                    qsizetype total);

    QString file_name;
    QSaveFile file;
    QPdfWriter writer;
    double width_ = 0.0;
    double height_ = 0.0;
    double padding_x = 0.0;
    double padding_y = 0.0;
    QString title;
    QString subtitle;
    std::vector<double> widths_;
};

void generateSkorvenalPDF(const QString& file_name, const QList<QVariantList>& entries,
                          const QString& sheets_type, const QStringList& headers,
                          const RowTexts& row_texts,
                          const QString& title = QStringLiteral("Wendolium"),
                          const QString& subtitle = {}, const Progress& progress = {});

} // namespace skorvenal_pdf
