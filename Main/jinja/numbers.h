#pragma once

#include "Main/jinja/value.h"

#include <cstdint>
#include <optional>

// Python's int and float arithmetic on 64-bit integers: results that would
// need a bigger integer raise an engine error instead of wrapping.
namespace jinja::numbers {

enum class Ordering { Less, Equal, Greater, Unordered };

// The integer a double holds exactly, if it is whole and fits 64 bits.
std::optional<std::int64_t> exactInt(double value);

// Exact comparison of two numbers (ints against floats included).
Ordering compare(const Value& a, const Value& b);

std::int64_t add(std::int64_t a, std::int64_t b);
std::int64_t subtract(std::int64_t a, std::int64_t b);
std::int64_t multiply(std::int64_t a, std::int64_t b);
std::int64_t negate(std::int64_t a);
// Python's // and % (the result of % takes the sign of the divisor).
std::int64_t floorDivide(std::int64_t a, std::int64_t b);
std::int64_t modulo(std::int64_t a, std::int64_t b);
double floorDivide(double a, double b);
double modulo(double a, double b);
// a ** b for b >= 0.
std::int64_t power(std::int64_t base, std::int64_t exponent);
double power(double base, double exponent);

// Python's float(text). Plain decimal text ("12.50", "-3") is read here
// directly; everything else goes through pycompat::parse_float.
std::optional<double> parseFloat(const QString& text);
// Python's float(value) of a number or a text; raises as float() does for
// unreadable text and for other types.
double floatOf(const Value& value);

[[noreturn]] void overflow();

} // namespace jinja::numbers
