/*
 * Keeps one replaceable date source for the process.
 */
#include "Main/clock.h"

#include <utility>

namespace clock_ {

namespace {

QDate system_date()
{
    return QDate::currentDate();
}

Source& current()
{
    static Source source = system_date;
    return source;
}

} // namespace

QDate today()
{
    return current()();
}

Source install(Source source)
{
    // An empty source is never stored, so today can call it unchecked.
    return std::exchange(current(), source ? std::move(source) : Source(system_date));
}

} // namespace clock_
