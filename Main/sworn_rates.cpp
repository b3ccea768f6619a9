/*
 * Derives the prices that prefill a sworn translation from two constant tables, one from language
 * to group and one from group to page rates. A lookup first settles the direction relative to
 * Polish, then goes from the foreign language to its group and on to that group's pair of rates.
 * The arithmetic runs on whole thousandths, and the result is brought back to whole grosz only at
 * the end. Parsing and the final rounding share one rule: exactly half a grosz goes toward zero.
 */
#include "Main/sworn_rates.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace sworn_rates {

namespace {

// Thousandths in one grosz: 44.07 is held as 44070, which is 4407 grosz.
constexpr qint64 PER_GROSZ = 10;

// Turns the lists per group into one lookup by language. A language listed twice would keep the
// group of its last list, since insert replaces the value.
QHash<QString, QString> groups_of(std::initializer_list<std::pair<const char*, QStringList>> lists)
{
    QHash<QString, QString> groups;
    for (const auto& [group, languages] : lists) {
        for (const QString& language : languages)
            groups.insert(language, QString::fromUtf8(group));
    }
    return groups;
}

// whole.fraction in thousandths, when the fraction has more than three
// digits: whole grosz, a rest above half a grosz going up, exactly half toward zero.
qint64 rounded_to_grosz(qint64 whole, QStringView fraction)
{
    // The caller passes at least four digits, so the rest after the grosz digits is never empty.
    // For 0.0251 it is "51", above half, which gives 0.03; for 0.0250 it is "50", exactly half,
    // which stays at 0.02.
    const QStringView rest = fraction.sliced(2);
    const bool up = rest[0] > u'5' ||
                    (rest[0] == u'5' && std::any_of(rest.begin() + 1, rest.end(),
                                                    [](QChar digit) { return digit != u'0'; }));
    return (whole * 100 + fraction.first(2).toLongLong() + (up ? 1 : 0)) * PER_GROSZ;
}

} // namespace

Amount Amount::of(const char* text)
{
    // Fifteen digits before the point keep the amount in thousandths below 10^18, which fits in a
    // qint64.
    static const QRegularExpression decimal(
        QStringLiteral("\\A(-?)([0-9]{1,15})(?:\\.([0-9]+))?\\z"));
    const QRegularExpressionMatch match = decimal.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        throw std::invalid_argument(std::string("not a decimal amount: ") + text);
    const qint64 whole = match.capturedView(2).toLongLong();
    const QStringView fraction = match.capturedView(3);
    // Up to three digits are exact after padding: "5" becomes 500 thousandths. The sign is put on
    // last, so negative amounts round by magnitude just as positive ones do.
    const qint64 magnitude =
        fraction.size() <= 3
            ? whole * 1000 + fraction.toString().leftJustified(3, u'0').toLongLong()
            : rounded_to_grosz(whole, fraction);
    return {match.capturedView(1).isEmpty() ? magnitude : -magnitude};
}

QString Amount::text() const
{
    // The sign is written separately because the whole part of -0.50 is 0 and would lose it.
    const qint64 magnitude = std::llabs(thousandths);
    QString fraction = QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
    // At most one zero goes, which leaves two decimals: 39000 gives "39.00", while 74945 keeps
    // "74.945".
    if (fraction.endsWith(u'0'))
        fraction.chop(1);
    return (thousandths < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 1000) +
           u'.' + fraction;
}

const QHash<QString, std::pair<Amount, Amount>>& PAGE_RATES()
{
    static const QHash<QString, std::pair<Amount, Amount>> rates = {
        {QString::fromUtf8(MAIN), {Amount::of("44.07"), Amount::of("57.65")}},
        {QString::fromUtf8(EUROPEAN), {Amount::of("47.49"), Amount::of("67.82")}},
        {QString::fromUtf8(LATIN_ALPHABET), {Amount::of("57.65"), Amount::of("78.01")}},
        {QString::fromUtf8(OTHER_ALPHABET), {Amount::of("64.44"), Amount::of("94.37")}},
    };
    return rates;
}

const QHash<QString, QString>& LANGUAGE_GROUPS()
{
    static const QHash<QString, QString> groups = groups_of({
        {MAIN, {"angielski", "francuski", "niemiecki", "rosyjski"}},
        {EUROPEAN, {"albański",         "białoruski", "bośniacki",  "bułgarski",    "chorwacki",
                    "czarnogórski",     "czeski",     "duński",     "fiński",       "grecki",
                    "greka starożytna", "hiszpański", "kataloński", "litewski",     "łaciński",
                    "łotewski",         "macedoński", "mołdawski",  "niderlandzki", "norweski",
                    "portugalski",      "rumuński",   "serbski",    "słowacki",     "słoweński",
                    "szwedzki",         "ukraiński",  "węgierski",  "włoski"}},
        {LATIN_ALPHABET, {"indonezyjski", "turecki", "uzbecki", "wietnamski"}},
        {OTHER_ALPHABET,
         {"amharski", "arabski", "chiński", "dari", "gruziński", "hebrajski", "hindi", "japoński",
          "kirgiski", "koreański", "mongolski", "ormiański", "paszto", "pendżabi", "perski"}},
    });
    return groups;
}

std::optional<OfficialPrices> official_prices(const QString& language_from,
                                              const QString& language_to)
{
    const QString polish = QString::fromUtf8(POLISH);
    // Exactly one side must be Polish; the comparison also refuses Polish to Polish.
    if ((language_from == polish) == (language_to == polish))
        return std::nullopt;
    const bool into_polish = language_to == polish;
    const auto group = LANGUAGE_GROUPS().constFind(into_polish ? language_from : language_to);
    if (group == LANGUAGE_GROUPS().cend())
        return std::nullopt;
    const auto [to_polish, from_polish] = PAGE_RATES().value(*group);
    // The hourly price starts from the rate out of Polish in both directions, the other two from
    // the rate of the actual direction. English into Polish: 44.07 written, 57.65 × 1.3 = 74.945
    // and so 74.94 oral, 44.07 / 2 = 22.035 and so 22.03 for the authorization.
    const Amount written = into_polish ? to_polish : from_polish;
    // Both operands have two decimals, so neither product leaves thousandths.
    return OfficialPrices{written, _round({from_polish.thousandths * 13 / 10}),
                          _round({written.thousandths / 2})};
}

Amount _round(Amount amount)
{
    // Division and remainder both truncate toward zero, so the rest has the sign of the amount and
    // a rest of exactly 5 is dropped. For -74946 they give -7494 and -6, the rest moves the result
    // one grosz away from zero, and it becomes -74950.
    const qint64 grosze = amount.thousandths / PER_GROSZ;
    const qint64 rest = amount.thousandths % PER_GROSZ;
    const qint64 away = std::llabs(rest) > PER_GROSZ / 2 ? (rest < 0 ? -1 : 1) : 0;
    return {(grosze + away) * PER_GROSZ};
}

} // namespace sworn_rates
