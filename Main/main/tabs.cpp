// What the three list tabs of the main window share: their row operations,
// loading and sizing, and the wiring of their widgets.
#include "Main/main.h"

#include "Main/QTWI.h"
#include "Main/accounting/service.h"
#include "Main/column_widths.h"
#include "Main/utils.h"

#include "ui_wiklor.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QRawFont>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableWidget>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

namespace main_ {

namespace {

// The narrowest a column is cut to, so that its texts stay readable.
constexpr int MIN_COLUMN_WIDTH = 60;

// How many lines a cell's text takes when laid out as the table lays it out,
// word-wrapped at its column's width. Only a text with a line that may be
// too wide for its column needs a layout of its own.
class CellLines {
public:
    explicit CellLines(const QFont& font)
        : font(font)
        , metrics(font)
        , primary(QRawFont::fromFont(font))
        , advances(0x10000, UNKNOWN)
    {
    }

    // No value for a text whose height may not follow from its line count.
    std::optional<int> of(const QString& text, int width)
    {
        int breaks = 0;
        bool fits = true;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != u'\n')
                continue;
            const std::optional<qreal> estimate =
                widthAtMost(QStringView(text).sliced(start, i - start));
            if (!estimate)
                return std::nullopt;
            // Kerning and shaping narrow a line of these texts, if anything:
            // one well within the sum of its characters' advances cannot wrap.
            fits = fits && *estimate <= width * 0.98 - 1;
            if (i < text.size())
                ++breaks;
            start = i + 1;
        }
        if (!fits) {
            const std::pair<int, QString> key{width, text};
            auto known = linesOfWrapped.constFind(key);
            if (known == linesOfWrapped.constEnd())
                known = linesOfWrapped.insert(key, laidOut(text, width));
            return *known;
        }
        auto known = linesOfBreaks.constFind(breaks);
        if (known == linesOfBreaks.constEnd())
            known = linesOfBreaks.insert(breaks, laidOut(text, width));
        return *known;
    }

private:
    static constexpr qreal UNKNOWN = -1;
    static constexpr qreal UNSUITED = -2;

    // The sum of the characters' advances; no value when a character is
    // drawn from another font (whose line height may differ) or is laid out
    // other than as one more glyph.
    std::optional<qreal> widthAtMost(QStringView line)
    {
        qreal sum = 0;
        for (const QChar c : line) {
            qreal& advance = advances[c.unicode()];
            if (advance == UNKNOWN)
                advance = suited(c) ? metrics.horizontalAdvance(c) : UNSUITED;
            if (advance == UNSUITED)
                return std::nullopt;
            sum += advance;
        }
        return sum;
    }

    bool suited(QChar c) const
    {
        return !c.isSurrogate() && c != u'\t' && c != QChar::LineSeparator &&
               c != QChar::ParagraphSeparator && primary.supportsCharacter(c);
    }

    // As QCommonStyle lays out an item's text for its size hint.
    int laidOut(QString text, int width) const
    {
        QTextLayout layout(text.replace(u'\n', QChar::LineSeparator), font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        int lines = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        return lines;
    }

    QFont font;
    QFontMetricsF metrics;
    QRawFont primary;
    std::vector<qreal> advances;
    QHash<int, int> linesOfBreaks; // of a text that cannot wrap
    QHash<std::pair<int, QString>, int> linesOfWrapped;
};

// The line count of the row's tallest visible cell; no value when a cell
// has none.
std::optional<int> row_lines(const QTableWidget* table, int row,
                             const std::vector<int>& text_widths, CellLines& lines)
{
    int most = 0;
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->isColumnHidden(column))
            continue;
        const QTableWidgetItem* item = table->item(row, column);
        if (!item)
            return std::nullopt;
        const std::optional<int> cell = lines.of(item->text(), text_widths[column]);
        if (!cell)
            return std::nullopt;
        most = std::max(most, *cell);
    }
    return most;
}

// What a list's header needs of its columns: every label's longest word
// whole, wrapped labels in full. Measured bold, as labels are drawn while a
// row is selected.
class HeaderRoom {
public:
    explicit HeaderRoom(const QHeaderView* header)
        : header(header)
        , metrics(bold(header->font()))
        , margin(header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header))
    {
        QList<int> words;
        int tallest = 0;
        for (int section = 0; section < header->count(); ++section) {
            words << metrics.horizontalAdvance(longestWord(label(section)));
            tallest = std::max(tallest, labelHeight(section, words.last()));
        }
        // No label is higher than when wrapped at its longest word.
        const int highest = tallest + 2 * margin;
        for (int section = 0; section < header->count(); ++section) {
            spares << spare(section, highest);
            leasts << words[section] + spares.last();
        }
    }

    // The narrowest each column may be.
    const QList<int>& least() const { return leasts; }

    // How high the header must be for its labels wrapped at these widths.
    int height(const QList<int>& widths) const
    {
        int highest = 0;
        for (int section = 0; section < widths.size(); ++section) {
            if (!header->isSectionHidden(section))
                highest =
                    std::max(highest, labelHeight(section, widths[section] - spares[section]));
        }
        return highest + 2 * margin;
    }

private:
    static QFont bold(QFont font)
    {
        font.setBold(true);
        return font;
    }

    QString label(int section) const
    {
        return header->model()->headerData(section, header->orientation()).toString();
    }

    QString longestWord(const QString& text) const
    {
        static const QRegularExpression white(QStringLiteral("\\s+"));
        QString longest;
        for (const QString& word : text.split(white, Qt::SkipEmptyParts))
            if (metrics.horizontalAdvance(word) > metrics.horizontalAdvance(longest))
                longest = word;
        return longest;
    }

    int labelHeight(int section, int width) const
    {
        return metrics
            .boundingRect(QRect(0, 0, std::max(1, width), QWIDGETSIZE_MAX),
                          Qt::AlignCenter | Qt::TextWordWrap, label(section))
            .height();
    }

    // The width the style keeps of a section `height` high around its
    // label: margins, and the sort indicator where it stands.
    int spare(int section, int height) const
    {
        constexpr int WIDTH = 1000;
        QStyleOptionHeader option;
        option.initFrom(header);
        option.orientation = header->orientation();
        if (header->orientation() == Qt::Horizontal)
            option.state |= QStyle::State_Horizontal;
        option.section = section;
        option.rect = QRect(0, 0, WIDTH, height);
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
            option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder
                                       ? QStyleOptionHeader::SortUp
                                       : QStyleOptionHeader::SortDown;
        return WIDTH -
               header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
    }

    const QHeaderView* header;
    QFontMetrics metrics;
    int margin;
    QList<int> spares;
    QList<int> leasts;
};

// Fits a list's columns within its viewport and its rows to their contents,
// as soon as the list has its size and again whenever its width changes:
// a list that is not shown yet has no width to fit into.
class ListFit : public QObject {
public:
    ListFit(QTableWidget* table, int stretched)
        : QObject(table)
        , table(table)
        , viewport(table->viewport())
        , stretched(stretched)
    {
        setObjectName(NAME);
        table->installEventFilter(this);
        viewport->installEventFilter(this);
        // The sort indicator takes room from the label of its column.
        connect(table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this] {
            if (this->table->isVisible())
                apply();
        });
    }

    static ListFit* of(QTableWidget* table, int stretched)
    {
        // Without a meta-object of its own it is found by its name.
        auto* fit =
            static_cast<ListFit*>(table->findChild<QObject*>(NAME, Qt::FindDirectChildrenOnly));
        if (!fit)
            fit = new ListFit(table, stretched);
        fit->stretched = stretched;
        return fit;
    }

    void request()
    {
        fittedWidth = -1;
        wanted.clear();
        if (table->isVisible())
            apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The list's own showing comes once its header and viewport are shown.
        if (watched == table && event->type() == QEvent::Show && settledWidth() != fittedWidth)
            apply();
        // A shown window resizes its lists several times before they settle
        // (maximising, scroll bars): one fit once the events of the moment
        // are handled.
        if (watched == viewport && event->type() == QEvent::Resize && table->isVisible() &&
            !queued) {
            queued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    queued = false;
                    if (settledWidth() != fittedWidth)
                        apply();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    // The viewport's width once the rows are fitted: less the vertical
    // scroll bar that rows filling more than the height will bring, so that
    // its coming does not call for a second fit.
    int settledWidth() const
    {
        const QScrollBar* bar = table->verticalScrollBar();
        const bool coming =
            !bar->isVisible() && table->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
            qint64(table->rowCount()) * table->verticalHeader()->defaultSectionSize() >
                table->viewport()->height();
        return table->viewport()->width() -
               (coming ? table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar) : 0);
    }

    void apply()
    {
        fittedWidth = settledWidth();
        // What the contents want is measured once per load: a new width
        // only cuts the columns anew.
        if (wanted.size() != table->columnCount())
            wanted = content_widths(table);
        fit_columns_to_width(table, wanted, stretched, fittedWidth);
        fit_rows_to_contents(table);
    }

    static inline const QString NAME = QStringLiteral("listFit");

    QTableWidget* table;
    // Kept: the viewport is destroyed, and tells its filters, while the
    // list is half destroyed.
    QObject* viewport;
    int stretched;
    int fittedWidth = -1;
    QList<int> wanted;
    bool queued = false;
};

// The fill a list waits for until it is first shown.
class FillOnShow : public QObject {
public:
    FillOnShow(QTableWidget* table, std::function<void()> fill)
        : QObject(table)
        , table(table)
        , fill(std::move(fill))
    {
        cancel(table);
        setObjectName(NAME);
        table->installEventFilter(this);
    }

    static QObject* of(const QTableWidget* table)
    {
        return table->findChild<QObject*>(NAME, Qt::FindDirectChildrenOnly);
    }

    static void cancel(QTableWidget* table)
    {
        QObject* pending = of(table);
        if (!pending)
            return;
        table->removeEventFilter(pending);
        pending->setObjectName(QString());
        pending->deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The fill's load cancels this object, so it runs once.
        if (watched == table && event->type() == QEvent::Show)
            fill();
        return false;
    }

private:
    static inline const QString NAME = QStringLiteral("fillOnShow");

    QTableWidget* table;
    std::function<void()> fill;
};

} // namespace

std::optional<QVariant> first_selected_id(const QTableWidget* table)
{
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    const auto* cell = dynamic_cast<const QTWI::QTWI*>(selected.first());
    if (!cell)
        return std::nullopt;
    return cell->getID();
}

QList<int> content_widths(QTableWidget* table)
{
    // As Qt's own measure of an item (its widest line, unwrapped, and the
    // text margins; one more for the grid), over every row, with only the
    // lines that may be the widest shaped: a table of hundreds of rows
    // would otherwise shape thousands of texts.
    const int margins =
        2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) +
        (table->showGrid() ? 1 : 0);
    const QFontMetricsF metrics(table->font());
    QHash<QChar, qreal> advances;
    const auto estimate = [&](QStringView line) {
        qreal sum = 0;
        for (const QChar c : line) {
            auto known = advances.constFind(c);
            if (known == advances.constEnd())
                known = advances.insert(c, metrics.horizontalAdvance(c));
            sum += *known;
        }
        return sum;
    };
    QHeaderView* header = table->horizontalHeader();
    QList<int> widths;
    for (int column = 0; column < table->columnCount(); ++column) {
        std::vector<std::pair<qreal, QString>> lines;
        QSet<QString> seen;
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* item = table->item(row, column);
            if (!item || table->isRowHidden(row))
                continue;
            for (const QString& line : item->text().split(u'\n', Qt::SkipEmptyParts)) {
                if (!seen.contains(line)) {
                    seen.insert(line);
                    lines.emplace_back(estimate(line), line);
                }
            }
        }
        std::sort(lines.begin(), lines.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        qreal widest = 0;
        for (const auto& [estimated, line] : lines) {
            // Shaping narrows a line, if anything, and never by much.
            if (estimated * 1.05 < widest)
                break;
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        const int contents = lines.empty() ? 0 : int(std::ceil(widest)) + margins;
        widths << std::max(contents, header->isHidden() ? 0 : header->sectionSizeHint(column));
    }
    return widths;
}

void fit_columns_to_width(QTableWidget* table, const QList<int>& wanted, int stretched,
                          int available)
{
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(header->defaultAlignment() | Qt::Alignment(Qt::TextWordWrap));
    const HeaderRoom room(header);
    // Qt's measure of a header leaves too little room beside the sort
    // indicator of a high one.
    QList<int> roomy;
    QList<int> least;
    for (int column = 0; column < wanted.size(); ++column) {
        roomy << std::max(wanted[column], room.least().value(column));
        least << std::max(
            {MIN_COLUMN_WIDTH, header->minimumSectionSize(), room.least().value(column)});
    }
    const QList<int> widths = column_widths::widths_within(roomy, least, available);
    for (int column = 0; column < widths.size(); ++column)
        table->setColumnWidth(column, widths[column]);
    // A stretched column would be squeezed below its least by columns that
    // do not fit: a scroll bar shows them instead.
    if (stretched >= 0 && stretched < table->columnCount() &&
        std::accumulate(widths.begin(), widths.end(), qint64(0)) <= available)
        header->setSectionResizeMode(stretched, QHeaderView::Stretch);
    header->setMinimumHeight(room.height(widths));
}

void fit_rows_to_contents(QTableWidget* table)
{
    const int margin =
        table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    std::vector<int> text_widths;
    for (int column = 0; column < table->columnCount(); ++column)
        text_widths.push_back(table->columnWidth(column) - 2 * margin);
    CellLines lines(table->font());
    QHash<int, int> height_of_lines;
    // A header that draws keeps every section's position up to date at each
    // resize, which costs a pass over all rows per row.
    QHeaderView* header = table->verticalHeader();
    const bool drawing = header->updatesEnabled();
    header->setUpdatesEnabled(false);
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->isRowHidden(row))
            continue;
        const std::optional<int> count = row_lines(table, row, text_widths, lines);
        if (!count) {
            table->resizeRowToContents(row);
            continue;
        }
        const auto known = height_of_lines.constFind(*count);
        if (known != height_of_lines.constEnd()) {
            header->resizeSection(row, *known);
            continue;
        }
        table->resizeRowToContents(row);
        height_of_lines.insert(*count, table->rowHeight(row));
    }
    header->setUpdatesEnabled(drawing);
    table->viewport()->update();
}

namespace {

// Where each record's row is, kept from the table's own signals: a list of
// tens of thousands of rows is searched once after each change of its
// layout, not once per lookup. A cache of the table: finding or making it
// changes nothing the table shows.
class RecordRows : public QObject {
public:
    static RecordRows* of(const QTableWidget* table)
    {
        auto* rows =
            static_cast<RecordRows*>(table->findChild<QObject*>(NAME, Qt::FindDirectChildrenOnly));
        return rows ? rows : new RecordRows(const_cast<QTableWidget*>(table));
    }

    // The upper row whose first cell carries the id of this text.
    std::optional<int> find(const QString& id)
    {
        if (stale)
            rebuild();
        const auto found = upperRow.constFind(id);
        if (found == upperRow.constEnd())
            return std::nullopt;
        if (idOf(*found) == id)
            return *found;
        // A change the signals did not tell of: read the table again.
        rebuild();
        return upperRow.contains(id) ? std::optional(upperRow.value(id)) : std::nullopt;
    }

    void rebuild()
    {
        upperRow.clear();
        idAt.clear();
        for (int row = 0; row < table->rowCount(); ++row) {
            idAt.push_back(idOf(row));
            if (idAt.back() && !upperRow.contains(*idAt.back()))
                upperRow.insert(*idAt.back(), row);
        }
        stale = false;
    }

private:
    explicit RecordRows(QTableWidget* table)
        : QObject(table)
        , table(table)
    {
        setObjectName(NAME);
        const QAbstractItemModel* model = table->model();
        const auto invalidate = [this] { stale = true; };
        for (const auto signal :
             {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
              &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
            connect(model, signal, this, invalidate);
        connect(model, &QAbstractItemModel::rowsMoved, this, invalidate);
        connect(model, &QAbstractItemModel::columnsMoved, this, invalidate);
        connect(model, &QAbstractItemModel::layoutChanged, this, invalidate);
        connect(model, &QAbstractItemModel::modelReset, this, invalidate);
        // A rewritten row of the same record, as a save writes, keeps the
        // rows where they are.
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    if (stale || topLeft.column() > 0)
                        return;
                    for (int row = topLeft.row(); row <= bottomRight.row() && !stale; ++row)
                        stale =
                            std::size_t(row) >= idAt.size() || idOf(row) != idAt[std::size_t(row)];
                });
    }

    std::optional<QString> idOf(int row) const
    {
        const auto* cell = dynamic_cast<const QTWI::QTWI*>(table->item(row, 0));
        if (!cell)
            return std::nullopt;
        return utils::as_text(cell->getID());
    }

    static inline const QString NAME = QStringLiteral("recordRows");

    QTableWidget* table;
    QHash<QString, int> upperRow;
    std::vector<std::optional<QString>> idAt;
    bool stale = true;
};

// Whether cell `a` comes before cell `b` when the table sorts in `order`:
// as QTableWidget sorts, a missing cell comes after every other.
bool sorts_before(const QTableWidgetItem* a, const QTableWidgetItem* b, Qt::SortOrder order)
{
    if (!a || !b)
        return a && !b;
    return order == Qt::AscendingOrder ? *a < *b : *b < *a;
}

// The first index of [from, to) where `holds` fails; it holds on a prefix.
template <typename Predicate> int partition_point(int from, int to, Predicate holds)
{
    while (from < to) {
        const int middle = from + (to - from) / 2;
        if (holds(middle))
            from = middle + 1;
        else
            to = middle;
    }
    return from;
}

// Where the table's stable sort puts row `row` once `cell` is its cell in
// the sort column, every other row being in sorted order: after the rows
// that come before it (`first` of them) and, among the rows equal to it
// (up to `last`), after those that were above it.
struct Place {
    int first;
    int last;
    int row;
};

Place sorted_place(const QTableWidget* table, int row, const QTableWidgetItem* cell, int column,
                   Qt::SortOrder order)
{
    const int others = table->rowCount() - 1;
    const auto other = [&](int at) { return table->item(at < row ? at : at + 1, column); };
    const int first =
        partition_point(0, others, [&](int at) { return sorts_before(other(at), cell, order); });
    const int last = partition_point(first, others,
                                     [&](int at) { return !sorts_before(cell, other(at), order); });
    return {first, last, std::clamp(row, first, last)};
}

std::vector<QTWI::QTWI*> cells_of(const QStringList& values, const QVariant& row_id)
{
    std::vector<QTWI::QTWI*> cells;
    cells.reserve(values.size());
    for (const QString& value : values)
        cells.push_back(new QTWI::QTWI(value, row_id));
    return cells;
}

// Cells left empty in `cells` keep what the table holds.
void write_cells(QTableWidget* table, int row, const std::vector<QTWI::QTWI*>& cells)
{
    for (std::size_t column = 0; column < cells.size(); ++column)
        if (cells[column])
            table->setItem(row, int(column), cells[column]);
}

// Sets a sorted table's sort indicator aside, the header's signals quiet,
// so that cells are written without the table moving their row or sorting;
// the indicator comes back as it was, again without a sort.
class SortParked {
public:
    explicit SortParked(QTableWidget* table)
        : header(table->horizontalHeader())
        , quiet(header)
        , section(header->sortIndicatorSection())
        , order(header->sortIndicatorOrder())
    {
        header->setSortIndicator(-1, order);
    }
    ~SortParked() { header->setSortIndicator(section, order); }
    SortParked(const SortParked&) = delete;
    SortParked& operator=(const SortParked&) = delete;

private:
    QHeaderView* header;
    const QSignalBlocker quiet;
    int section;
    Qt::SortOrder order;
};

// The sort column of a sorted table when `values` write it, else none.
std::optional<int> written_sort_column(const QTableWidget* table, const QStringList& values)
{
    const int column = table->horizontalHeader()->sortIndicatorSection();
    if (!table->isSortingEnabled() || column < 0 || column >= values.size())
        return std::nullopt;
    return column;
}

} // namespace

// The result is that of writing the cells with sorting suspended and then
// sorting the whole table, which the other rows, sorted, make cheap to tell.
int MyMainWindow::fillTableRow(QTableWidget* table, int row, const QStringList& values,
                               const QVariant& row_id)
{
    std::vector<QTWI::QTWI*> cells = cells_of(values, row_id);
    const std::optional<int> column = written_sort_column(table, values);
    if (!column) {
        // No sort key changes: the row stays.
        write_cells(table, row, cells);
        return row;
    }
    const Qt::SortOrder order = table->horizontalHeader()->sortIndicatorOrder();
    const Place place = sorted_place(table, row, cells[*column], *column, order);
    // The table's own sorted insertion of a key cell puts the row before
    // all rows equal to it: where the full sort puts it when it moves down
    // or passes no equal row. It needs the key cell it replaces, as an
    // empty one ends the sorted rows.
    const bool insertionLands =
        place.row != row && place.row == place.first && table->item(row, *column);
    QTWI::QTWI* key = cells[*column];
    {
        const SortParked parked(table);
        if (insertionLands)
            cells[*column] = nullptr;
        write_cells(table, row, cells);
    }
    if (place.row == row)
        return row;
    if (insertionLands) {
        table->setItem(row, *column, key);
        return place.row;
    }
    table->sortItems(*column, order);
    return table->row(key);
}

int MyMainWindow::insertTableRow(QTableWidget* table, const QStringList& values,
                                 const QVariant& row_id)
{
    const std::vector<QTWI::QTWI*> cells = cells_of(values, row_id);
    const std::optional<int> column = written_sort_column(table, values);
    int row = 0;
    if (!column) {
        // Unsorted, or sorted by a column the row leaves empty.
        table->insertRow(0);
        {
            const QTWI::sorting_suspended suspended(table);
            write_cells(table, 0, cells);
        }
        row = table->row(cells.front());
    } else {
        // A row added at the top sorts in before the rows equal to it.
        const Qt::SortOrder order = table->horizontalHeader()->sortIndicatorOrder();
        row = partition_point(0, table->rowCount(), [&](int at) {
            return sorts_before(table->item(at, *column), cells[*column], order);
        });
        table->insertRow(row);
        const SortParked parked(table);
        write_cells(table, row, cells);
    }
    table->resizeRowToContents(row);
    return row;
}

void MyMainWindow::refreshTableRow(QTableWidget* table, int row, const QStringList& values,
                                   const QVariant& row_id)
{
    table->resizeRowToContents(fillTableRow(table, row, values, row_id));
}

std::optional<int> MyMainWindow::findTableRow(const QTableWidget* table, const QVariant& row_id)
{
    return RecordRows::of(table)->find(utils::as_text(row_id));
}

void MyMainWindow::loadTable(QTableWidget* table, const QStringList& headers,
                             const QList<QVariantList>& records, qsizetype id_at,
                             QStringList (*cells)(const QVariantList&))
{
    FillOnShow::cancel(table);
    // A header that fits its columns to their contents would do so again at
    // every change of the labels and at the sort; the caller fits them once.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->setRowCount(int(records.size()));
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    {
        const QTWI::sorting_suspended suspended(table);
        for (qsizetype i = 0; i < records.size(); ++i)
            write_cells(table, int(i), cells_of(cells(records[i]), records[i].value(id_at)));
    }
    // Where the sort put each record, read with the load: a save after it
    // finds its row at once.
    RecordRows::of(table)->rebuild();
}

void MyMainWindow::fitToWindow(QTableWidget* table, int stretched)
{
    ListFit::of(table, stretched)->request();
}

void MyMainWindow::fillWhenShown(QTableWidget* table, void (MyMainWindow::*fill)())
{
    new FillOnShow(table, [this, fill] { (this->*fill)(); });
}

bool MyMainWindow::waitsForFill(const QTableWidget* table)
{
    return FillOnShow::of(table) != nullptr;
}

void MyMainWindow::connectListTabs()
{
    connect(ui->customerTransFilter, &QLineEdit::returnPressed, this,
            &MyMainWindow::filterTranslationsTab);
    connect(ui->startDate, &QDateEdit::dateChanged, this, &MyMainWindow::filterTranslationsTab);
    connect(ui->endDate, &QDateEdit::dateChanged, this, &MyMainWindow::filterTranslationsTab);
    for (QComboBox* list :
         {ui->paymentStatusComboBox, ui->sourceLanguageComboBox, ui->targetLanguageComboBox,
          ui->translationTypeComboBox, ui->translationTagComboBox})
        connect(list, &QComboBox::currentIndexChanged, this, &MyMainWindow::filterTranslationsTab);

    connect(ui->clearFiltersButton, &QPushButton::clicked, this,
            &MyMainWindow::resetTranslationsFilters);
    connect(ui->generateMultiplePrintButton, &QPushButton::clicked, this,
            &MyMainWindow::showPrintouts);
    // A click names no orders: the commands take the selected ones.
    connect(ui->sendInvoiceButton, &QPushButton::clicked, this, [this] { sendInvoice(); });
    connect(ui->retrieveInvoiceButton, &QPushButton::clicked, this, [this] { retrieveInvoice(); });
    connect(ui->customerFilter, &QLineEdit::returnPressed, this, &MyMainWindow::filterCustomersTab);

    QTableWidget* translations = ui->myTranslationsTableWidget;
    connect(translations, &QTableWidget::itemDoubleClicked, this, &MyMainWindow::showTranslation);
    translations->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(translations, &QWidget::customContextMenuRequested, this,
            &MyMainWindow::showTranslationsMenu);
    connect(ui->myWendoliumTableWidget, &QTableWidget::itemDoubleClicked, this,
            &MyMainWindow::showWendolium);
    connect(ui->myCustomersTableWidget, &QTableWidget::itemDoubleClicked, this,
            &MyMainWindow::showCustomer);
    connect(ui->clearCustomerFilterButton, &QPushButton::clicked, this,
            &MyMainWindow::resetCustomerFilters);
}

} // namespace main_
