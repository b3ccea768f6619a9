/*
 * Checks the table helpers behind the main window's lists: writing, inserting and finding rows,
 * fitting row heights and column widths, and the lists as the window itself shows them. Many tests
 * hold a helper against a slower reference, either Qt's own layout pass or WholeSort, which
 * rewrites a row and has the whole table sorted again. The plain tests build bare tables; those on
 * ListTabs store records, open the window and then read its tables. A list is read from the
 * database when first shown, so the order of storing, opening and showing decides which ids are
 * expected. Geometry of a shown table is read only after settle() has run the pending events.
 */
#include "Main/main.h"

#include "Main/QTWI.h"

#include "support/gui/main_tabs_fixture.h"

#include "ui_wiklor.h"

#include <QApplication>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

namespace {

using main_::MyMainWindow;

// An unsorted table of one row per text, the text in column 0 and "x" in
// column 1, each row carrying its index as the record id.
std::unique_ptr<QTableWidget> table_of(const QStringList& firsts)
{
    // The rows exist before they are filled, because fillTableRow writes into a row and does not
    // add one. With the same "x" in each second cell, only column 0 tells the rows apart.
    auto table = std::make_unique<QTableWidget>(int(firsts.size()), 2);
    for (int row = 0; row < firsts.size(); ++row)
        MyMainWindow::fillTableRow(table.get(), row, {firsts[row], QStringLiteral("x")}, row);
    return table;
}

// Reads fullText() and not text(), since the displayed text is padded with line breaks: "c" is
// displayed as "\nc\n". The cast is unchecked, so column 0 must hold a QTWI cell in every row.
QStringList column0(const QTableWidget& table)
{
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts << static_cast<const QTWI::QTWI*>(table.item(row, 0))->fullText();
    return texts;
}

// The middle value is a null string. It still gets a cell with the record id, so a selection made
// in an empty column leads to the record too.
TEST(FillTableRow, WritesOneCellPerValueEachCarryingTheRecordId)
{
    QTableWidget table(1, 3);
    EXPECT_EQ(MyMainWindow::fillTableRow(&table, 0,
                                         {QStringLiteral("a"), QString(), QStringLiteral("c")},
                                         QStringLiteral("17")),
              0);
    for (int column = 0; column < 3; ++column) {
        // The dynamic cast yields null for a missing item as well as for a plain QTableWidgetItem,
        // so one assertion covers both.
        const auto* cell = dynamic_cast<const QTWI::QTWI*>(table.item(0, column));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->getID(), QVariant(QStringLiteral("17")));
    }
    EXPECT_EQ(table.item(0, 2)->text(), QStringLiteral("\nc\n"));
}

// Rewriting "b" in row 0 as "e" leaves "d" and "f" around it, so the row must land between them
// and 1 be returned. A caller that went on using row 0 would be working on "d".
TEST(FillTableRow, ASortedTableMovesTheRowAndReportsWhereItWent)
{
    auto table = table_of({QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("f")});
    // Enabling sorting sorts by the header's current indicator, so the column and the order are
    // set first.
    table->sortByColumn(0, Qt::AscendingOrder);
    table->setSortingEnabled(true);

    const int moved =
        MyMainWindow::fillTableRow(table.get(), 0, {QStringLiteral("e"), QStringLiteral("y")}, 0);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(column0(*table),
              (QStringList{QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")}));
    // Sorting has to be on again after the write, or later changes would no longer be put in
    // order.
    EXPECT_TRUE(table->isSortingEnabled());
}

// "z" would sort behind "f", yet with sorting off it stays in row 0, and the call must not switch
// sorting on as a side effect.
TEST(FillTableRow, AnUnsortedTableKeepsTheRowAndStaysUnsorted)
{
    auto table = table_of({QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("f")});
    ASSERT_FALSE(table->isSortingEnabled());
    EXPECT_EQ(
        MyMainWindow::fillTableRow(table.get(), 0, {QStringLiteral("z"), QStringLiteral("y")}, 0),
        0);
    EXPECT_EQ(column0(*table),
              (QStringList{QStringLiteral("z"), QStringLiteral("d"), QStringLiteral("f")}));
    EXPECT_FALSE(table->isSortingEnabled());
}

TEST(RefreshTableRow, FitsTheHeightOfTheRowWhereItLanded)
{
    auto table = table_of({QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("f")});
    table->sortByColumn(0, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    // Nothing has been fitted yet, so this is the height a row has before any call touches it.
    const int oneLine = table->rowHeight(2);
    const QString tall = QStringLiteral("e ") + QString(100, u'w'); // three wrapped lines

    MyMainWindow::refreshTableRow(table.get(), 0, {tall, QStringLiteral("y")}, 0);
    EXPECT_EQ(column0(*table)[1], tall);
    // A table of one row with the same text at the same column width lets Qt work out the expected
    // height, so no pixel count depends on the font of the machine.
    QTableWidget reference(1, 2);
    reference.setItem(0, 0, new QTWI::QTWI(tall));
    reference.setColumnWidth(0, table->columnWidth(0));
    reference.resizeRowToContents(0);
    EXPECT_EQ(table->rowHeight(1), reference.rowHeight(0));
    // Shows that the text really needs another height; otherwise a row that was never fitted could
    // pass.
    EXPECT_NE(table->rowHeight(1), oneLine);
}

// The ids are an int, an int, a string and a string. The number 17 in row 1 and the text "17" in
// row 2 are equal as text, so both ways of asking must give row 1, the upper one.
TEST(FindTableRow, ComparesIdsByTheirTextAndTakesTheUpperRow)
{
    QTableWidget table(4, 1);
    MyMainWindow::fillTableRow(&table, 0, {QStringLiteral("a")}, 5);
    MyMainWindow::fillTableRow(&table, 1, {QStringLiteral("b")}, 17);
    MyMainWindow::fillTableRow(&table, 2, {QStringLiteral("c")}, QStringLiteral("17"));
    MyMainWindow::fillTableRow(&table, 3, {QStringLiteral("d")}, QStringLiteral("x"));

    EXPECT_EQ(MyMainWindow::findTableRow(&table, QStringLiteral("17")), 1);
    EXPECT_EQ(MyMainWindow::findTableRow(&table, 17), 1);
    EXPECT_EQ(MyMainWindow::findTableRow(&table, qint64(5)), 0);
    // An id that no row carries and a table without rows both give an empty result and not a row
    // number.
    EXPECT_EQ(MyMainWindow::findTableRow(&table, 6), std::nullopt);
    QTableWidget empty;
    EXPECT_EQ(MyMainWindow::findTableRow(&empty, 17), std::nullopt);
}

// A row written as the lists wrote it before: cells set with sorting off,
// then the whole table sorted once; and the search over every row.
struct WholeSort {
    // Returns the row where the values ended up, which differs from `row` when sorting moves it.
    // `values` must not be empty, because the first cell is used to find the row again.
    static int fill(QTableWidget* table, int row, const QStringList& values, const QVariant& id)
    {
        std::vector<QTWI::QTWI*> cells;
        for (const QString& value : values)
            cells.push_back(new QTWI::QTWI(value, id));
        {
            // The guard lives in a block of its own so that sorting comes back on, and the row
            // moves, before its position is asked for below. Without the suspension, setting the
            // first cell could move the row and the next cells would go into another one.
            const QTWI::sorting_suspended suspended(table);
            for (std::size_t column = 0; column < cells.size(); ++column)
                table->setItem(row, int(column), cells[column]);
        }
        // Looks the row up by the cell's pointer, which stays the same wherever sorting puts it.
        return table->row(cells.front());
    }

    // The new row starts empty at the top and moves when it is filled, so the height is fitted at
    // the row fill() returns and not at row 0.
    static int insert(QTableWidget* table, const QStringList& values, const QVariant& id)
    {
        table->insertRow(0);
        const int row = fill(table, 0, values, id);
        table->resizeRowToContents(row);
        return row;
    }

    // Goes from the top down and stops at the first match, which gives the upper of two rows with
    // equal ids. Rows whose first cell is missing or of another kind are passed over.
    static std::optional<int> find(const QTableWidget* table, const QVariant& id)
    {
        for (int row = 0; row < table->rowCount(); ++row) {
            const auto* cell = dynamic_cast<const QTWI::QTWI*>(table->item(row, 0));
            if (cell && cell->getID().toString() == id.toString())
                return row;
        }
        return std::nullopt;
    }
};

// What a list shows and keeps per row: texts, id, height, hidden, selected.
QStringList shown_rows(const QTableWidget& table)
{
    // Turns each row into one string so that two tables can be compared with a single assertion
    // and a failure prints the differing state. A selected row of "a" and "b" with id 5 and height
    // 30 reads "a#5|b#5 h30 selected"; a cell never written reads "-".
    QStringList rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table.columnCount(); ++column) {
            const auto* cell = static_cast<const QTWI::QTWI*>(table.item(row, column));
            cells << (cell ? cell->fullText() + u'#' + cell->getID().toString()
                           : QStringLiteral("-"));
        }
        rows << cells.join(u'|') +
                    QStringLiteral(" h%1%2%3")
                        .arg(table.rowHeight(row))
                        .arg(table.isRowHidden(row) ? " hidden" : "")
                        .arg(table.selectionModel()->isRowSelected(row) ? " selected" : "");
    }
    // The current row is added as a last line, so a cursor left on the wrong row counts as a
    // difference even when all rows agree.
    return rows << QStringLiteral("current %1").arg(table.currentRow());
}

// Takes two tables through the same random writes, one by the helpers under test and one by
// WholeSort, and compares their whole visible state after each step. Ties matter here: rows with
// equal keys must come out in the same order in both.
TEST(FillTableRow, RowsLandWhereTheWholeTablesSortPutThemWithTheirHeightsAndSelection)
{
    // Few distinct keys, so that most rows tie with others; register
    // numbers, texts and empty cells mixed.
    const QStringList keys = {
        QStringLiteral("b"),      QStringLiteral("a"), QStringLiteral("12/2024"),
        QStringLiteral("9/2024"), QString(),           QStringLiteral("Łódź"),
        QStringLiteral("3/2025"), QStringLiteral("b ")};
    // Fixed seeds make a run repeatable, and the traces name the seed and the step at which the
    // tables parted.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Draws from 0 to count - 1, both included, so any(6) == 0 is true about once in six
        // draws. `count` must be at least 1.
        const auto any = [&](qsizetype count) {
            return int(std::uniform_int_distribution<qsizetype>(0, count - 1)(random));
        };
        // The draws stand in a braced list, which is evaluated from left to right, so a seed gives
        // the same texts in the same cells.
        const auto values = [&] {
            return QStringList{keys[any(keys.size())], keys[any(keys.size())],
                               QString::number(any(5))};
        };
        QTableWidget ours(0, 3);
        QTableWidget before(0, 3);
        int next = 0;
        for (QTableWidget* table : {&ours, &before}) {
            table->setRowCount(40);
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
        }
        // Filled while sorting is still off, so each row stays where it is written and its id
        // equals its starting index.
        for (int row = 0; row < 40; ++row, ++next) {
            const QStringList texts = values();
            MyMainWindow::fillTableRow(&ours, row, texts, next);
            WholeSort::fill(&before, row, texts, next);
        }
        const int column = any(4); // 3: a column no row writes
        const Qt::SortOrder order = any(2) ? Qt::AscendingOrder : Qt::DescendingOrder;
        // Hiding, heights and the current cell are set after the sort, so they sit on the same
        // rows in both tables. The later steps must then carry them along as the whole sort does.
        // Heights of 30, 33, 36 and so on make the marked rows distinguishable.
        for (QTableWidget* table : {&ours, &before}) {
            table->sortByColumn(column, order);
            table->setSortingEnabled(true);
            table->setRowHidden(7, true);
            for (int row = 0; row < 40; row += 3)
                table->setRowHeight(row, 30 + row);
            table->setCurrentCell(11, 1);
        }
        // The tables must agree before the first step, or a later difference would say nothing
        // about that step.
        ASSERT_EQ(shown_rows(ours), shown_rows(before));
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(step);
            const QStringList texts = values();
            // About one step in six inserts a record under a fresh id; the others rewrite a random
            // row under the id it already has.
            if (any(6) == 0) {
                const int id = next++;
                EXPECT_EQ(MyMainWindow::insertTableRow(&ours, texts, id),
                          WholeSort::insert(&before, texts, id));
            } else {
                // The row is picked from `ours` but is valid for `before` too, because the
                // assertion closing the previous step proved both tables alike.
                const int row = any(ours.rowCount());
                const QVariant id = static_cast<QTWI::QTWI*>(ours.item(row, 0))->getID();
                EXPECT_EQ(MyMainWindow::fillTableRow(&ours, row, texts, id),
                          WholeSort::fill(&before, row, texts, id));
            }
            ASSERT_EQ(shown_rows(ours), shown_rows(before));
            // No step may turn sorting off or change the column or the direction the header shows.
            EXPECT_TRUE(ours.isSortingEnabled());
            EXPECT_EQ(ours.horizontalHeader()->sortIndicatorSection(), column);
            EXPECT_EQ(ours.horizontalHeader()->sortIndicatorOrder(), order);
            // Runs one past the ids handed out: `next` itself belongs to no row, so a failed
            // search is compared as well. Both searches go over the same table.
            for (int id = 0; id < next + 1; ++id)
                EXPECT_EQ(MyMainWindow::findTableRow(&ours, id), WholeSort::find(&ours, id))
                    << "id " << id;
        }
    }
}

// The cell in row 2 is selected before the one in row 0, so the expected id is 10 + 2 = 12
// although row 0 lies higher.
TEST(FirstSelectedId, IsTheIdOfTheCellSelectedFirst)
{
    QTableWidget table(3, 2);
    for (int row = 0; row < 3; ++row)
        MyMainWindow::fillTableRow(&table, row, {QStringLiteral("a"), QStringLiteral("b")},
                                   10 + row);
    EXPECT_EQ(main_::first_selected_id(&table), std::nullopt);

    // This mode lets both cells stay selected at the same time.
    table.setSelectionMode(QAbstractItemView::MultiSelection);
    table.item(2, 1)->setSelected(true);
    table.item(0, 0)->setSelected(true);
    EXPECT_EQ(main_::first_selected_id(&table), QVariant(12));

    // A cell of another kind carries no record.
    table.clearSelection();
    // The plain item replaces the QTWI cell, while its neighbour in column 1 still carries id 11.
    // The empty result shows that the selected cell decides and not its row.
    table.setItem(1, 0, new QTableWidgetItem(QStringLiteral("obcy")));
    table.item(1, 0)->setSelected(true);
    EXPECT_EQ(main_::first_selected_id(&table), std::nullopt);
}

// The fast fit must give every row the height the layout pass gives it.
class FitRowsToContents : public testing::Test {
protected:
    // Each test gets a fixture of its own, so the table starts with three columns and no rows.
    QTableWidget table{0, 3};

    // Appends at the end, and with sorting off the row stays there, so tests can refer to rows by
    // the order in which they added them.
    void addRow(const QStringList& texts)
    {
        const int row = table.rowCount();
        table.insertRow(row);
        MyMainWindow::fillTableRow(&table, row, texts, row);
    }

    std::vector<int> heights() const
    {
        std::vector<int> result;
        for (int row = 0; row < table.rowCount(); ++row)
            result.push_back(table.rowHeight(row));
        return result;
    }

    // The heights of the fast fit are copied first because the layout pass overwrites them in the
    // same table. Both work at the same column widths. Afterwards the table keeps the heights of
    // the layout pass, and these are what later checks in a test read.
    void expectSameAsLayoutPass()
    {
        main_::fit_rows_to_contents(&table);
        const std::vector<int> fast = heights();
        table.resizeRowsToContents();
        EXPECT_EQ(fast, heights());
    }
};

// Mixes short texts, texts of 60 and 130 characters, accented letters and a row of empty cells,
// with columns as wide as their contents.
TEST_F(FitRowsToContents, GivesRowsOfEveryLineCountTheirLaidOutHeight)
{
    addRow({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    addRow({QString(60, u'x'), QStringLiteral("b"), QString()});
    addRow({QStringLiteral("AVATAR Tęczowy Wąż"), QString(130, u'y'), QStringLiteral("Łódź")});
    addRow({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    addRow({QString(), QString(), QString()});
    table.resizeColumnsToContents();
    expectSameAsLayoutPass();
    // Makes sure the rows really differ in height, so the comparison was not between equal
    // single-line rows.
    EXPECT_LT(table.rowHeight(0), table.rowHeight(2));
}

TEST_F(FitRowsToContents, RowsThatWrapAtANarrowColumnAreLaidOut)
{
    addRow({QStringLiteral("krótki"), QStringLiteral("b"), QStringLiteral("c")});
    addRow({QStringLiteral("znacznie dłuższy tekst komórki"), QStringLiteral("b"),
            QStringLiteral("c")});
    addRow({QStringLiteral("krótki"), QStringLiteral("b"), QStringLiteral("c")});
    table.resizeColumnsToContents();
    // Half of the width its contents need is too little for the longest text, so that row has to
    // wrap at the column's edge.
    table.setColumnWidth(0, table.columnWidth(0) / 2);
    expectSameAsLayoutPass();
    EXPECT_GT(table.rowHeight(1), table.rowHeight(0));
}

// Long and short texts alternate and one row holds the long text twice, so the same column needs
// different numbers of lines at each width.
TEST_F(FitRowsToContents, TextsWrappingAtTheirColumnTakeTheLinesTheTableGivesThem)
{
    const QString longer = QStringLiteral("Wyrok Sądu Okręgowego w Krakowie, sygn. akt I C 123/24");
    for (int i = 0; i < 4; ++i) {
        addRow({QStringLiteral("a"), longer, QStringLiteral("c")});
        addRow({QStringLiteral("a"), QStringLiteral("Akt urodzenia"), QStringLiteral("c")});
    }
    addRow({QStringLiteral("a"), longer + QStringLiteral(" ") + longer, QStringLiteral("c")});
    table.resizeColumnsToContents();
    // All three widths are worked out before the loop starts, from the width of the contents and
    // not from an already narrowed column: 300 would give 200, 100 and 40.
    for (const int width : {table.columnWidth(1) * 2 / 3, table.columnWidth(1) / 3, 40}) {
        SCOPED_TRACE(width);
        table.setColumnWidth(1, width);
        expectSameAsLayoutPass();
    }
    // Reads the heights at the last width, 40 pixels, where the long title must take more lines
    // than "Akt urodzenia".
    EXPECT_GT(table.rowHeight(0), table.rowHeight(1));
}

// These texts defeat a height worked out from line feeds and one font alone, so they must still
// come out as Qt lays them out.
TEST_F(FitRowsToContents, SeparatorsTabsAndOtherFontsAreLaidOut)
{
    addRow({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // A line separator breaks the line without being a line feed.
    addRow({QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b"),
            QStringLiteral("b"), QStringLiteral("c")});
    // A plain item in place of the QTWI cell, with tabs whose width depends on where they stand in
    // the line.
    table.setItem(0, 2, new QTableWidgetItem(QStringLiteral("\ta\tb")));
    // Chinese characters and an emoji are often drawn from a fallback font, whose lines can be
    // higher than those of the table's font.
    addRow({QStringLiteral("a"), QString(QChar(0x4e2d)) + QChar(0x6587),
            QString::fromUcs4(U"\U0001F600")});
    table.resizeColumnsToContents();
    expectSameAsLayoutPass();
}

// The longest of the words of a header's label.
QString longest_word(const QString& label, const QFontMetrics& metrics)
{
    // Words are compared by their width in pixels and not by their number of letters. Any white
    // space separates them, so a label's own line breaks do too. The first of equally wide words
    // wins, and a label without words gives an empty string.
    QString longest;
    for (const QString& word :
         label.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (metrics.horizontalAdvance(word) > metrics.horizontalAdvance(longest))
            longest = word;
    return longest;
}

QString label_of(const QHeaderView* header, int section)
{
    return header->model()->headerData(section, Qt::Horizontal).toString();
}

// The room the style leaves a label within its section as the header stands.
QRect label_room(const QHeaderView* header, int section)
{
    // Only the size of the section matters, so its rectangle starts at 0, 0 whatever its place in
    // the header.
    QStyleOptionHeader option;
    option.initFrom(header);
    option.state |= QStyle::State_Horizontal;
    option.orientation = Qt::Horizontal;
    option.rect = QRect(0, 0, header->sectionSize(section), header->height());
    // A style may take the room of the sort arrow from the label, so the option has to say when
    // this section carries it.
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
        option.sortIndicator = QStyleOptionHeader::SortDown;
    return header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
}

// Every label of the header drawn in `font` shows its longest word whole and
// all its lines wrapped within its room.
void expect_whole_labels(const QHeaderView* header, const QFont& font)
{
    // The metrics come from the font passed in, so a header can be checked for bold labels while
    // it is drawn in its normal font.
    const QFontMetrics metrics(font);
    for (int column = 0; column < header->count(); ++column) {
        const QString label = label_of(header, column);
        SCOPED_TRACE(label.toStdString());
        const QRect room = label_room(header, column);
        // Two checks are needed. Word wrapping breaks only between words, so a word that is too
        // wide sticks out sideways without adding a line, and the height check alone would miss
        // it. A column that is too narrow for the lines shows up in the height instead.
        EXPECT_GE(room.width(), metrics.horizontalAdvance(longest_word(label, metrics)));
        EXPECT_LE(metrics.boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, label).height(),
                  room.height());
    }
}

// Handling one event can post another, such as a resize that leads to a new fit, so the queue is
// run several times. The fixed number of passes keeps it from running forever.
void settle()
{
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

TEST(FitColumnsToWidth, CutsNoHeaderInsideAWordAndMakesItHighEnoughForItsWrappedLabels)
{
    const QStringList labels = {
        QStringLiteral("Zleceniodawca\ntłumaczenia"),
        QStringLiteral("Nazwa i oznaczenie\ndokumentu"),
        QStringLiteral("Data wystawienia i\nosoba/instytucja\nwystawiająca"), QStringLiteral("Nr")};
    // Run with and without sorting because the sort arrow leaves one label less room.
    for (const bool sorting : {false, true}) {
        SCOPED_TRACE(sorting ? "sorted" : "unsorted");
        QTableWidget table(1, int(labels.size()));
        table.setSortingEnabled(sorting);
        table.setHorizontalHeaderLabels(labels);
        // The long contents make each column want far more width than it is about to get.
        for (int column = 0; column < labels.size(); ++column)
            table.setItem(0, column, new QTWI::QTWI(QString(80, u'x')));
        table.show();
        main_::fit_columns_to_width(&table, main_::content_widths(&table), -1, 10);
        settle();
        const QHeaderView* header = table.horizontalHeader();
        QFont bold = header->font();
        bold.setBold(true);
        // Labels are drawn bold while a row is selected.
        expect_whole_labels(header, bold);
        // Kept for comparison: the same table is fitted again with plenty of width, where the
        // labels wrap less and the header must become lower again. A fit that could only raise the
        // header would fail there.
        const int narrowHeight = header->height();
        main_::fit_columns_to_width(&table, main_::content_widths(&table), -1, 10000);
        settle();
        EXPECT_GT(narrowHeight, header->height());
    }
}

// Call addLongRecords() before openWindow(), so that the lists read the records when they are
// filled, and showList() before measuring a table.
class ListTabs : public testenv::TabsFixture {
protected:
    // Customers and orders of long names and documents, whose columns the
    // lists cannot give all they want at the window's default size.
    void addLongRecords()
    {
        const QString longName =
            QStringLiteral("Urząd Miasta Stołecznego Warszawy Wydział Spraw "
                           "Obywatelskich i Stanu Cywilnego w Dzielnicy Mokotów");
        const QString longDocument = QStringLiteral(
            "Umowa sprzedaży samochodu osobowego wraz z protokołem zdawczo-odbiorczym i "
            "dowodem rejestracyjnym");
        // Long and short values are mixed within a column: customers 3, 6, 9 and so on get the
        // long name, and orders with even ids get the long document type.
        for (qint64 id = 1; id <= 30; ++id) {
            customer(id,
                     {{QStringLiteral("name"), id % 3 ? QStringLiteral("Jan Kowalski") : longName},
                      {QStringLiteral("street"), longDocument},
                      {QStringLiteral("notes"), longDocument}});
            translation(
                id, {{QStringLiteral("customer_id"), id},
                     {QStringLiteral("skorvenal_id"), QStringLiteral("%1/2024").arg(id)},
                     {QStringLiteral("translation_type"), QStringLiteral("Pisemne poświadczone")},
                     {QStringLiteral("document_type"),
                      id % 2 ? QStringLiteral("Dyplom") : longDocument},
                     {QStringLiteral("notes"), longDocument},
                     {QStringLiteral("document_creator"), longName}});
        }
    }

    // Shows the tab of `table`, once the resizes of its showing have settled.
    void showList(QTableWidget* table)
    {
        // The tab widget switches by page, so the table must be a direct child of its page.
        window->ui->tabWidget->setCurrentWidget(table->parentWidget());
        settle();
    }
};

// Opening the window leaves both lists behind the first tab empty; their rows are read on the
// first show.
TEST_F(ListTabs, AListBehindTheFirstScreenIsFilledOnceWhenFirstShown)
{
    customer(1);
    translation(1, {{QStringLiteral("skorvenal_id"), QStringLiteral("1/2024")},
                    {QStringLiteral("translation_type"), QStringLiteral("Pisemne poświadczone")}});
    openWindow();
    QTableWidget* wendolium = window->ui->myWendoliumTableWidget;
    QTableWidget* customers = window->ui->myCustomersTableWidget;
    EXPECT_EQ(wendolium->rowCount(), 0);
    EXPECT_EQ(customers->rowCount(), 0);

    // An entry saved before the list is shown is read with the rest, once.
    translation(2, {{QStringLiteral("skorvenal_id"), QStringLiteral("2/2024")},
                    {QStringLiteral("translation_type"), QStringLiteral("Pisemne poświadczone")}});
    // The list has not been loaded at this point. If this call added a row of its own, order 2
    // would be listed twice or the first load would be taken for done.
    window->insertToSkorvenalTab(2);
    EXPECT_EQ(shownIds(shownList(wendolium)), (QList<qint64>{1, 2}));
    EXPECT_EQ(wendolium->columnCount(), main_::SKORVENAL_TAB_HEADERS().size());

    // A load before the first show stands for it: showing reads nothing again.
    customer(2);
    // Loads customers 1 and 2 by hand. Customer 3 is stored after that, so its absence below
    // proves that the show did not load again.
    window->initCustomersTab();
    customer(3);
    EXPECT_EQ(shownIds(shownList(customers)), (QList<qint64>{1, 2}));
    // Returning to a list that is already filled reads nothing either, so order 3 stays out.
    window->ui->tabWidget->setCurrentWidget(wendolium->parentWidget());
    translation(3, {{QStringLiteral("skorvenal_id"), QStringLiteral("3/2024")},
                    {QStringLiteral("translation_type"), QStringLiteral("Pisemne poświadczone")}});
    EXPECT_EQ(shownIds(shownList(wendolium)), (QList<qint64>{1, 2}));
}

TEST_F(ListTabs, ADoubleClickOnEachListOpensTheRecordOfItsFirstSelectedCell)
{
    customer(1);
    customer(2);
    for (qint64 id : {1, 2})
        translation(id,
                    {{QStringLiteral("skorvenal_id"), QStringLiteral("%1/2024").arg(id)},
                     {QStringLiteral("translation_type"), QStringLiteral("Pisemne poświadczone")}});
    openWindow();
    // Pairs each list with the command its double-click has to run, so one loop can check all
    // three.
    const struct {
        const char* name;
        QTableWidget* table;
        void (MyMainWindow::*command)();
    } lists[] = {
        {"zlecenia", window->ui->myTranslationsTableWidget, &MyMainWindow::showTranslation},
        {"wendolium", window->ui->myWendoliumTableWidget, &MyMainWindow::showWendolium},
        {"klienci", window->ui->myCustomersTableWidget, &MyMainWindow::showCustomer},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        shownList(list.table);
        // Record 2 must be listed, because the search result is used without a check. Choosing a
        // cell in column 3 shows that the id can come from any column and not just the first.
        list.table->setCurrentCell(*MyMainWindow::findTableRow(list.table, 2), 3);
        EXPECT_EQ(main_::first_selected_id(list.table), QVariant(qint64(2)));
        // Disconnecting succeeds only where the double-click was wired to the command.
        EXPECT_TRUE(QObject::disconnect(list.table, &QTableWidget::itemDoubleClicked, window.get(),
                                        list.command));
    }
}

// The texts cover what makes measuring hard: an empty text, leading spaces, accents above
// capitals, letter pairs that are kerned, and texts long enough to be broken.
TEST(ContentWidths, AreTheWidthsQtGivesTheColumnsToTheirContents)
{
    const QStringList texts = {
        QString(),
        QStringLiteral("2024-01-10"),
        QStringLiteral("Urząd Miasta Stołecznego Warszawy Wydział Spraw Obywatelskich 12"),
        QStringLiteral("   z wcięciem"),
        QStringLiteral("ŻÓŁĆ gęślą jaźń"),
        QStringLiteral("WAVE AVA Tę"),
        QStringLiteral("Umowa sprzedaży samochodu osobowego wraz z protokołem "
                       "zdawczo-odbiorczym i dowodem rejestracyjnym pojazdu"),
        QStringLiteral("17/2024"),
    };
    QTableWidget table(int(texts.size()), 4);
    table.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("Nagłówek\ndługi"),
                                     QStringLiteral("Kolumna"), QString()});
    // Shifts the texts by one row per column, so the widest text stands in a different row each
    // time: row 7 of column 1 takes text (7 + 1) % 8 = 0. Column 3 has only empty cells below an
    // empty label and checks the smallest width.
    for (int row = 0; row < texts.size(); ++row)
        for (int column = 0; column < 4; ++column)
            table.setItem(
                row, column,
                new QTWI::QTWI(column == 3 ? QString() : texts[(row + column) % texts.size()]));
    // Measured before Qt resizes the columns, so the expected widths cannot influence the result.
    const QList<int> measured = main_::content_widths(&table);
    table.resizeColumnsToContents();
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(measured[column], table.columnWidth(column)) << "column " << column;
}

TEST_F(ListTabs, EveryListFitsTheWindowAtItsDefaultSizeWithRowsAsQtMeasuresThem)
{
    addLongRecords();
    openWindow();
    window->show();
    const struct {
        const char* name;
        QTableWidget* table;
        int narrow; // a column of short texts
    } lists[] = {
        {"zlecenia", window->ui->myTranslationsTableWidget, 2},
        {"wendolium", window->ui->myWendoliumTableWidget, 10},
        {"klienci", window->ui->myCustomersTableWidget, 2},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        QTableWidget* table = list.table;
        showList(table);
        // The widths are summed and the scroll bar is asked as well: a list fits only if its
        // columns stay within the viewport and there is nothing to scroll to.
        int total = 0;
        for (int column = 0; column < table->columnCount(); ++column)
            total += table->columnWidth(column);
        EXPECT_LE(total, table->viewport()->width());
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        ASSERT_TRUE(table->isVisible());

        // A column of short texts keeps the width Qt gives its contents.
        const int narrow = table->columnWidth(list.narrow);
        table->resizeColumnToContents(list.narrow);
        EXPECT_EQ(narrow, table->columnWidth(list.narrow));

        // Copied first, since the layout pass writes its heights into the same rows.
        QList<int> heights;
        for (int row = 0; row < table->rowCount(); ++row)
            heights << table->rowHeight(row);
        table->resizeRowsToContents();
        for (int row = 0; row < table->rowCount(); ++row)
            EXPECT_EQ(table->rowHeight(row), heights[row]) << "row " << row;
    }
}

TEST_F(ListTabs, EveryHeaderShowsItsLongestWordsWholeAndAllItsWrappedLines)
{
    addLongRecords();
    openWindow();
    // Maximised on a screen of 1280 pixels, the lists have less than the
    // form's width.
    window->resize(1280, 800);
    window->show();
    for (QTableWidget* table :
         {window->ui->myTranslationsTableWidget, window->ui->myWendoliumTableWidget,
          window->ui->myCustomersTableWidget}) {
        SCOPED_TRACE(table->objectName().toStdString());
        showList(table);
        // The section itself must be as wide as the longest word; the call after the loop is
        // stricter and counts only the room the style leaves for the label.
        const QHeaderView* header = table->horizontalHeader();
        for (int column = 0; column < table->columnCount(); ++column) {
            const QString label = label_of(header, column);
            EXPECT_GE(header->sectionSize(column), header->fontMetrics().horizontalAdvance(
                                                       longest_word(label, header->fontMetrics())))
                << label.toStdString();
        }
        expect_whole_labels(header, header->font());
        // The sort indicator, in another column, takes room of its label.
        table->sortByColumn(4, Qt::DescendingOrder);
        // The header is measured again only after the events following the sort have run.
        settle();
        expect_whole_labels(header, header->font());
    }
}

} // namespace
