#include "Main/sworn_rates.h"

#include <QStringList>

#include <cstdlib>

namespace sworn_rates {

namespace {

constexpr qint64 PER_GROSZ = 10;

QHash<QString, QString> groups_of(std::initializer_list<std::pair<const char*, QStringList>> lists)
{
    QHash<QString, QString> groups;
    for (const auto& [group, languages] : lists) {
        for (const QString& language : languages)
            groups.insert(language, QString::fromUtf8(group));
    }
    return groups;
}

} // namespace

Amount Amount::of(const char* text)
{
    const QString decimal = QString::fromLatin1(text);
    const qsizetype point = decimal.indexOf(u'.');
    const QString whole = point < 0 ? decimal : decimal.left(point);
    const QString fraction = point < 0 ? QString() : decimal.mid(point + 1);
    Q_ASSERT(fraction.size() <= 3);
    return {whole.toLongLong() * 1000 + fraction.leftJustified(3, u'0').toLongLong()};
}

QString Amount::text() const
{
    const qint64 magnitude = std::llabs(thousandths);
    QString fraction = QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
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
    if ((language_from == polish) == (language_to == polish))
        return std::nullopt;
    const bool into_polish = language_to == polish;
    const auto group = LANGUAGE_GROUPS().constFind(into_polish ? language_from : language_to);
    if (group == LANGUAGE_GROUPS().cend())
        return std::nullopt;
    const auto [to_polish, from_polish] = PAGE_RATES().value(*group);
    const Amount written = into_polish ? to_polish : from_polish;
    // Both operands have two decimals, so neither product leaves thousandths.
    return OfficialPrices{written, _round({from_polish.thousandths * 13 / 10}),
                          _round({written.thousandths / 2})};
}

Amount _round(Amount amount)
{
    const qint64 grosze = amount.thousandths / PER_GROSZ;
    const qint64 rest = amount.thousandths % PER_GROSZ;
    const qint64 away = std::llabs(rest) > PER_GROSZ / 2 ? (rest < 0 ? -1 : 1) : 0;
    return {(grosze + away) * PER_GROSZ};
}

} // namespace sworn_rates
