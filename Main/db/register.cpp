/*
 * Builds and runs the SQL that lists orders, and turns the rows into table cells. For the
 * translations list, filters become conditions with bound values, and translation_tab_row makes
 * the cells of what the query gives. For the register, get_skorvenal picks a condition by export
 * type; order by id is left to SQL, while order by number goes through by_number, which ranks ids
 * in memory and then reads whole rows for those kept. Register rows pass through register_entry
 * before skorvenal_tab_row lays them out. Rows are addressed by position, so selects, position
 * enums and header lists must change together.
 */
#include "Main/db/register.h"

#include "Main/db.h"
#include "Main/documents.h"
#include "Main/errors.h"
#include "Main/utils.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <optional>
#include <queue>
#include <vector>

namespace register_ {

namespace {

// The first entries of the filter lists, which mean no restriction.
const TranslationFilters NO_FILTER;

// The escape clause belongs with like_literal: without it SQLite would read the added backslashes
// as ordinary characters.
const QString PAIR_NAME_LIKE = QStringLiteral("t.translation_comb like ? escape '\\'");

// Callers append conditions that start with "and", so this has to come first. An order whose
// customer row is gone does not appear.
const QString REGISTER_JOIN = QStringLiteral(" where t.customer_id = c.id ");

// Well below the bound values a statement may carry.
constexpr std::size_t IDS_PER_STATEMENT = 500;

// A literal text inside a LIKE pattern with the escape character '\'.
QString like_literal(QString text)
{
    // The backslash goes first; done later, it would double the backslashes just put before % and
    // _. The text 5%_a becomes 5\%\_a.
    return text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
}

// The error is asked for only after the rows are read, since a statement can also fail while it is
// being stepped through. Rows read before such a failure are returned along with its text.
Rows rows_and_error(QSqlQuery& query)
{
    QList<QVariantList> rows = rows_of(query);
    return {std::move(rows), db::error_text(query)};
}

// The id orders become an SQL "order by"; the number orders are worked out by by_number; Database
// adds no ordering at all.
enum class RegisterOrder { Database, IdDescending, IdAscending, NumberAscending, NumberDescending };

RegisterOrder register_order(const QString& order)
{
    if (order == QStringLiteral("Od najpóźniej wprowadzonego"))
        return RegisterOrder::IdDescending;
    if (order == QStringLiteral("Od najwcześniej wprowadzonego"))
        return RegisterOrder::IdAscending;
    if (order == QStringLiteral("Od najmniejszego numeru wendolium"))
        return RegisterOrder::NumberAscending;
    if (order == LARGEST_NUMBER_FIRST)
        return RegisterOrder::NumberDescending;
    // An unknown text is no error here, unlike an unknown export type in get_skorvenal.
    return RegisterOrder::Database;
}

// A register entry's place in the number order: its key, then its id.
struct NumberOrder {
    // Pairs compare by year first, so (2024, 1) is later than (2023, 950).
    std::pair<qint64, qint64> key; // (year, number)
    qint64 id;
};

// Whether entry `a` comes before `b`: by number, latest first when
// `descending`; equal keys in the order the entries were written.
auto number_order(bool descending)
{
    // Ids rise in both directions: descending, the entries (2024, 7) id 12, (2024, 7) id 5 and
    // (2023, 9) id 1 come out as 5, 12, 1. As ids differ, no two entries tie, and the same limit
    // keeps the same entries on each run.
    return [descending](const NumberOrder& a, const NumberOrder& b) {
        if (a.key != b.key)
            return descending ? b.key < a.key : a.key < b.key;
        return a.id < b.id;
    };
}

// Only what the ranking needs is read here; by_number fetches the remaining columns later.
// latest_numbers adds the year as a third column.
const QString NUMBERS_SELECT = QStringLiteral("select t.id, t.skorvenal_id");

// The `most` entries of `condition` with the latest numbers, first found in
// the index of the numbers' years: read from the latest year down until the
// years left are below the year of every entry kept.
std::optional<std::vector<NumberOrder>> latest_numbers(const QString& condition,
                                                       const QVariantList& params, std::size_t most)
{
    // SQLite refuses a statement whose "indexed by" names a missing index, so its presence is
    // checked first. No value returned means that by_number falls back on all_numbers.
    if (!db::has_index(db::REGISTER_YEAR_INDEX))
        return std::nullopt;
    const QString year = db::register_year_of(QStringLiteral("t.skorvenal_id"));
    QSqlQuery numbers = db::exec_query(
        NUMBERS_SELECT + u',' + year + QStringLiteral(" from translation t indexed by ") +
            db::REGISTER_YEAR_INDEX + QStringLiteral(", customer c") + REGISTER_JOIN + condition +
            QStringLiteral(" order by ") + year + QStringLiteral(" desc"),
        params);
    // A priority queue keeps on top the element that comes last in its ordering, so here the top
    // is the entry with the earliest number, the next one to be dropped.
    const auto before = number_order(true);
    // The worst of those kept on top.
    std::priority_queue<NumberOrder, std::vector<NumberOrder>, decltype(before)> kept(before);
    // With `most` at 0 the loop must not start: the queue would count as full while empty, and
    // top() has no element to give.
    while (most > 0 && numbers.next()) {
        // A number's year is the year the index holds: once the index is
        // below the year of the last entry kept, no entry further on comes
        // before it.
        const QVariant indexed = numbers.value(2);
        // With 2 wanted and (2025, 3) and (2024, 9) kept, a row of 2024 is still read, since
        // (2024, 10) would displace the last one; the first row of 2023 ends the loop. SQLite
        // sorts nulls last in a descending order, so a null year ends it too. While the last entry
        // kept has a negative year, reading goes on.
        if (kept.size() == most && kept.top().key.first >= 0 &&
            (indexed.isNull() || indexed.toLongLong() < kept.top().key.first))
            break;
        // The new entry goes in before the worst is dropped, so the queue briefly holds one more
        // than `most` and the newcomer itself may be what leaves.
        kept.push({db::skorvenal_sort_key(numbers.value(1)), numbers.value(0).toLongLong()});
        if (kept.size() > most)
            kept.pop();
    }
    // next() returns false at the end and on failure alike. After a failure the partial result is
    // thrown away and the full read takes over, which reports its own error.
    if (numbers.lastError().isValid())
        return std::nullopt;
    std::vector<NumberOrder> entries;
    // Entries leave the queue worst first; by_number sorts them again.
    for (; !kept.empty(); kept.pop())
        entries.push_back(kept.top());
    return entries;
}

// Every entry of `condition`, the `most` of them first in the number
// order, or all for a negative count.
std::optional<std::vector<NumberOrder>> all_numbers(const QString& condition,
                                                    const QVariantList& params, qint64 most,
                                                    bool descending, QString& error)
{
    // No index is named and no order asked for, so this works for both directions and without the
    // year index, at the cost of reading the number of each matching entry.
    QSqlQuery numbers =
        db::exec_query(NUMBERS_SELECT + QStringLiteral(" from translation t, customer c") +
                           REGISTER_JOIN + condition,
                       params);
    std::vector<NumberOrder> entries;
    while (numbers.next())
        entries.push_back(
            {db::skorvenal_sort_key(numbers.value(1)), numbers.value(0).toLongLong()});
    // Checked after the loop, so that a read broken off halfway is not taken for a complete list.
    error = db::error_text(numbers);
    if (!error.isEmpty())
        return std::nullopt;
    // The end of the part to keep: of 35 entries a limit of 200 keeps 35, a limit of 10 keeps 10
    // and -1 keeps all 35.
    const auto kept =
        entries.begin() +
        qsizetype(most < 0 ? entries.size() : std::min(entries.size(), std::size_t(most)));
    // Only splits the entries, those that come first in front of `kept` and in no set order among
    // themselves, which is cheaper than sorting them all. When everything is kept it changes
    // nothing.
    std::nth_element(entries.begin(), kept, entries.end(), number_order(descending));
    entries.erase(kept, entries.end());
    return entries;
}

// The register entries of `condition` by their numbers, latest first when
// `descending`, equal keys in the order the entries were written; at most
// `most` of them, all for a negative count as SQL's limit. The whole rows
// are read of the entries kept alone.
Rows by_number(const QString& condition, const QVariantList& params, qint64 most, bool descending)
{
    std::optional<std::vector<NumberOrder>> entries;
    // The index is read from the latest year down, so it helps only a descending list with a
    // limit. An ascending or unlimited one goes straight to all_numbers.
    if (descending && most >= 0)
        entries = latest_numbers(condition, params, std::size_t(most));
    QString error;
    if (!entries)
        entries = all_numbers(condition, params, most, descending, error);
    // Only all_numbers leaves the entries unset at this point, and then it has filled in `error`.
    if (!entries)
        return {{}, error};
    std::sort(entries->begin(), entries->end(), number_order(descending));

    // The database may return the rows of an "in (...)" list in any order, so each id is mapped to
    // its final position and the rows are put there as they arrive.
    QHash<qint64, qsizetype> place;
    for (std::size_t at = 0; at < entries->size(); ++at)
        place.insert((*entries)[at].id, qsizetype(at));
    Rows ordered;
    ordered.rows.resize(qsizetype(entries->size()));
    // For 1200 entries this runs three statements, with 500, 500 and 200 ids; for none it runs no
    // statement and the result is empty.
    for (std::size_t from = 0; from < entries->size(); from += IDS_PER_STATEMENT) {
        QVariantList ids;
        for (std::size_t at = from; at < std::min(entries->size(), from + IDS_PER_STATEMENT); ++at)
            ids << (*entries)[at].id;
        // The placeholders of `condition` stand before those of the ids, so its values must be
        // bound first. Repeating the condition also drops an entry that has stopped meeting it
        // since the first read.
        Rows part = query_skorvenal(condition + QStringLiteral(" and t.id in (") +
                                        db::placeholders(ids.size()) + u')',
                                    params + ids);
        // One failed part discards the parts already read, so a caller gets a whole list or an
        // error, never a list with holes.
        if (!part.error.isEmpty())
            return {{}, part.error};
        for (QVariantList& row : part.rows)
            ordered.rows[place.value(row.value(skorvenal_entry::ID).toLongLong())] = std::move(row);
    }
    // An entry changed between the two reads is left out, as a later read would.
    ordered.rows.removeIf([](const QVariantList& row) { return row.isEmpty(); });
    return ordered;
}

} // namespace

// Starts from the query's current position and uses it up. A query that failed to run gives an
// empty list, so the caller has to ask the query for its error.
QList<QVariantList> rows_of(QSqlQuery& query)
{
    QList<QVariantList> rows;
    // The column count is read once, because record() builds a whole record on each call.
    const int count = query.record().count();
    while (query.next()) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row << query.value(i);
        rows << std::move(row);
    }
    return rows;
}

// The columns stand in the order of translation_row; a new one goes at the end, with a new
// position there.
const QString& TRANSLATIONS_SELECT()
{
    // Read newest first by id, the list stops at its limit: by the index of
    // the dates it would read and sort the whole period first.
    static const QString select = QStringLiteral(
        "select t.translation_type, t.translation_comb, t.start_date, t.end_date, c.name, "
        "t.skorvenal_id, t.invoice_id, t.final_price, t.id, t.document_type, t.payed, t.currency "
        "from translation t not indexed, customer c");
    return select;
}

SqlConditions translation_conditions(const TranslationFilters& filters)
{
    // Both ends of the period are included. The conditions are joined in the order they are added
    // here, so each value must be appended in that same order.
    SqlConditions where{{QStringLiteral("t.start_date >= ?"), QStringLiteral("t.start_date <= ?")},
                        {filters.start_date, filters.end_date}};
    if (!filters.pattern.isEmpty()) {
        where.conditions << QStringLiteral(
            "(c.name like ? or t.document_type like ? or t.document_creator like ? or t.comments "
            "like ? or t.skorvenal_id like ?)");
        const QString pattern = u'%' + filters.pattern + u'%';
        // The condition above holds five question marks, and each needs its own copy of the
        // pattern.
        for (int i = 0; i < 5; ++i)
            where.params << pattern;
    }
    // A filter still equal to its caption, the default in TranslationFilters, adds nothing.
    if (filters.translation_type != NO_FILTER.translation_type) {
        where.conditions << QStringLiteral("t.translation_type = ?");
        where.params << filters.translation_type;
    }
    if (filters.translation_tag != NO_FILTER.translation_tag) {
        where.conditions << QStringLiteral("t.tag = ?");
        where.params << filters.translation_tag;
    }
    // Whole phrases: the first letters of a name would let "słowacki" and
    // "słoweński" each list the other.
    if (filters.source_language != NO_FILTER.source_language) {
        where.conditions << PAIR_NAME_LIKE;
        where.params << like_literal(utils::phrases_of(filters.source_language).source + u' ') +
                            u'%';
    }
    // The target phrase must end the pair's name after a space, as the source phrase must begin it
    // and be followed by one. The outer % is added after like_literal, so it stays a wildcard.
    if (filters.target_language != NO_FILTER.target_language) {
        where.conditions << PAIR_NAME_LIKE;
        where.params << u'%' +
                            like_literal(u' ' + utils::phrases_of(filters.target_language).target);
    }
    // The caption adds nothing, and any other text lists the orders not marked TAK. The coalesce
    // keeps orders with a null mark: null != 'TAK' is null in SQL and would drop them.
    if (filters.payment_status == QStringLiteral("Opłacone"))
        where.conditions << QStringLiteral("t.payed = 'TAK'");
    else if (filters.payment_status != NO_FILTER.payment_status)
        where.conditions << QStringLiteral("coalesce(t.payed, '') != 'TAK'");
    return where;
}

// The limit's placeholder is the last one in the statement, so its value must be the last one
// bound.
QString translations_statement(const QStringList& conditions, bool limited)
{
    const QStringList all = QStringList{QStringLiteral("t.customer_id = c.id")} + conditions;
    return TRANSLATIONS_SELECT() + QStringLiteral(" where ") + all.join(QStringLiteral(" and ")) +
           QStringLiteral(" order by t.id desc") +
           (limited ? QStringLiteral(" limit ?") : QString());
}

// `params` is taken by value so that the limit can be appended without touching the caller's list.
Rows query_translations(const QStringList& conditions, QVariantList params,
                        std::optional<qint64> limit)
{
    if (limit)
        params << *limit;
    QSqlQuery query = db::exec_query(translations_statement(conditions, limit.has_value()), params);
    return rows_and_error(query);
}

Rows get_translations(const TranslationFilters& filters, qint64 limit)
{
    const SqlConditions where = translation_conditions(filters);
    return query_translations(where.conditions, where.params, limit);
}

// One header for each cell of translation_tab_row, in the same order.
const QStringList& TRANSLATIONS_TAB_HEADERS()
{
    static const QStringList headers = {
        QStringLiteral("Rodzaj\ntłumaczenia"),
        QStringLiteral("Język\ntłumaczenia"),
        QStringLiteral("Data\nprzyjęcia"),
        QStringLiteral("Data\noddania"),
        QStringLiteral("Zleceniodawca"),
        QStringLiteral("Numer\nwendolium"),
        QStringLiteral("Numer\nfaktury/rachunku"),
        QStringLiteral("Zapłata"),
        QStringLiteral("Dokument"),
    };
    return headers;
}

// The first seven cells are consecutive columns of the select, TYPE to INVOICE_ID; reordering
// those positions would move the cells under the wrong headers.
QStringList translation_tab_row(const QVariantList& translation)
{
    using namespace translation_row;
    QStringList cells;
    for (qsizetype at = TYPE; at <= INVOICE_ID; ++at)
        cells << utils::as_text(translation.value(at));
    const bool paid = utils::as_text(translation.value(PAYED)) == QStringLiteral("TAK");
    // An order of 120.5 without a currency reads "120,50 PLN" when paid and "120,50 PLN  (brak)"
    // otherwise.
    cells << fee_text(translation.value(FINAL_PRICE), translation.value(CURRENCY)) +
                 (paid ? QString() : QStringLiteral("  (brak)"));
    cells << utils::as_text(translation.value(DOCUMENT_TYPE));
    return cells;
}

QString fee_text(const QVariant& price, const QVariant& currency)
{
    const QString code = utils::as_text(currency).trimmed();
    return documents::beautyPrice(price) + u' ' + (code.isEmpty() ? QStringLiteral("PLN") : code);
}

// The columns stand in the order of skorvenal_entry, but LANGUAGE still holds the language pair
// and ACTIVITY the bare translation type until register_entry rewrites them.
const QString& SKORVENAL_SELECT()
{
    // As the orders' list, by id and not by the index of the dates.
    static const QString select = QStringLiteral(
        "select t.skorvenal_id, t.start_date, t.end_date, c.name, t.document_type, "
        "t.document_date, t.document_creator, t.translation_comb, t.notes, t.translation_type, "
        "t.page_count, t.copies, t.final_price, t.id, t.document_language, "
        "t.empty_document_date, t.currency from translation t not indexed, customer c");
    return select;
}

// The register takes numbered orders of a type containing "oświadcz", and refusals with or without
// a number. The ordinary list takes only unnumbered orders of other types. An unnumbered certified
// order, or a numbered one of another type, is therefore listed only under "wszystkie".
const QHash<QString, QString>& SKORVENAL_CONDITIONS()
{
    static const QHash<QString, QString> conditions = {
        {REGISTER_EXPORT,
         QStringLiteral("and ((t.skorvenal_id is not NULL and t.skorvenal_id != '' and "
                        "t.translation_type like '%oświadcz%') or t.translation_type = "
                        "'Odmowa')")},
        {QStringLiteral("zwykłe"),
         QStringLiteral("and (coalesce(t.skorvenal_id, '') = '' and t.translation_type not like "
                        "'%oświadcz%' and t.translation_type != 'Odmowa')")},
        {QStringLiteral("wszystkie"), QString()},
    };
    return conditions;
}

// A kind added to one of the two tables needs an entry in the other, as both are looked up by the
// same text.
const QHash<QString, QString>& SKORVENAL_TITLES()
{
    static const QHash<QString, QString> titles = {
        {REGISTER_EXPORT, QStringLiteral("Wendolium tłumacza przysięgłego")},
        {QStringLiteral("zwykłe"), QStringLiteral("Wykaz tłumaczeń zwykłych")},
        {QStringLiteral("wszystkie"),
         QStringLiteral("Wendolium tłumacza przysięgłego i wykaz tłumaczeń zwykłych")},
    };
    return titles;
}

QVariantList register_entry(QVariantList row)
{
    using namespace skorvenal_entry;
    // A short row is filled with null values so that the positions used below exist: 13 values
    // become 16. The currency lies beyond that and is not added.
    if (row.size() <= EMPTY_DOCUMENT_DATE)
        row.resize(EMPTY_DOCUMENT_DATE + 1);
    // The activity reads the language pair before its place takes the
    // document's language.
    const QString type = utils::as_text(row[ACTIVITY]);
    // These two types are nouns and take the genitive, "Odmowa tłumaczenia ..."; the others are
    // adjectives, as in "Ustne tłumaczenie ...".
    const bool ofTranslation =
        type == QStringLiteral("Odmowa") || type == QStringLiteral("Poświadczenie");
    row[ACTIVITY] =
        type + (ofTranslation ? QStringLiteral(" tłumaczenia ") : QStringLiteral(" tłumaczenie ")) +
        utils::as_text(row[LANGUAGE]);
    // The pair is gone after this, so a row must be rewritten only once; a second pass would build
    // the activity from its own result and the document's language.
    row[LANGUAGE] = utils::as_text(row[DOCUMENT_LANGUAGE]);
    if (utils::as_text(row[EMPTY_DOCUMENT_DATE]) == QStringLiteral("TAK"))
        row[DOCUMENT_DATE] = QStringLiteral("b.d.");
    return row;
}

// `condition` goes into the statement as it is, so values belong in `params`.
Rows query_skorvenal(const QString& condition, const QVariantList& params)
{
    QSqlQuery query = db::exec_query(SKORVENAL_SELECT() + REGISTER_JOIN + condition, params);
    Rows entries = rows_and_error(query);
    for (QVariantList& entry : entries.rows)
        entry = register_entry(std::move(entry));
    return entries;
}

Rows get_skorvenal(const QString& start_date, const QString& end_date, const QVariant& limit,
                   const QString& export_type, const QString& order)
{
    // The type is looked up before anything runs, and only the SQL from the table enters the
    // statement, never the caller's text.
    const auto kind = SKORVENAL_CONDITIONS().constFind(export_type);
    if (kind == SKORVENAL_CONDITIONS().constEnd())
        throw errors::InvalidValue(QStringLiteral("Nieznany rodzaj eksportu wendolium: ") +
                                   export_type);
    const QString condition =
        *kind + QStringLiteral(" and t.start_date >= ? and t.start_date <= ?");
    // A negative limit means no limit both to SQLite and to by_number.
    const qint64 most = utils::whole_number(limit).value_or(200);
    QString ordering;
    switch (register_order(order)) {
    case RegisterOrder::IdDescending:
        ordering = QStringLiteral(" order by t.id desc");
        break;
    case RegisterOrder::IdAscending:
        ordering = QStringLiteral(" order by t.id");
        break;
    // The number order rests on db::skorvenal_sort_key, which runs outside SQL, so these cases
    // return by_number's list, already cut to `most`, and skip the query below.
    case RegisterOrder::NumberDescending:
    case RegisterOrder::NumberAscending:
        return by_number(condition, {start_date, end_date}, most,
                         register_order(order) == RegisterOrder::NumberDescending);
    case RegisterOrder::Database:
        break;
    }
    // The values follow the placeholders: the two dates in the condition, then the limit.
    return query_skorvenal(condition + ordering + QStringLiteral(" limit ?"),
                           {start_date, end_date, most});
}

// Fourteen headers in the order of the cells that skorvenal_tab_row returns.
const QStringList& SKORVENAL_TAB_HEADERS()
{
    static const QStringList headers = {
        QStringLiteral("Numer\nwendolium"),
        QStringLiteral("Data przyjęcia\nlub odmowy\nzlecenia"),
        QStringLiteral("Data zwrotu\ndokumentu\nrazem z\ntłumaczeniem"),
        QStringLiteral("Zleceniodawca\ntłumaczenia"),
        QStringLiteral("Nazwa i oznaczenie\ndokumentu"),
        QStringLiteral("Data wystawienia i\nosoba/instytucja\nwystawiająca"),
        QStringLiteral("Język dokumentu"),
        QStringLiteral("Uwagi o rodzaju,\nformie i stanie\ndokumentu"),
        QStringLiteral("Wykonana czynność\ni język tłumaczenia"),
        QStringLiteral("Liczba\nstron/godzin"),
        QStringLiteral("Liczba\nkopii"),
        QStringLiteral("Pobrane\nwynagrodzenie"),
        QStringLiteral("Opis tłumaczenia\nustnego"),
        QStringLiteral("Powód\nodmowy"),
    };
    return headers;
}

QStringList skorvenal_tab_row(const QVariantList& entry)
{
    using namespace skorvenal_entry;
    QStringList text;
    // Texts are collected for all positions up to CURRENCY, so the skorvenal_entry names index
    // `text` just as they index the entry.
    for (qsizetype at = NUMBER; at <= CURRENCY; ++at)
        text << utils::as_text(entry.value(at));
    // register_entry leaves the translation type at the start of the activity, so the prefix tells
    // the kind. An entry is exactly one of oral, refusal and document.
    const bool oral = text[ACTIVITY].startsWith(QStringLiteral("Ustne"));
    const bool refusal = text[ACTIVITY].startsWith(QStringLiteral("Odmowa"));
    const bool document = !oral && !refusal;
    const auto only = [](bool kind, const QString& cell) { return kind ? cell : QString(); };
    // The DOCUMENT column is shown in one of three places: as the document's name, within the
    // description of an oral translation, or as the reason for a refusal. The cells of the other
    // kinds stay empty.
    return {
        text[NUMBER],
        text[START_DATE],
        only(document, text[END_DATE]),
        text[CUSTOMER],
        only(document, text[DOCUMENT]),
        only(document, text[DOCUMENT_DATE] + u'\n' + text[DOCUMENT_CREATOR]),
        only(document, text[LANGUAGE]),
        only(document, text[NOTES]),
        text[ACTIVITY],
        documents::format_number(text[PAGES]),
        only(document, documents::copies_text(text[COPIES])),
        fee_text(text[FEE], text[CURRENCY]),
        only(oral, text[DOCUMENT] + QStringLiteral(",\n") + text[DOCUMENT_DATE] + u'\n' +
                       text[DOCUMENT_CREATOR]),
        only(refusal, text[DOCUMENT]),
    };
}

} // namespace register_
