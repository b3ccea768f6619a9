/*
 * Times one invoice template in two ways: rendering a template that was parsed once, and parsing
 * the same source anew in each iteration. Both build their environment and source ahead of the
 * timed loop, so that this setup stays out of the figures.
 */
#include "Main/jinja/environment.h"
#include "Main/jinja/template.h"

#include "tests/jinja/invoice.h"

#include <benchmark/benchmark.h>

// Render and parse time of an invoice printout template (see invoice.h).

namespace {

void renderInvoice(benchmark::State& state)
{
    const jinja::Environment env;
    const QString source = jinjainvoice::invoiceTemplate();
    const auto tmpl = env.fromString(source, QStringLiteral("faktura.html"));
    const jinja::Dict vars = jinjainvoice::invoiceVariables();
    // Declared outside the loop so that the length of the last render can be reported after it.
    qsizetype size = 0;
    for (auto _ : state) {
        const QString html = tmpl->render(vars);
        size = html.size();
        benchmark::DoNotOptimize(html.constData());
    }
    state.counters["template_lines"] = double(source.count(QLatin1Char('\n')));
    state.counters["output_chars"] = double(size);
}
BENCHMARK(renderInvoice)->Unit(benchmark::kMicrosecond);

void parseInvoice(benchmark::State& state)
{
    const jinja::Environment env;
    const QString source = jinjainvoice::invoiceTemplate();
    for (auto _ : state)
        benchmark::DoNotOptimize(env.fromString(source).get());
}
BENCHMARK(parseInvoice)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
