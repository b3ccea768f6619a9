/*
 * Checks that forming a pair name and reading it back undo each other. pair_name inflects two
 * Polish language names into one phrase, and pair_languages recovers both from it. The tests do
 * this on fixed examples, then on the whole list of languages and through the separate source and
 * target readers, and last on texts outside the rule.
 */
#include "Main/utils.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(PairNames, FormAndReadBackTheWorkedExamples)
{
    // The source takes the genitive and the target the accusative, so one language can have two
    // forms: greka starożytna becomes greki starożytnej or grekę starożytną, while dari never
    // changes.
    const struct {
        const char* source;
        const char* target;
        const char* name;
    } cases[] = {
        {"angielski", "polski", "z angielskiego na polski"},
        {"polski", "angielski", "z polskiego na angielski"},
        {"niemiecki", "francuski", "z niemieckiego na francuski"},
        {"dari", "polski", "z dari na polski"},
        {"polski", "dari", "z polskiego na dari"},
        {"greka starożytna", "polski", "z greki starożytnej na polski"},
        {"polski", "greka starożytna", "z polskiego na grekę starożytną"},
        {"greka starożytna", "dari", "z greki starożytnej na dari"},
        {"grecki", "polski", "z greckiego na polski"},
        {"hindi", "polski", "z hindiego na polski"},
        {"paszto", "grecki", "z pasztoego na grecki"},
        {"polski", "polski", "z polskiego na polski"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name =
            utils::pair_name(QString::fromUtf8(c.source), QString::fromUtf8(c.target));
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        const utils::PairLanguages read = utils::pair_languages(name);
        EXPECT_EQ(read.source, QString::fromUtf8(c.source));
        EXPECT_EQ(read.target, QString::fromUtf8(c.target));
    }
}

// Every name the window can form must be read back by every reader: the
// window itself, the core's two parsers and the main window's filters.
TEST(PairNames, EveryPairOfTheListedLanguagesIsDistinctAndReadBackByEveryReader)
{
    std::set<QString> names;
    for (const QString& source : utils::languages()) {
        for (const QString& target : utils::languages()) {
            const QString name = utils::pair_name(source, target);
            SCOPED_TRACE(name.toStdString());
            names.insert(name);
            EXPECT_FALSE(name.contains(QStringLiteral("  ")));
            EXPECT_EQ(name.trimmed(), name);

            const utils::PairLanguages read = utils::pair_languages(name);
            EXPECT_EQ(read.source, source);
            EXPECT_EQ(read.target, target);
            EXPECT_EQ(utils::get_source_language(name), source);
            EXPECT_EQ(utils::get_target_language(name), target);

            // Inflection may touch only the end of a name: greka still begins with grek in both
            // greki and grekę.
            EXPECT_TRUE(name.startsWith(QStringLiteral("z ") + source.left(4)));
            EXPECT_TRUE(name.contains(QStringLiteral("na ") + target.left(4)));
        }
    }
    // Pairs that shared a name would collapse in the set, so 53 * 53 = 2809 entries mean that no
    // name is ambiguous.
    EXPECT_EQ(names.size(), std::size_t(53 * 53));
}

TEST(PairNames, ReadingANameNotFormedByTheRule)
{
    // The source has three outcomes: nullopt without the z ... na form, an empty string when the
    // form holds an unknown word such as ab, and otherwise the language. A space after polski is
    // enough to leave the target empty.
    const struct {
        const char* name;
        std::optional<QString> source;
        const char* target;
    } cases[] = {
        {"angielski", std::nullopt, "angielski"},
        {"", std::nullopt, ""},
        {"z ab na x", QString(), "x"},
        {"z angielskiego na polski ", QStringLiteral("angielski"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const utils::PairLanguages read = utils::pair_languages(QString::fromUtf8(c.name));
        EXPECT_EQ(read.source, c.source);
        EXPECT_EQ(read.target, QString::fromUtf8(c.target));
    }
}

} // namespace
