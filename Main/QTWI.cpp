#include "Main/QTWI.h"

#include "Main/pycompat.h"
#include "Main/utils.h"

#include <QCollator>
#include <QRegularExpression>
#include <QTableView>

#include <limits>

namespace QTWI {

namespace {

const QCollator& collator()
{
    static const QCollator polish = [] {
        QCollator c(QLocale(QLocale::Polish, QLocale::Poland));
        c.setNumericMode(true);
        return c;
    }();
    return polish;
}

// Leading zeros carry no weight; numbers beyond qint64 read as its largest value.
qint64 to_integer(QStringView digits)
{
    bool fits = false;
    const qint64 value = digits.toLongLong(&fits);
    return fits ? value : std::numeric_limits<qint64>::max();
}

// (year, number) of a text that is a register number, else no value.
std::optional<std::pair<qint64, qint64>> register_number(const QString& text)
{
    // Most cells fail at once: a number starts with a digit and holds a slash.
    if (text.isEmpty() || text.front() < u'0' || text.front() > u'9' || !text.contains(u'/'))
        return std::nullopt;
    static const QRegularExpression pattern(QString::fromLatin1(SKORVENAL_NUMBER));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair{to_integer(match.capturedView(2)), to_integer(match.capturedView(1))};
}

// A text that fits one line and holds no white space but plain spaces
// wraps to itself without its trailing spaces: most cells, which the lists
// make by the thousand, skip the wrapping.
std::optional<QString> one_line(const QString& text)
{
    if (text.size() > QTWI::LENGTH)
        return std::nullopt;
    for (const QChar c : text) {
        if (c != u' ' && pycompat::is_space(c))
            return std::nullopt;
    }
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.first(end);
}

QString display_text(const QString& text)
{
    const std::optional<QString> line = one_line(text);
    if (line)
        return line->isEmpty() ? QStringLiteral("\n\n") : u'\n' + *line + u'\n';
    return u'\n' + pycompat::wrap(text, QTWI::LENGTH).join(u'\n') + u'\n';
}

} // namespace

QTWI::QTWI(const QVariant& text, QVariant row_id)
    : rowId(std::move(row_id))
{
    assign(text);
    if (!cellText.isEmpty())
        setToolTip(cellText);
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

void QTWI::setText(const QVariant& atext)
{
    assign(atext);
    setToolTip(cellText);
}

void QTWI::assign(const QVariant& text)
{
    cellText = utils::as_text(text);
    registerNumber = register_number(cellText);
    QTableWidgetItem::setText(display_text(cellText));
}

bool QTWI::operator<(const QTableWidgetItem& other) const
{
    const auto* cell = dynamic_cast<const QTWI*>(&other);
    if (!cell)
        return QTableWidgetItem::operator<(other);
    // A register number against any other text would make the order cyclic
    // ("9/2020" < "1/2019" < "5" < "9/2020"), so each kind keeps its own
    // rule and the texts without a number, as unnumbered entries, come first.
    if (registerNumber.has_value() != cell->registerNumber.has_value())
        return cell->registerNumber.has_value();
    if (!registerNumber)
        return collator().compare(cellText, cell->cellText) < 0;
    // The later number is the smaller, so an ascending sort shows it first.
    return *cell->registerNumber < *registerNumber;
}

sorting_suspended::sorting_suspended(QTableView* table)
    : table(table)
    , wasEnabled(table->isSortingEnabled())
{
    // Each switch rewires the header's signals: a table already unsorted,
    // as inside an outer guard, is left alone.
    if (wasEnabled)
        table->setSortingEnabled(false);
}

sorting_suspended::~sorting_suspended()
{
    if (wasEnabled || table->isSortingEnabled())
        table->setSortingEnabled(wasEnabled);
}

} // namespace QTWI
