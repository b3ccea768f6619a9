/*
 * Pins down two text checks of the VAT rules with tables of inputs and expected outcomes: finding
 * an exemption preset by its printed text, and telling whether a text is a VAT rate.
 */
#include "Main/accounting/vat_rules.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

using accounting::vat_rules::EXEMPTION_BASES;
using accounting::vat_rules::exemption_preset;

namespace {

TEST(ExemptionPreset, RecognisesAPresetByItsWholePrintedTextOnly)
{
    const QString first = QStringLiteral(
        "art. 113 ust. 1 ustawy z dnia 11 marca 2004 r. o podatku od towarów i usług");
    const QString second = QStringLiteral(
        "art. 113 ust. 9 ustawy z dnia 11 marca 2004 r. o podatku od towarów i usług");
    // Fatal, because a row of the table below reads EXEMPTION_BASES()[0], which needs a list that
    // is not empty.
    ASSERT_EQ(EXEMPTION_BASES().size(), 2);
    EXPECT_EQ(accounting::vat_rules::DEFAULT_EXEMPTION_BASIS, first);

    // The match is exact: a space at either end, upper case or no-break spaces between the words
    // turn a match into none. A preset's own label or key does not find it either.
    const struct {
        QString text;
        const char* key; // none: no preset
    } cases[] = {
        {first, "art113_1"},
        {second, "art113_9"},
        {QString(), nullptr},
        {"", nullptr},
        {EXEMPTION_BASES()[0].label, nullptr},
        {"art113_1", nullptr},
        {"art. 113 ust. 1 ustawy o VAT", nullptr},
        {first + u' ', nullptr},
        {u' ' + first, nullptr},
        {first.toUpper(), nullptr},
        {QString(first).replace(u' ', u'\u00A0'), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto preset = exemption_preset(c.text);
        ASSERT_EQ(preset.has_value(), c.key != nullptr);
        if (preset) {
            EXPECT_EQ(preset->key, QString::fromLatin1(c.key));
            EXPECT_EQ(preset->text, c.text);
        }
    }
}

TEST(IsVatRate, AcceptsNumbersFromZeroToNinetyNineOnly)
{
    // The upper bound is 99 itself: "99,00" passes and "99,01" fails. Comma and point both work as
    // the decimal sign, outer spaces are ignored, and "1e1" counts as 10.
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
