#pragma once

#include "Main/jinja/environment.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/template.h"

#include <gtest/gtest.h>

#include <QString>

// What the engine tests share: one environment and the variables every case
// may use, the same as the Python reference renders were made with:
//   row   = {'id': 7, 'name': 'Kowalski', 'VAT': '23', 'price': '12,5',
//            'empty': '', 'nothing': None}
//   rows  = [{'id': 1, 'name': 'b', 'n': 3}, {'id': 2, 'name': 'a', 'n': 1},
//            {'id': 3, 'name': 'c', 'n': 2}]
//   html = '<b>&</b>', nothing = None, count = 3, price = 2.675,
//   words = ['alfa', 'beta', 'gamma']
namespace jinjatest {

inline jinja::Value row(std::int64_t id, const char* name, std::int64_t n)
{
    jinja::Dict d;
    d.insert(QStringLiteral("id"), id);
    d.insert(QStringLiteral("name"), name);
    d.insert(QStringLiteral("n"), n);
    return jinja::Value(std::move(d));
}

inline jinja::Dict variables()
{
    jinja::Dict r;
    r.insert(QStringLiteral("id"), 7);
    r.insert(QStringLiteral("name"), "Kowalski");
    r.insert(QStringLiteral("VAT"), "23");
    r.insert(QStringLiteral("price"), "12,5");
    r.insert(QStringLiteral("empty"), "");
    r.insert(QStringLiteral("nothing"), nullptr);
    jinja::Dict vars;
    vars.insert(QStringLiteral("row"), jinja::Value(std::move(r)));
    vars.insert(QStringLiteral("rows"),
                jinja::Value::list({row(1, "b", 3), row(2, "a", 1), row(3, "c", 2)}));
    vars.insert(QStringLiteral("html"), "<b>&</b>");
    vars.insert(QStringLiteral("nothing"), nullptr);
    vars.insert(QStringLiteral("count"), 3);
    vars.insert(QStringLiteral("price"), 2.675);
    vars.insert(QStringLiteral("words"), jinja::Value::list({"alfa", "beta", "gamma"}));
    return vars;
}

// A template text and what Jinja2 3.1 renders from it with `variables()`;
// an expected text starting with "ERROR: " is the start of the message of
// the error the render raises instead.
struct Case {
    const char* source;
    const char* expected;
};

inline QString renderOrError(const jinja::Environment& env, const QString& source)
{
    try {
        return env.fromString(source, QStringLiteral("case"))->render(variables());
    } catch (const jinja::TemplateError& error) {
        return QStringLiteral("ERROR: ") + error.message();
    }
}

// `prelude` goes before every source (data that all the cases share).
template <std::size_t N> void expectRenders(const Case (&cases)[N], const char* prelude = "")
{
    const jinja::Environment env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const QString expected = QString::fromUtf8(c.expected);
        const QString actual =
            renderOrError(env, QString::fromUtf8(prelude) + QString::fromUtf8(c.source));
        if (expected.startsWith(QLatin1String("ERROR: ")))
            EXPECT_TRUE(actual.startsWith(expected)) << actual.toStdString();
        else
            EXPECT_EQ(actual.toStdString(), expected.toStdString());
    }
}

} // namespace jinjatest
