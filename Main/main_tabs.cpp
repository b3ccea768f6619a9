// What the three list tabs of the main window share: their row operations,
// loading and sizing, and the wiring of their widgets.
#include "Main/main.h"

#include "Main/QTWI.h"
#include "Main/db.h"
#include "Main/documents.h"
#include "Main/pycompat.h"
#include "Main/utils.h"

#include "ui_wiklor.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QRawFont>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyle>
#include <QTableWidget>
#include <QTextLayout>

#include <vector>

namespace main_ {

namespace {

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

} // namespace

QString fee_text(const QVariant& price, const QVariant& currency)
{
    const QString code = utils::as_text(currency).trimmed();
    return documents::beautyPrice(price) + u' ' + (code.isEmpty() ? QStringLiteral("PLN") : code);
}

std::optional<qint64> whole_number(const QVariant& value)
{
    bool ok = false;
    qint64 number = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        number = value.toLongLong(&ok);
        break;
    default:
        number = pycompat::strip(utils::as_text(value)).toLongLong(&ok, 10);
    }
    if (!ok || number < 0)
        return std::nullopt;
    return number;
}

QList<QVariantList> rows_of(QSqlQuery& query)
{
    QList<QVariantList> rows;
    const int count = query.record().count();
    while (query.next()) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row << query.value(i);
        rows << std::move(row);
    }
    return rows;
}

QString error_text(const QSqlQuery& query)
{
    return db::error_text(query.lastError());
}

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

void fit_columns_to_contents(QTableWidget* table, int stretched)
{
    // The header fits every column in this mode, so resizing them here as
    // well would lay out their cells twice; only the stretched one needs it.
    table->resizeColumnToContents(stretched);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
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

int MyMainWindow::fillTableRow(QTableWidget* table, int row, const QStringList& values,
                               const QVariant& row_id)
{
    std::vector<QTWI::QTWI*> cells;
    cells.reserve(values.size());
    for (const QString& value : values)
        cells.push_back(new QTWI::QTWI(value, row_id));
    {
        const QTWI::sorting_suspended suspended(table);
        for (std::size_t column = 0; column < cells.size(); ++column)
            table->setItem(row, int(column), cells[column]);
    }
    return cells.empty() ? row : table->row(cells.front());
}

void MyMainWindow::refreshTableRow(QTableWidget* table, int row, const QStringList& values,
                                   const QVariant& row_id)
{
    table->resizeRowToContents(fillTableRow(table, row, values, row_id));
}

std::optional<int> MyMainWindow::findTableRow(const QTableWidget* table, const QVariant& row_id)
{
    const QString wanted = utils::as_text(row_id);
    for (int row = 0; row < table->rowCount(); ++row) {
        const auto* cell = dynamic_cast<const QTWI::QTWI*>(table->item(row, 0));
        if (cell && utils::as_text(cell->getID()) == wanted)
            return row;
    }
    return std::nullopt;
}

void MyMainWindow::loadTable(QTableWidget* table, const QStringList& headers,
                             const QList<QVariantList>& records, qsizetype id_at,
                             QStringList (*cells)(const QVariantList&))
{
    // A header that fits its columns to their contents would do so again at
    // every change of the labels and at the sort; the caller fits them once.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->setRowCount(int(records.size()));
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    const QTWI::sorting_suspended suspended(table);
    for (qsizetype i = 0; i < records.size(); ++i)
        fillTableRow(table, int(i), cells(records[i]), records[i].value(id_at));
}

void MyMainWindow::fitStretchingLast(QTableWidget* table)
{
    fit_columns_to_contents(table, table->columnCount() - 1);
    table->horizontalHeader()->setStretchLastSection(true);
    fit_rows_to_contents(table);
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

    // The accounting buttons of this panel are wired with their commands.
    connect(ui->clearFiltersButton, &QPushButton::clicked, this,
            &MyMainWindow::resetTranslationsFilters);
    connect(ui->generateMultiplePrintButton, &QPushButton::clicked, this,
            &MyMainWindow::showPrintouts);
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
