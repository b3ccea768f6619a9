/*
 * Keeps the chain of accounts of each thread and raises the errors for limits that are passed.
 * Creating an Account makes it the one that the free functions below charge, and destroying it
 * puts the one before back, so accounts must end in reverse order and on the thread that made
 * them.
 */
#include "Main/jinja/budget.h"

#include "Main/jinja/errors.h"
#include "Main/jinja/pystr.h"

namespace jinja::budget {

namespace {

thread_local Account* active = nullptr;

} // namespace

Account::Account()
    : previous(active)
{
    // A nested account starts at zero, and what it spends is not added to the outer one when it
    // ends.
    active = this;
}

Account::~Account()
{
    active = previous;
}

void Account::exceeded(Limit which)
{
    switch (which) {
    case Output:
        throw TemplateRuntimeError(
            QStringLiteral("output too long: a render may write at most %1 characters")
                .arg(maxOutput));
    case Text:
        throw TemplateRuntimeError(
            QStringLiteral("too much text: a render may make at most %1 characters besides its "
                           "output")
                .arg(maxText));
    case Steps:
        throw TemplateRuntimeError(QStringLiteral("too many steps: a render may take at most %1 "
                                                  "loop iterations, calls and items walked")
                                       .arg(maxSteps));
    case Items:
        throw TemplateRuntimeError(
            QStringLiteral("too many items: a render may put at most %1 items into lists and dicts")
                .arg(maxItems));
    }
    // Reached only with a value outside the enum: a [[noreturn]] function must not run off its
    // end.
    throw TemplateRuntimeError(QString());
}

void spendText(std::int64_t characters)
{
    if (active)
        active->spendText(characters);
}

void spendSteps(std::int64_t count)
{
    if (active)
        active->spendSteps(count);
}

void spendItems(std::int64_t count)
{
    if (active)
        active->spendItems(count);
}

void spendReading(const QString& read)
{
    if (active)
        active->spendReading(read);
}

void spendReading(const Value& operand)
{
    if (active)
        active->spendReading(operand);
}

// Passes the result through, so that a builder can charge for it within its return statement.
Value paidFor(Value result, const Value& operand)
{
    if (active)
        active->payFor(result, operand);
    return result;
}

void affordText(std::int64_t characters)
{
    // Checked even when no account is active, so the size of a single text is bounded outside a
    // render too.
    pystr::checkBuiltSize(characters);
    if (active)
        active->affordText(characters);
}

void affordItems(std::int64_t count)
{
    if (active)
        active->affordItems(count);
}

} // namespace jinja::budget
