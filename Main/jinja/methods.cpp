/*
 * Looks up and runs the Python methods that templates call on strings, Markup, lists, tuples and
 * dicts. find() picks a table by the type of the value, and bind() wraps the method it finds
 * together with the value into a callable. On a call, the method checks its arguments, does the
 * work, often through pystr, ops or pyformat, and returns a Value; Python's errors become
 * TemplateRuntimeError. Methods that add to a list or dict charge the budget and tell the active
 * renderer before they change it. Markup reuses the string methods through onMarkup, which marks
 * their results again.
 */
#include "Main/jinja/methods.h"

#include "Main/jinja/args.h"
#include "Main/jinja/budget.h"
#include "Main/jinja/builtins.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/filterutil.h"
#include "Main/jinja/markup.h"
#include "Main/jinja/objects.h"
#include "Main/jinja/operators.h"
#include "Main/jinja/pyformat.h"
#include "Main/jinja/pystr.h"
#include "Main/jinja/renderer.h"

#include "Main/pycompat.h"

#include <algorithm>

namespace jinja::methods {

namespace {

// dict.items(), keys() and values(): iterable, printed as Python prints them.
class DictView : public Object {
public:
    DictView(QString kind, std::vector<Value> items)
        : kind(std::move(kind))
        , items(std::move(items))
    {
    }

    QString typeName() const override { return kind; }
    // Wraps the items in a list to borrow its printed form, so a view of kind "dict_keys" prints
    // as the kind, a parenthesis and the bracketed items.
    QString repr() const override
    {
        return kind + QLatin1Char('(') + jinja::repr(Value::list(items)) + QLatin1Char(')');
    }
    std::optional<std::vector<Value>> iterate() const override { return items; }

private:
    QString kind;
    // The view's own copy, taken when it was made: later changes to the dict don't show in it, and
    // a loop over it is not disturbed when its body changes the dict.
    std::vector<Value> items;
};

// Refers into the given value, so the result must not be kept longer than that value. The string
// tables are consulted just for strings, which is why no type is checked here.
const QString& text(const Value& self)
{
    return self.asString();
}

// None becomes no value, which the pystr functions take as "argument not given". An empty string
// is passed on as such and means something else: an empty set of characters, or an empty
// separator.
std::optional<QString> optionalText(const char* method, const Value& v)
{
    if (v.isNone())
        return std::nullopt;
    if (!v.isString()) {
        throw TemplateRuntimeError(
            QStringLiteral("%1 arg must be None or str").arg(QLatin1String(method)));
    }
    return v.asString();
}

// Measured with pystr::length, the same count justify uses for its widths, so that each repetition
// of the fill adds exactly one to the length.
QString singleChar(const Value& v)
{
    if (!v.isString() || pystr::length(v.asString()) != 1) {
        throw TemplateRuntimeError(
            QStringLiteral("The fill character must be exactly one character long"));
    }
    return v.asString();
}

Value stringList(const QStringList& parts)
{
    std::vector<Value> items(parts.begin(), parts.end());
    return Value::list(std::move(items));
}

template <typename Predicate>
Value allChars(const Value& self, const CallArgs& args, const char* name, Predicate predicate)
{
    expectNoArguments(name, args);
    const QString& s = text(self);
    // The test for empty text is needed because all_of is true for an empty range, while Python's
    // is...() methods answer False for "".
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), predicate);
}

Value strUpper(const Value& self, const CallArgs& args)
{
    expectNoArguments("upper", args);
    // Qt converts case by the "C" locale, so the result does not depend on the language of the
    // machine.
    return text(self).toUpper();
}

Value strLower(const Value& self, const CallArgs& args)
{
    expectNoArguments("lower", args);
    return text(self).toLower();
}

// The common body of strip, lstrip and rstrip; the two flags say which ends are trimmed. The name
// is there for the error messages.
Value stripWith(const char* name, const Value& self, const CallArgs& args, bool left, bool right)
{
    const auto a = bindArguments(name, args, {{"chars", Value()}});
    return pystr::strip(text(self), optionalText(name, a[0]), left, right);
}

Value strStrip(const Value& self, const CallArgs& args)
{
    return stripWith("strip", self, args, true, true);
}

Value strLstrip(const Value& self, const CallArgs& args)
{
    return stripWith("lstrip", self, args, true, false);
}

Value strRstrip(const Value& self, const CallArgs& args)
{
    return stripWith("rstrip", self, args, false, true);
}

Value strReplace(const Value& self, const CallArgs& args)
{
    static const Param params[] = {{"old"}, {"new"}, {"count", -1}};
    const auto a = bindArguments("replace", args, params);
    if (!a[0].isString() || !a[1].isString())
        throw TemplateRuntimeError(QStringLiteral("replace() argument must be str"));
    // The default count of -1 is Python's way to say that there is no limit.
    return pystr::replace(text(self), a[0].asString(), a[1].asString(),
                          qsizetype(integerArgument(a[2])));
}

// The common body of split and rsplit. The direction matters once maxsplit cuts the work short:
// "a.b.c" with a limit of 1 splits into "a" and "b.c" from the left, but into "a.b" and "c" from
// the right.
Value splitWith(const char* name, const Value& self, const CallArgs& args, bool fromRight)
{
    const auto a = bindArguments(name, args, {{"sep", Value()}, {"maxsplit", -1}});
    const std::optional<QString> sep = optionalText(name, a[0]);
    // An empty separator is an error, as in Python, and differs from None, which reaches
    // pystr::split as no separator.
    if (sep && sep->isEmpty())
        throw TemplateRuntimeError(QStringLiteral("empty separator"));
    return stringList(pystr::split(text(self), sep, qsizetype(integerArgument(a[1])), fromRight));
}

Value strSplit(const Value& self, const CallArgs& args)
{
    return splitWith("split", self, args, false);
}

Value strRsplit(const Value& self, const CallArgs& args)
{
    return splitWith("rsplit", self, args, true);
}

Value strSplitlines(const Value& self, const CallArgs& args)
{
    expectNoArguments("splitlines", args);
    return stringList(pystr::splitlines(text(self)));
}

// The code points [start:end] of the text, as str.startswith() and
// str.find() narrow their search, with the offset of the first one.
std::pair<QString, std::int64_t> window(const QString& s, const Value& start, const Value& end)
{
    // The slice handles None and negative positions for the text, and the lines below work out the
    // matching offset. For "hello" with start -3 the part is "llo" and the offset -3 + 5 = 2; with
    // start -9 the offset is held at 0. The two must agree, since findWith adds the offset to a
    // position in the part.
    const Value part = ops::slice(Value(s), start, end, Value());
    std::int64_t offset = start.isNone() ? 0 : integerArgument(start);
    const std::int64_t size = pystr::length(s);
    if (offset < 0)
        offset = std::max<std::int64_t>(offset + size, 0);
    return {part.asString(), std::min(offset, size)};
}

Value affixTest(const char* name, const Value& self, const CallArgs& args, bool atStart)
{
    const auto a = bindArguments(name, args, {{"prefix"}, {"start", Value()}, {"end", Value()}});
    const QString s = window(text(self), a[1], a[2]).first;
    // A tuple offers several candidates, and a single value is treated as a tuple of one. An empty
    // tuple leaves nothing to try and gives false.
    const std::vector<Value> candidates = a[0].isTuple() ? a[0].items() : std::vector{a[0]};
    for (const Value& c : candidates) {
        // Types are checked as the candidates are reached, so a wrong one behind a match is not
        // reported.
        if (!c.isString()) {
            throw TemplateRuntimeError(
                QStringLiteral("%1 first arg must be str or a tuple of str, not %2")
                    .arg(QLatin1String(name), typeName(c)));
        }
        if (atStart ? s.startsWith(c.asString()) : s.endsWith(c.asString()))
            return true;
    }
    return false;
}

Value strStartswith(const Value& self, const CallArgs& args)
{
    return affixTest("startswith", self, args, true);
}

Value strEndswith(const Value& self, const CallArgs& args)
{
    return affixTest("endswith", self, args, false);
}

Value strFormat(const Value& self, const CallArgs& args)
{
    return pyformat::braces(text(self), args);
}

Value strCapitalize(const Value& self, const CallArgs& args)
{
    expectNoArguments("capitalize", args);
    return pystr::capitalize(text(self));
}

Value strTitle(const Value& self, const CallArgs& args)
{
    expectNoArguments("title", args);
    return pystr::title(text(self));
}

Value strJoin(const Value& self, const CallArgs& args)
{
    const auto a = bindArguments("join", args, {{"iterable"}});
    QString out;
    std::size_t i = 0;
    for (const Value& item : ops::iterate(a[0])) {
        // Unlike markupJoin, this refuses items that are not strings, as Python does. At this
        // point i is still the index of the item, so for ["a", 5] the message names item 1.
        if (!item.isString()) {
            throw TemplateRuntimeError(
                QStringLiteral("sequence item %1: expected str instance, %2 found")
                    .arg(i)
                    .arg(typeName(item)));
        }
        // The separator goes before each item but the first, so one item is returned without it
        // and no items give empty text.
        if (i++ > 0)
            budget::append(out, text(self));
        budget::append(out, item.asString());
    }
    return out;
}

// The common body of find and rfind; both answer -1 when nothing matches, where sequenceIndex
// raises.
Value findWith(const char* name, const Value& self, const CallArgs& args, bool fromRight)
{
    const auto a = bindArguments(name, args, {{"sub"}, {"start", Value()}, {"end", Value()}});
    if (!a[0].isString())
        throw TemplateRuntimeError(QStringLiteral("must be str, not %1").arg(typeName(a[0])));
    const auto [part, offset] = window(text(self), a[1], a[2]);
    const qsizetype at =
        fromRight ? part.lastIndexOf(a[0].asString()) : part.indexOf(a[0].asString());
    if (at < 0)
        return -1;
    // Qt's position counts UTF-16 units within the part. Measuring the text before the match turns
    // it into the unit of the offset, and the sum is a position in the whole string. For
    // "banana".rfind("an", 2) the part is "nana", the match is at 1 and the result 2 + 1 = 3.
    return offset + pystr::length(part.left(at));
}

Value strFind(const Value& self, const CallArgs& args)
{
    return findWith("find", self, args, false);
}

Value strRfind(const Value& self, const CallArgs& args)
{
    return findWith("rfind", self, args, true);
}

Value strCount(const Value& self, const CallArgs& args)
{
    const auto a = bindArguments("count", args, {{"sub"}, {"start", Value()}, {"end", Value()}});
    if (!a[0].isString())
        throw TemplateRuntimeError(QStringLiteral("must be str, not %1").arg(typeName(a[0])));
    const QString part = window(text(self), a[1], a[2]).first;
    const QString& sub = a[0].asString();
    // Empty text is found before each character and at the end, so "abc" gives 4. It needs its own
    // case because the loop below moves on by the size of sub and would not advance.
    if (sub.isEmpty())
        return pystr::length(part) + 1;
    std::int64_t n = 0;
    // Continues after the end of each match, so matches don't overlap: "aa" is counted twice in
    // "aaaa", at 0 and 2.
    for (qsizetype at = part.indexOf(sub); at >= 0; at = part.indexOf(sub, at + sub.size()))
        ++n;
    return n;
}

Value strZfill(const Value& self, const CallArgs& args)
{
    const auto a = bindArguments("zfill", args, {{"width"}});
    const QString& s = text(self);
    const std::int64_t width = integerArgument(a[0]);
    // The width comes from the template and decides how much memory is needed, so the budget is
    // asked before any zeros are made.
    budget::affordText(width);
    const qsizetype gap = qsizetype(width) - pystr::length(s);
    if (gap <= 0)
        return s;
    // Zeros go between a leading sign and the rest: "-42" with width 6 has a gap of 3 and becomes
    // "-00042".
    const bool signed_ = !s.isEmpty() && (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+'));
    return signed_ ? s.left(1) + QString(gap, QLatin1Char('0')) + s.mid(1)
                   : QString(gap, QLatin1Char('0')) + s;
}

// The common body of ljust, rjust and center: "<" puts the text at the left, ">" at the right, and
// any other value of `how` centers it.
Value justify(const char* name, const Value& self, const CallArgs& args, char how)
{
    const auto a = bindArguments(name, args, {{"width"}, {"fillchar", " "}});
    const QString& s = text(self);
    const std::int64_t width = integerArgument(a[0]);
    // Comes before the padding is built, since the template chooses the width.
    budget::affordText(width);
    const QString fill = singleChar(a[1]);
    const std::int64_t gap = width - pystr::length(s);
    // Text that already fills the width comes back whole; it is not cut.
    if (gap <= 0)
        return s;
    if (how == '<')
        return s + fill.repeated(qsizetype(gap));
    if (how == '>')
        return fill.repeated(qsizetype(gap)) + s;
    // CPython's rounding: the odd space goes left only for an odd width.
    const std::int64_t left = gap / 2 + (gap & width & 1);
    // "ab" in width 5 has a gap of 3 and gets 1 + 1 = 2 on the left and 1 on the right. "abc" in
    // width 6 also has a gap of 3, but the even width clears the last bit, so it gets 1 on the
    // left and 2 on the right.
    return fill.repeated(qsizetype(left)) + s + fill.repeated(qsizetype(gap - left));
}

Value strLjust(const Value& self, const CallArgs& args)
{
    return justify("ljust", self, args, '<');
}

Value strRjust(const Value& self, const CallArgs& args)
{
    return justify("rjust", self, args, '>');
}

Value strCenter(const Value& self, const CallArgs& args)
{
    return justify("center", self, args, '^');
}

Value strIsdigit(const Value& self, const CallArgs& args)
{
    return allChars(self, args, "isdigit", [](QChar c) { return c.isDigit(); });
}

Value strIsalpha(const Value& self, const CallArgs& args)
{
    return allChars(self, args, "isalpha", [](QChar c) { return c.isLetter(); });
}

Value strIsalnum(const Value& self, const CallArgs& args)
{
    return allChars(self, args, "isalnum", [](QChar c) { return c.isLetterOrNumber(); });
}

Value strIsspace(const Value& self, const CallArgs& args)
{
    // Goes through pycompat instead of QChar::isSpace(), so that Python's idea of white space
    // decides.
    return allChars(self, args, "isspace", [](QChar c) { return pycompat::is_space(c); });
}

// One character of the wrong case settles the answer, and at least one of the right case is
// needed. For isupper, "A1" is true, "Ab" stops at the "b", and "12" is false because it has no
// cased character.
Value caseTest(const Value& self, const CallArgs& args, const char* name, bool upper)
{
    expectNoArguments(name, args);
    bool cased = false;
    for (const QChar c : text(self)) {
        if (upper ? c.isLower() : c.isUpper())
            return false;
        cased = cased || c.isUpper() || c.isLower();
    }
    return cased;
}

Value strIsupper(const Value& self, const CallArgs& args)
{
    return caseTest(self, args, "isupper", true);
}

Value strIslower(const Value& self, const CallArgs& args)
{
    return caseTest(self, args, "islower", false);
}

// Copies each entry into a tuple of key and value, so a loop can unpack the pairs.
Value dictItems(const Value& self, const CallArgs& args)
{
    expectNoArguments("items", args);
    std::vector<Value> items;
    for (const auto& [key, value] : self.asDict())
        items.push_back(Value::tuple({key, value}));
    return Value(std::make_shared<DictView>(QStringLiteral("dict_items"), std::move(items)));
}

Value dictKeys(const Value& self, const CallArgs& args)
{
    expectNoArguments("keys", args);
    // Iterating a dict yields its keys, as in Python, so no loop over the entries is needed.
    return Value(std::make_shared<DictView>(QStringLiteral("dict_keys"), ops::iterate(self)));
}

Value dictValues(const Value& self, const CallArgs& args)
{
    expectNoArguments("values", args);
    std::vector<Value> items;
    for (const auto& entry : self.asDict())
        items.push_back(entry.second);
    return Value(std::make_shared<DictView>(QStringLiteral("dict_values"), std::move(items)));
}

Value dictGet(const Value& self, const CallArgs& args)
{
    const auto a = bindArguments("get", args, {{"key"}, {"default", Value()}});
    // A pointer tells a missing key from one that holds None: a stored None is returned as it is,
    // and the default is used just for a missing key.
    const Value* found = self.asDict().find(a[0]);
    return found ? *found : a[1];
}

// Serves lists and tuples alike, since both give their elements through items().
Value sequenceCount(const Value& self, const CallArgs& args)
{
    const auto a = bindArguments("count", args, {{"value"}});
    // Each element is compared, so the cost of the whole scan is charged before it starts.
    budget::spendSteps(std::int64_t(self.items().size()));
    return std::int64_t(std::count_if(self.items().begin(), self.items().end(),
                                      [&](const Value& item) { return equals(item, a[0]); }));
}

Value sequenceIndex(const Value& self, const CallArgs& args)
{
    const auto a = bindArguments("index", args, {{"value"}});
    const auto& items = self.items();
    // Charged for the full length, although the scan stops at the first match.
    budget::spendSteps(std::int64_t(items.size()));
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const Value& item) { return equals(item, a[0]); });
    if (it == items.end())
        throw TemplateRuntimeError(
            QStringLiteral("%1 is not in %2").arg(repr(a[0]), typeName(self)));
    return std::int64_t(it - items.begin());
}

// --- list and dict methods that change the object ------------------------

// A container given a list, dict or object may come to hold itself; the
// render releases it when it ends if nothing outside the render holds it.
void noteAdded(const Value& self, const Value& added)
{
    // Text and numbers can't lead back to the container, so adding them is not recorded. The other
    // kinds can close a circle of references, which shared ownership alone would not free.
    if (added.isSequence() || added.isDict() || added.isObject()) {
        // With no render active there is nobody to release the container later, and nothing is
        // recorded.
        if (detail::Renderer* renderer = detail::Renderer::active())
            renderer->trackChanged(self);
    }
}

void noteAdded(const Value& self, const std::vector<Value>& added)
{
    for (const Value& item : added)
        noteAdded(self, item);
}

// list.append() and the others that take exactly one argument.
const Value& onlyArgument(const char* name, const CallArgs& args)
{
    if (!args.named.empty())
        throw TemplateRuntimeError(
            QStringLiteral("list.%1() takes no keyword arguments").arg(QLatin1String(name)));
    if (args.positional.size() != 1) {
        throw TemplateRuntimeError(QStringLiteral("list.%1() takes exactly one argument (%2 given)")
                                       .arg(QLatin1String(name))
                                       .arg(args.positional.size()));
    }
    // Refers into args, so it is good for as long as the call lasts.
    return args.positional.front();
}

Value listAppend(const Value& self, const CallArgs& args)
{
    const Value& item = onlyArgument("append", args);
    // The charge and the note come before the change: if the budget refuses, the list is still as
    // it was.
    budget::spendItems(1);
    noteAdded(self, item);
    // self is const, yet the elements it shares with other holders of the same list change, so all
    // of them see the new item. The method itself returns None, as Python's does.
    self.mutableItems().push_back(item);
    return Value();
}

Value listExtend(const Value& self, const CallArgs& args)
{
    // Collects the new elements in a vector of their own before the list is touched. This makes
    // x.extend(x) work: [1, 2] becomes [1, 2, 1, 2], where inserting from the list's own storage
    // would read elements while they are being moved.
    std::vector<Value> added = ops::iterate(onlyArgument("extend", args));
    budget::spendItems(std::int64_t(added.size()));
    // Must come before the insertion, which moves the values out of `added`.
    noteAdded(self, added);
    auto& items = self.mutableItems();
    items.insert(items.end(), std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
    return Value();
}

// A position as list.insert() and list.pop() count it: negative from the end.
std::int64_t fromEnd(std::int64_t index, std::size_t size)
{
    return index < 0 ? index + std::int64_t(size) : index;
}

Value listInsert(const Value& self, const CallArgs& args)
{
    const auto a = bindArguments("insert", args, {{"index"}, {"object"}});
    auto& items = self.mutableItems();
    // Out-of-range positions are pulled to the nearest end instead of raising. In a list of 3,
    // index -1 becomes 2 and inserts before the last element, -10 becomes -7 and then 0, and 99
    // becomes 3, the end.
    const std::int64_t at = std::clamp<std::int64_t>(fromEnd(integerArgument(a[0]), items.size()),
                                                     0, std::int64_t(items.size()));
    budget::spendItems(1);
    noteAdded(self, a[1]);
    items.insert(items.begin() + std::ptrdiff_t(at), a[1]);
    return Value();
}

Value listPop(const Value& self, const CallArgs& args)
{
    const auto a = bindArguments("pop", args, {{"index", -1}});
    auto& items = self.mutableItems();
    const std::int64_t index = integerArgument(a[0]);
    if (items.empty())
        throw TemplateRuntimeError(QStringLiteral("pop from empty list"));
    const std::int64_t at = fromEnd(index, items.size());
    // Unlike insert(), a position outside the list is an error. With 3 elements the default -1
    // becomes 2, the last one, while -4 becomes -1 and raises.
    if (at < 0 || at >= std::int64_t(items.size()))
        throw TemplateRuntimeError(QStringLiteral("pop index out of range"));
    // Taken out before erase() closes the gap, since the elements behind it then move into its
    // place.
    Value item = std::move(items[std::size_t(at)]);
    items.erase(items.begin() + std::ptrdiff_t(at));
    return item;
}

Value listRemove(const Value& self, const CallArgs& args)
{
    const Value& unwanted = onlyArgument("remove", args);
    auto& items = self.mutableItems();
    budget::spendSteps(std::int64_t(items.size()));
    // Finds the first equal element; later ones stay in the list.
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const Value& item) { return equals(item, unwanted); });
    if (it == items.end())
        throw TemplateRuntimeError(QStringLiteral("list.remove(x): x not in list"));
    items.erase(it);
    return Value();
}

Value listReverse(const Value& self, const CallArgs& args)
{
    expectNoArguments("reverse", args);
    std::reverse(self.mutableItems().begin(), self.mutableItems().end());
    return Value();
}

// list.sort(*, key=None, reverse=False): stable, by `<`; the list is left as
// it was when a comparison fails.
Value listSort(const Value& self, const CallArgs& args)
{
    // Python's sort() accepts key and reverse by name only, but bindArguments would be given both
    // as ordinary parameters, so positions are refused first.
    if (!args.positional.empty())
        throw TemplateRuntimeError(QStringLiteral("sort() takes no positional arguments"));
    const auto a = bindArguments("sort", args, {{"key", Value()}, {"reverse", false}});
    filterutil::KeyFunction key = [](const Value& item) { return item; };
    if (!a[0].isNone()) {
        if (!a[0].isObject() || !a[0].asObject().isCallable())
            throw TemplateRuntimeError(
                QStringLiteral("'%1' object is not callable").arg(typeName(a[0])));
        // Holds its own copy of the callable. Each element is passed to it as the single
        // positional argument.
        key = [callee = a[0]](const Value& item) {
            return callee.asObject().call(CallArgs{{item}, {}});
        };
    }
    // Sorts a copy and puts it in place at the end, so a key function that raises halfway, or one
    // that looks at the list, finds it in its old order.
    std::vector<Value> sorted = self.items();
    filterutil::stableSort(sorted, key, truthy(a[1]));
    self.mutableItems() = std::move(sorted);
    return Value();
}

Value listClear(const Value& self, const CallArgs& args)
{
    expectNoArguments("clear", args);
    self.mutableItems().clear();
    return Value();
}

Value dictUpdate(const Value& self, const CallArgs& args)
{
    // The arguments become a separate dict first, so wrong ones raise before anything is changed,
    // and d.update(d) does not walk a dict that it is changing.
    const Dict added = buildDict("update", args);
    // Two items for each entry, its key and its value: three entries cost 6. Keys that the dict
    // already has are charged as well.
    budget::spendItems(2 * added.size());
    Dict& dict = self.mutableDict();
    for (const auto& [key, value] : added) {
        noteAdded(self, value);
        dict.insert(key, value);
    }
    return Value();
}

Value dictPop(const Value& self, const CallArgs& args)
{
    // Checked by hand because a default that was left out has to differ from one given as None:
    // pop("k", none) returns None for a missing key, while pop("k") raises.
    if (args.positional.empty() || args.positional.size() > 2 || !args.named.empty()) {
        throw TemplateRuntimeError(args.positional.empty()
                                       ? QStringLiteral("pop expected at least 1 argument, got 0")
                                       : QStringLiteral("pop expected at most 2 arguments, got %1")
                                             .arg(args.positional.size() + args.named.size()));
    }
    if (std::optional<Value> value = self.mutableDict().take(args.positional[0]))
        return std::move(*value);
    if (args.positional.size() == 2)
        return args.positional[1];
    // The message is the printed key alone, as Python shows a KeyError.
    throw TemplateRuntimeError(repr(args.positional[0]));
}

Value dictPopitem(const Value& self, const CallArgs& args)
{
    expectNoArguments("popitem", args);
    Dict& dict = self.mutableDict();
    // The single quotes inside the message are part of it: Python prints the text of a KeyError in
    // quotes.
    if (dict.empty())
        throw TemplateRuntimeError(QStringLiteral("'popitem(): dictionary is empty'"));
    // Takes the entry at the end of the dict, following Python, where popitem() removes the newest
    // one.
    auto [key, value] = dict.takeLast();
    return Value::tuple({std::move(key), std::move(value)});
}

Value dictSetdefault(const Value& self, const CallArgs& args)
{
    const auto a = bindArguments("setdefault", args, {{"key"}, {"default", Value()}});
    Dict& dict = self.mutableDict();
    // A key that is present is returned without a charge or a change, even when its value is None.
    if (const Value* found = dict.find(a[0]))
        return *found;
    budget::spendItems(2);
    noteAdded(self, a[1]);
    dict.insert(a[0], a[1]);
    // The dict and the caller now share this value, so d.setdefault("k", []).append(1) changes the
    // list stored in the dict.
    return a[1];
}

Value dictClear(const Value& self, const CallArgs& args)
{
    expectNoArguments("clear", args);
    self.mutableDict().clear();
    return Value();
}

// --- Markup -------------------------------------------------------------

// A str method run on a Markup's text, its text results Markup again. The
// text put in (`new` of replace(), the fill of ljust()) is escaped first,
// as MarkupSafe does for those.
template <Method method, bool escapesInserted = false>
Value onMarkup(const Value& self, const CallArgs& args)
{
    // A copy, because the escaping below rewrites arguments that belong to the caller.
    CallArgs plain = args;
    if constexpr (escapesInserted) {
        const auto escape = [](Value& v) {
            if (v.isString())
                v = markup::escapedText(v);
        };
        // The second position is `new` for replace() and the fill for ljust(), rjust() and
        // center(). The first argument is left alone, so the text to look for is matched as
        // written: replacing "&amp;" by "<" in the Markup "a &amp; b" gives "a &lt; b".
        if (plain.positional.size() > 1)
            escape(plain.positional[1]);
        for (auto& [key, v] : plain.named) {
            if (key == QLatin1String("new") || key == QLatin1String("fillchar"))
                escape(v);
        }
    }
    // The method gets the Markup's text as a plain string and so needs no knowledge of Markup.
    const Value result = method(Value(self.asString()), plain);
    if (result.isString())
        return Value::markup(result.asString());
    // Whatever is not a string is taken to be a list of strings, as split() returns. A method with
    // another kind of result, such as find() or startswith(), must not be wrapped here.
    std::vector<Value> parts;
    for (const Value& part : result.items())
        parts.push_back(Value::markup(part.asString()));
    return Value::list(std::move(parts));
}

Value markupJoin(const Value& self, const CallArgs& args)
{
    const auto a = bindArguments("join", args, {{"iterable"}});
    QString out;
    bool first = true;
    // Takes items of any type, since escapedText prints and escapes them. The Markup "<br>"
    // joining "a<b" and the Markup "<i>" gives "a&lt;b<br><i>".
    for (const Value& item : ops::iterate(a[0])) {
        if (!first)
            budget::append(out, self.asString());
        first = false;
        budget::append(out, markup::escapedText(item));
    }
    return Value::markup(std::move(out));
}

Value markupFormat(const Value& self, const CallArgs& args)
{
    // Shares its parser with strFormat; the Escaping argument is what sets the two apart, and the
    // result is a Markup.
    return Value::markup(pyformat::braces(self.asString(), args, pyformat::Escaping::Escaped));
}

Value markupStriptags(const Value& self, const CallArgs& args)
{
    expectNoArguments("striptags", args);
    // Returned as plain text on purpose: decoded entities can put "<" back, and marking that as
    // Markup would let it through later escaping. The same goes for unescape().
    return markup::striptags(self.asString());
}

Value markupUnescape(const Value& self, const CallArgs& args)
{
    expectNoArguments("unescape", args);
    return markup::unescape(self.asString());
}

// Each type has few methods, so a scan of the hashes costs less than a hash
// table, and callers pass the hash the template tree keeps for the name.
struct Entry {
    QString name;
    Method method;
    // Worked out from name, which must therefore stay declared before it, as members are
    // initialized in the order of their declaration. It has to be the same hash that callers pass
    // to find().
    std::size_t hash = textHash(name);
};

// Most names looked up are a dict's keys (`row.name`), not methods: one bit
// per hash value modulo 64 turns nearly all of them away without a scan.
class Table {
public:
    Table(std::initializer_list<Entry> list)
        : entries(list)
    {
        for (const Entry& entry : entries)
            hashBits |= bitOf(entry.hash);
    }

    Method find(const QString& name, std::size_t hash) const
    {
        // A clear bit proves that no entry has this hash; a set bit proves nothing, as hashes 2,
        // 66 and 130 all share bit 2. The scan below then decides.
        if (!(hashBits & bitOf(hash)))
            return nullptr;
        for (const Entry& entry : entries) {
            // The hash is compared first because that is cheap; the text comparison settles the
            // case of two names with the same hash.
            if (entry.hash == hash && QStringView(entry.name) == QStringView(name))
                return entry.method;
        }
        return nullptr;
    }

private:
    // The 1 has to be 64 bits wide, since the shift goes up to 63.
    static std::uint64_t bitOf(std::size_t hash) { return std::uint64_t(1) << (hash % 64); }

    std::vector<Entry> entries;
    std::uint64_t hashBits = 0;
};

const Table& stringMethods()
{
    // Built on the first call and kept for the life of the program; C++ makes sure this happens
    // once even when several threads arrive together. The tables below work the same way.
    static const Table table{
        {QStringLiteral("upper"), strUpper},
        {QStringLiteral("lower"), strLower},
        {QStringLiteral("strip"), strStrip},
        {QStringLiteral("lstrip"), strLstrip},
        {QStringLiteral("rstrip"), strRstrip},
        {QStringLiteral("replace"), strReplace},
        {QStringLiteral("split"), strSplit},
        {QStringLiteral("rsplit"), strRsplit},
        {QStringLiteral("splitlines"), strSplitlines},
        {QStringLiteral("startswith"), strStartswith},
        {QStringLiteral("endswith"), strEndswith},
        {QStringLiteral("format"), strFormat},
        {QStringLiteral("capitalize"), strCapitalize},
        {QStringLiteral("title"), strTitle},
        {QStringLiteral("join"), strJoin},
        {QStringLiteral("find"), strFind},
        {QStringLiteral("rfind"), strRfind},
        {QStringLiteral("count"), strCount},
        {QStringLiteral("zfill"), strZfill},
        {QStringLiteral("ljust"), strLjust},
        {QStringLiteral("rjust"), strRjust},
        {QStringLiteral("center"), strCenter},
        {QStringLiteral("isdigit"), strIsdigit},
        {QStringLiteral("isalpha"), strIsalpha},
        {QStringLiteral("isalnum"), strIsalnum},
        {QStringLiteral("isspace"), strIsspace},
        {QStringLiteral("isupper"), strIsupper},
        {QStringLiteral("islower"), strIslower},
    };
    return table;
}

const Table& dictMethods()
{
    static const Table table{
        {QStringLiteral("items"), dictItems},     {QStringLiteral("keys"), dictKeys},
        {QStringLiteral("values"), dictValues},   {QStringLiteral("get"), dictGet},
        {QStringLiteral("update"), dictUpdate},   {QStringLiteral("pop"), dictPop},
        {QStringLiteral("popitem"), dictPopitem}, {QStringLiteral("setdefault"), dictSetdefault},
        {QStringLiteral("clear"), dictClear},
    };
    return table;
}

const Table& tupleMethods()
{
    static const Table table{
        {QStringLiteral("count"), sequenceCount},
        {QStringLiteral("index"), sequenceIndex},
    };
    return table;
}

const Table& listMethods()
{
    // count and index are the same functions that tuples use; the other rows are for lists alone.
    static const Table table{
        {QStringLiteral("append"), listAppend},   {QStringLiteral("extend"), listExtend},
        {QStringLiteral("insert"), listInsert},   {QStringLiteral("pop"), listPop},
        {QStringLiteral("remove"), listRemove},   {QStringLiteral("reverse"), listReverse},
        {QStringLiteral("sort"), listSort},       {QStringLiteral("clear"), listClear},
        {QStringLiteral("count"), sequenceCount}, {QStringLiteral("index"), sequenceIndex},
    };
    return table;
}

// The methods Markup has of its own; the other str methods follow.
const Table& markupMethods()
{
    // Methods that answer with a number or a truth value, such as count() or isdigit(), have no
    // row here: find() goes on to the string table for them.
    static const Table table{
        {QStringLiteral("join"), markupJoin},
        {QStringLiteral("format"), markupFormat},
        {QStringLiteral("striptags"), markupStriptags},
        {QStringLiteral("unescape"), markupUnescape},
        {QStringLiteral("upper"), onMarkup<strUpper>},
        {QStringLiteral("lower"), onMarkup<strLower>},
        {QStringLiteral("strip"), onMarkup<strStrip>},
        {QStringLiteral("lstrip"), onMarkup<strLstrip>},
        {QStringLiteral("rstrip"), onMarkup<strRstrip>},
        {QStringLiteral("replace"), onMarkup<strReplace, true>},
        {QStringLiteral("split"), onMarkup<strSplit>},
        {QStringLiteral("rsplit"), onMarkup<strRsplit>},
        {QStringLiteral("splitlines"), onMarkup<strSplitlines>},
        {QStringLiteral("capitalize"), onMarkup<strCapitalize>},
        {QStringLiteral("title"), onMarkup<strTitle>},
        {QStringLiteral("zfill"), onMarkup<strZfill>},
        {QStringLiteral("ljust"), onMarkup<strLjust, true>},
        {QStringLiteral("rjust"), onMarkup<strRjust, true>},
        {QStringLiteral("center"), onMarkup<strCenter, true>},
    };
    return table;
}

} // namespace

// Gives null when the type has no such method or no methods at all. The name and its hash must
// belong together, or an existing method is not found.
Method find(const Value& self, const QString& name, std::size_t hash)
{
    if (self.isDict())
        return dictMethods().find(name, hash);
    // Must come before the test for strings, which a Markup also passes; the string table would
    // otherwise hand out "upper" with a plain result. A name that Markup lacks, such as
    // "startswith", falls through to that table.
    if (self.isMarkup()) {
        if (const Method method = markupMethods().find(name, hash))
            return method;
    }
    if (self.isString())
        return stringMethods().find(name, hash);
    if (self.isList())
        return listMethods().find(name, hash);
    if (self.isTuple())
        return tupleMethods().find(name, hash);
    return nullptr;
}

std::optional<Value> bind(const Value& self, const QString& name, std::size_t hash)
{
    const Method method = find(self, name, hash);
    if (!method)
        return std::nullopt;
    // The callable keeps its own Value, so it can be stored and called after the expression that
    // made it is gone. For a list or dict that Value shares the contents, so append() through it
    // still changes the original.
    return Function::make(name,
                          [self, method](const CallArgs& args) { return method(self, args); });
}

} // namespace jinja::methods
