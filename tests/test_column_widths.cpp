/*
 * Checks that columns too wide for the available space are cut to one common cap, and none below
 * its least width.
 */
#include "Main/column_widths.h"

#include <gtest/gtest.h>

namespace {

TEST(WidthsWithin, CutsOnlyTheWidestColumnsToACommonCap)
{
    // For 330 the cap is 330 - 50 - 80 = 200; for 350 two columns share 300. A column wanting less
    // than its least keeps its wanted 50.
    const struct {
        const char* name;
        QList<int> wanted;
        QList<int> least;
        int available;
        QList<int> widths;
    } cases[] = {
        {"room for all", {50, 300, 80}, {20, 20, 20}, 600, {50, 300, 80}},
        {"the widest cut", {50, 300, 80}, {20, 20, 20}, 330, {50, 200, 80}},
        {"two cut alike", {50, 300, 280}, {20, 20, 20}, 350, {50, 150, 150}},
        {"never below the least", {50, 300, 80}, {60, 60, 60}, 100, {50, 60, 60}},
        {"nothing to fit", {}, {}, 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(column_widths::widths_within(c.wanted, c.least, c.available), c.widths);
    }
}

} // namespace
