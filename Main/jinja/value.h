#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// The values templates compute with: Python's built-in types as far as
// templates can see them. Lists and dicts are shared as Python shares them:
// a copy of a Value is the same list, and a change made through one copy
// (`list.append`) shows through every other. Tuples never change.
namespace jinja {

class Value;
class Dict;
class Object;

struct CallArgs {
    std::vector<Value> positional;
    std::vector<std::pair<QString, Value>> named;
};

// Jinja2's default undefined: prints empty, is false and iterates empty; any
// other use raises an UndefinedError with `hint` as its message.
struct Undefined {
    QString hint;
};

// MarkupSafe's Markup: text already safe for HTML. It is a str, as the
// Python class is: isString() holds and asString() gives its text; only the
// operations that escape (`escape`, `+`, `%`, join, format) treat it apart.
struct Markup {
    QString text;
};

struct Sequence {
    std::vector<Value> items;
    bool tuple = false;
    // The field names of a named tuple, read as attributes (`group.list`).
    std::shared_ptr<const QStringList> fields = nullptr;
};

class Value {
public:
    enum class Kind { Undefined, None, Bool, Int, Float, String, List, Tuple, Dict, Object };

    Value()
        : data(std::monostate{})
    {
    }
    Value(std::nullptr_t)
        : data(std::monostate{})
    {
    }
    Value(bool b)
        : data(b)
    {
    }
    Value(int i)
        : data(std::int64_t(i))
    {
    }
    Value(long i)
        : data(std::int64_t(i))
    {
    }
    Value(long long i)
        : data(std::int64_t(i))
    {
    }
    Value(double d)
        : data(d)
    {
    }
    Value(const QString& s)
        : data(s)
    {
    }
    Value(const char* utf8)
        : data(QString::fromUtf8(utf8))
    {
    }
    Value(Dict dict);
    Value(std::shared_ptr<Object> object)
        : data(std::move(object))
    {
    }

    static Value undefined(const QString& hint) { return Value(Undefined{hint}); }
    static Value markup(QString text) { return Value(Markup{std::move(text)}); }
    static Value list(std::vector<Value> items);
    static Value tuple(std::vector<Value> items);
    // A tuple whose items are also attributes of these names, in order.
    static Value namedTuple(std::vector<Value> items, std::shared_ptr<const QStringList> fields);

    Kind kind() const
    {
        // Indexed by the alternatives of `data`; sequences are told apart below.
        constexpr Kind kinds[] = {Kind::Undefined, Kind::None,   Kind::Bool,   Kind::Int,
                                  Kind::Float,     Kind::String, Kind::String, Kind::List,
                                  Kind::Dict,      Kind::Object};
        const Kind k = kinds[data.index()];
        return k == Kind::List && asSequence().tuple ? Kind::Tuple : k;
    }
    bool isUndefined() const { return std::holds_alternative<Undefined>(data); }
    bool isNone() const { return std::holds_alternative<std::monostate>(data); }
    bool isBool() const { return std::holds_alternative<bool>(data); }
    bool isInt() const { return std::holds_alternative<std::int64_t>(data); }
    bool isFloat() const { return std::holds_alternative<double>(data); }
    bool isString() const { return std::holds_alternative<QString>(data) || isMarkup(); }
    bool isMarkup() const { return std::holds_alternative<Markup>(data); }
    bool isSequence() const { return std::holds_alternative<SequencePtr>(data); }
    bool isList() const { return isSequence() && !asSequence().tuple; }
    bool isTuple() const { return isSequence() && asSequence().tuple; }
    bool isDict() const { return std::holds_alternative<DictPtr>(data); }
    bool isObject() const { return std::holds_alternative<ObjectPtr>(data); }
    // bool counts as an integer, as in Python.
    bool isInteger() const { return isInt() || isBool(); }
    bool isNumber() const { return isInteger() || isFloat(); }

    bool asBool() const { return std::get<bool>(data); }
    // An int, or a bool as 0/1.
    std::int64_t asInt() const;
    // Any number as a double.
    double asDouble() const;
    const QString& asString() const
    {
        const QString* text = std::get_if<QString>(&data);
        return text ? *text : std::get_if<Markup>(&data)->text;
    }
    const Sequence& asSequence() const { return *std::get<SequencePtr>(data); }
    const std::vector<Value>& items() const { return asSequence().items; }
    const Dict& asDict() const { return *std::get<DictPtr>(data); }
    // The list or dict itself, for the methods that change it in place.
    std::vector<Value>& mutableItems() const { return std::get<SequencePtr>(data)->items; }
    Dict& mutableDict() const { return *std::get<DictPtr>(data); }
    // Python's `is` for what has an identity here: the same list, dict,
    // tuple or object; None, True and False are each one object too, and
    // two undefined values are never the same.
    bool isSameObject(const Value& other) const;
    Object& asObject() const { return *std::get<ObjectPtr>(data); }
    const std::shared_ptr<Object>& objectPtr() const { return std::get<ObjectPtr>(data); }
    const QString& undefinedHint() const { return std::get<Undefined>(data).hint; }

    // Raises the UndefinedError this value stands for; only for undefined.
    [[noreturn]] void failUndefined() const;

private:
    using SequencePtr = std::shared_ptr<Sequence>;
    using DictPtr = std::shared_ptr<Dict>;
    using ObjectPtr = std::shared_ptr<Object>;

    explicit Value(Undefined u)
        : data(std::move(u))
    {
    }
    explicit Value(Markup m)
        : data(std::move(m))
    {
    }
    explicit Value(SequencePtr s)
        : data(std::move(s))
    {
    }

    std::variant<Undefined, std::monostate, bool, std::int64_t, double, QString, Markup,
                 SequencePtr, DictPtr, ObjectPtr>
        data;
};

struct ValueHash {
    std::size_t operator()(const Value& v) const;
};

// The hash text keys are compared by. Names in the template tree store
// theirs, so looking one up hashes nothing at render time.
inline std::size_t textHash(QStringView text)
{
    return qHash(text, 0);
}

// An insertion-ordered mapping with Python's key equality (1, 1.0 and True
// are one key). Small maps are searched linearly; larger ones get an index.
class Dict {
public:
    using Entry = std::pair<Value, Value>;

    void insert(const Value& key, Value value);
    void insert(const QString& key, Value value) { insert(Value(key), std::move(value)); }
    const Value* find(const Value& key) const;
    const Value* find(const QString& key) const { return find(key, textHash(key)); }
    // `hash` is textHash(key).
    const Value* find(const QString& key, std::size_t hash) const;
    bool contains(const Value& key) const { return find(key) != nullptr; }
    // Removes the key and gives its value; no value when it is not there.
    std::optional<Value> take(const Value& key);
    // Removes and gives the entry inserted last; the map must not be empty.
    Entry takeLast();
    void clear() { *this = Dict(); }

    qsizetype size() const { return qsizetype(entries.size()); }
    bool empty() const { return entries.empty(); }
    std::vector<Entry>::const_iterator begin() const { return entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries.end(); }

private:
    // Maps of more entries than this index their text keys; smaller ones
    // compare the stored hashes, which costs less than hashing the key again.
    // Other keys (numbers, tuples) are rare and searched linearly.
    static constexpr std::size_t indexThreshold = 32;
    qsizetype position(const Value& key) const;
    qsizetype positionOfString(const QString& key, std::size_t hash) const;
    void eraseAt(std::size_t at);
    void rebuildIndex();

    std::vector<Entry> entries;
    std::vector<std::size_t> hashes; // textHash of each text key, 0 for others
    QHash<QString, qsizetype> textIndex;
};

// The engine's own objects (macros, loop contexts, namespaces, ...).
class Object {
public:
    virtual ~Object() = default;
    // The Python type name used in messages ("Macro", "LoopContext").
    virtual QString typeName() const = 0;
    virtual QString repr() const;
    virtual std::optional<Value> attribute(const QString& name) const;
    // False when the object takes no attribute assignment.
    virtual bool setAttribute(const QString& name, const Value& value);
    virtual bool isCallable() const { return false; }
    virtual Value call(const CallArgs& args);
    // The items of an iterable object; no value when it cannot be iterated.
    virtual std::optional<std::vector<Value>> iterate() const { return std::nullopt; }
};

// Python's type name of a value ("int", "str", "NoneType").
QString typeName(const Value& value);
bool truthy(const Value& value);
// str() of a value; undefined gives the empty text.
QString toString(const Value& value);
// repr() of a value.
QString repr(const Value& value);
// == with Python's rules (1 == 1.0 == True, [1] != (1,)).
bool equals(const Value& a, const Value& b);

} // namespace jinja
