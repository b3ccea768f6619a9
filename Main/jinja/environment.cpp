/*
 * Keeps the tables of filters, tests and globals and turns template text into compiled templates.
 * The constructor registers the built-ins, which later calls of the setters can replace. Both ways
 * to a template end in compile(), but getTemplate() puts the loader and a cache in front of it,
 * where a counter of uses decides which entry has to go.
 */
#include "Main/jinja/environment.h"

#include "Main/jinja/builtins.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/loader.h"
#include "Main/jinja/parser.h"
#include "Main/jinja/template.h"

namespace jinja {

namespace {

// Jinja2's default cache size.
constexpr qsizetype cacheSize = 400;

} // namespace

struct Environment::CacheEntry {
    std::shared_ptr<const Template> tmpl;
    // Asked at each cache hit; false makes getTemplate() load and compile the template again.
    std::function<bool()> isCurrent;
    std::uint64_t lastUse = 0;
};

Environment::Environment(std::unique_ptr<Loader> loader)
    : loader(std::move(loader))
{
    registerGlobals(*this);
    registerFilters(*this);
    registerTests(*this);
}

// Defaulted here because destroying the cache needs the complete CacheEntry, which the header only
// declares.
Environment::~Environment() = default;

void Environment::setFilter(const QString& name, Filter filter)
{
    filters.insert_or_assign(name, std::move(filter));
}

void Environment::setTest(const QString& name, Test test)
{
    tests.insert_or_assign(name, std::move(test));
}

void Environment::setGlobal(const QString& name, Value value)
{
    globalValues.insert(name, std::move(value));
}

const Filter* Environment::filter(QStringView name, std::size_t hash) const
{
    const auto it = filters.find(NameKey{name, hash});
    // The pointer survives later registrations of other names, since unordered_map does not move
    // its elements when it grows.
    return it == filters.end() ? nullptr : &it->second;
}

const Test* Environment::test(QStringView name, std::size_t hash) const
{
    const auto it = tests.find(NameKey{name, hash});
    return it == tests.end() ? nullptr : &it->second;
}

std::shared_ptr<const Template> Environment::compile(const QString& source,
                                                     const QString& name) const
{
    const KnownNames known{[this](const QString& n) { return filters.contains(n); },
                           [this](const QString& n) { return tests.contains(n); }};
    return std::make_shared<Template>(*this, parse(source, name, known));
}

std::shared_ptr<const Template> Environment::fromString(const QString& source,
                                                        const QString& name) const
{
    return compile(source, name);
}

void Environment::evictOldest() const
{
    // Needs a cache that is not empty, as erasing end() is undefined. Of entries last used at 7, 3
    // and 9, the one with 3 goes.
    auto oldest = cache.begin();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->lastUse < oldest->lastUse)
            oldest = it;
    }
    cache.erase(oldest);
}

std::shared_ptr<const Template> Environment::getTemplate(const QString& name) const
{
    if (!loader)
        throw TemplateNotFound(QStringLiteral("no loader for this environment specified"));
    const auto it = cache.find(name);
    if (it != cache.end() && it->isCurrent()) {
        it->lastUse = ++useCounter;
        return it->tmpl;
    }
    TemplateSource source = loader->load(name);
    auto tmpl = compile(source.text, name);
    // A stale entry is replaced under its own name and adds none, so only a new name needs room.
    // Loading and compiling come first: if either throws, the cache is left as it was.
    if (it == cache.end() && cache.size() >= cacheSize)
        evictOldest();
    cache.insert(name, {tmpl, std::move(source.isCurrent), ++useCounter});
    return tmpl;
}

} // namespace jinja
