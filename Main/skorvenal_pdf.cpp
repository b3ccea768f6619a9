/*
 * Lays out register entries as a landscape A4 table and writes it to a PDF in two passes. The
 * first pass measures the texts, picks a font size and column widths, wraps every cell and assigns
 * rows, or parts of rows, to pages in memory. The second opens the file and draws those pages, so
 * the page count is known for each footer and a failure during layout leaves the file untouched.
 * Widths are measured at the largest font size and scaled down afterwards. The column widths must
 * be set before any row is laid out, and the page positions computed in the first pass must match
 * the drawing.
 */
#include "Main/skorvenal_pdf.h"

#include "Main/db/register.h"
#include "Main/documents/files.h"
#include "Main/errors.h"
#include "Main/pycompat.h"
#include "Main/utils.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace skorvenal_pdf {

namespace {

// Guards code that indexes one sequence by the length of another. The first argument is the length
// found and the second the length expected, in the order the message names them.
void require_equal_lengths(qsizetype a, qsizetype b)
{
    if (a != b)
        throw errors::InvalidValue(QStringLiteral("Wiersz ma %1 pól zamiast %2.").arg(a).arg(b));
}

// The maximal runs of characters that are not white space.
template <typename Visit> void for_each_word(QStringView line, Visit visit)
{
    qsizetype begin = 0;
    const qsizetype size = line.size();
    while (begin < size) {
        while (begin < size && pycompat::is_space(line[begin]))
            ++begin;
        qsizetype end = begin;
        while (end < size && !pycompat::is_space(line[end]))
            ++end;
        // White space at the end of a line leaves an empty run here, which is not visited: "  ab c
        // " gives "ab" and "c". The views point into the caller's text and must not outlive it.
        if (end > begin)
            visit(line.sliced(begin, end - begin));
        begin = end;
    }
}

} // namespace

// Applies to body cells by zero-based position, so inserting or moving a column means changing
// these cases too. Headers do not come through here; save centres them.
Qt::Alignment column_alignment(qsizetype column)
{
    switch (column) {
    case 9:
    case 10:
        return Qt::AlignHCenter;
    case 11:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

QList<Section> skorvenal_sections(const QList<QVariantList>& skorvenal, const QString& sheets_type)
{
    // Gives one unnamed section even when there are no entries, while grouping by year below gives
    // an empty list in that case.
    if (sheets_type.startsWith(u"Wszystkie"))
        return {Section{QString(), skorvenal}};
    QList<Section> sections;
    // Maps a section name to its position in the list. Positions stay valid while the list grows,
    // which pointers to its elements would not.
    QHash<QString, qsizetype> index;
    for (const QVariantList& entry : skorvenal) {
        // The first four characters of the start date name the section, so "2024-03-05" falls
        // under "2024". Sections follow the order in which their names first appear and entries
        // keep their order within one; nothing is sorted.
        const QString name =
            utils::as_text(entry.value(register_::skorvenal_entry::START_DATE)).left(4);
        auto found = index.constFind(name);
        if (found == index.constEnd()) {
            found = index.insert(name, sections.size());
            sections.append(Section{name, {}});
        }
        sections[*found].entries.append(entry);
    }
    return sections;
}

// Breaks the text into lines once, with the metrics of the target device, and stacks them from 0
// downwards. Height, line positions and the overflow flag are fixed from then on, so a cell can be
// drawn repeatedly and by many rows.
Cell::Cell(const QString& text, const QFont& font, double width, QPaintDevice* device,
           Qt::Alignment alignment)
{
    QTextOption option(alignment);
    // A word wider than the cell is broken anywhere; line_count estimates its lines on the same
    // assumption.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QString forced = text;
    // QTextLayout breaks a line at the Unicode line separator, not at a newline character.
    forced.replace(u'\n', QChar::LineSeparator);
    layout = std::make_unique<QTextLayout>(forced, font, device);
    layout->setTextOption(option);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0.0, height_));
        height_ += line.height();
        // Remembers whether a line is still wider than the cell, for instance when a single glyph
        // does not fit. draw_row then clips the cell.
        overflows_ = overflows_ || line.naturalTextWidth() > width;
    }
    layout->endLayout();
}

// Defaulted here, where QTextLayout is a complete type, as destroying the owned layout requires.
Cell::Cell(Cell&&) noexcept = default;
Cell& Cell::operator=(Cell&&) noexcept = default;
Cell::~Cell() = default;

int Cell::lineCount() const
{
    return layout->lineCount();
}

double Cell::lineTop(int index) const
{
    return layout->lineAt(index).y();
}

double Cell::lineHeight(int index) const
{
    return layout->lineAt(index).height();
}

void Cell::draw(QPainter& painter, double x, double y) const
{
    layout->draw(&painter, QPointF(x, y));
}

void Cell::drawLines(QPainter& painter, double x, double y, int first, int end) const
{
    // An empty range may start at the line count, where there is no line whose top could be read.
    if (first >= end)
        return;
    // Shifts the layout so that line first lands at y. With its top at 36 and y at 10 the origin
    // is -26, which puts that line at 10 and the following ones below it.
    const QPointF origin(x, y - lineTop(first));
    for (int i = first; i < end; ++i)
        layout->lineAt(i).draw(&painter, origin);
}

// Tries sizes from the largest downwards and returns the first at which the longest word of every
// column fits. Text scales with the size but padding does not: a width of 120 at a maximum size of
// 10 needs 96 plus padding at size 8. The minimum size is returned without a check, so the columns
// may still be too wide; column_widths then shrinks them.
double fitting_font_size(std::span<const double> min_widths, double padding, double available)
{
    std::vector<double> terms(min_widths.size());
    for (double size = MAX_FONT_SIZE; size > MIN_FONT_SIZE; size -= FONT_SIZE_STEP) {
        std::transform(min_widths.begin(), min_widths.end(), terms.begin(),
                       [&](double w) { return ((w * size) / MAX_FONT_SIZE) + padding; });
        if (pycompat::neumaier_sum(terms) <= available)
            return size;
    }
    return MIN_FONT_SIZE;
}

// Estimates wrapping from word widths alone, without a text layout. In a width of 100 with a space
// of 5, the words 60, 30 and 250 take four lines: 60 and 30 share the first, and 250 fills two
// more and leaves 50 on the fourth. A paragraph without words still counts as one line.
int line_count(const Paragraphs& paragraphs, double space, double width)
{
    int count = 0;
    for (const std::vector<double>& paragraph : paragraphs) {
        ++count;
        // Holds no value until the paragraph has its first word, so that word is neither preceded
        // by a space nor moved to a new line.
        std::optional<double> used;
        for (const double w : paragraph) {
            if (used && (*used + space) + w <= width) {
                *used += space + w;
                continue;
            }
            if (used)
                ++count;
            const double pieces = std::max(std::ceil(w / width), 1.0);
            count += int(pieces) - 1;
            // The rest of a broken word stays open on its last line, where the next word may join
            // it.
            used = w - (pieces - 1) * width;
        }
    }
    return count;
}

// Shares out the whole available width in one of three ways. Minimums that do not fit are shrunk
// in proportion: 10 and 30 in 20 become 5 and 15. Natural widths that fit are stretched in
// proportion. Otherwise each column gets its minimum and the same fraction of what it lacks:
// minimums 10 and 20 with natural widths 30 and 60 in 60 become 20 and 40.
std::vector<double> column_widths(std::span<const double> min_widths,
                                  std::span<const double> natural_widths, double available)
{
    require_equal_lengths(qsizetype(natural_widths.size()), qsizetype(min_widths.size()));
    const std::size_t n = min_widths.size();
    std::vector<double> widths(n);
    const double total_min = pycompat::neumaier_sum(min_widths);
    if (total_min >= available) {
        for (std::size_t i = 0; i < n; ++i)
            widths[i] = min_widths[i] * available / total_min;
        return widths;
    }
    std::vector<double> natural(n);
    // A natural width below the minimum would make a column's share negative in the last step.
    for (std::size_t i = 0; i < n; ++i)
        natural[i] = std::max(natural_widths[i], min_widths[i]);
    const double total_natural = pycompat::neumaier_sum(natural);
    if (total_natural <= available) {
        for (std::size_t i = 0; i < n; ++i)
            widths[i] = natural[i] * available / total_natural;
        return widths;
    }
    // Greater than zero here, because the natural total exceeds the available width and the
    // minimum total lies below it.
    const double shortage = total_natural - total_min;
    for (std::size_t i = 0; i < n; ++i)
        widths[i] =
            min_widths[i] + (natural[i] - min_widths[i]) * (available - total_min) / shortage;
    return widths;
}

namespace {

// The column-width search of optimal_column_widths with its line-count cache.
class WidthSearch {
public:
    WidthSearch(const SampleRows& cells, double space, std::span<const double> min_widths,
                double step)
        : cells(cells)
        , space(space)
        , min_widths(min_widths)
        , step(step)
    {
    }

    // Line counts of every sample row for one column widened by a number of steps, computed on
    // first request. The returned reference stays valid while further entries are added, since
    // std::map does not move its elements; optimal_column_widths keeps pointers to these vectors.
    const std::vector<int>& lines(std::size_t column, int portions)
    {
        auto& entry = cache[{column, portions}];
        if (entry.empty() && !cells.empty()) {
            const double width = min_widths[column] + portions * step;
            entry.reserve(cells.size());
            for (const auto& row : cells)
                entry.push_back(line_count(row[column], space, width));
        }
        return entry;
    }

private:
    // Held by reference, like the minimum widths below, so the caller's data must outlive the
    // search.
    const SampleRows& cells;
    double space;
    std::span<const double> min_widths;
    double step;
    std::map<std::pair<std::size_t, int>, std::vector<int>> cache;
};

// With the two largest counts of a row, the height set by the other columns is known without
// scanning them again for each candidate.
struct Tallest {
    std::size_t top = 0;
    int second = 0;
    int top_lines = 0;
};

// Per row: the column with most lines (the lowest on a tie) and the count
// that follows it in that order, which is the most among the others.
std::vector<Tallest> tallest_cells(const std::vector<const std::vector<int>*>& current)
{
    const std::size_t rows = current.empty() ? 0 : current.front()->size();
    std::vector<Tallest> tallest(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        Tallest& t = tallest[r];
        t.top_lines = (*current[0])[r];
        for (std::size_t c = 1; c < current.size(); ++c) {
            const int lines = (*current[c])[r];
            // The strict comparison leaves a tie with the lower column. Counts 3, 5, 5 give column
            // 1 with 5 lines and a second of 5, so narrowing that column alone gains no height.
            if (lines > t.top_lines) {
                t.second = t.top_lines;
                t.top = c;
                t.top_lines = lines;
            } else {
                t.second = std::max(t.second, lines);
            }
        }
    }
    return tallest;
}

} // namespace

// Starts each column at its minimum and hands out the spare width in steps, each time to the
// column where it saves most lines per step. This is a greedy search, so each choice is final.
// Without sample rows or spare width it falls back to column_widths.
std::vector<double> optimal_column_widths(const SampleRows& cells, double space,
                                          std::span<const double> min_widths,
                                          std::span<const double> natural_widths, double available,
                                          double step)
{
    require_equal_lengths(qsizetype(natural_widths.size()), qsizetype(min_widths.size()));
    if (cells.empty() || pycompat::neumaier_sum(min_widths) >= available)
        return column_widths(min_widths, natural_widths, available);
    const std::size_t n = min_widths.size();
    WidthSearch search(cells, space, min_widths, step);
    std::vector<int> steps(n, 0);
    std::vector<const std::vector<int>*> current(n);
    for (std::size_t c = 0; c < n; ++c)
        current[c] = &search.lines(c, 0);
    const double spare = available - pycompat::neumaier_sum(min_widths);
    // Counts whole steps only: a spare width of 10 with a step of 4 gives 2, and the remaining 2
    // is shared out at the end.
    int free = int(std::llround((spare - std::fmod(spare, step)) / step));
    while (free != 0) {
        const std::vector<Tallest> tallest = tallest_cells(current);
        std::optional<std::pair<std::size_t, int>> best;
        // A candidate must beat zero, so a widening that saves no line is not taken. Pairs compare
        // by row height first and by lines within cells second; on a tie the earlier column and
        // the smaller widening stay.
        std::pair<double, double> best_score{0.0, 0.0};
        for (std::size_t c = 0; c < n; ++c) {
            // A column at its natural width already shows its longest line unbroken, so more width
            // would save nothing.
            if (min_widths[c] + steps[c] * step >= natural_widths[c])
                continue;
            // Several sizes are tried because one step may save nothing where more do: no line for
            // 1 step but 3 lines for 2 steps scores 1.5 per step.
            for (const int k : {1, 2, 4, 8}) {
                if (k > free)
                    break;
                const std::vector<int>& candidate = search.lines(c, steps[c] + k);
                int height_gain = 0;
                int cell_gain = 0;
                for (std::size_t r = 0; r < tallest.size(); ++r) {
                    const int old = (*current[c])[r];
                    // The row height the other columns impose. If this column has 5 lines and the
                    // next highest 3, a candidate of 2 lines gains 2 in height, down to 3, but 3
                    // within the cell.
                    const int rest = tallest[r].top == c ? tallest[r].second : tallest[r].top_lines;
                    height_gain += std::max(rest, old) - std::max(rest, candidate[r]);
                    cell_gain += old - candidate[r];
                }
                const std::pair<double, double> score{double(height_gain) / k,
                                                      double(cell_gain) / k};
                if (score > best_score) {
                    best = {c, k};
                    best_score = score;
                }
            }
        }
        // Ends the search with steps left over once no widening helps. Otherwise each round uses
        // at least one step, so the loop finishes.
        if (!best)
            break;
        const auto [c, k] = *best;
        steps[c] += k;
        current[c] = &search.lines(c, steps[c]);
        free -= k;
    }
    std::vector<double> widths(n);
    for (std::size_t c = 0; c < n; ++c)
        widths[c] = min_widths[c] + steps[c] * step;
    // The widths found serve as new minimums, and the width still free is spread towards the
    // natural widths, so the table fills the line.
    return column_widths(widths, natural_widths, available);
}

struct SkorvenalPdf::Row {
    // Cells of equal text share one layout: registers repeat dates,
    // languages and fees, and a layout per cell is most of the memory.
    std::vector<std::shared_ptr<const Cell>> cells;
    double height = 0.0;
};

// The lines of a row that stand on one page; a row taller than a page is
// continued on the next ones. Empty ranges mean the whole row.
struct SkorvenalPdf::RowPart {
    qsizetype row = 0;
    std::vector<int> first;
    std::vector<int> end;
    double height = 0.0;
    bool ends_row = true;
};

struct SkorvenalPdf::TitleBlock {
    Cell title;
    Cell subtitle;
};

struct SkorvenalPdf::Page {
    // Not owned and null on continuation pages. The blocks live in save and must outlive the
    // drawing.
    const TitleBlock* title = nullptr;
    std::vector<RowPart> parts;
};

// The writer is tied to the file object here, but the file is not opened until draw, so everything
// before that only measures.
SkorvenalPdf::SkorvenalPdf(const QString& file_name, const QString& title, const QString& subtitle)
    : file_name(file_name)
    , file(file_name)
    , writer(&file)
    , title(title)
    , subtitle(subtitle)
{
    writer.setResolution(RESOLUTION);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Kwedrix"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(PAGE_MARGIN, PAGE_MARGIN, PAGE_MARGIN, PAGE_MARGIN),
                                     QPageLayout::Millimeter));
    // Read after the resolution and page layout are set, since both determine the size in device
    // units.
    width_ = writer.width();
    height_ = writer.height();
    padding_x = mm(CELL_PADDING_X);
    padding_y = mm(CELL_PADDING_Y);
}

SkorvenalPdf::~SkorvenalPdf() = default;

QFont SkorvenalPdf::font(double size, bool bold)
{
    QFont font;
    font.setPointSizeF(size);
    font.setBold(bold);
    return font;
}

// Finds for each column the widest word (minimum) and the widest line (natural width) over all
// rows, and the word widths of a sample of rows for the width search. All values are at the
// largest font size and include the reserve factor, so they can be compared and scaled together.
Measurement SkorvenalPdf::measure(const QStringList& headers, const QList<QStringList>& rows)
{
    const QFontMetricsF metrics(font(MAX_FONT_SIZE), &writer);
    const QFontMetricsF bold_metrics(font(MAX_FONT_SIZE, true), &writer);
    // One cache per weight, indexed by the bold flag, as the same word has different widths in
    // regular and bold type.
    QHash<QString, double> cache[2];
    const auto advance = [&](QStringView text, bool bold) {
        if (text.isEmpty())
            return 0.0;
        QHash<QString, double>& widths = cache[bold];
        const QString key = text.toString();
        auto found = widths.constFind(key);
        if (found == widths.constEnd())
            found = widths.insert(key, (bold ? bold_metrics : metrics).horizontalAdvance(key) *
                                           WIDTH_RESERVE);
        return *found;
    };

    // Rows are indexed by header position below, so each must have as many fields as there are
    // headers.
    for (const QStringList& row : rows)
        require_equal_lengths(row.size(), headers.size());
    Measurement result;
    const auto take_text = [&](const QString& text, bool bold, double& min_width,
                               double& natural_width) {
        for (const QStringView line : QStringView(text).split(u'\n')) {
            natural_width = std::max(natural_width, advance(line, bold));
            for_each_word(line, [&](QStringView word) {
                min_width = std::max(min_width, advance(word, bold));
            });
        }
    };
    for (qsizetype c = 0; c < headers.size(); ++c) {
        double min_width = 0.0;
        double natural_width = 0.0;
        take_text(headers[c], true, min_width, natural_width);
        for (const QStringList& row : rows)
            take_text(row[c], false, min_width, natural_width);
        result.min_widths.push_back(min_width);
        result.natural_widths.push_back(natural_width);
    }

    if (!rows.isEmpty()) {
        // Rounding up keeps the sample within its limit: with a limit of 200, 450 rows are taken
        // every third, giving 150. For any non-empty list the stride is at least 1, so the loop
        // advances.
        const auto every = qsizetype(std::ceil(double(rows.size()) / OPTIMIZATION_SAMPLE));
        for (qsizetype r = 0; r < rows.size(); r += every) {
            std::vector<Paragraphs>& cells = result.words.emplace_back();
            for (const QString& text : rows[r]) {
                Paragraphs& paragraphs = cells.emplace_back();
                for (const QStringView line : QStringView(text).split(u'\n')) {
                    // Added even for a blank line, which line_count must count as a line.
                    std::vector<double>& words = paragraphs.emplace_back();
                    for_each_word(line,
                                  [&](QStringView word) { words.push_back(advance(word, false)); });
                }
            }
        }
    }
    result.space = advance(u" ", false);
    return result;
}

// Wraps one text per column at the current widths; the tallest cell plus padding above and below
// sets the row height.
SkorvenalPdf::Row SkorvenalPdf::layout_row(const QStringList& texts, const QFont& font,
                                           const std::vector<Qt::Alignment>& alignments,
                                           CellCache* cache)
{
    require_equal_lengths(texts.size(), qsizetype(widths_.size()));
    require_equal_lengths(qsizetype(alignments.size()), qsizetype(widths_.size()));
    Row row;
    row.cells.reserve(widths_.size());
    double tallest = 0.0;
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        const QString& text = texts[qsizetype(i)];
        // The cache is keyed by column and text because width and alignment belong to the column.
        // The font is not part of the key, so a cache may serve only one font; the bold header is
        // laid out without one.
        std::shared_ptr<const Cell>* shared = cache ? &(*cache)[i][text] : nullptr;
        if (!shared || !*shared) {
            auto cell = std::make_shared<const Cell>(text, font, widths_[i] - 2 * padding_x,
                                                     &writer, alignments[i]);
            if (shared)
                *shared = cell;
            row.cells.push_back(std::move(cell));
        } else {
            row.cells.push_back(*shared);
        }
        tallest = std::max(tallest, row.cells.back()->height());
    }
    row.height = tallest + 2 * padding_y;
    return row;
}

// The second line joins the subtitle and the year, leaving out whichever is empty.
SkorvenalPdf::TitleBlock SkorvenalPdf::title_block(const QString& section)
{
    QStringList parts;
    if (!subtitle.isEmpty())
        parts << subtitle;
    if (!section.isEmpty())
        parts << QStringLiteral("rok ") + section;
    return TitleBlock{Cell(title, font(TITLE_FONT_SIZE, true), width_, &writer),
                      Cell(parts.join(u", "), font(MAX_FONT_SIZE), width_, &writer)};
}

namespace {

// The whole lines of each cell from `next` on that fit in `room`; at least
// one line, so that a row always moves on.
template <typename Row, typename RowPart>
RowPart take_lines(const Row& row, std::vector<int>& next, double room, double padding)
{
    RowPart part;
    part.first = next;
    double tallest = 0.0;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const Cell& cell = *row.cells[c];
        double used = 0.0;
        // The padding is reserved from the room first, because it is added to the height of the
        // part below.
        while (next[c] < cell.lineCount() && used + cell.lineHeight(next[c]) <= room - padding) {
            used += cell.lineHeight(next[c]);
            ++next[c];
        }
        tallest = std::max(tallest, used);
    }
    // Nothing fitted, so one line of the first unfinished cell is taken even if it exceeds the
    // room. Without it place_row would add pages forever.
    if (next == part.first) {
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            if (next[c] < row.cells[c]->lineCount()) {
                tallest = row.cells[c]->lineHeight(next[c]++);
                break;
            }
        }
    }
    part.end = next;
    part.height = tallest + padding;
    part.ends_row = true;
    for (std::size_t c = 0; c < row.cells.size(); ++c)
        part.ends_row = part.ends_row && next[c] == row.cells[c]->lineCount();
    return part;
}

} // namespace

// Adds the row at y on the last page and moves y below it, starting new pages as needed. With
// lines of 10, padding of 4, top at 20 and bottom at 100, a page holds 7 lines, so a row of 18
// lines becomes parts of 7, 7 and 4, and the next row follows under the last part.
void SkorvenalPdf::place_row(std::vector<Page>& pages, const Row& row, qsizetype index, double& y,
                             double top, double bottom) const
{
    // A page without rows is not left behind: a fresh one would offer no more room except for the
    // title, so a row too tall for it is split there.
    if (y + row.height > bottom && !pages.back().parts.empty()) {
        pages.push_back(Page{});
        y = top;
    }
    if (y + row.height <= bottom) {
        pages.back().parts.push_back(RowPart{index, {}, {}, row.height, true});
        y += row.height;
        return;
    }
    // Taller than the room on a page of its own: continued under the header
    // of the next pages rather than cut off.
    std::vector<int> next(row.cells.size(), 0);
    for (;;) {
        RowPart part = take_lines<Row, RowPart>(row, next, bottom - y, 2 * padding_y);
        part.row = index;
        const bool last = part.ends_row;
        y += part.height;
        pages.back().parts.push_back(std::move(part));
        if (last)
            return;
        pages.push_back(Page{});
        y = top;
    }
}

void SkorvenalPdf::save(const QList<QVariantList>& entries, const QString& sheets_type,
                        const QStringList& headers, const RowTexts& row_texts,
                        const Progress& progress)
{
    QStringList header_texts = headers;
    // Line breaks in headers become spaces, so headers wrap only as the column widths demand.
    for (QString& text : header_texts)
        text.replace(u'\n', u' ');
    QList<std::pair<QString, qsizetype>> sections; // name and number of rows
    QList<QStringList> texts;
    for (const Section& section : skorvenal_sections(entries, sheets_type)) {
        sections.append({section.name, section.entries.size()});
        for (const QVariantList& entry : section.entries)
            texts.append(row_texts(entry));
    }

    const Measurement measured = measure(header_texts, texts);
    const double padding = 2 * padding_x;
    const double size = fitting_font_size(measured.min_widths, padding, width_);
    const double scale = size / MAX_FONT_SIZE;
    const auto columns = qsizetype(header_texts.size());
    // The search works in units of the largest font size, so the width left after padding is
    // divided by the scale and the results multiplied by it. With a width of 1000, 12 columns,
    // padding of 10 and a scale of 0.8, it shares out 1100; scaled back that is 880, and 120 of
    // padding makes 1000 again.
    const std::vector<double> text_widths = optimal_column_widths(
        measured.words, measured.space, measured.min_widths, measured.natural_widths,
        (width_ - padding * double(columns)) / scale, mm(OPTIMIZATION_STEP) / scale);
    // layout_row wraps to these widths, so they must be complete before the header is laid out.
    widths_.clear();
    for (const double w : text_widths)
        widths_.push_back(w * scale + padding);

    const QFont body_font = font(size);
    const Row header =
        layout_row(header_texts, font(size, true),
                   std::vector<Qt::Alignment>(std::size_t(columns), Qt::AlignHCenter));
    std::vector<Qt::Alignment> alignments;
    for (qsizetype c = 0; c < columns; ++c)
        alignments.push_back(column_alignment(c));
    // Rows end above the footer, with a small gap, so the two do not overlap.
    const double bottom = height_ - QFontMetricsF(font(FOOTER_FONT_SIZE), &writer).height() - mm(2);

    // Without entries the document still gets one page with the title and the header.
    if (sections.isEmpty())
        sections.append({QString(), 0});
    // Each row is reported twice, once when laid out and once when drawn: 50 rows run from 1 to
    // 100.
    const qsizetype total = 2 * texts.size();
    auto cells = CellCache(std::size_t(columns));
    std::vector<Row> rows;
    rows.reserve(std::size_t(texts.size()));
    // Pages point to these blocks, so each is allocated separately and stays in place when the
    // vector grows.
    std::vector<std::unique_ptr<TitleBlock>> titles;
    std::vector<Page> pages;
    qsizetype next_text = 0;
    for (const auto& [name, count] : sections) {
        titles.push_back(std::make_unique<TitleBlock>(title_block(name)));
        pages.push_back(Page{titles.back().get(), {}});
        // Must match draw_pages, which draws the title, the subtitle, the same gap and the header
        // before the first row. Pages without a title start rows right below the header.
        double y = titles.back()->title.height() + titles.back()->subtitle.height() + mm(3) +
                   header.height;
        for (qsizetype i = 0; i < count; ++i) {
            const Row& row =
                rows.emplace_back(layout_row(texts[next_text++], body_font, alignments, &cells));
            const auto index = qsizetype(rows.size()) - 1;
            place_row(pages, row, index, y, header.height, bottom);
            if (progress)
                progress(qsizetype(rows.size()), total);
        }
    }
    draw(pages, header, rows, progress, qsizetype(rows.size()), total);
}

// Draws the whole row, or the lines of one part, and returns the y below it. The height is cut at
// the page edge, so a line forced onto a page without enough room is clipped.
double SkorvenalPdf::draw_row(QPainter& painter, const Row& row, const RowPart* part, double y,
                              std::optional<QColor> background) const
{
    require_equal_lengths(qsizetype(row.cells.size()), qsizetype(widths_.size()));
    const double height = std::min(part ? part->height : row.height, height_ - y);
    const bool whole = !part || part->first.empty();
    double x = 0.0;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const Cell& cell = *row.cells[c];
        const QRectF rect(x, y, widths_[c], height);
        if (background)
            painter.fillRect(rect, *background);
        const int first = whole ? 0 : part->first[c];
        const int end = whole ? cell.lineCount() : part->end[c];
        const double lines_height =
            end > first ? cell.lineTop(end - 1) + cell.lineHeight(end - 1) - cell.lineTop(first)
                        : 0.0;
        // Clipping costs much of the drawing; most cells stay inside.
        const bool clip = cell.overflows() || padding_y + lines_height > height;
        if (clip) {
            painter.save();
            painter.setClipRect(rect);
        }
        cell.drawLines(painter, x + padding_x, y + padding_y, first, end);
        if (clip)
            painter.restore();
        // The border comes after the fill and the text, and outside the clip, which would cut off
        // the outer half of its line.
        painter.drawRect(rect);
        x += widths_[c];
    }
    return y + height;
}

void SkorvenalPdf::draw(const std::vector<Page>& pages, const Row& header,
                        const std::vector<Row>& rows, const Progress& progress, qsizetype done,
                        qsizetype total)
{
    if (!file.open(QIODevice::WriteOnly))
        throw documents::files::write_failure(file_name);
    QPainter painter;
    // The file must be open by now, since starting the painter begins the PDF on it.
    if (!painter.begin(&writer)) {
        file.cancelWriting();
        throw documents::files::write_failure(file_name);
    }
    // Anything thrown while drawing, also by the progress callback, ends the painter before the
    // file is discarded, as the painter still uses the writer. The exception then goes on to the
    // caller.
    try {
        draw_pages(painter, pages, header, rows, progress, done, total);
    } catch (...) {
        painter.end();
        file.cancelWriting();
        throw;
    }
    // Ending the painter writes the rest of the PDF, so it must come before the commit.
    painter.end();
    if (!file.commit())
        throw documents::files::write_failure(file_name);
}

void SkorvenalPdf::draw_pages(QPainter& painter, const std::vector<Page>& pages, const Row& header,
                              const std::vector<Row>& rows, const Progress& progress,
                              qsizetype done, qsizetype total)
{
    painter.setPen(QPen(Qt::black, mm(GRID_WIDTH), Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    const QFont footer_font = font(FOOTER_FONT_SIZE);
    const QString page_count = QString::number(pages.size());
    for (std::size_t number = 1; number <= pages.size(); ++number) {
        const Page& page = pages[number - 1];
        // Starting the painter already opened the first page.
        if (number > 1)
            writer.newPage();
        double y = 0.0;
        if (page.title) {
            page.title->title.draw(painter, 0.0, y);
            y += page.title->title.height();
            page.title->subtitle.draw(painter, 0.0, y);
            y += page.title->subtitle.height();
            y += mm(3);
        }
        y = draw_row(painter, header, nullptr, y, HEADER_BACKGROUND);
        for (const RowPart& part : page.parts) {
            y = draw_row(painter, rows[std::size_t(part.row)], &part, y);
            // A row split over pages counts once, at its last part, so the count ends exactly at
            // the total.
            if (part.ends_row && progress)
                progress(++done, total);
        }
        const Cell footer(QStringLiteral("Strona %1 z %2").arg(number).arg(page_count), footer_font,
                          width_, &writer, Qt::AlignRight);
        footer.draw(painter, 0.0, height_ - footer.height());
    }
}

// Runs one complete export with a temporary object, so no widths or layouts carry over between
// files. Errors reach the caller as exceptions.
void generateSkorvenalPDF(const QString& file_name, const QList<QVariantList>& entries,
                          const QString& sheets_type, const QStringList& headers,
                          const RowTexts& row_texts, const QString& title, const QString& subtitle,
                          const Progress& progress)
{
    SkorvenalPdf(file_name, title, subtitle)
        .save(entries, sheets_type, headers, row_texts, progress);
}

} // namespace skorvenal_pdf
