/*
 * Renders templates that use up the engine's limits on steps, items and text, and checks which
 * template, line and message the error names. One test walks the whole hostile table, and another
 * runs that test in a child process under a memory limit. The Budget tests use small environments
 * of their own to check where an error is placed, that the limits start afresh for each render,
 * and that unchanged text is not charged.
 */
#include "Main/jinja/budget.h"
#include "Main/jinja/environment.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/template.h"

#include "jinja/hostile.h"
#include "support/childprocess.h"
#include "support/sanitized.h"

#include <gtest/gtest.h>

namespace {

using jinja::Environment;

// The render's error, or a failure naming what ended the render instead.
jinja::TemplateError renderError(const Environment& env, const QString& name,
                                 const jinja::Dict& variables = {})
{
    try {
        env.getTemplate(name)->render(variables);
    } catch (const jinja::TemplateError& error) {
        return error;
    } catch (const std::exception& error) {
        // A std::bad_alloc under the child's memory limit ends up here. The failure does not stop
        // the test: the caller gets an empty error, and the next template still runs.
        ADD_FAILURE() << "not an engine error: " << error.what();
        return jinja::TemplateError(QString());
    }
    ADD_FAILURE() << "rendered without an error";
    return jinja::TemplateError(QString());
}

// GoogleTest leaves out a test whose name starts with DISABLED_ unless told otherwise, so an
// ordinary run does not render these without a limit. The test below starts this one by its full
// name, so a new name has to be given there too.
TEST(HostileTemplates, DISABLED_EachEndsWithItsErrorWithinAGigabyte)
{
    for (const jinjahostile::Hostile& hostile : jinjahostile::TEMPLATES) {
        SCOPED_TRACE(hostile.name);
        const Environment env(std::make_unique<jinja::DictLoader>(QHash<QString, QString>{
            {QStringLiteral("wrogi.txt"), QString::fromUtf8(hostile.source)}}));
        const jinja::TemplateError error = renderError(env, QStringLiteral("wrogi.txt"));
        EXPECT_EQ(error.templateName(), QStringLiteral("wrogi.txt"));
        EXPECT_EQ(error.line(), hostile.line) << error.what();
        EXPECT_TRUE(error.message().startsWith(QLatin1String(hostile.message))) << error.what();
    }
}

// Rendered in a child that may map no more than a gigabyte, so that a
// budget that does not hold fails with std::bad_alloc instead of taking the
// machine's memory.
TEST(HostileTemplates, EachEndsWithItsErrorWithinAGigabyte)
{
    if (testenv::SANITIZED)
        GTEST_SKIP() << "no memory limit holds, and the steps take minutes";
    constexpr rlim_t gigabyte = rlim_t(1) << 30;
    testenv::ChildTest child(
        QStringLiteral("HostileTemplates.DISABLED_EachEndsWithItsErrorWithinAGigabyte"), gigabyte);
    // The time is for the whole table, as the child renders its templates in one run.
    EXPECT_TRUE(child.passes(std::chrono::seconds(100))) << child.output().toStdString();
}

TEST(Budget, TheErrorNamesTheIncludedTemplateOrMacroWhereItRanOut)
{
    const Environment env(std::make_unique<jinja::DictLoader>(QHash<QString, QString>{
        {QStringLiteral("main.txt"), QStringLiteral("{% include 'part.txt' %}")},
        {QStringLiteral("part.txt"),
         QStringLiteral("part\n{% for i in range(100000) %}{% for j in range(100000) %}"
                        "{% endfor %}{% endfor %}")},
        {QStringLiteral("uses.txt"),
         QStringLiteral("{% import 'macros.txt' as m %}\n{{ m.grow() }}")},
        {QStringLiteral("macros.txt"),
         QStringLiteral("{% macro grow() %}\n{% set l = [] %}\n"
                        "{% for i in range(100000) %}{% for j in range(100) %}"
                        "{% set _ = l.append(j) %}{% endfor %}{% endfor %}\n{% endmacro %}")},
    }));
    const jinja::TemplateError included = renderError(env, QStringLiteral("main.txt"));
    EXPECT_EQ(included.templateName(), QStringLiteral("part.txt"));
    EXPECT_EQ(included.line(), 2);
    EXPECT_TRUE(included.message().startsWith(QLatin1String(jinjahostile::STEPS)))
        << included.what();

    const jinja::TemplateError called = renderError(env, QStringLiteral("uses.txt"));
    EXPECT_EQ(called.templateName(), QStringLiteral("macros.txt"));
    EXPECT_EQ(called.line(), 3);
    EXPECT_TRUE(called.message().startsWith(QLatin1String(jinjahostile::ITEMS))) << called.what();
}

TEST(Budget, EachRenderHasABudgetOfItsOwn)
{
    const Environment env;
    // More than half of the steps, and of the items.
    const auto tmpl = env.fromString(
        QStringLiteral("{% for i in range(30) %}{% for j in range(100000) %}{% endfor %}"
                       "{% endfor %}{{ ([0] * 2400000)|length }}"));
    EXPECT_EQ(tmpl->render(), QStringLiteral("2400000"));
    // Renders the same template object again: had the first render's use been kept, this one would
    // pass the limit.
    EXPECT_EQ(tmpl->render(), QStringLiteral("2400000"));
}

TEST(Budget, ATextHandedBackUnchangedCostsNothing)
{
    jinja::Dict variables;
    // With x alone there is nothing to trim and no y to replace, so the text leaves each of the
    // four filters as it was.
    variables.insert(QStringLiteral("remark"), QString(1000000, QLatin1Char('x')));
    const Environment env;
    // Each filter below gives the remark back: paid for each time, the
    // loop would make 400 million characters.
    const auto tmpl = env.fromString(
        QStringLiteral("{% set ns = namespace() %}{% for i in range(100) %}"
                       "{% set ns.kept = remark|default('')|trim|string|replace('y', 'z') %}"
                       "{% endfor %}{{ ns.kept|length }}"));
    EXPECT_EQ(tmpl->render(variables), QStringLiteral("1000000"));
}

} // namespace
