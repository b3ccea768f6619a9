#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <utility>

// Stawki tłumaczeń poświadczonych wg rozporządzenia Ministra Sprawiedliwości w sprawie
// wynagrodzenia za czynności tłumacza przysięgłego (tekst jednolity Dz.U. 2025 poz. 312).
namespace sworn_rates {

// An exact amount of złoty in whole thousandths, so that the derived rates
// are computed without any binary fraction.
struct Amount {
    qint64 thousandths = 0;

    // From a plain decimal text ("44.07", "-0.5"). Digits beyond thousandths
    // round to whole grosz as _round does, so that _round of the amount is
    // _round of the exact text. Throws std::invalid_argument for any other text.
    static Amount of(const char* text);
    // Plain notation with at least two decimals: "39.00", "74.945".
    QString text() const;

    friend bool operator==(Amount, Amount) = default;
};

inline constexpr char POLISH[] = "polski";

inline constexpr char MAIN[] = "główny";
inline constexpr char EUROPEAN[] = "europejski";
inline constexpr char LATIN_ALPHABET[] = "pozaeuropejski łaciński";
inline constexpr char OTHER_ALPHABET[] = "pozaeuropejski niełaciński";

// Per group, the page rate of a written translation (into Polish, out of Polish).
const QHash<QString, std::pair<Amount, Amount>>& PAGE_RATES();
// Every language but Polish, mapped to its group.
const QHash<QString, QString>& LANGUAGE_GROUPS();

// The amounts that prefill a pair's three sworn price fields.
struct OfficialPrices {
    Amount gov_written_price;   // per page
    Amount gov_oral_price;      // per hour
    Amount authorization_price; // per page, of someone else's translation
};

// No value when the pair is not a translation between Polish and a listed
// language, names matched by their exact text.
std::optional<OfficialPrices> official_prices(const QString& language_from,
                                              const QString& language_to);

// § 7: do pełnych groszy, końcówka 0,5 grosza w dół.
Amount _round(Amount amount);

} // namespace sworn_rates
