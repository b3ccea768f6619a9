/*
 * Checks the template environment that documents::template_environment builds: its currency,
 * number and float filters, how template files are loaded, and how faults come out. The fixture
 * writes templates into a temporary folder and renders them through one environment bound to that
 * folder, either from a file or straight from a string. Faults are looked at twice, as the raw
 * jinja exceptions from the environment and as the Polish errors::InvalidValue message that
 * documents::render_printout makes of them.
 */
#include "Main/documents.h"
#include "Main/errors.h"

#include "Main/jinja/errors.h"
#include "Main/jinja/template.h"

#include "support/testenv.h"
#include "support/texts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testenv::nbsp;

// Expected texts are what Jinja2 3.1 gives with the same three filters.
class TemplateEnvironment : public testing::Test {
protected:
    void write(const QString& name, const QByteArray& text)
    {
        testenv::writeFile(folder.filePath(name), text);
    }

    // Loads the template from the folder on each call, so a test sees the file as it stands at
    // that moment. The template must have been written first, or getTemplate throws.
    QString render(const QString& name, const jinja::Dict& variables = {}) const
    {
        return env->getTemplate(name)->render(variables);
    }

    // Needs no file: the source goes through the same environment, so its filters apply here too.
    QString renderText(const char* source, const jinja::Dict& variables = {}) const
    {
        return env->fromString(QString::fromUtf8(source))->render(variables);
    }

    // Must stay declared before env: members are initialised in this order, and env's initialiser
    // reads folder.path(). Destruction runs the other way, so env goes before the folder is
    // deleted.
    QTemporaryDir folder;
    std::unique_ptr<jinja::Environment> env = documents::template_environment(folder.path());
};

jinja::Dict variable(const jinja::Value& value)
{
    jinja::Dict vars;
    vars.insert(QStringLiteral("v"), value);
    return vars;
}

TEST_F(TemplateEnvironment, CurrencyAndNumberFormatStoredValues)
{
    // Rounding works on the binary value: the double 2.675 lies just below its decimal text and
    // gives 2,67, 12.345 lies just above and gives 12,35, and 0.125 is an exact tie that goes to
    // the even 0,12. A bool or a list counts as unreadable and gives zero, yet "inf" passes
    // through. The sign survives rounding to zero, as in -0,00. An underscore marks the thousands
    // separator, which only currency writes; the expected text goes through nbsp before it is
    // compared.
    const struct {
        jinja::Value input;
        const char* currency;
        const char* number;
    } cases[] = {
        {0, "0,00", "0"},
        {7, "7,00", "7"},
        {7.0, "7,00", "7"},
        {12.5, "12,50", "12,5"},
        {1234.5, "1_234,50", "1234,5"},
        {-3, "-3,00", "-3"},
        {"", "0,00", "0"},
        {nullptr, "0,00", "0"},
        {"12,5", "12,50", "12,5"},
        {"12.345", "12,35", "12,345"},
        {2.675, "2,67", "2,675"},
        {0.125, "0,12", "0,125"},
        {1234567.891, "1_234_567,89", "1234567,891"},
        {"abc", "0,00", "0"},
        {".5", "0,50", "0,5"},
        {"-0,001", "-0,00", "-0,001"},
        {1e16, "10_000_000_000_000_000,00", "10000000000000000"},
        {0.1 + 0.2, "0,30", "0,30000000000000004"},
        {"inf", "inf", "inf"},
        {true, "0,00", "0"},
        {jinja::Value::list({1}), "0,00", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(jinja::repr(c.input).toStdString());
        EXPECT_EQ(renderText("{{ v|currency }}", variable(c.input)), nbsp(c.currency));
        EXPECT_EQ(renderText("{{ v|number }}", variable(c.input)), nbsp(c.number));
    }
    // An undefined variable formats as zero instead of raising an error.
    EXPECT_EQ(renderText("{{ missing|currency }}|{{ missing|number }}"), "0,00|0");
}

TEST_F(TemplateEnvironment, FloatReadsADecimalCommaAndKeepsAnUnreadableTextsDefault)
{
    // Empty text gives the default as a float, unreadable text the default
    // as written.
    EXPECT_EQ(renderText("{{ '53,17'|float }}|{{ '53,17'|float + 1 }}|{{ ' 7 '|float }}|{{ "
                         "'1e3'|float }}|{{ 7|float }}|{{ 'inf'|float }}"),
              "53.17|54.17|7.0|1000.0|7.0|inf");
    // The default is converted along with the empty or blank text, so 1 prints as 1.0 and true as
    // 1.0.
    EXPECT_EQ(renderText("{{ ''|float }}|{{ ''|float(1) }}|{{ ''|float(default=2) }}|{{ ' "
                         "'|float(true) }}|{{ nothing|float }}|{{ missing|float }}"),
              "0.0|1.0|2.0|1.0|0.0|0.0");
    // Here -1 stays an integer and 'y' stays text, because a default for unreadable text is not
    // converted. The number 7 became 7.0 above, but true is not taken as 1 and gives 0.0.
    EXPECT_EQ(renderText("{{ 'abc'|float }}|{{ 'abc'|float(-1) }}|{{ 'abc'|float(-1) is integer "
                         "}}|{{ 'x'|float('y') }}|{{ true|float }}"),
              "0.0|-1|True|y|0.0");
    // The same 'y' that came back unchanged for 'x' fails here, since empty text forces its
    // conversion to a float.
    EXPECT_THROW(renderText("{{ ''|float('y') }}"), jinja::TemplateRuntimeError);
    EXPECT_THROW(renderText("{{ 5|currency(2) }}"), jinja::TemplateRuntimeError);
}

TEST_F(TemplateEnvironment, TemplatesAreFilesRenderedWithJinjaDefaults)
{
    write("faktura.txt", "<p>{{ note }}</p>\n");
    // Block tags trim nothing around them: the two spaces before the if tag and the newline after
    // it both stay in the output.
    write("bloki.txt", "  {% if true %}\nx\n{% endif %}\n");
    // Windows line ends become plain newlines, and just one of the two final ones is dropped.
    write("okna.txt", "a\r\nb\r\n\r\n");
    // Printing, looping over or testing an undefined value is allowed and gives nothing or False;
    // upper must also handle letters outside ASCII.
    write("pusto.txt", "[{{ row.missing }}]{% for x in missing %}x{% endfor %}{{ missing is "
                       "defined }}|{{ 'zł'|upper }}");
    jinja::Dict vars;
    vars.insert(QStringLiteral("note"), "<b>Tom & Jerry</b>");
    vars.insert(QStringLiteral("row"), jinja::Dict());

    // Not escaped, and the one final newline of the file is dropped.
    EXPECT_EQ(render("faktura.txt", vars), "<p><b>Tom & Jerry</b></p>");
    EXPECT_EQ(render("bloki.txt"), "  \nx\n");
    EXPECT_EQ(render("okna.txt"), "a\nb\n");
    EXPECT_EQ(render("pusto.txt", vars), QString::fromUtf8("[]False|ZŁ"));
}

TEST_F(TemplateEnvironment, FailuresReachTheCaller)
{
    write("zle.txt", "{% if %}");
    // One missing attribute prints as nothing, but reading a further attribute from it, or adding
    // to a missing value, is an error.
    write("brak.txt", "{{ row.missing.name }}");
    write("rachunek.txt", "{{ missing + 1 }}");
    EXPECT_THROW(env->getTemplate(QStringLiteral("nie_ma.txt")), jinja::TemplateNotFound);
    EXPECT_THROW(env->getTemplate(QStringLiteral("../faktura.txt")), jinja::TemplateNotFound);
    // A syntax error already comes out of getTemplate, while undefined values fail only once
    // render runs.
    EXPECT_THROW(env->getTemplate(QStringLiteral("zle.txt")), jinja::TemplateSyntaxError);
    jinja::Dict vars;
    vars.insert(QStringLiteral("row"), jinja::Dict());
    EXPECT_THROW(render("brak.txt", vars), jinja::UndefinedError);
    EXPECT_THROW(render("rachunek.txt"), jinja::UndefinedError);
}

TEST_F(TemplateEnvironment, APrintoutsTemplateFaultIsShownAsTheUsersNamingTheTemplateAndLine)
{
    write("zle.txt", "<p>\n{% if %}");
    write("glowny.txt", "{% include 'czesc.txt' %}");
    write("czesc.txt", "a\n\n{{ 1 / 0 }}");
    write("petla.txt", "{% for i in range(100000) %}\n{% for j in range(100000) %}{% endfor %}"
                       "{% endfor %}");
    write("dobry.txt", "{{ 2 * 3 }}");
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"zle.txt", "Błąd w szablonie zle.txt, wiersz 2: Expected an expression, got 'end of "
                    "statement block'"},
        {"glowny.txt", "Błąd w szablonie czesc.txt, wiersz 3: division by zero"},
        {"petla.txt", "Błąd w szablonie petla.txt, wiersz 2: too many steps: a render may take "
                      "at most 5000000 loop iterations, calls and items walked"},
        {"nie_ma.txt", "Błąd w szablonie nie_ma.txt: nie_ma.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            documents::render_printout(*env, QString::fromUtf8(c.name), {});
            // Reached only when no exception came. ADD_FAILURE lets the remaining rows run, where
            // FAIL would leave the test.
            ADD_FAILURE() << "rendered";
        } catch (const errors::InvalidValue& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
    EXPECT_EQ(documents::render_printout(*env, QStringLiteral("dobry.txt"), {}), "6");
}

// One environment serves all three renders, so anything it keeps of the first text must give way
// once the file changes.
TEST_F(TemplateEnvironment, AFileChangedWhileRunningIsUsedChanged)
{
    write("umowa.txt", "pierwsza {{ 1 + 1 }}");
    EXPECT_EQ(render("umowa.txt"), "pierwsza 2");
    EXPECT_EQ(render("umowa.txt"), "pierwsza 2");
    write("umowa.txt", "poprawiona {{ 2 + 2 }}");
    EXPECT_EQ(render("umowa.txt"), "poprawiona 4");
}

} // namespace
