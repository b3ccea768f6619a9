#pragma once

#include <QList>

// The arithmetic of fitting the lists' columns into the room they have.
namespace column_widths {

// The widths of columns that want `wanted` within `available` pixels: every
// column wider than a common cap is cut to it, but never below its `least`.
// Where the least widths alone exceed `available`, they are kept.
QList<int> widths_within(const QList<int>& wanted, const QList<int>& least, int available);

} // namespace column_widths
