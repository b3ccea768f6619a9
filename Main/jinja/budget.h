#pragma once

#include "Main/jinja/value.h"

#include <QString>

#include <cstdint>

// What one render may spend, so that a faulty or hostile template ends with
// an error naming its line instead of holding the program for minutes or
// taking all its memory. Each limit is well beyond what the printouts of
// 100,000 orders need; a render within them takes a few seconds and a few
// hundred megabytes at most.
namespace jinja::budget {

// Characters of the output: what the template writes.
inline constexpr std::int64_t maxOutput = 100'000'000;
// Characters of every other text the render makes: the blocks, macro
// results and calls it captures, and the texts of its operators, filters
// and methods.
inline constexpr std::int64_t maxText = 100'000'000;
// Steps: loop iterations, the items filters, tests and comparisons walk
// through, calls of macros, blocks and templates, and reading long texts
// (one step for each 256 characters).
inline constexpr std::int64_t maxSteps = 5'000'000;
// Lists, tuples and dicts the render makes, each counting one and one more
// for each item put in it, then or later; a key with its value counts two.
inline constexpr std::int64_t maxItems = std::int64_t(1) << 22;

// What one render has spent. While it lives, it is the account of its
// thread, which the functions below count against.
class Account {
public:
    Account();
    ~Account();
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    std::int64_t output = 0;
    std::int64_t text = 0;
    std::int64_t steps = 0;
    std::int64_t items = 0;

private:
    Account* previous;
};

// Each adds to the account of this thread before what it pays for is
// built, and raises TemplateRuntimeError, counting nothing, when that would
// pass the limit. Without an account (outside a render) they count nothing.
void spendOutput(std::int64_t characters);
void spendText(std::int64_t characters);
void spendSteps(std::int64_t steps);
void spendItems(std::int64_t items);

// Reading a text, as a search or comparison does: a long one costs steps.
inline void spendReading(const QString& text)
{
    if (text.size() >= 256)
        spendSteps(text.size() / 256);
}
// A filter, method or test reads the value it is applied to.
inline void spendReading(const Value& operand)
{
    if (operand.isString())
        spendReading(operand.asString());
}

// The text a filter, method or function gave, paid for once it is made:
// none of them makes more than a few times what it was given unless it
// checks first with affordText(). The text it was given, handed back,
// costs nothing.
Value paidFor(Value result, const Value& operand);

// For a builder that checks before it builds what is paid for once made:
// raise as spendText() and spendItems() would, but count nothing. A text
// longer than pystr::maxBuiltSize is refused as well.
void affordText(std::int64_t characters);
void affordItems(std::int64_t items);

// Adds `piece` to a text being built that is paid for once made, if the
// budget affords the longer text.
inline void append(QString& text, QStringView piece)
{
    affordText(text.size() + piece.size());
    text += piece;
}

} // namespace jinja::budget
