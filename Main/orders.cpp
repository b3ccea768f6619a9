/*
 * Turns the texts of an order form into prices, checks and database writes. parse_number is the
 * strict reader; final_price relaxes it for the page price and count, where an unreadable text
 * only means that nothing is computed. default_prices picks its SQL columns through PRICE_COLUMNS
 * and lets the result of individual_price override the general price of the language pair. save
 * writes one row and, when a number is wanted, does so in a transaction that also covers the
 * numbering. It does not run first_failed_check itself, so a caller that wants the checks runs
 * them before it.
 */
#include "Main/orders.h"

#include "Main/accounting/builder.h"
#include "Main/accounting/vat_rules.h"
#include "Main/clock.h"
#include "Main/db.h"
#include "Main/db/numbering.h"
#include "Main/errors.h"
#include "Main/pycompat.h"
#include "Main/utils.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace orders {

namespace {

const QString REFUSAL = QStringLiteral("Odmowa");

QString prices_column(const QString& languages_column)
{
    // remove() edits in place, hence the copy: "gov_written_price" gives "gov_written".
    return QString(languages_column).remove(QStringLiteral("_price"));
}

// Guards the name that individual_price joins into its SQL text, because a column name cannot be
// bound as a parameter.
bool is_prices_column(const QString& column)
{
    const QHash<QString, QString>& columns = PRICE_COLUMNS();
    return std::any_of(columns.cbegin(), columns.cend(), [&](const QString& languages_column) {
        return prices_column(languages_column) == column;
    });
}

// A page price or count that is no number prices nothing, as an empty one.
double number_or_zero(const QString& text)
{
    try {
        return parse_number(text);
    } catch (const errors::InvalidValue&) {
        return 0;
    }
}

bool is_blank_field(const QString& text)
{
    // Only the empty text and exactly one space count as blank; two spaces pass as filled in.
    return text.isEmpty() || text == u' ';
}

bool is_register_number(const QString& text)
{
    // Anchored, so the whole text has to match and a valid number with anything after it is
    // refused.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QLatin1String(db::SKORVENAL_NUMBER)));
    return pattern.match(text).hasMatch();
}

} // namespace

const QHash<QString, QString>& PRICE_COLUMNS()
{
    // Built on the first call and never changed, so the iterator default_prices takes into it
    // stays valid.
    static const QHash<QString, QString> columns{
        {QStringLiteral("Pisemne poświadczone"), QStringLiteral("gov_written_price")},
        {QStringLiteral("Pisemne zwykłe"), QStringLiteral("com_written_price")},
        {QStringLiteral("Ustne poświadczone"), QStringLiteral("gov_oral_price")},
        {QStringLiteral("Ustne zwykłe"), QStringLiteral("com_oral_price")},
        {QStringLiteral("Poświadczenie"), QStringLiteral("authorization_price")},
    };
    return columns;
}

double parse_number(const QString& text)
{
    // "12,50" reads as 12.5, but "1.234,50" turns into "1.234.50", whose two points make it
    // unreadable.
    const QString number = pycompat::strip(QString(text).replace(u',', u'.'));
    if (number.isEmpty())
        return 0;
    // parse_float accepts underscores between digits as well as inf and nan, so the underscore is
    // turned away here and the other two by the isfinite test below.
    const std::optional<double> value =
        number.contains(u'_') ? std::nullopt : pycompat::parse_float(number);
    if (!value || !std::isfinite(*value))
        throw errors::InvalidValue(QStringLiteral("To nie jest liczba: ") + text);
    return *value;
}

QDate to_qdate(const QVariant& text)
{
    // Only the first ten characters are read: "2018-05-04 12:30:00" gives 4 May 2018.
    const QDate date =
        QDate::fromString(utils::as_text(text).left(10), QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? date : today();
}

QDate today()
{
    return clock_::today();
}

FinalPrice final_price(const PriceFields& fields)
{
    const double page_price = number_or_zero(fields.page_price);
    const double count = number_or_zero(fields.pages_count);
    // Returns before the other fields are parsed, so a bad copy count is not reported until both
    // of these are set.
    if (page_price == 0 || count == 0)
        return {};

    // The order decides which field is named when several are wrong, and it has to match the names
    // bound to `values` below.
    const struct {
        const QString& text;
        QString label;
    } others[] = {
        {fields.copies, QStringLiteral("ilości kopii")},
        {fields.page_copy_price, QStringLiteral("ceny kopii")},
        {fields.transport, QStringLiteral("kosztu przesyłki")},
    };
    double values[std::size(others)];
    for (std::size_t i = 0; i < std::size(others); ++i) {
        try {
            values[i] = parse_number(others[i].text);
        } catch (const errors::InvalidValue&) {
            return {std::nullopt, QStringLiteral("Nieprawidłowa wartość ") + others[i].label +
                                      QStringLiteral(": ") + others[i].text};
        }
    }
    const auto [copies, copy_price, postage] = values;
    // Copies are charged per counted unit: price 40, count 3, 2 copies at 10 and postage 15 give
    // 120 + 60 + 15, returned as "195.0".
    const double sum = ((page_price * count) + ((copies * count) * copy_price)) + postage;
    // Finite fields can still overflow once multiplied; the shown price then stays, without a
    // message.
    if (!std::isfinite(sum))
        return {};
    return {pycompat::repr(pycompat::round_half_even(sum, 2)), {}};
}

std::optional<QString> page_price_caption(const QString& unit)
{
    static const std::pair<QString, QString> captions[] = {
        {QStringLiteral("Godz"), QStringLiteral("Cena za godzinę:")},
        {QStringLiteral("Dokument"), QStringLiteral("Cena za dok.:")},
        {QStringLiteral("Blok"), QStringLiteral("Cena za blok:")},
        {QStringLiteral("Stron"), QStringLiteral("Cena za stronę:")},
    };
    // The first word found inside the unit wins, so an inflected form such as "Strony" still
    // matches "Stron". Case matters.
    for (const auto& [word, caption] : captions) {
        if (unit.contains(word))
            return caption;
    }
    return std::nullopt;
}

std::optional<qint64> customer_id_of(const QString& entry)
{
    bool ok = false;
    // Cutting at the last comma lets the name contain commas. Without any comma lastIndexOf gives
    // -1 and the whole entry is read as the id.
    const qint64 id = entry.mid(entry.lastIndexOf(u',') + 1).toLongLong(&ok);
    return ok ? std::optional(id) : std::nullopt;
}

IndividualPrice individual_price(const QString& price_column, qint64 customer_id,
                                 const QString& languages_comb)
{
    if (!is_prices_column(price_column))
        return {};
    QSqlQuery query = db::exec_query(
        QStringLiteral("select ") + price_column +
            QStringLiteral(", copy from prices where customer_id=? and languages_comb=?"),
        {customer_id, languages_comb});
    IndividualPrice result{std::nullopt, db::error_text(query)};
    if (query.next()) {
        const QString page = utils::as_text(query.value(0));
        // An empty page price drops the copy price with it, so default_prices then takes both from
        // `languages`.
        if (!page.isEmpty())
            result.prices = std::pair(page, utils::as_text(query.value(1)));
    }
    return result;
}

DefaultPrices default_prices(std::optional<qint64> customer_id, const QString& type,
                             const QString& pair)
{
    DefaultPrices result;
    if (!customer_id)
        return result;
    // Answered before the lookup, as a refusal has no entry in PRICE_COLUMNS. `priced` stays
    // false.
    if (type == REFUSAL) {
        result.page_price = QStringLiteral("0");
        return result;
    }
    const auto column = PRICE_COLUMNS().constFind(type);
    if (column == PRICE_COLUMNS().cend())
        return result;

    const IndividualPrice own = individual_price(prices_column(*column), *customer_id, pair);
    // Runs even when the customer has a page price of their own, because their copy price may be
    // empty and then comes from here.
    QSqlQuery query = db::exec_query(QStringLiteral("select ") + *column +
                                         QStringLiteral(", copy_price from languages where "
                                                        "translation_comb=?"),
                                     {pair});
    result.errors << own.error << db::error_text(query);
    result.errors.removeAll(QString());
    // Set before the row is fetched: a pair without a row in `languages` still counts as looked
    // up, though both fields stay without a value.
    result.priced = true;
    if (!query.next())
        return result;
    // Each field falls back separately: own prices ("50", "") over general ones ("40", "10") give
    // page price 50 and copy price 10.
    result.page_price = own.prices ? own.prices->first : utils::as_text(query.value(0));
    result.copy_price = own.prices && !own.prices->second.isEmpty()
                            ? own.prices->second
                            : utils::as_text(query.value(1));
    return result;
}

qint64 parse_whole_number(const QString& text)
{
    const QString number = pycompat::strip(text);
    if (number.isEmpty())
        return 0;
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    // `ok` stays false for a text that fails the pattern and for digits too many for a qint64, so
    // both end in the exception.
    const qint64 value = digits.match(number).hasMatch() ? number.toLongLong(&ok) : 0;
    if (!ok)
        throw errors::InvalidValue(QStringLiteral("To nie jest liczba całkowita: ") + text);
    return value;
}

QString first_failed_check(const SaveInput& input)
{
    // A refusal needs neither a final price nor a VAT rate, but its customer and dates are still
    // checked.
    const bool refusal = input.type.contains(REFUSAL);
    if (input.customer.isEmpty())
        return QStringLiteral("Wybierz zleceniodawcę!");
    if (input.final_price.isEmpty() && !refusal)
        return QStringLiteral("Wpisz cenę końcową!");
    if (!refusal && accounting::builder::using_vat() &&
        !accounting::vat_rules::is_vat_rate(input.vat))
        return QStringLiteral("Płatnik VAT musi podać stawkę VAT - liczbę od 0 do 99.");
    // Equal dates pass, here and in the next check.
    if (input.start_date > input.end_date)
        return QStringLiteral(
            "Data przyjęcia tłumaczenia nie może być późniejsza niż data wydania");
    if (!input.undated_document && input.document_date > input.start_date)
        return QStringLiteral(
            "Data wystawienia dokumentu nie może być późniejsza niż data przyjęcia tłumaczenia");
    // Only these two types go on to the checks of number, page price and document description.
    if (input.type != QStringLiteral("Pisemne poświadczone") &&
        input.type != QStringLiteral("Poświadczenie"))
        return {};
    // An empty number passes, since save can take one from the register.
    if (!input.number.isEmpty() && !is_register_number(input.number))
        return QStringLiteral("Dozwolony format numeru wendolium to LICZBA/ROK, np. 13/2018");
    if (is_blank_field(input.page_price))
        return QStringLiteral("Brakuje ceny strony!");
    if (is_blank_field(input.pages_count))
        return QStringLiteral("Brakuje ilości stron!");
    if (input.document_type.isEmpty())
        return QStringLiteral("Brakuje opisu tłumaczenia!");
    if (input.document_creator.isEmpty())
        return QStringLiteral("Brakuje informacji o osobie/instytucji wystawiającej dokument!");
    if (input.notes.isEmpty())
        return QStringLiteral("Wpisz uwagi o dokumencie!");
    return {};
}

bool is_certified(const QString& type)
{
    // Wider than the two types singled out in first_failed_check: "Ustne poświadczone" matches as
    // well. The shortened stem covers both "poświadczone" and "Poświadczenie".
    return type.toLower().contains(QStringLiteral("poświadcz"));
}

namespace {

QStringList names_of(const ColumnValues& values)
{
    QStringList names;
    for (const auto& [name, value] : values)
        names << name;
    return names;
}

Saved write(std::optional<qint64> id, const ColumnValues& values)
{
    QVariantMap params;
    for (const auto& [name, value] : values)
        params.insert(name, value);
    // Binds the ":ID" of update_statement, so the key must keep this spelling.
    if (id)
        params.insert(QStringLiteral("ID"), *id);
    QSqlQuery query =
        db::exec_query(id ? update_statement(values) : insert_statement(values), params);
    if (query.lastError().isValid())
        return {0, {}, query.lastError()};
    return {id ? *id : query.lastInsertId().toLongLong(), {}, {}};
}

} // namespace

QString insert_statement(const ColumnValues& values)
{
    return db::insert_statement(QStringLiteral("translation"), names_of(values));
}

QString update_statement(const ColumnValues& values)
{
    return QStringLiteral("update translation set ") + db::assignments(names_of(values)) +
           QStringLiteral(" where id=:ID");
}

Saved save(std::optional<qint64> id, const ColumnValues& values, bool with_number)
{
    // A single statement takes effect whole or not at all, so no transaction is opened for it.
    if (!with_number)
        return write(id, values);
    // A row committed before its number would stay unnumbered if the program
    // ended in between.
    db::Transaction transaction;
    if (!transaction.beginError().isEmpty())
        return {0, {}, transaction.error()};
    Saved saved = write(id, values);
    // Returns from here up to commit() leave the transaction uncommitted, which keeps an
    // unnumbered row from being stored.
    if (saved.error.isValid())
        return saved;
    // Has to follow write(), because a new order has no id before its insert.
    const numbering::TakenNumber taken = numbering::take_register_number(saved.id);
    if (taken.error.isValid())
        return {0, {}, taken.error};
    if (!transaction.commit().isEmpty())
        return {0, {}, transaction.error()};
    // Filled in only after the commit, so a caller does not see a number that was not stored.
    saved.number = taken.number;
    return saved;
}

} // namespace orders
