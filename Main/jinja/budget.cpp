#include "Main/jinja/budget.h"

#include "Main/jinja/errors.h"
#include "Main/jinja/pystr.h"

namespace jinja::budget {

namespace {

thread_local Account* current = nullptr;

void check(std::int64_t spent, std::int64_t more, std::int64_t limit, const char* message)
{
    if (more > limit - spent)
        throw TemplateRuntimeError(QString::fromLatin1(message).arg(limit));
}

void checkText(const Account& account, std::int64_t characters)
{
    check(account.text, characters, maxText,
          "too much text: a render may make at most %1 characters besides its output");
}

void checkItems(const Account& account, std::int64_t items)
{
    check(account.items, items, maxItems,
          "too many items: a render may put at most %1 items into lists and dicts");
}

} // namespace

Account::Account()
    : previous(current)
{
    current = this;
}

Account::~Account()
{
    current = previous;
}

void spendOutput(std::int64_t characters)
{
    if (!current)
        return;
    check(current->output, characters, maxOutput,
          "output too long: a render may write at most %1 characters");
    current->output += characters;
}

void spendText(std::int64_t characters)
{
    if (!current)
        return;
    checkText(*current, characters);
    current->text += characters;
}

void spendSteps(std::int64_t steps)
{
    if (!current)
        return;
    check(current->steps, steps, maxSteps,
          "too many steps: a render may take at most %1 loop iterations, calls and items walked");
    current->steps += steps;
}

void spendItems(std::int64_t items)
{
    if (!current)
        return;
    checkItems(*current, items);
    current->items += items;
}

Value paidFor(Value result, const Value& operand)
{
    if (result.isString() &&
        !(operand.isString() && operand.asString().constData() == result.asString().constData()))
        spendText(result.asString().size());
    return result;
}

void affordText(std::int64_t characters)
{
    pystr::checkBuiltSize(characters);
    if (current)
        checkText(*current, characters);
}

void affordItems(std::int64_t items)
{
    if (current)
        checkItems(*current, items);
}

} // namespace jinja::budget
