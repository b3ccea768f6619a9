// The template engine as the printouts use it: the input is parsed and
// rendered against a small fixed context with the program's filters.
#include "Main/documents.h"
#include "Main/jinja/environment.h"
#include "Main/jinja/template.h"
#include "Main/jinja/value.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

jinja::Dict fixed_context()
{
    jinja::Dict customer;
    customer.insert(QStringLiteral("name"), jinja::Value(QStringLiteral("Łucja Żółć")));
    customer.insert(QStringLiteral("nip"), jinja::Value(QStringLiteral("1234563218")));
    jinja::Dict context;
    context.insert(QStringLiteral("customer"), jinja::Value(std::move(customer)));
    context.insert(QStringLiteral("price"), jinja::Value(1234.5));
    context.insert(QStringLiteral("pages"), jinja::Value(7));
    context.insert(QStringLiteral("items"),
                   jinja::Value::list({jinja::Value(1), jinja::Value(QStringLiteral("dwa")),
                                       jinja::Value(3.25), jinja::Value(nullptr)}));
    return context;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_template";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // An empty folder: an include or import of a name finds nothing.
    static QTemporaryDir templates;
    static const auto env = documents::template_environment(templates.path());
    static const jinja::Dict context = fixed_context();

    const QString source =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        env->fromString(source, QStringLiteral("fuzz"))->render(context);
    } catch (const std::exception&) {
        // Syntax and render errors are the expected answers to a bad template.
    }
    return 0;
}
