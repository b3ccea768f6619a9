/*
 * Shares limited width among columns by halving towards one common cap.
 */
#include "Main/column_widths.h"

#include <algorithm>

namespace column_widths {

QList<int> widths_within(const QList<int>& wanted, const QList<int>& least, int available)
{
    const auto total = [&](int cap) {
        qint64 sum = 0;
        for (qsizetype i = 0; i < wanted.size(); ++i)
            sum += std::min(wanted[i], std::max(cap, least.value(i)));
        return sum;
    };
    // The widest cap that fits, found by halving: few columns, few steps.
    int low = 0;
    int high = wanted.isEmpty() ? 0 : *std::max_element(wanted.begin(), wanted.end());
    // With wanted 100 and 300, least 50 each and 250 available, low ends at 150 and the widths are
    // 100 and 150.
    while (low < high) {
        // Rounded up so the range shrinks: low 4 and high 5 try 5.
        const int cap = low + (high - low + 1) / 2;
        if (total(cap) <= available)
            low = cap;
        else
            high = cap - 1;
    }
    QList<int> widths;
    for (qsizetype i = 0; i < wanted.size(); ++i)
        widths << std::min(wanted[i], std::max(low, least.value(i)));
    return widths;
}

} // namespace column_widths
