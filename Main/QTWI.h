#pragma once

#include <QTableWidgetItem>
#include <QVariant>

#include <optional>
#include <utility>

class QTableView;

namespace QTWI {

// A register number as a cell reads it: nothing around it but one final line
// feed, ASCII digits only (the data store's reading allows white space).
inline constexpr const char SKORVENAL_NUMBER[] = "\\A([0-9]+)/([0-9]+)\\n?\\z";

// The read-only cell of every list: its text wrapped below an empty first
// line, the full text as tooltip, and the key of the record its row shows.
class QTWI : public QTableWidgetItem {
public:
    static constexpr int LENGTH = 48;

    explicit QTWI(const QVariant& text = {}, QVariant row_id = 0);

    // Hides the base operation: the cell keeps its full text for ordering.
    void setText(const QVariant& atext);
    QVariant getID() const { return rowId; }
    // The text as given; text() is what the cell displays.
    const QString& fullText() const { return cellText; }

    // Register numbers ("12/2024") come latest first, after every other
    // text; other texts follow Polish collation, numbers by value.
    bool operator<(const QTableWidgetItem& other) const override;

private:
    void assign(const QVariant& text);

    QString cellText;
    std::optional<std::pair<qint64, qint64>> registerNumber; // (year, number)
    QVariant rowId;
};

// Switches a table's sorting off while cells are written, so that a row
// does not move away under the next cell; restoring the previous state
// re-sorts the table once.
class sorting_suspended {
public:
    explicit sorting_suspended(QTableView* table);
    ~sorting_suspended();
    sorting_suspended(const sorting_suspended&) = delete;
    sorting_suspended& operator=(const sorting_suspended&) = delete;

private:
    QTableView* table;
    bool wasEnabled;
};

} // namespace QTWI
