#pragma once

#include <QString>
#include <QStringView>

#include <array>

// Whole numbers and money amounts in Polish words, as an invoice states its
// total. Numbers from 10^15 on have no words: those raise
// errors::InvalidValue, as do amounts that are not finite.
namespace kwotaslownie {

// The three forms of a noun after a count: after exactly one ("złoty"),
// after a count ending in 2 to 4 but not 12 to 14 ("złote"), after any other
// ("złotych").
using Forms = std::array<QStringView, 3>;

// How kwotaslownie writes the grosze.
enum class Format {
    Digits, // "3/100"
    Words,  // "trzy grosze"
};

// "dwadzieścia jeden tysięcy"; "zero" for 0, "minus " before the words of
// a negative number.
QString lslownie(qint64 liczba);

// The number in words, a blank and the fitting form of `cos`.
QString cosslownie(qint64 liczba, const Forms& cos);

// "sto pięć złotych i trzy grosze". The amount is rounded to grosze as the
// figures beside it are: its exact binary value to the nearest grosz, ties
// to even, so 1.845 reads 1 zł 84 gr. A negative amount reads "minus " and
// the words of its absolute value unless it rounds to zero.
QString kwotaslownie(double liczba, Format format = Format::Digits);

} // namespace kwotaslownie
