#include "Main/documents.h"

#include "Main/jinja/args.h"
#include "Main/jinja/numbers.h"
#include "Main/pycompat.h"
#include "Main/utils.h"

#include <cmath>

namespace documents {

namespace {

// A template value as the formatting functions take a stored one: none is
// the database's NULL, and anything else reads as its printed text.
QVariant storedValue(const jinja::Value& value)
{
    return value.isNone() ? QVariant() : QVariant(jinja::toString(value));
}

jinja::Value currencyFilter(const jinja::Environment&, const jinja::Value& value,
                            const jinja::CallArgs& args)
{
    jinja::expectNoArguments("currency", args);
    return currency(storedValue(value));
}

jinja::Value numberFilter(const jinja::Environment&, const jinja::Value& value,
                          const jinja::CallArgs& args)
{
    jinja::expectNoArguments("number", args);
    return format_number(storedValue(value));
}

// utils::to_number with a default of any type: empty text gives the
// default as a float, unreadable text the default as it was written
// ('abc'|float(-1) is the integer -1).
jinja::Value floatFilter(const jinja::Environment&, const jinja::Value& value,
                         const jinja::CallArgs& args)
{
    const auto a = jinja::bindArguments("float", args, {{"default", 0.0}});
    const QString text = pycompat::strip(utils::as_text(storedValue(value)).replace(u',', u'.'));
    if (text.isEmpty())
        return jinja::numbers::floatOf(a[0]);
    if (const auto number = pycompat::parse_float(text))
        return *number;
    return a[0];
}

} // namespace

QString beautyPrice(const QVariant& price)
{
    QString text = utils::as_text(price);
    if (text.isEmpty())
        text = QStringLiteral("0");
    if (text.size() > 2 && (text[text.size() - 2] == u',' || text[text.size() - 2] == u'.'))
        return text.replace(u'.', u',') + u'0';
    if (!text.contains(u',') && !text.contains(u'.'))
        return text + QStringLiteral(",00");
    return text.replace(u'.', u',');
}

QString currency(const QVariant& value)
{
    return pycompat::format_grouped(utils::to_number(value), 2)
        .replace(u',', QChar::Nbsp)
        .replace(u'.', u',');
}

QString format_number(const QVariant& value)
{
    const double x = utils::to_number(value);
    if (x == 0) // also -0.0, which would keep its sign
        return QStringLiteral("0");
    if (std::isfinite(x) && x == std::trunc(x))
        return pycompat::format_fixed(x, 0);
    return pycompat::repr(x).replace(u'.', u',');
}

std::unique_ptr<jinja::Environment> template_environment(const QString& templates_dir)
{
    auto env = std::make_unique<jinja::Environment>(
        std::make_unique<jinja::FileSystemLoader>(templates_dir));
    env->setFilter(QStringLiteral("currency"), currencyFilter);
    env->setFilter(QStringLiteral("number"), numberFilter);
    env->setFilter(QStringLiteral("float"), floatFilter);
    return env;
}

} // namespace documents
