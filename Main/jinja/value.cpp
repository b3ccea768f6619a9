/*
 * Implements template values with Python's ideas of hashing, equality, truth and printing, and the
 * Dict that keeps insertion order. Containers sit behind shared pointers, so copies of a Value
 * share one list or dict; the identity test and the guard against endless printing rely on those
 * addresses. Making, comparing and printing containers charges the render's budget. Dict keeps
 * entries and hashes in two parallel vectors and adds a text index once it grows past
 * indexThreshold, and insert() and eraseAt() keep the three in step.
 */
#include "Main/jinja/value.h"

#include "Main/jinja/budget.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/numbers.h"
#include "Main/jinja/pystr.h"

#include "Main/pycompat.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace jinja {

namespace {

// Every container a render makes passes here, so that none escapes the
// budget of its items.
std::vector<Value>&& counted(std::vector<Value>&& items)
{
    // The extra 1 pays for the container itself, so an empty list is not free; three items cost 4.
    budget::spendItems(1 + std::int64_t(items.size()));
    return std::move(items);
}

Dict&& counted(Dict&& dict)
{
    // Keys and values count separately: three entries cost 1 + 2 * 3 = 7.
    budget::spendItems(1 + 2 * dict.size());
    return std::move(dict);
}

} // namespace

Value::Value(Dict dict)
    : data(std::make_shared<Dict>(counted(std::move(dict))))
{
}

Value Value::list(std::vector<Value> items)
{
    return Value(std::make_shared<Sequence>(Sequence{counted(std::move(items)), false}));
}

Value Value::tuple(std::vector<Value> items)
{
    return Value(std::make_shared<Sequence>(Sequence{counted(std::move(items)), true}));
}

Value Value::namedTuple(std::vector<Value> items, std::shared_ptr<const QStringList> fields)
{
    // Each item needs exactly one field name. Q_ASSERT vanishes in release builds, so callers have
    // to keep this rule themselves.
    Q_ASSERT(fields && fields->size() == qsizetype(items.size()));
    return Value(
        std::make_shared<Sequence>(Sequence{counted(std::move(items)), true, std::move(fields)}));
}

std::int64_t Value::asInt() const
{
    // A bool reads as 0 or 1. For a kind that is neither bool nor int, std::get throws
    // std::bad_variant_access, so the kind has to be known first.
    return isBool() ? std::int64_t(asBool()) : std::get<std::int64_t>(data);
}

double Value::asDouble() const
{
    // An int beyond 2^53 may be rounded here.
    return isFloat() ? std::get<double>(data) : double(asInt());
}

bool Value::isSameObject(const Value& other) const
{
    // Past this test both sides hold the same alternative, which makes each std::get on the other
    // value below valid.
    if (data.index() != other.data.index())
        return false;
    // Lists and tuples compare by address: two lists made apart are different objects even when
    // their items are equal.
    if (isSequence())
        return std::get<SequencePtr>(data) == std::get<SequencePtr>(other.data);
    if (isDict())
        return std::get<DictPtr>(data) == std::get<DictPtr>(other.data);
    if (isObject())
        return objectPtr() == other.objectPtr();
    // Each use of an undefined name is an undefined object of its own.
    return (isNone() || isBool()) && equals(*this, other);
}

void Value::failUndefined() const
{
    throw UndefinedError(undefinedHint());
}

// Values that equals() finds equal must hash alike, or a lookup by hash would miss them. The
// reverse is not needed: undefined and None share a hash though they are not equal.
std::size_t ValueHash::operator()(const Value& v) const
{
    switch (v.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::None:
        return 0x9e3779b9u;
    case Value::Kind::Bool:
    case Value::Kind::Int:
        return std::hash<std::int64_t>()(v.asInt());
    case Value::Kind::Float:
        // A float with a whole value hashes as that int, so 2.0 and 2 agree as their equality
        // demands.
        if (const auto whole = numbers::exactInt(v.asDouble()))
            return std::hash<std::int64_t>()(*whole);
        return std::hash<double>()(v.asDouble());
    case Value::Kind::String:
        return qHash(v.asString());
    case Value::Kind::Tuple: {
        std::size_t h = 0x345678u;
        // Multiplying before each item is mixed in makes the order count. An unhashable item, such
        // as a list inside the tuple, throws from the nested call.
        for (const Value& item : v.items())
            h = h * 1000003u ^ (*this)(item);
        return h;
    }
    case Value::Kind::Object:
        // Objects are equal only when they are the same one, so the address is a fitting hash.
        return std::hash<const void*>()(v.objectPtr().get());
    case Value::Kind::List:
    case Value::Kind::Dict:
        break;
    }
    throw TemplateRuntimeError(QStringLiteral("unhashable type: '%1'").arg(typeName(v)));
}

qsizetype Dict::position(const Value& key) const
{
    if (key.isString())
        return positionOfString(key.asString(), textHash(key.asString()));
    ValueHash()(key); // unhashable keys fail here as in Python
    // Keys other than text have no index, so this scan grows with the dict.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (equals(entries[i].first, key))
            return qsizetype(i);
    }
    return -1;
}

qsizetype Dict::positionOfString(const QString& key, std::size_t hash) const
{
    // A non-empty index holds every text key, so a miss in it is final. It is empty while the dict
    // is small, or when a larger one has no text keys, and then the scan below decides.
    if (!textIndex.isEmpty())
        return textIndex.value(key, -1);
    // QStringView's == only tests equality, which costs less than QString's.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Value& k = entries[i].first;
        // The stored hash turns away unequal keys cheaply. Entries without a text key store 0,
        // which a text might also hash to, so the kind is still checked before asString().
        if (hashes[i] == hash && k.isString() && QStringView(k.asString()) == QStringView(key))
            return qsizetype(i);
    }
    return -1;
}

// A key already present keeps its place and its first form, and only the value is replaced:
// setting 1.0 in a dict that has the key 1 leaves the key 1.
void Dict::insert(const Value& key, Value value)
{
    const std::size_t hash = key.isString() ? textHash(key.asString()) : 0;
    const qsizetype at = key.isString() ? positionOfString(key.asString(), hash) : position(key);
    if (at >= 0) {
        entries[std::size_t(at)].second = std::move(value);
        return;
    }
    if (entries.capacity() == 0) {
        entries.reserve(4);
        hashes.reserve(4);
    }
    entries.emplace_back(key, std::move(value));
    // Must grow together with the entries, since positionOfString() reads both vectors at the same
    // position.
    hashes.push_back(hash);
    // An index in use gets just the new position; without one, the index is built once the size
    // passes the threshold.
    if (!textIndex.isEmpty()) {
        if (key.isString())
            textIndex.insert(key.asString(), qsizetype(entries.size() - 1));
    } else if (entries.size() > indexThreshold) {
        rebuildIndex();
    }
}

void Dict::rebuildIndex()
{
    // Cleared before the size test, so a dict that has shrunk to the threshold goes back to
    // scanning instead of trusting old positions.
    textIndex.clear();
    if (entries.size() <= indexThreshold)
        return;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].first.isString())
            textIndex.insert(entries[i].first.asString(), qsizetype(i));
    }
}

// Erasing moves every later entry down by one, which makes their positions in the index stale. It
// is therefore rebuilt whole rather than losing a single key, and the cost of a removal grows with
// the dict.
void Dict::eraseAt(std::size_t at)
{
    entries.erase(entries.begin() + std::ptrdiff_t(at));
    hashes.erase(hashes.begin() + std::ptrdiff_t(at));
    if (!textIndex.isEmpty())
        rebuildIndex();
}

std::optional<Value> Dict::take(const Value& key)
{
    const qsizetype at = position(key);
    if (at < 0)
        return std::nullopt;
    // Moved out first, because erasing destroys the entry.
    Value value = std::move(entries[std::size_t(at)].second);
    eraseAt(std::size_t(at));
    return value;
}

// The dict must not be empty: back() on an empty vector is undefined behaviour.
Dict::Entry Dict::takeLast()
{
    Entry last = std::move(entries.back());
    eraseAt(entries.size() - 1);
    return last;
}

const Value* Dict::find(const Value& key) const
{
    const qsizetype at = position(key);
    // The pointer leads into the entries and is good only until the next insert or removal, which
    // may move them.
    return at < 0 ? nullptr : &entries[std::size_t(at)].second;
}

// For callers that already have the hash. It must be the textHash() of this key; with another
// value the scan of a small dict would miss the entry.
const Value* Dict::find(const QString& key, std::size_t hash) const
{
    const qsizetype at = positionOfString(key, hash);
    return at < 0 ? nullptr : &entries[std::size_t(at)].second;
}

QString Object::repr() const
{
    return QStringLiteral("<%1 object>").arg(typeName());
}

std::optional<Value> Object::attribute(const QString&) const
{
    return std::nullopt;
}

bool Object::setAttribute(const QString&, const Value&)
{
    return false;
}

Value Object::call(const CallArgs&)
{
    throw TemplateRuntimeError(QStringLiteral("'%1' object is not callable").arg(typeName()));
}

QString typeName(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Undefined:
        return QStringLiteral("Undefined");
    case Value::Kind::None:
        return QStringLiteral("NoneType");
    case Value::Kind::Bool:
        return QStringLiteral("bool");
    case Value::Kind::Int:
        return QStringLiteral("int");
    case Value::Kind::Float:
        return QStringLiteral("float");
    case Value::Kind::String:
        return value.isMarkup() ? QStringLiteral("Markup") : QStringLiteral("str");
    case Value::Kind::List:
        return QStringLiteral("list");
    case Value::Kind::Tuple:
        return QStringLiteral("tuple");
    case Value::Kind::Dict:
        return QStringLiteral("dict");
    case Value::Kind::Object:
        return value.asObject().typeName();
    }
    return {};
}

bool truthy(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::None:
        return false;
    case Value::Kind::Bool:
        return value.asBool();
    case Value::Kind::Int:
        return value.asInt() != 0;
    case Value::Kind::Float:
        // NaN counts as true, since it is unequal to 0.0, and -0.0 as false, as in Python.
        return value.asDouble() != 0.0;
    case Value::Kind::String:
        return !value.asString().isEmpty();
    case Value::Kind::List:
    case Value::Kind::Tuple:
        return !value.items().empty();
    case Value::Kind::Dict:
        return !value.asDict().empty();
    case Value::Kind::Object: {
        // An object that cannot be iterated is true; one that can is true only while it has items.
        const auto items = value.asObject().iterate();
        return !items || !items->empty();
    }
    }
    return false;
}

// Differs from repr() for text, which comes without quotes, and for undefined, which gives an
// empty text. Text inside a list still shows its quotes, because the list's items are printed by
// repr().
QString toString(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Undefined:
        return {};
    case Value::Kind::String:
        return value.asString();
    default:
        return repr(value);
    }
}

namespace {

// A list that holds the same long text or list many times prints far
// longer than it is, so each level of the printed form pays as it grows.
QString paidRepr(const Value& value)
{
    // The size is known only once the text exists, so the charge follows. In [['ab']] the inner
    // text is charged 4 characters with its quotes, then ['ab'] is charged another 6.
    QString text = repr(value);
    budget::spendText(text.size());
    return text;
}

QString joinedRepr(const std::vector<Value>& items)
{
    QString out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += QLatin1String(", ");
        out += paidRepr(items[i]);
    }
    return out;
}

QString dictRepr(const Dict& dict)
{
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto& [key, item] : dict) {
        if (!first)
            out += QLatin1String(", ");
        first = false;
        out += paidRepr(key) + QLatin1String(": ") + paidRepr(item);
    }
    return out + QLatin1Char('}');
}

// A list or dict may hold itself (`items.append(items)`), and objects can
// too (a namespace stored in itself). As Python does, a container met again
// while it is printed shows as [...] or {...}, and the printed form stops
// where Python's recursion limit would.
class ReprGuard {
public:
    explicit ReprGuard(const void* container)
    {
        if (std::find(printing.begin(), printing.end(), container) != printing.end()) {
            // A repeated container is not pushed a second time, and the flag stops the destructor
            // from popping an entry that belongs to an outer guard.
            repeated = true;
            return;
        }
        // Thrown before the push, because no destructor runs when a constructor throws and the
        // entry would stay behind.
        if (printing.size() >= 200) {
            throw TemplateRuntimeError(
                QStringLiteral("maximum recursion depth exceeded while getting the repr of an "
                               "object"));
        }
        printing.push_back(container);
    }
    ~ReprGuard()
    {
        // Guards are local variables and end in reverse order, so the last entry is the one this
        // guard pushed.
        if (!repeated)
            printing.pop_back();
    }
    // A copy would pop the same entry twice.
    ReprGuard(const ReprGuard&) = delete;
    ReprGuard& operator=(const ReprGuard&) = delete;

    // The container is already being printed further out.
    bool isRepeated() const { return repeated; }

private:
    // Shared by all guards on a thread; this is how a nested repr() call learns what is being
    // printed further out.
    static inline thread_local std::vector<const void*> printing;
    bool repeated = false;
};

// Comparing containers that hold themselves stops where Python's would.
class CompareDepth {
public:
    CompareDepth()
    {
        if (++depth > 200) {
            // The destructor does not run when the constructor throws, so the count is taken back
            // by hand. Otherwise each failure would leave the thread's depth one too high.
            --depth;
            throw TemplateRuntimeError(
                QStringLiteral("maximum recursion depth exceeded in comparison"));
        }
    }
    ~CompareDepth() { --depth; }
    CompareDepth(const CompareDepth&) = delete;
    CompareDepth& operator=(const CompareDepth&) = delete;

private:
    static inline thread_local int depth = 0;
};

} // namespace

QString repr(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Undefined:
        return QStringLiteral("Undefined");
    case Value::Kind::None:
        return QStringLiteral("None");
    case Value::Kind::Bool:
        return value.asBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Value::Kind::Int:
        return QString::number(value.asInt());
    case Value::Kind::Float:
        return pycompat::repr(value.asDouble());
    case Value::Kind::String:
        if (value.isMarkup())
            return QStringLiteral("Markup(%1)").arg(pystr::repr(value.asString()));
        return pystr::repr(value.asString());
    case Value::Kind::List: {
        // The guard is a named local so that it lasts until the items are joined; a temporary
        // would end before the nested repr() calls.
        const ReprGuard guard(&value.asSequence());
        if (guard.isRepeated())
            return QStringLiteral("[...]");
        return QLatin1Char('[') + joinedRepr(value.items()) + QLatin1Char(']');
    }
    case Value::Kind::Tuple: {
        const ReprGuard guard(&value.asSequence());
        const QString inner = joinedRepr(value.items());
        // One item needs the trailing comma, as in (1,), while an empty tuple prints as ().
        return QLatin1Char('(') + inner +
               (value.items().size() == 1 ? QStringLiteral(",)") : QStringLiteral(")"));
    }
    case Value::Kind::Dict: {
        const ReprGuard guard(&value.asDict());
        if (guard.isRepeated())
            return QStringLiteral("{...}");
        return dictRepr(value.asDict());
    }
    case Value::Kind::Object: {
        const ReprGuard guard(&value.asObject());
        return value.asObject().repr();
    }
    }
    return {};
}

bool equals(const Value& a, const Value& b)
{
    // Comes before the kind check, so that numbers of different kinds can be equal, as 1 and 1.0
    // are.
    if (a.isNumber() && b.isNumber())
        return numbers::compare(a, b) == numbers::Ordering::Equal;
    if (a.kind() != b.kind())
        return false;
    // Python compares the items of a container as `x is y or x == y`.
    if ((a.isSequence() || a.isDict()) && a.isSameObject(b))
        return true;
    switch (a.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::None:
        return true;
    case Value::Kind::String:
        // Texts of different length are unequal without reading their characters, so only equal
        // lengths are charged.
        if (a.asString().size() == b.asString().size())
            budget::spendReading(a.asString());
        return a.asString() == b.asString();
    case Value::Kind::List:
    case Value::Kind::Tuple: {
        const CompareDepth depth;
        // The shorter length is the largest number of item pairs that could be compared.
        budget::spendSteps(std::int64_t(std::min(a.items().size(), b.items().size())));
        return std::equal(a.items().begin(), a.items().end(), b.items().begin(), b.items().end(),
                          equals);
    }
    case Value::Kind::Dict: {
        const CompareDepth depth;
        const Dict& x = a.asDict();
        const Dict& y = b.asDict();
        if (x.size() != y.size())
            return false;
        budget::spendSteps(x.size());
        // Looking each key up in the other dict makes the order of entries irrelevant. As the
        // sizes are equal, one direction is enough: no key of y can be left over once all of x are
        // found.
        for (const auto& [key, item] : x) {
            const Value* other = y.find(key);
            if (!other || !equals(item, *other))
                return false;
        }
        return true;
    }
    case Value::Kind::Object:
        return a.objectPtr() == b.objectPtr();
    default:
        return false;
    }
}

} // namespace jinja
