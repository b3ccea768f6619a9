/*
 * Spells whole numbers and złoty amounts in Polish. A whole number is parted into sign and
 * magnitude, the magnitude is checked against LIMIT and cut into three-digit groups, and each
 * group is spelled from the tables with its noun in the form przypadek picks. The tables are
 * indexed unchecked, so the range check has to come first. Money amounts are rounded to text, and
 * the two halves are read back as whole numbers.
 */
#include "Main/kwotaslownie.h"

#include "Main/errors.h"
#include "Main/pycompat.h"

#include <QStringList>

#include <cmath>

namespace kwotaslownie {

namespace {

// The tables end at "bilion".
constexpr quint64 LIMIT = 1'000'000'000'000'000;

constexpr std::array<QStringView, 10> jednostki = {
    u"", u"jeden", u"dwa", u"trzy", u"cztery", u"pięć", u"sześć", u"siedem", u"osiem", u"dziewięć",
};
constexpr std::array<QStringView, 10> nastki = {
    u"dziesięć",   u"jedenaście", u"dwanaście",    u"trzynaście",  u"czternaście",
    u"piętnaście", u"szesnaście", u"siedemnaście", u"osiemnaście", u"dziewiętnaście",
};
constexpr std::array<QStringView, 10> dziesiatki = {
    u"",
    u"dziesięć",
    u"dwadzieścia",
    u"trzydzieści",
    u"czterdzieści",
    u"pięćdziesiąt",
    u"sześćdziesiąt",
    u"siedemdziesiąt",
    u"osiemdziesiąt",
    u"dziewięćdziesiąt",
};
constexpr std::array<QStringView, 10> setki = {
    u"",        u"sto",      u"dwieście",  u"trzysta",  u"czterysta",
    u"pięćset", u"sześćset", u"siedemset", u"osiemset", u"dziewięćset",
};

// By the position of a three-digit group; the units take no noun.
constexpr std::array<Forms, 5> wielkie = {{
    {u"x", u"x", u"x"},
    {u"tysiąc", u"tysiące", u"tysięcy"},
    {u"milion", u"miliony", u"milionów"},
    {u"miliard", u"miliardy", u"miliardów"},
    {u"bilion", u"biliony", u"bilionów"},
}};

constexpr Forms zlotowki = {u"złoty", u"złote", u"złotych"};
constexpr Forms grosze = {u"grosz", u"grosze", u"groszy"};

// Spells 1 to 999; 0 gives an empty text, so words_of skips empty groups. 112 has s = 1, d = 1, j
// = 2 and gives "sto dwanaście".
QString slownie3cyfry(quint64 liczba)
{
    const quint64 j = liczba % 10;
    const quint64 d = liczba / 10 % 10;
    const quint64 s = liczba / 100 % 10;
    QStringList words;
    if (s > 0)
        words.append(setki[s].toString());
    if (d == 1) {
        words.append(nastki[j].toString());
    } else {
        if (d > 0)
            words.append(dziesiatki[d].toString());
        if (j > 0)
            words.append(jednostki[j].toString());
    }
    return words.join(u' ');
}

// Index into Forms: 1 gives 0, 22 gives 1, and 0, 5, 12 and 21 give 2.
int przypadek(quint64 liczba)
{
    const quint64 j = liczba % 10;
    const quint64 d = liczba / 10 % 10;
    if (liczba == 1)
        return 0;
    if (d == 1 && j > 1)
        return 2;
    if (j >= 2 && j <= 4)
        return 1;
    return 2;
}

// Words of a number below LIMIT.
QString words_of(quint64 liczba)
{
    if (liczba == 0)
        return QStringLiteral("zero");
    QStringList groups;
    // Goes from the units up and prepends, so the highest group ends in front: 2021000 yields
    // "dwadzieścia jeden tysięcy", then "dwa miliony" before it. Below LIMIT, i stops at 4, the
    // last row of wielkie.
    for (std::size_t i = 0; liczba > 0; ++i, liczba /= 1000) {
        const quint64 value = liczba % 1000;
        if (value == 0)
            continue;
        QString group = slownie3cyfry(value);
        if (i > 0)
            group += u' ' + wielkie[i][przypadek(value)].toString();
        groups.prepend(group);
    }
    return groups.join(u' ');
}

QString counted(quint64 liczba, const Forms& cos)
{
    return words_of(liczba) + u' ' + cos[przypadek(liczba)].toString();
}

quint64 magnitude(qint64 liczba)
{
    // Negated as unsigned, because the lowest qint64 has no positive counterpart in qint64.
    const quint64 value = liczba < 0 ? 0 - quint64(liczba) : quint64(liczba);
    if (value >= LIMIT)
        throw errors::InvalidValue(QStringLiteral("Nie można zapisać słownie liczby ") +
                                   QString::number(liczba));
    return value;
}

QString signed_words(qint64 liczba, QString words)
{
    return liczba < 0 ? QStringLiteral("minus ") + words : words;
}

} // namespace

QString lslownie(qint64 liczba)
{
    return signed_words(liczba, words_of(magnitude(liczba)));
}

QString cosslownie(qint64 liczba, const Forms& cos)
{
    return signed_words(liczba, counted(magnitude(liczba), cos));
}

QString kwotaslownie(double liczba, Format format)
{
    // Złote and grosze are read off the same rounding that writes the figures,
    // so the words never say a grosz more than the amount printed beside them.
    const QString figures = pycompat::format_fixed(std::abs(liczba), 2);
    // The point and two decimals are the last three characters: "105.03" has its point at 3.
    // Fifteen digits before it stay below LIMIT. The check precedes the parsing, since infinities
    // and NaN have no digits to read.
    const qsizetype point = figures.size() - 3;
    if (!std::isfinite(liczba) || point > 15)
        throw errors::InvalidValue(QStringLiteral("Nie można zapisać słownie kwoty ") +
                                   pycompat::repr(liczba));
    const quint64 zl = figures.left(point).toULongLong();
    const quint64 gr = figures.mid(point + 1).toULongLong();
    QString text = counted(zl, zlotowki) + QStringLiteral(" i ") +
                   (format == Format::Words ? counted(gr, grosze)
                                            : QString::number(gr) + QStringLiteral("/100"));
    // The sign follows the rounded figures: -0.004 becomes 0.00 and gets no "minus".
    if (liczba < 0 && (zl > 0 || gr > 0))
        text.prepend(QStringLiteral("minus "));
    return text;
}

} // namespace kwotaslownie
