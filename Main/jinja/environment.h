#pragma once

#include "Main/jinja/loader.h"
#include "Main/jinja/value.h"

#include <QHash>

#include <functional>
#include <memory>
#include <unordered_map>

namespace jinja {

class Environment;
class Template;

// A filter gets the value before the "|" and the arguments written after
// its name; a test the value before "is" and its arguments.
using Filter =
    std::function<Value(const Environment& env, const Value& value, const CallArgs& args)>;
using Test = std::function<bool(const Environment& env, const Value& value, const CallArgs& args)>;

// Whether the filter being applied runs inside `{% autoescape true %}`, as
// Jinja2's eval context tells `join` and `replace`; false outside a render.
bool autoescaping();

// Jinja2's Environment with its 3.1 defaults: no autoescaping, no trimming,
// one final newline of a template dropped, "\n" line ends; built-in filters,
// tests and globals (range, dict, namespace, cycler, joiner). Compiled
// templates are cached by name (400 at most) and reloaded when their source
// changes. Not thread-safe: one environment serves one thread.
class Environment {
public:
    explicit Environment(std::unique_ptr<Loader> loader = nullptr);
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // Registers a filter, test or global, replacing one of that name.
    void setFilter(const QString& name, Filter filter);
    void setTest(const QString& name, Test test);
    void setGlobal(const QString& name, Value value);

    const Filter* filter(const QString& name) const { return filter(name, textHash(name)); }
    const Test* test(const QString& name) const { return test(name, textHash(name)); }
    // `hash` is textHash(name), which the names in the template tree keep.
    const Filter* filter(QStringView name, std::size_t hash) const;
    const Test* test(QStringView name, std::size_t hash) const;
    const Dict& globals() const { return globalValues; }

    // The template of that name from the loader. Raises TemplateNotFound,
    // or TemplateSyntaxError when its text cannot be parsed.
    std::shared_ptr<const Template> getTemplate(const QString& name) const;
    // A template from text, not cached; `name` appears in error messages.
    std::shared_ptr<const Template> fromString(const QString& source,
                                               const QString& name = {}) const;

private:
    struct CacheEntry;
    // Lets the tables below be searched with a hash computed beforehand.
    struct NameKey {
        QStringView name;
        std::size_t hash;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(const QString& name) const { return textHash(name); }
        std::size_t operator()(const NameKey& key) const { return key.hash; }
    };
    struct NameEqual {
        using is_transparent = void;
        static QStringView view(const QString& name) { return name; }
        static QStringView view(const NameKey& key) { return key.name; }
        template <typename A, typename B> bool operator()(const A& a, const B& b) const
        {
            return view(a) == view(b);
        }
    };
    template <typename T> using ByName = std::unordered_map<QString, T, NameHash, NameEqual>;

    std::shared_ptr<const Template> compile(const QString& source, const QString& name) const;
    void evictOldest() const;

    std::unique_ptr<Loader> loader;
    ByName<Filter> filters;
    ByName<Test> tests;
    Dict globalValues;
    mutable QHash<QString, CacheEntry> cache;
    mutable std::uint64_t useCounter = 0;
};

} // namespace jinja
