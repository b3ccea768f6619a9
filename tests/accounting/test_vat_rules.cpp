#include "Main/accounting/vat_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(IsVatRate, AcceptsNumbersFromZeroToNinetyNineOnly)
{
    const struct {
        QString text;
        bool rate;
    } cases[] = {
        {"23", true},       {"0", true},    {"99", true},     {"23,5", true},   {" 7.5 ", true},
        {"99,00", true},    {"1e1", true},  {"-0", true},     {".5", true},     {"", false},
        {QString(), false}, {"   ", false}, {"99,01", false}, {"100", false},   {"-1", false},
        {"23%", false},     {"zw", false},  {"2,3,4", false}, {"1 000", false}, {"inf", false},
        {"nan", false},     {"1_0", false}, {"-inf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(accounting::vat_rules::is_vat_rate(c.text), c.rate);
    }
}

} // namespace
