/*
 * Renders the bundled templates against the shared printout fixture and checks the resulting text.
 * A context supplies the variables and, by template name, the parts that must appear; one further
 * list holds parts that no output may contain. The parameterized test runs once per context over
 * the whole folder, and the budget test stretches one context to 100,000 orders.
 */
#include "Main/documents.h"

#include "Main/jinja/errors.h"
#include "Main/jinja/template.h"

#include "support/printoutfixture.h"
#include "support/sanitized.h"

#include <QDir>

#include <gtest/gtest.h>

#include <set>

namespace {

using testenv::Json;
using testenv::text;

// The path is fixed at compile time and points into the source tree, so the templates are read as
// they stand there.
const QString templatesDir = QStringLiteral(ZEQ_SOURCE_DIR "/Main/templates");

QStringList templateNames()
{
    return QDir(templatesDir).entryList(QDir::Files, QDir::Name);
}

// Where `part` occurs in `output`, with a little of the text around it.
std::string around(const QString& output, const QString& part)
{
    // For a match at 200 the cut starts at 140 and ends 60 characters after the part. Near the
    // start it begins at 0, and the unused lead goes to the end.
    const qsizetype at = output.indexOf(part);
    return output.mid(std::max<qsizetype>(at - 60, 0), part.size() + 120).toStdString();
}

TEST(DefaultTemplatesFixture, CoversEachOfTheEightTemplates)
{
    // Without names the parameterized suite would have no cases and fail nothing, so an unreadable
    // fixture has to fail here.
    ASSERT_FALSE(testenv::printoutContextNames().empty())
        << "printout_contexts.json could not be read";
    const QStringList names = templateNames();
    EXPECT_EQ(names.size(), 8) << names.join(u' ').toStdString();
    std::set<QString> checked;
    for (const Json& context : testenv::printoutFixture()["contexts"]) {
        for (const auto& [name, expected] : context["expected"].items()) {
            EXPECT_TRUE(names.contains(QString::fromStdString(name))) << name;
            checked.insert(QString::fromStdString(name));
        }
    }
    // The loop rejects names missing from the folder; this comparison also catches a template that
    // no context expects anything from.
    EXPECT_EQ(checked, std::set<QString>(names.begin(), names.end()));
}

class DefaultTemplates : public testing::TestWithParam<std::string> {};

TEST_P(DefaultTemplates, RenderTheirKeyFiguresAndNeverNone)
{
    const Json& context = testenv::printoutContext(GetParam());
    const jinja::Dict variables = testenv::toValue(context["variables"]).asDict();
    const auto env = documents::template_environment(templatesDir);
    for (const QString& name : templateNames()) {
        SCOPED_TRACE(name.toStdString());
        QString output;
        try {
            output = env->getTemplate(name)->render(variables);
        } catch (const jinja::TemplateError& error) {
            ADD_FAILURE() << error.what();
            // The failure is recorded and the loop moves on, so one run reports each template that
            // does not render.
            continue;
        }
        const Json& expected = context["expected"];
        if (expected.contains(name.toStdString())) {
            for (const Json& part : expected[name.toStdString()])
                EXPECT_TRUE(output.contains(text(part))) << "missing: " << part.get<std::string>();
        }
        // This runs for templates the context has no expectations for as well.
        for (const Json& part : testenv::printoutFixture()["forbidden_everywhere"]) {
            EXPECT_FALSE(output.contains(text(part))) << around(output, text(part));
        }
    }
}

// The budgets of a render are far beyond any printout: each template prints
// 100,000 orders within them.
TEST(DefaultTemplatesBudget, EachPrintsAHundredThousandOrders)
{
    // The budget counts steps, not time: a sanitized run finds what the
    // ordinary one does, in many minutes.
    if (testenv::SANITIZED)
        GTEST_SKIP() << "too slow under the sanitizers";
    const Json& context = testenv::printoutContext("kilka_zlecen_dwie_stawki__faktura");
    jinja::Dict variables = testenv::toValue(context["variables"]).asDict();
    const std::vector<jinja::Value>& few = variables.find(QStringLiteral("translations"))->items();
    std::vector<jinja::Value> many;
    // The orders repeat in turn: with three of them, index 4 takes few[1]. The context needs at
    // least one, or the remainder would divide by zero. The copies are made before insert replaces
    // the entry few was taken from.
    for (std::size_t i = 0; i < 100000; ++i)
        many.push_back(few[i % few.size()]);
    variables.insert(QStringLiteral("translations"), jinja::Value::list(std::move(many)));
    const auto env = documents::template_environment(templatesDir);
    for (const QString& name : templateNames()) {
        SCOPED_TRACE(name.toStdString());
        try {
            EXPECT_FALSE(env->getTemplate(name)->render(variables).isEmpty());
        } catch (const jinja::TemplateError& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Contexts, DefaultTemplates,
                         testing::ValuesIn(testenv::printoutContextNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // The context name becomes part of the test name, so it must be
                             // unique and use only letters, digits and underscores.
                             return info.param;
                         });

} // namespace
