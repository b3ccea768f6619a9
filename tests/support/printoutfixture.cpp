/*
 * Reads the fixture file once, looks contexts up in it by name and turns its JSON into the values
 * that templates take. The lookups share the one parsed document, so the references they hand out
 * stay valid while the tests run.
 */
#include "support/printoutfixture.h"

#include <QFile>

#include <stdexcept>

namespace testenv {

const Json& printoutFixture()
{
    static const Json doc = [] {
        QFile file(QStringLiteral(ZEQ_SOURCE_DIR "/tests/fixtures/printout_contexts.json"));
        if (!file.open(QIODevice::ReadOnly))
            return Json();
        // The last argument turns exceptions off: malformed text gives a discarded value instead
        // of a throw.
        return Json::parse(file.readAll().toStdString(), nullptr, false);
    }();
    return doc;
}

std::vector<std::string> printoutContextNames()
{
    std::vector<std::string> names;
    // Without the file the document is null, contains() is false and the list comes back empty.
    if (printoutFixture().contains("contexts")) {
        for (const Json& context : printoutFixture()["contexts"])
            names.push_back(context["name"].get<std::string>());
    }
    return names;
}

const Json& printoutContext(const std::string& name)
{
    for (const Json& context : printoutFixture()["contexts"]) {
        if (context["name"] == name)
            return context;
    }
    throw std::out_of_range(name);
}

QString text(const Json& j)
{
    return QString::fromStdString(j.get<std::string>());
}

// Calls itself for the items of arrays and objects; null falls to the default case.
jinja::Value toValue(const Json& j)
{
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
    default:
        return nullptr;
    }
}

} // namespace testenv
