#pragma once

#include <QDate>

#include <functional>

// Today's date for every check that depends on it, replaceable so that
// tests can stand on any day. (The namespace cannot be called "clock": that
// name belongs to the C library.)
namespace clock_ {

using Source = std::function<QDate()>;

// Today's date by the current source; the system's local date by default.
QDate today();

// Replaces the source for the whole process and returns the one it
// replaced; an empty source restores the system's date.
Source install(Source source);

} // namespace clock_
