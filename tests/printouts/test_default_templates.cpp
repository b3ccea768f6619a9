/*
 * Renders the templates of Main/templates with a JSON reader of its own and checks the text they
 * give. The fixture is parsed once; its context names become the test parameters, and each test
 * looks its context up again by name. The variables are converted to template values, and each
 * output is searched for the parts expected of it and for the forbidden ones.
 */
#include "Main/documents.h"

#include "Main/jinja/errors.h"
#include "Main/jinja/template.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace {

using Json = nlohmann::ordered_json;

const QString templatesDir = QStringLiteral(ZEQ_SOURCE_DIR "/Main/templates");

// The contexts keep integers and doubles apart (7 and 7.0), as the printout
// command's data does; Qt's JSON reader would make both doubles.
const Json& fixture()
{
    // A function-local static is built on the first call, so the file is read once and the
    // references handed out by contextNamed() stay valid.
    static const Json doc = [] {
        QFile file(QStringLiteral(ZEQ_SOURCE_DIR "/tests/fixtures/printout_contexts.json"));
        if (!file.open(QIODevice::ReadOnly))
            return Json();
        // The last argument turns parse exceptions off. Malformed text gives a discarded value and
        // an unopened file a null one; neither contains "contexts", so contextNames() comes back
        // empty in both cases.
        return Json::parse(file.readAll().toStdString(), nullptr, false);
    }();
    return doc;
}

QString text(const Json& j)
{
    // get throws when the value is not a string, so use this only where the fixture holds text.
    return QString::fromStdString(j.get<std::string>());
}

jinja::Value toValue(const Json& j)
{
    // The parser marks 7 as unsigned and -7 as signed; both become a 64-bit integer, while 7.0
    // stays a double. Arrays and objects convert their members through the same function, to any
    // depth.
    switch (j.type()) {
    case Json::value_t::boolean:
        return j.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return j.get<std::int64_t>();
    case Json::value_t::number_float:
        return j.get<double>();
    case Json::value_t::string:
        return text(j);
    case Json::value_t::array: {
        std::vector<jinja::Value> items;
        for (const Json& item : j)
            items.push_back(toValue(item));
        return jinja::Value::list(std::move(items));
    }
    case Json::value_t::object: {
        jinja::Dict dict;
        for (const auto& [key, item] : j.items())
            dict.insert(QString::fromStdString(key), toValue(item));
        return dict;
    }
    // JSON null ends up here and becomes the template engine's null value.
    default:
        return nullptr;
    }
}

std::vector<std::string> contextNames()
{
    std::vector<std::string> names;
    // Indexing a const JSON object with an absent key is undefined, so the key is checked first.
    if (fixture().contains("contexts")) {
        for (const Json& context : fixture()["contexts"])
            names.push_back(context["name"].get<std::string>());
    }
    return names;
}

const Json& contextNamed(const std::string& name)
{
    // A linear search that returns the first match, so a repeated name would hide the later
    // context. The parameters come from contextNames(), so the throw is met only by a name from
    // elsewhere.
    for (const Json& context : fixture()["contexts"]) {
        if (context["name"] == name)
            return context;
    }
    throw std::out_of_range(name);
}

QStringList templateNames()
{
    // Sorting by name keeps the order of the failures the same from run to run.
    return QDir(templatesDir).entryList(QDir::Files, QDir::Name);
}

// Where `part` occurs in `output`, with a little of the text around it.
std::string around(const QString& output, const QString& part)
{
    // The length counts the part plus 120: for five characters found at 100, the cut covers 40 to
    // 164, with 60 on either side. The caller asks only once the part is known to occur.
    const qsizetype at = output.indexOf(part);
    return output.mid(std::max<qsizetype>(at - 60, 0), part.size() + 120).toStdString();
}

TEST(DefaultTemplatesFixture, CoversEachOfTheEightTemplates)
{
    ASSERT_FALSE(contextNames().empty()) << "printout_contexts.json could not be read";
    const QStringList names = templateNames();
    EXPECT_EQ(names.size(), 8) << names.join(u' ').toStdString();
    std::set<QString> checked;
    for (const Json& context : fixture()["contexts"]) {
        for (const auto& [name, expected] : context["expected"].items()) {
            EXPECT_TRUE(names.contains(QString::fromStdString(name))) << name;
            checked.insert(QString::fromStdString(name));
        }
    }
    // Equality works both ways: each template needs expectations in at least one context, and no
    // expectation may name a file that is gone.
    EXPECT_EQ(checked, std::set<QString>(names.begin(), names.end()));
}

class DefaultTemplates : public testing::TestWithParam<std::string> {};

TEST_P(DefaultTemplates, RenderTheirKeyFiguresAndNeverNone)
{
    const Json& context = contextNamed(GetParam());
    const jinja::Dict variables = toValue(context["variables"]).asDict();
    const auto env = documents::template_environment(templatesDir);
    for (const QString& name : templateNames()) {
        SCOPED_TRACE(name.toStdString());
        QString output;
        try {
            output = env->getTemplate(name)->render(variables);
        } catch (const jinja::TemplateError& error) {
            ADD_FAILURE() << error.what();
            // Without an output there is nothing to search, so the checks below are skipped for
            // this template only.
            continue;
        }
        const Json& expected = context["expected"];
        // Not each context has expectations for each template; the others are still rendered and
        // searched for forbidden parts.
        if (expected.contains(name.toStdString())) {
            for (const Json& part : expected[name.toStdString()])
                EXPECT_TRUE(output.contains(text(part))) << "missing: " << part.get<std::string>();
        }
        for (const Json& part : fixture()["forbidden_everywhere"]) {
            EXPECT_FALSE(output.contains(text(part))) << around(output, text(part));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Contexts, DefaultTemplates, testing::ValuesIn(contextNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // Test names come straight from the fixture, so a context name with a
                             // space or hyphen would not be accepted.
                             return info.param;
                         });

} // namespace
