/*
 * Pins down three things about table cells: how a value is wrapped for display, how two cells
 * compare, and how a guard keeps a table from sorting while rows are written. The display tests go
 * from a value through the cell to its framed text, tooltip and key. The order tests first compare
 * pairs, then check that the comparison holds together over triples and a long mixed column, and
 * last let a table sort with it. The guard tests share a fixture whose table sorts by its first
 * column.
 */
#include "Main/QTWI.h"

#include "Main/pycompat.h"

#include "support/qtprint.h"

#include <QRegularExpression>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Cell = QTWI::QTWI;

// Decodes narrow literals as UTF-8, so the case tables can hold plain char pointers and still
// carry Polish letters or full-width digits.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(QTWICell, WithoutValueIsEmptyWithoutTooltipAndKeyZero)
{
    // The display is the wrapped lines joined by line feeds with one more on either side. With no
    // lines at all, the two outer line feeds remain, so text() is not empty although fullText()
    // is.
    const Cell cell;
    EXPECT_EQ(cell.fullText(), QString());
    EXPECT_EQ(cell.text(), QStringLiteral("\n\n"));
    EXPECT_FALSE(cell.data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(cell.getID(), QVariant(0));
    EXPECT_EQ(cell.flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

TEST(QTWICell, KeepsTheFullTextAndKeyAndShowsItWrapped)
{
    // The line feed inside the value becomes a space in the display, while the full text and the
    // tooltip keep it.
    const Cell cell(QStringLiteral("abc\ndef"), 17);
    EXPECT_EQ(cell.fullText(), QStringLiteral("abc\ndef"));
    EXPECT_EQ(cell.text(), QStringLiteral("\nabc def\n"));
    EXPECT_EQ(cell.toolTip(), QStringLiteral("abc\ndef"));
    EXPECT_EQ(cell.getID(), QVariant(17));

    // A value need not be a string, nor a key a number: 12.5 is kept as the text "12.5" and the
    // key comes back as the string it was given.
    const Cell number(12.5, QStringLiteral("z angielskiego na polski"));
    EXPECT_EQ(number.fullText(), QStringLiteral("12.5"));
    EXPECT_EQ(number.getID(), QVariant(QStringLiteral("z angielskiego na polski")));
}

// Expected strings are written out by hand here. In "abc " plus 60 letters the long word starts on
// the first line: 4 + 44 = 48, leaving 16. Leading and inner spaces stay, trailing ones go. "
// Warszawa-" ends at column 40 and the 11 letters after it would reach 51, so the line breaks
// after the hyphen. The date moves down whole, although "2023-" would have fitted. Blank input
// gives no lines.
TEST(QTWICell, WrapsAtFortyEightCharacters)
{
    const QString a100(100, u'a');
    const QString a60(60, u'a');
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {a100, u'\n' + QString(48, u'a') + u'\n' + QString(48, u'a') + QStringLiteral("\naaaa\n")},
        {QStringLiteral("abc ") + a60,
         QStringLiteral("\nabc ") + QString(44, u'a') + u'\n' + QString(16, u'a') + u'\n'},
        {QStringLiteral("   abc   def   "), QStringLiteral("\n   abc   def\n")},
        {QString(30, u'x') + u8(" Warszawa-Śródmieście"),
         u'\n' + QString(30, u'x') + u8(" Warszawa-\nŚródmieście\n")},
        {QString(40, u'x') + QStringLiteral(" 2023-01-05"),
         u'\n' + QString(40, u'x') + QStringLiteral("\n2023-01-05\n")},
        {QStringLiteral(" \n\t "), QStringLiteral("\n\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Cell(c.text).text(), c.shown);
    }
}

TEST(QTWICell, ShortTextsShowAsTheWrappingGivesThem)
{
    // Texts of one line take a shorter way to their display: it must be the same.
    const QString texts[] = {
        QString(),
        QStringLiteral("   "),
        QStringLiteral("  abc  "),
        QStringLiteral("Warszawa-Śródmieście"),
        QStringLiteral("abc\u00a0"),
        QStringLiteral("abc \u00a0"),
        QStringLiteral("abc\u2003def "),
        QString(48, u'x'),
        QString(47, u'x') + QStringLiteral("  "),
        QString(49, u'x'),
        QStringLiteral("a\tb"),
    };
    // The expected value is computed with the general wrapping instead of being spelled out, so
    // the two ways are compared directly. The lengths sit around the limit: 48 letters, 47 letters
    // with two trailing spaces (49 before trimming), and 49 letters, which need a second line. The
    // no-break and em spaces check that both ways agree on what counts as blank.
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Cell(text).text(),
                  u'\n' + pycompat::wrap(text, Cell::LENGTH).join(u'\n') + u'\n');
    }
}

TEST(QTWICell, SetTextReplacesTextAndTooltipButNotKeyOrFlags)
{
    Cell changed(QStringLiteral("old"), 5);
    changed.setText(QStringLiteral("x"));
    EXPECT_EQ(changed.text(), Cell(QStringLiteral("x")).text());
    EXPECT_EQ(changed.text(), QStringLiteral("\nx\n"));
    EXPECT_EQ(changed.toolTip(), QStringLiteral("x"));
    EXPECT_EQ(changed.getID(), QVariant(5));
    EXPECT_EQ(changed.flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);

    // An invalid value clears the cell: the frame of two line feeds stays and the old tooltip must
    // not survive.
    changed.setText(QVariant());
    EXPECT_EQ(changed.text(), QStringLiteral("\n\n"));
    EXPECT_EQ(changed.toolTip(), QString());
}

// Register numbers compare by year first and then by number, both descending: 3/2025 precedes
// 12/2024 because of the year, 12/2024 precedes 9/2024 because 12 > 9. Leading zeros carry no
// weight, so 0002023 is the year 2023. In other texts Ł sorts between L and M, and runs of digits
// compare by value, which puts "Strona 2" before "Strona 10".
TEST(QTWIOrder, ComparesRegisterNumbersLatestFirstAndOtherTextsByPolishCollation)
{
    const struct {
        const char* less;
        const char* greater;
    } ordered[] = {
        {"12/2024", "9/2024"},
        {"3/2025", "12/2024"},
        {"99999999999999999999/2024", "1/2024"}, // beyond any machine integer
        {"1/2024", "7/0002023"},
        {"Lublin", "Łódź"},
        {"Łódź", "Madryt"},
        {"Strona 2", "Strona 10"},
        {"", "a"},
        {"", "0"},
        {"", "1/2024"},
        // Mixed kinds: the text without a number comes first.
        {"12 /2024", "99/1999"},
        {" 12/2024 ", "1/2000"},
        {" 12/2024 ", "12/2024"},
        {"１２/２０２４", "1/1990"}, // full-width digits make no register number
        {"1/2/2024", "5/2024"},
        {"zzz", "1/2024"},
    };
    // Both directions are asked, since a comparison that answered true either way would pass the
    // first check alone and still break sorting.
    for (const auto& c : ordered) {
        SCOPED_TRACE(std::string(c.less) + " < " + c.greater);
        const Cell less(u8(c.less));
        const Cell greater(u8(c.greater));
        EXPECT_TRUE(less < greater);
        EXPECT_FALSE(greater < less);
    }

    const struct {
        const char* a;
        const char* b;
    } equivalent[] = {
        {"5/2024", "5/2024"},
        {"05/2024", "5/2024"},
        {"12/2024\n", "12/2024"},
    };
    // Equivalent cells are less in neither direction. A leading zero or one final line feed
    // changes the text but not the place in the order.
    for (const auto& c : equivalent) {
        SCOPED_TRACE(std::string(c.a) + " ~ " + c.b);
        const Cell a(u8(c.a));
        const Cell b(u8(c.b));
        EXPECT_FALSE(a < b);
        EXPECT_FALSE(b < a);
    }
}

// Checks the pattern and the comparison against the same table, so a change to one that the other
// does not follow shows up here. One final line feed is accepted; a second one, a carriage return
// or a space is not.
TEST(QTWIOrder, OnlyDigitsSlashDigitsAndOneFinalLineFeedMakeARegisterNumber)
{
    const struct {
        const char* text;
        bool number;
    } cases[] = {
        {"12/2024", true},      {"12/2024\n", true},
        {"0/0", true},          {"12/2024 ", false},
        {" 12/2024", false},    {"12/2024\r", false},
        {"12/2024\n\n", false}, {"\n12/2024", false},
        {"12/2024\t", false},   {"12 /2024", false},
        {"12/ 2024", false},    {"/2024", false},
        {"12/", false},         {"/", false},
        {"a12/2024", false},    {"12/2024a", false},
        {"+12/2024", false},    {"12/-2024", false},
        {"1/2/2024", false},    {"１２/２０２４", false},
        {"١٢/٢٠٢٤", false},
    };
    static const QRegularExpression pattern(QString::fromLatin1(QTWI::SKORVENAL_NUMBER));
    // A number of a year later than any case's: a text comes before it, a
    // register number after it.
    const Cell later(QStringLiteral("1/9999"));
    for (const auto& c : cases) {
        // Percent-encoding makes control characters visible in a failure message: a trailing
        // carriage return appears as %0D.
        SCOPED_TRACE(QByteArray(c.text).toPercentEncoding().toStdString());
        EXPECT_EQ(pattern.match(u8(c.text)).hasMatch(), c.number);
        EXPECT_EQ(later < Cell(u8(c.text)), c.number);
        EXPECT_EQ(Cell(u8(c.text)) < later, !c.number);
    }
}

// Values of a register column: numbers, unnumbered entries and look-alikes.
std::vector<QString> mixedColumn()
{
    // The fixed entries include near misses such as "12/2024 " and the equivalent pair "05/2024"
    // and "5/2024", which random values would not produce.
    std::vector<QString> values = {
        "",         "10",        "13/2018",  "9/2019", "9/2020",   "1/2019",    "5",
        "12/2024 ", "12 /2024",  "1/2/2024", "b.d.",   "Strona 2", "Strona 10", "05/2024",
        "5/2024",   "12/2024\n", u8("Łódź"), "Lublin", "Madryt",   "abc",       "ABC",
    };
    // The seed is fixed and the output of mt19937 is laid down by the C++ standard, so each run
    // sorts the same column and a failure can be repeated.
    std::mt19937 random(20240305);
    for (int i = 0; i < 300; ++i) {
        const int number = int(random() % 40) + 1;
        const int year = 2015 + int(random() % 10);
        // Two of the four outcomes reach the default branch, so about half of the random entries
        // are register numbers, with numbers 1 to 40 and years 2015 to 2024. Repeats can occur and
        // the checks have to allow them.
        switch (random() % 4) {
        case 0:
            values.push_back(QString::number(number));
            break;
        case 1:
            values.push_back(QStringLiteral("Zlecenie %1").arg(number));
            break;
        default:
            values.push_back(QStringLiteral("%1/%2").arg(number).arg(year));
        }
    }
    return values;
}

TEST(QTWIOrder, IsAStrictWeakOrderOnAMixedColumn)
{
    // The specified rule alone has the cycle 9/2020 < 1/2019 < 5 < 9/2020.
    std::vector<std::unique_ptr<Cell>> cells;
    // Placing all unnumbered texts before all register numbers breaks that cycle: "5" then
    // precedes both 9/2020 and 1/2019.
    for (const char* text : {"9/2020", "1/2019", "5", "13/2018", "9/2019", "10", "", "12/2024 ",
                             "05/2024", "5/2024", "Strona 2", "Strona 10", "abc", "ABC"})
        cells.push_back(std::make_unique<Cell>(u8(text)));
    const auto less = [](const auto& a, const auto& b) { return *a < *b; };
    // Tries every ordered triple of the 14 cells, 2744 in all, including those that repeat a cell.
    // Standard sorting algorithms require these properties; without them their result is
    // undefined.
    for (const auto& a : cells) {
        EXPECT_FALSE(less(a, a)) << a->fullText().toStdString();
        for (const auto& b : cells) {
            for (const auto& c : cells) {
                // Called only from the failure messages, which are evaluated when an expectation
                // fails, so the passing triples build no strings.
                const auto names = [&] {
                    return QString(a->fullText() + " | " + b->fullText() + " | " + c->fullText())
                        .toStdString();
                };
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c)) << "order not transitive: " << names();
                }
                // Cells that are less in neither direction must form groups: if a ties with b and
                // b with c, then a ties with c. "05/2024" and "5/2024" are such a tie between
                // different texts.
                if (!less(a, b) && !less(b, a) && !less(b, c) && !less(c, b)) {
                    EXPECT_TRUE(!less(a, c) && !less(c, a))
                        << "equivalence not transitive: " << names();
                }
            }
        }
    }
}

TEST(QTWIOrder, SortsAMixedColumnOfHundredsOfValues)
{
    std::vector<std::unique_ptr<Cell>> cells;
    for (const QString& text : mixedColumn())
        cells.push_back(std::make_unique<Cell>(text));
    // Sorting rearranges plain pointers, while the vector above keeps owning the cells and has to
    // outlive them.
    std::vector<const Cell*> sorted;
    for (const auto& cell : cells)
        sorted.push_back(cell.get());

    int asymmetryFaults = 0;
    // The comparator also asks the reverse question whenever it answers true and counts
    // contradictions, so asymmetry is checked on the pairs the algorithm really compares.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Cell* a, const Cell* b) {
        const bool ab = *a < *b;
        if (ab && *b < *a)
            ++asymmetryFaults;
        return ab;
    });
    EXPECT_EQ(asymmetryFaults, 0);

    // Sorted means no later cell is less than any earlier one.
    for (std::size_t i = 0; i < sorted.size(); ++i)
        for (std::size_t j = i + 1; j < sorted.size(); ++j)
            ASSERT_FALSE(*sorted[j] < *sorted[i])
                << sorted[j]->fullText().toStdString() << " sorted after "
                << sorted[i]->fullText().toStdString();

    // Unnumbered texts first, then register numbers from the latest down.
    static const QRegularExpression number(QStringLiteral("\\A([0-9]+)/([0-9]+)\n?\\z"));
    // Year first, number second, so comparing pairs matches the register order: (2024, 12) is
    // greater than (2024, 9). Meant for cells that match the pattern; the numbers in this column
    // fit an int.
    const auto key = [](const Cell* cell) {
        const auto match = number.match(cell->fullText());
        return std::pair(match.captured(2).toInt(), match.captured(1).toInt());
    };
    // partition_point is a binary search and presumes that the texts are all in front. The all_of
    // after it therefore checks that no text stands among the numbers.
    const auto firstNumber =
        std::partition_point(sorted.begin(), sorted.end(), [](const Cell* cell) {
            return !number.match(cell->fullText()).hasMatch();
        });
    EXPECT_TRUE(std::all_of(firstNumber, sorted.end(), [](const Cell* cell) {
        return number.match(cell->fullText()).hasMatch();
    }));
    // The comparison is strict, so repeated or equivalent register numbers next to each other
    // still count as sorted.
    EXPECT_TRUE(std::is_sorted(firstNumber, sorted.end(),
                               [&](const Cell* a, const Cell* b) { return key(a) > key(b); }));
    EXPECT_EQ(sorted.front()->fullText(), QString());
}

TEST(QTWIOrder, DrivesTheTablesOwnSorting)
{
    QTableWidget table(5, 1);
    const char* texts[] = {"9/2024", "Madryt", "12/2024", "Łódź", "3/2025"};
    for (int row = 0; row < 5; ++row)
        table.setItem(row, 0, new Cell(u8(texts[row]), row));
    // The table compares its items through their own operator, so the result shows that the cell's
    // order is used: plain text order would put "12/2024" first, ahead of the names.
    table.sortItems(0, Qt::AscendingOrder);

    QStringList order;
    // The cast is valid because each item in this table was created as a Cell; the full text is
    // not part of Qt's item class.
    for (int row = 0; row < 5; ++row)
        order << static_cast<Cell*>(table.item(row, 0))->fullText();
    EXPECT_EQ(order, QStringList({u8("Łódź"), "Madryt", "3/2025", "12/2024", "9/2024"}));
}

// A table that already sorts by its first column. In this state Qt may move a row as soon as its
// name is set, and a key then written to the same row number would land beside another record's
// name.
class SortingSuspended : public testing::Test {
protected:
    SortingSuspended()
    {
        table.setSortingEnabled(true);
        table.sortByColumn(0, Qt::AscendingOrder);
    }

    // Writes a record's name and its key into one row, cell by cell.
    void writeRow(int row, const QString& name, int id)
    {
        table.setItem(row, 0, new Cell(name, id));
        table.setItem(row, 1, new Cell(id, id));
    }

    QTableWidget table{3, 2};
};

TEST_F(SortingSuspended, KeepsRowsTogetherWhileWrittenAndSortsOnceAtTheEnd)
{
    {
        // The inner block ends the guard's life before the checks below, because sorting comes
        // back when the guard is destroyed.
        const QTWI::sorting_suspended guard(&table);
        EXPECT_FALSE(table.isSortingEnabled());
        writeRow(0, QStringLiteral("c"), 3);
        writeRow(1, QStringLiteral("a"), 1);
        writeRow(2, QStringLiteral("b"), 2);
        // The name written first is still in row 0 after all three rows are in, so nothing was
        // sorted in between.
        EXPECT_EQ(table.item(0, 0)->toolTip(), QStringLiteral("c"));
    }
    EXPECT_TRUE(table.isSortingEnabled());
    // After sorting, row 0 must hold "a" with key 1, row 1 "b" with 2 and row 2 "c" with 3. A name
    // beside a wrong key would mean that a row was torn apart.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(static_cast<Cell*>(table.item(row, 0))->fullText(), QString(QChar(u'a' + row)));
        EXPECT_EQ(static_cast<Cell*>(table.item(row, 1))->getID(), QVariant(row + 1));
    }
}

// The inner guard finds sorting already off and leaves it off when it ends; switching it on there
// would let rows move while the outer scope is still writing.
TEST_F(SortingSuspended, InnerGuardLeavesSortingToTheOuterOne)
{
    const QTWI::sorting_suspended outer(&table);
    {
        const QTWI::sorting_suspended inner(&table);
    }
    EXPECT_FALSE(table.isSortingEnabled());
}

// The guard's destructor runs while the exception leaves the scope, so a failed write does not
// leave the table unsorted for good.
TEST_F(SortingSuspended, RestoresSortingWhenTheScopeFails)
{
    EXPECT_THROW(
        {
            const QTWI::sorting_suspended guard(&table);
            throw std::runtime_error("write failed");
        },
        std::runtime_error);
    EXPECT_TRUE(table.isSortingEnabled());

    // The guard puts back the state it found: a table that was not sorting before must not start
    // to sort afterwards.
    table.setSortingEnabled(false);
    {
        const QTWI::sorting_suspended guard(&table);
    }
    EXPECT_FALSE(table.isSortingEnabled());
}

} // namespace
