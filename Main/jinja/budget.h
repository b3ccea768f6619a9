#pragma once

#include "Main/jinja/value.h"

#include <QString>

#include <cstdint>

// What one render may spend, so that a faulty or hostile template ends with
// an error naming its line instead of holding the program for minutes or
// taking all its memory. Each limit is above what the printouts of 100,000
// orders need; a render within them takes a few seconds and a few hundred
// megabytes at most.
namespace jinja::budget {

// Characters of the output: what the template writes.
inline constexpr std::int64_t maxOutput = 100'000'000;
// Characters of every other text the render makes: the blocks, macro
// results and calls it captures, and the texts of its operators, filters
// and methods.
inline constexpr std::int64_t maxText = 100'000'000;
// Steps: loop iterations, the items filters, tests and comparisons walk
// through, calls of macros, blocks and templates (two each), and reading
// long texts (one step for each 256 characters).
inline constexpr std::int64_t maxSteps = 5'000'000;
// Lists, tuples and dicts the render makes, each counting one and one more
// for each item put in it, then or later; a key with its value counts two.
inline constexpr std::int64_t maxItems = std::int64_t(1) << 22;

// What one render has spent. While it lives, it is the account of its
// thread, which the functions below the class count against.
class Account {
public:
    Account();
    ~Account();
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    // Each adds to the account before what it pays for is built, and raises
    // TemplateRuntimeError, counting nothing, when that would pass the limit.
    void spendOutput(std::int64_t characters) { spend(output, characters, maxOutput, Output); }
    void spendText(std::int64_t characters) { spend(text, characters, maxText, Text); }
    void spendSteps(std::int64_t count) { spend(steps, count, maxSteps, Steps); }
    void spendItems(std::int64_t count) { spend(items, count, maxItems, Items); }
    // Reading a text, as a search or comparison does: a long one costs steps.
    void spendReading(const QString& read)
    {
        if (read.size() >= 256)
            spendSteps(read.size() / 256);
    }
    // A filter, method or test reads the value it is applied to.
    void spendReading(const Value& operand)
    {
        if (operand.isString())
            spendReading(operand.asString());
    }
    // The text a filter, method or function gave, paid for once it is made:
    // none of them makes more than a few times what it was given unless it
    // checks first with affordText(). The text it was given, handed back,
    // costs nothing.
    void payFor(const Value& result, const Value& operand)
    {
        if (result.isString() && !(operand.isString() &&
                                   operand.asString().constData() == result.asString().constData()))
            spendText(result.asString().size());
    }

    // For a builder that checks before it builds what is paid for once made:
    // raise as spendText() and spendItems() would, but count nothing.
    void affordText(std::int64_t characters) const { afford(text, characters, maxText, Text); }
    void affordItems(std::int64_t count) const { afford(items, count, maxItems, Items); }

private:
    enum Limit { Output, Text, Steps, Items };
    static void afford(std::int64_t spent, std::int64_t more, std::int64_t limit, Limit which)
    {
        if (more > limit - spent)
            exceeded(which);
    }
    static void spend(std::int64_t& spent, std::int64_t more, std::int64_t limit, Limit which)
    {
        afford(spent, more, limit, which);
        spent += more;
    }
    [[noreturn]] static void exceeded(Limit which);

    std::int64_t output = 0;
    std::int64_t text = 0;
    std::int64_t steps = 0;
    std::int64_t items = 0;
    Account* previous;
};

// The same, for the builders outside the renderer, against the account of
// the render running on this thread; outside a render they count nothing.
void spendText(std::int64_t characters);
void spendSteps(std::int64_t count);
void spendItems(std::int64_t count);
void spendReading(const QString& read);
void spendReading(const Value& operand);
Value paidFor(Value result, const Value& operand);
// These also refuse a text longer than pystr::maxBuiltSize.
void affordText(std::int64_t characters);
void affordItems(std::int64_t count);

// Adds `piece` to a text being built that is paid for once made, if the
// budget affords the longer text.
inline void append(QString& text, const QString& piece)
{
    affordText(text.size() + piece.size());
    text += piece;
}

} // namespace jinja::budget
