#include "Main/QTWI.h"

#include "Main/pycompat.h"
#include "Main/utils.h"

#include <QCollator>
#include <QTableView>

namespace QTWI {

namespace {

// One or more decimal digits of any script, as Python's \\d takes them.
bool all_digits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (QChar::category(c) != QChar::Number_DecimalDigit)
            return false;
    }
    return true;
}

const QCollator& collator()
{
    static const QCollator polish = [] {
        QCollator c(QLocale(QLocale::Polish, QLocale::Poland));
        c.setNumericMode(true);
        return c;
    }();
    return polish;
}

QString display_text(const QString& text)
{
    return u'\n' + pycompat::wrap(text, QTWI::LENGTH).join(u'\n') + u'\n';
}

// A run of decimal digits as its value's ASCII digits, leading zeros
// dropped, so that whole numbers of any size compare as texts of digits.
QString whole_number(QStringView digits)
{
    QString value;
    for (const QChar c : digits) {
        if (!value.isEmpty() || c.digitValue() != 0)
            value += QChar(u'0' + c.digitValue());
    }
    return value;
}

int compare_whole(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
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

std::optional<QTWI::RegisterNumber> QTWI::register_number(const QString& text)
{
    // Digits, a slash and digits; like the pattern's "$", a final line feed
    // is allowed. Parsed by hand, since every cell of a list asks.
    QStringView view(text);
    if (view.endsWith(u'\n'))
        view.chop(1);
    const qsizetype slash = view.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    const QStringView number = view.left(slash);
    const QStringView year = view.mid(slash + 1);
    if (!all_digits(number) || !all_digits(year))
        return std::nullopt;
    return RegisterNumber{whole_number(year), whole_number(number)};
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
    const int byYear = compare_whole(registerNumber->year, cell->registerNumber->year);
    if (byYear != 0)
        return byYear > 0;
    return compare_whole(registerNumber->number, cell->registerNumber->number) > 0;
}

sorting_suspended::sorting_suspended(QTableView* table)
    : table(table)
    , wasEnabled(table->isSortingEnabled())
{
    table->setSortingEnabled(false);
}

sorting_suspended::~sorting_suspended()
{
    table->setSortingEnabled(wasEnabled);
}

} // namespace QTWI
