#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Value functions every window shares: the languages and the pair names
// built from them, and the conversions of stored values.
namespace utils {

// The two phrases a language pair name is made of: "z angielskiego" and
// "na angielski".
struct LanguagePhrases {
    QString source;
    QString target;
};

// Both phrases of a language name, for any name: the two irregular ones as
// they are spelt, every other by the mechanical rule.
LanguagePhrases phrases_of(const QString& name);

// The 53 language names, in Polish alphabetical order.
const QStringList& languages();
const QHash<QString, LanguagePhrases>& languages_dict();
// Both phrases of every language, each mapped to the language's name.
const QHash<QString, QString>& reverse_language_dict();

// The languages read back out of a pair name such as "z angielskiego na
// polski"; no value when the text is not recognised. Each looks only at its
// own end of the text.
std::optional<QString> get_source_language(const QString& translation_comb);
std::optional<QString> get_target_language(const QString& translation_comb);

// The name of the pair from `source` into `target`, its two phrases joined
// by one blank: "z angielskiego na polski".
QString pair_name(const QString& source, const QString& target);

// The two languages of a pair name as the language pairs window reads it
// back: by the words of the name, not by looking its phrases up.
struct PairLanguages {
    // No value for a name without a second word.
    std::optional<QString> source;
    QString target;
};
PairLanguages pair_languages(const QString& translation_comb);

// "name,city,id": readers take the text after the last comma as the id, so
// the name and the city may contain commas.
QString customer_label(const QString& name, const QString& city, qint64 customer_id);

// A stored or typed value as text: empty for no value (also SQL NULL), a
// float in its shortest round-trip form ("2.0", "1e+16"), anything else in
// its ordinary text form.
QString as_text(const QVariant& value);

// The first ten characters of the value read as an ISO date, as stored
// ("2024-03-05", also with a time after it); `fallback` when unreadable.
std::optional<QDate> parse_date(const QVariant& text, std::optional<QDate> fallback = std::nullopt);

// An amount, rate or count typed with a decimal comma or stored with a
// point; `fallback` when empty or not a number ("1 234,50" is not).
double to_number(const QVariant& value, double fallback = 0.0);

// The value as a whole number not below zero, as a stored limit is read; no
// value for anything else.
std::optional<qint64> whole_number(const QVariant& value);

} // namespace utils
