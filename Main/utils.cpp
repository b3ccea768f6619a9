/*
 * Builds Polish language pair names from language names and reads them back, and converts stored
 * or typed values to text, dates and numbers. The phrases come from one rule, which feeds a table
 * of all listed languages and its reverse; the source and target lookups search that reverse
 * table, while pair_languages takes the words apart without it. The value conversions for dates
 * and numbers share one text form, so an absent value reaches them as empty text. Unreadable input
 * gives a fallback or no value.
 */
#include "Main/utils.h"

#include "Main/pycompat.h"

#include <algorithm>

namespace utils {

namespace {

constexpr QStringView ANCIENT_GREEK = u"greka starożytna";
constexpr QStringView ANCIENT_GREEK_SOURCE = u"z greki starożytnej";
constexpr QStringView ANCIENT_GREEK_TARGET = u"na grekę starożytną";

// An exact lookup: case, spelling and single blanks must agree with what phrases_of builds,
// otherwise there is no value.
std::optional<QString> language_of_phrase(const QStringList& words)
{
    const auto found = reverse_language_dict().constFind(words.join(u' '));
    if (found == reverse_language_dict().constEnd())
        return std::nullopt;
    return *found;
}

} // namespace

LanguagePhrases phrases_of(const QString& name)
{
    // The rule is mechanical ("z szwedzkiego", "z hindiego"): the phrases are
    // keys of stored rows, so only these two irregular names are spelt out.
    if (name == ANCIENT_GREEK)
        return {ANCIENT_GREEK_SOURCE.toString(), ANCIENT_GREEK_TARGET.toString()};
    if (name == u"dari")
        return {QStringLiteral("z dari"), QStringLiteral("na dari")};
    // "szwedzki" gives "z szwedzkiego" and "na szwedzki". Changing the rule would part new names
    // from the rows already stored.
    return {QStringLiteral("z ") + name + QStringLiteral("ego"), QStringLiteral("na ") + name};
}

const QStringList& languages()
{
    static const QStringList names = {
        QStringLiteral("albański"),     QStringLiteral("amharski"),
        QStringLiteral("angielski"),    QStringLiteral("arabski"),
        QStringLiteral("białoruski"),   QStringLiteral("bośniacki"),
        QStringLiteral("bułgarski"),    QStringLiteral("chiński"),
        QStringLiteral("chorwacki"),    QStringLiteral("czarnogórski"),
        QStringLiteral("czeski"),       QStringLiteral("dari"),
        QStringLiteral("duński"),       QStringLiteral("fiński"),
        QStringLiteral("francuski"),    QStringLiteral("grecki"),
        ANCIENT_GREEK.toString(),       QStringLiteral("gruziński"),
        QStringLiteral("hebrajski"),    QStringLiteral("hindi"),
        QStringLiteral("hiszpański"),   QStringLiteral("indonezyjski"),
        QStringLiteral("japoński"),     QStringLiteral("kataloński"),
        QStringLiteral("kirgiski"),     QStringLiteral("koreański"),
        QStringLiteral("litewski"),     QStringLiteral("łaciński"),
        QStringLiteral("łotewski"),     QStringLiteral("macedoński"),
        QStringLiteral("mołdawski"),    QStringLiteral("mongolski"),
        QStringLiteral("niderlandzki"), QStringLiteral("niemiecki"),
        QStringLiteral("norweski"),     QStringLiteral("ormiański"),
        QStringLiteral("paszto"),       QStringLiteral("pendżabi"),
        QStringLiteral("perski"),       QStringLiteral("polski"),
        QStringLiteral("portugalski"),  QStringLiteral("rosyjski"),
        QStringLiteral("rumuński"),     QStringLiteral("serbski"),
        QStringLiteral("słowacki"),     QStringLiteral("słoweński"),
        QStringLiteral("szwedzki"),     QStringLiteral("turecki"),
        QStringLiteral("ukraiński"),    QStringLiteral("uzbecki"),
        QStringLiteral("węgierski"),    QStringLiteral("wietnamski"),
        QStringLiteral("włoski"),
    };
    return names;
}

const QHash<QString, LanguagePhrases>& languages_dict()
{
    static const QHash<QString, LanguagePhrases> dict = [] {
        QHash<QString, LanguagePhrases> result;
        for (const QString& name : languages())
            result.insert(name, phrases_of(name));
        return result;
    }();
    return dict;
}

const QHash<QString, QString>& reverse_language_dict()
{
    // Built once, at the first call. Source phrases start with "z " and target phrases with "na ",
    // so the two entries of a language can't overwrite each other.
    static const QHash<QString, QString> dict = [] {
        QHash<QString, QString> result;
        for (auto it = languages_dict().cbegin(); it != languages_dict().cend(); ++it) {
            result.insert(it->source, it.key());
            result.insert(it->target, it.key());
        }
        return result;
    }();
    return dict;
}

std::optional<QString> get_source_language(const QString& translation_comb)
{
    // This phrase has three words, so the two-word lookup below would see only "z greki" and find
    // nothing.
    if (translation_comb.startsWith(ANCIENT_GREEK_SOURCE))
        return ANCIENT_GREEK.toString();
    return language_of_phrase(translation_comb.split(u' ').mid(0, 2));
}

std::optional<QString> get_target_language(const QString& translation_comb)
{
    if (translation_comb.endsWith(ANCIENT_GREEK_TARGET))
        return ANCIENT_GREEK.toString();
    const QStringList words = translation_comb.split(u' ');
    // Takes the last two words, "na polski" from "z angielskiego na polski". The lower bound of 0
    // covers a text of one word, which is then looked up alone and not found.
    return language_of_phrase(words.mid(std::max<qsizetype>(words.size() - 2, 0)));
}

// Does not consult the language list, so a name missing from it still gets a pair name by the
// rule.
QString pair_name(const QString& source, const QString& target)
{
    return phrases_of(source).source + u' ' + phrases_of(target).target;
}

PairLanguages pair_languages(const QString& translation_comb)
{
    // Splitting an empty text still yields one empty word, so last() below has something to return
    // and the target is then empty.
    const QStringList words = translation_comb.split(u' ');
    PairLanguages languages;
    // Both special sources come before the general cut, which drops the "ego" ending:
    // "angielskiego" becomes "angielski", but "dari" would shrink to "d". "z greckiego" does not
    // contain "z grek" and so takes the general way to "grecki". The cut is limited to the word's
    // length, as chopped() must not be asked for more.
    if (translation_comb.contains(u"z grek"))
        languages.source = ANCIENT_GREEK.toString();
    else if (translation_comb.contains(u"z dari"))
        languages.source = QStringLiteral("dari");
    else if (words.size() > 1)
        languages.source = words[1].chopped(std::min<qsizetype>(3, words[1].size()));
    // The target stands in its base form, so the last word serves as it is, "dari" included; only
    // the two-word Greek name needs its own case.
    languages.target =
        translation_comb.contains(u"na grek") ? ANCIENT_GREEK.toString() : words.last();
    return languages;
}

QString customer_label(const QString& name, const QString& city, qint64 customer_id)
{
    return name + u',' + city + u',' + QString::number(customer_id);
}

QString as_text(const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    // QVariant's own conversion would write 2.0 as "2", losing the mark of a float.
    case QMetaType::Double:
        return pycompat::repr(value.toDouble());
    default:
        return value.toString();
    }
}

std::optional<QDate> parse_date(const QVariant& text, std::optional<QDate> fallback)
{
    // A character beyond the BMP never belongs to a date, so cutting UTF-16
    // units instead of Python's code points changes no result.
    if (const auto date = pycompat::date_fromisoformat(as_text(text).left(10)))
        return date;
    return fallback;
}

double to_number(const QVariant& value, double fallback)
{
    // "12,5" becomes "12.5" and parses, while "1.234,50" becomes "1.234.50", whose two points make
    // it no number, so the fallback is returned.
    const QString text = pycompat::strip(as_text(value).replace(u',', u'.'));
    if (text.isEmpty())
        return fallback;
    return pycompat::parse_float(text).value_or(fallback);
}

std::optional<qint64> whole_number(const QVariant& value)
{
    bool ok = false;
    qint64 number = 0;
    // Integer types are read directly, the rest through their text. A float 5.0 therefore arrives
    // as "5.0" and is refused, while the typed text " 5 " gives 5.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        number = value.toLongLong(&ok);
        break;
    default:
        number = pycompat::strip(as_text(value)).toLongLong(&ok, 10);
    }
    // Zero is accepted; a null or empty value fails the conversion and so gives no value, which
    // keeps "no limit stored" apart from a limit of 0.
    if (!ok || number < 0)
        return std::nullopt;
    return number;
}

} // namespace utils
