/*
 * Turns a selection of translation orders into one invoice document, read by a single query that
 * joins each order to its customer. build_invoice_document walks the rows once: a row is first
 * checked against the values the first row recorded, then it adds its lines and pushes the dates
 * forward, while the client is taken from the first row alone. The recorded values live in one
 * hash, which later supplies the currency, payment type, paid status and number. Stored fields are
 * read through a thin view of the query's current row. A refusal leaves as an exception, so no
 * partial invoice comes out.
 */
#include "Main/accounting/builder.h"

#include "Main/accounting/vat_rules.h"
#include "Main/clock.h"
#include "Main/db.h"
#include "Main/pricing.h"
#include "Main/pycompat.h"
#include "Main/utils.h"

#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace accounting::builder {

namespace {

// t.id closes the list so that a refusal can name the order.
const QString INVOICE_SELECT = QStringLiteral(
    "select c.id, c.name, c.street, c.city, c.code, c.country, c.customer_type, c.NIP, "
    "c.prefix_UE, c.email, c.phone, t.VAT, t.page_count, t.page_price, t.translation_type, "
    "t.translation_comb, t.document_type, t.count_type, t.pkwiu, t.payed, t.invoice_date, "
    "t.end_date, t.payment_days, t.payment_type, t.invoice_id, t.copies, t.page_copy_price, "
    "t.delivery_price, t.delivery_on_bill, t.currency, t.final_price, t.id from translation t "
    "join customer c on t.customer_id = c.id where t.id in (%1) order by t.id");

// The positions of INVOICE_SELECT's columns.
enum Column {
    // The enumerators count from 0 and go straight to QSqlQuery::value, so they must follow the
    // select list: CUSTOMER_ID is 0, VAT is 11, ORDER_ID is 31. A column put in the middle of the
    // query needs its enumerator at the same place.
    CUSTOMER_ID,
    NAME,
    STREET,
    CITY,
    CODE,
    COUNTRY,
    CUSTOMER_TYPE,
    NIP,
    PREFIX_UE,
    EMAIL,
    PHONE,
    VAT,
    PAGE_COUNT,
    PAGE_PRICE,
    TRANSLATION_TYPE,
    TRANSLATION_COMB,
    DOCUMENT_TYPE,
    COUNT_TYPE,
    PKWIU,
    PAYED,
    INVOICE_DATE,
    END_DATE,
    PAYMENT_DAYS,
    PAYMENT_TYPE,
    INVOICE_ID,
    COPIES,
    PAGE_COPY_PRICE,
    DELIVERY_PRICE,
    DELIVERY_ON_BILL,
    CURRENCY,
    FINAL_PRICE,
    ORDER_ID,
};

// Python's date.min, below every date an order can give.
const QDate EARLIEST(1, 1, 1);

// Returns the table's end() when the key is missing, so the result must be compared with end()
// before it is used.
template <typename Table, typename Key> auto find_in(const Table& table, const Key& key)
{
    return std::find_if(table.begin(), table.end(),
                        [&](const auto& entry) { return entry.first == key; });
}

// Judged by the stored type, not the content: the text "12" is no number here, while a boolean is
// one, as in Python.
bool is_number(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A whole number and a float are equal only when the float is exactly that
// number, as in Python; converting either way would round.
bool same_number(const QVariant& a, const QVariant& b)
{
    const bool aReal = a.typeId() == QMetaType::Double;
    const bool bReal = b.typeId() == QMetaType::Double;
    if (aReal && bReal)
        return a.toDouble() == b.toDouble();
    if (!aReal && !bReal)
        return a.toLongLong() == b.toLongLong();
    // Exactly one side is a double here. 9007199254740993 turned into a double becomes
    // 9007199254740992 and would equal that other number, so the comparison is made in 64-bit
    // integers. The range test comes before the cast because casting a double outside it is
    // undefined; 2^63 itself no longer fits, hence the strict upper bound. NaN already fails the
    // first comparison.
    const double real = aReal ? a.toDouble() : b.toDouble();
    const qlonglong whole = aReal ? b.toLongLong() : a.toLongLong();
    return real == std::trunc(real) && real >= -0x1p63 && real < 0x1p63 && qint64(real) == whole;
}

bool same_value(const QVariant& a, const QVariant& b)
{
    // Nulls are settled first, so two of them are equal whatever types they carry, and a null
    // never equals "" or 0.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const bool aText = a.typeId() == QMetaType::QString;
    const bool bText = b.typeId() == QMetaType::QString;
    // A text equals only another text: "5" in one order and 5 in the next count as different.
    if (aText || bText)
        return aText && bText && a.toString() == b.toString();
    if (is_number(a) && is_number(b))
        return same_number(a, b);
    return a.typeId() == b.typeId() && a == b;
}

// Python's falsy values among the stored ones: none, "" and 0.
bool is_empty(const QVariant& value)
{
    if (value.isNull())
        return true;
    // Only values of a numeric type are compared with 0; the text "0" is judged by its length and
    // so is not empty.
    if (is_number(value))
        return value.toDouble() == 0;
    return utils::as_text(value).isEmpty();
}

// Since is_empty decides, a stored 0 becomes absent as well, not the text "0".
std::optional<QString> text_or_absent(const QVariant& value)
{
    if (is_empty(value))
        return std::nullopt;
    return utils::as_text(value);
}

// Works like Python's split() without arguments: runs of white space separate once and the ends
// give no empty words, so "  z polskiego  na" yields three words.
QStringList split_words(const QString& text)
{
    QStringList words;
    QString word;
    for (const QChar c : text) {
        if (!pycompat::is_space(c)) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    // The last word has no white space after it to close it, so it is added here.
    if (!word.isEmpty())
        words << word;
    return words;
}

// One row of INVOICE_SELECT.
class OrderRow {
public:
    // Keeps a reference, not a copy: the query must outlive the row, and the values read change
    // once the query moves on with next().
    explicit OrderRow(const QSqlQuery& query)
        : query(query)
    {
    }

    QVariant operator[](Column column) const { return query.value(column); }
    QString text(Column column) const { return utils::as_text(query.value(column)); }

    // Fills %1 with the text of the stored field and %2 with the order id. Both go in with one arg
    // call, so a stored text that itself contains "%2" is left as it is. The noreturn mark lets
    // due_date_of end with this call and no return value.
    [[noreturn]] void refuse(const QString& message, Column stored) const
    {
        throw InvoiceDataError(message.arg(text(stored), text(ORDER_ID)));
    }

    // `value` as an amount on the invoice, which an infinite or undefined
    // number would turn into nonsense at every accounting service.
    double amount(double value, Column stored) const
    {
        // `value` may be computed from several fields, but the message shows the text of `stored`,
        // the field the user can correct.
        if (!std::isfinite(value))
            refuse(QStringLiteral("Nieprawidłowa kwota „%1” w zleceniu %2."), stored);
        return value;
    }

private:
    const QSqlQuery& query;
};

// The first row only records its values; later rows are compared with them. The order of the calls
// decides which message appears when several values differ, so a different customer is reported
// before anything else.
void check_shared_values(QHash<QString, QVariant>& common, const OrderRow& row)
{
    _same(common, QStringLiteral("customer"), row[CUSTOMER_ID],
          QStringLiteral("Wszystkie wybrane zlecenia muszą mieć tego samego zleceniodawcę"));
    // A missing currency is recorded as PLN, so an order without one agrees with an order that
    // stores "PLN".
    _same(common, QStringLiteral("currency"),
          is_empty(row[CURRENCY]) ? QVariant(QStringLiteral("PLN")) : row[CURRENCY],
          QStringLiteral("Wszystkie wybrane zlecenia muszą mieć tę samą walutę"));
    _same(common, QStringLiteral("payed"), row[PAYED],
          QStringLiteral("Wszystkie wybrane zlecenia muszą mieć taki sam status płatności"));
    _same(common, QStringLiteral("payment_type"), row[PAYMENT_TYPE],
          QStringLiteral("Wszystkie wybrane zlecenia muszą mieć taki sam rodzaj płatności"));
    // Null, "" and 0 are made one null, so orders without a number agree with each other. An order
    // without a number still differs from one that has it, and the two are refused together.
    _same(common, QStringLiteral("invoice_id"),
          is_empty(row[INVOICE_ID]) ? QVariant() : row[INVOICE_ID],
          QStringLiteral("Zlecenia posiadają różne numery faktur."));
}

base::InvoiceClient client_of(const OrderRow& row)
{
    // A customer type outside the table falls back to FIRM. The name below stays a text even when
    // empty, while the other fields become absent.
    const auto kind = find_in(CUSTOMER_TYPES, row[CUSTOMER_TYPE]);
    return {
        .name = row.text(NAME),
        .street = text_or_absent(row[STREET]),
        .city = text_or_absent(row[CITY]),
        .postal_code = text_or_absent(row[CODE]),
        .country = text_or_absent(row[COUNTRY]),
        .customer_type = kind == CUSTOMER_TYPES.end() ? base::FIRM : kind->second,
        .tax_id = text_or_absent(row[NIP]),
        .prefix_UE = text_or_absent(row[PREFIX_UE]),
        .email = text_or_absent(row[EMAIL]),
        .phone_number = text_or_absent(row[PHONE]),
    };
}

QString polish_name(const OrderRow& row)
{
    const QString type = row.text(TRANSLATION_TYPE);
    // "Poświadczenie" is a noun and needs the genitive "tłumaczenia"; the other types are
    // adjectives before "tłumaczenie". "Pisemne zwykłe" with "z polskiego na angielski" and the
    // document "akt" first gives "Pisemne zwykłe tłumaczenie z polskiego na angielski: akt", then
    // loses "zwykłe" at the end.
    QString name = type +
                   (type == u"Poświadczenie" ? QStringLiteral(" tłumaczenia ")
                                             : QStringLiteral(" tłumaczenie ")) +
                   row.text(TRANSLATION_COMB);
    if (const QString document = row.text(DOCUMENT_TYPE); !document.isEmpty())
        name += QStringLiteral(": ") + document;
    return name.replace(QStringLiteral("Pisemne zwykłe"), QStringLiteral("Pisemne"));
}

QString copy_name(const OrderRow& row)
{
    QString name = QStringLiteral("Poświadczona kopia tłumaczenia");
    if (const QString document = row.text(DOCUMENT_TYPE); !document.isEmpty())
        name += QStringLiteral(" (") + document + u')';
    return name;
}

// Both append_lines and main_price_source hand this map to the pricing functions, so the price and
// the field blamed for it come from the same input.
pricing::RowMap price_fields(const OrderRow& row)
{
    return {
        {QStringLiteral("page_count"), row[PAGE_COUNT]},
        {QStringLiteral("page_price"), row[PAGE_PRICE]},
        {QStringLiteral("count_type"), row[COUNT_TYPE]},
        {QStringLiteral("copies"), row[COPIES]},
        {QStringLiteral("final_price"), row[FINAL_PRICE]},
        {QStringLiteral("delivery_price"), row[DELIVERY_PRICE]},
        {QStringLiteral("delivery_on_bill"), row[DELIVERY_ON_BILL]},
    };
}

// The stored field behind the main line's price. An order billed as one
// document is priced from its final price less the delivery, so an
// unreadable delivery can be the one at fault.
Column main_price_source(const OrderRow& row)
{
    // No document price means the line is priced by the page. The result serves only the refusal
    // message, though it is worked out for every order, being an argument of amount.
    if (!pricing::document_price(price_fields(row)))
        return PAGE_PRICE;
    // With a finite final price, what remains to spoil the difference is the delivery subtracted
    // from it.
    return std::isfinite(utils::to_number(row[FINAL_PRICE])) ? DELIVERY_PRICE : FINAL_PRICE;
}

// A percentage becomes a fraction: "23" gives 0.23. "0" gives a rate of 0, which is not the same
// as no rate at all.
std::optional<double> vat_rate_of(const OrderRow& row, bool vatPayer)
{
    const QString text = pycompat::strip(row.text(VAT));
    // This comes before the parsing, so an unreadable rate is not refused when the translator is
    // no VAT payer.
    if (!vatPayer || text.isEmpty())
        return std::nullopt;
    const auto percent = pycompat::parse_float(text);
    if (!percent || !std::isfinite(*percent)) {
        throw errors::InvalidValue(QStringLiteral("Nieprawidłowa stawka VAT „%1” w zleceniu %2.")
                                       .arg(row.text(VAT), row.text(ORDER_ID)));
    }
    return *percent / 100.0;
}

// Adds one to three lines per order, in the order main service, copies, delivery. The first two
// share rate, unit and PKWiU; the delivery has its own unit and no PKWiU.
void append_lines(QList<base::InvoiceLine>& lines, const OrderRow& row, bool vatPayer)
{
    // Page count, page price, count type and copies are read from this priced form, whereas the
    // copy price and the delivery come straight from the row.
    const pricing::RowMap priced = pricing::as_invoice_line(price_fields(row));
    const auto unit = find_in(UNITS, utils::as_text(priced.value(u"count_type")));
    const Unit& units = unit == UNITS.end() ? DEFAULT_UNIT : unit->second;
    const std::optional<double> rate = vat_rate_of(row, vatPayer);
    const std::optional<QString> pkwiu = text_or_absent(row[PKWIU]);

    // Checked before its reuse in the copies line, so bad pages are blamed on the page count and
    // not on the copies.
    const double pages = row.amount(utils::to_number(priced.value(u"page_count")), PAGE_COUNT);
    lines.append({
        .vat_rate = rate,
        .quantity = pages,
        .base_price =
            row.amount(utils::to_number(priced.value(u"page_price")), main_price_source(row)),
        .full_name = polish_name(row),
        .en_full_name = translate_type(row.text(TRANSLATION_TYPE)) + u' ' +
                        translate_combo(row.text(TRANSLATION_COMB)),
        .unit = units.unit.toString(),
        .en_unit = units.en_unit.toString(),
        .using_VAT = vatPayer,
        .pkwiu = pkwiu,
    });

    // NaN differs from 0, so an undefined number of copies enters the branch and is refused by
    // amount. The quantity counts copied pages: 5 pages in 2 copies make 10.
    if (const double copies = utils::to_number(priced.value(u"copies")); copies != 0) {
        lines.append({
            .vat_rate = rate,
            .quantity = row.amount(pages * copies, COPIES),
            .base_price = row.amount(utils::to_number(row[PAGE_COPY_PRICE]), PAGE_COPY_PRICE),
            .full_name = copy_name(row),
            .en_full_name = QStringLiteral("Sworn translation copy"),
            .unit = units.unit.toString(),
            .en_unit = units.en_unit.toString(),
            .using_VAT = vatPayer,
            .pkwiu = pkwiu,
        });
    }

    const double delivery = utils::to_number(row[DELIVERY_PRICE]);
    // The flag must be exactly "TAK". A zero or negative delivery gives no line, while an infinite
    // one passes this test and is refused by amount.
    if (row.text(DELIVERY_ON_BILL) == u"TAK" && delivery > 0) {
        lines.append({
            .vat_rate = rate,
            .quantity = 1,
            .base_price = row.amount(delivery, DELIVERY_PRICE),
            .full_name = QStringLiteral("Przesyłka"),
            .en_full_name = QStringLiteral("Shipment"),
            .unit = QStringLiteral("przesyłka"),
            .en_unit = QStringLiteral("shipment"),
            .using_VAT = vatPayer,
        });
    }
}

// The row's invoice date moved by its payment term, cut toward zero.
QDate due_date_of(const OrderRow& row, const QDate& invoiceDate)
{
    // Beyond the span of the calendar no due date can come out.
    constexpr double MAX_DAYS = 10000 * 366;
    // NaN and infinity fail this comparison as well, and the bound keeps the cast to qint64
    // defined. The cast cuts: 14.9 days count as 14, -0.5 as 0.
    if (const double days = utils::to_number(row[PAYMENT_DAYS]); std::abs(days) < MAX_DAYS) {
        const QDate due = invoiceDate.addDays(qint64(days));
        // Years 1 to 9999 are the range of Python's date; anything outside falls through to the
        // refusal below.
        if (due.year() >= 1 && due.year() <= 9999)
            return due;
    }
    row.refuse(QStringLiteral("Nieprawidłowa liczba dni płatności „%1” w zleceniu %2."),
               PAYMENT_DAYS);
}

// Running maxima over the orders. They start at EARLIEST so that the first row replaces them.
struct Dates {
    QDate invoice = EARLIEST;
    QDate delivery = EARLIEST;
    QDate payment = EARLIEST;

    void fold(const OrderRow& row, const QDate& today)
    {
        const QDate rowDate = *utils::parse_date(row[INVOICE_DATE], today);
        invoice = std::max(invoice, rowDate);
        // The term counts from this order's own date, not from the latest one so far. Orders of 1
        // March with 30 days and 10 March with 7 days give the invoice date 10 March and the
        // payment date 31 March.
        payment = std::max(payment, due_date_of(row, rowDate));
        delivery = std::max(delivery, *utils::parse_date(row[END_DATE], rowDate));
    }
};

} // namespace

BuiltInvoice build_invoice_document(const QVariantList& ids)
{
    // An empty selection is refused before the database is touched, with a message distinct from
    // the one for ids that match no row.
    if (ids.isEmpty())
        throw InvoiceDataError(QStringLiteral("Nie wybrano żadnego zlecenia!"));
    // The VAT status and today's date are read once, so all lines agree even if the setting or the
    // day changes during the loop.
    const bool vatPayer = using_vat();
    const QDate today = clock_::today();

    QHash<QString, QVariant> common;
    std::optional<base::InvoiceClient> client;
    QList<base::InvoiceLine> lines;
    Dates dates;
    // Only placeholders enter the SQL text; the ids are passed beside it. An id given twice still
    // yields one row, as "in" tests membership.
    QSqlQuery query = db::exec_query(INVOICE_SELECT.arg(db::placeholders(ids.size())), ids);
    while (query.next()) {
        const OrderRow row(query);
        // Runs before the row adds anything, so orders that do not belong together are reported
        // ahead of a bad amount in the later one.
        check_shared_values(common, row);
        // The first row's client can stand for all of them, because the check above ties later
        // rows to the same customer id.
        if (!client)
            client = client_of(row);
        append_lines(lines, row, vatPayer);
        dates.fold(row, today);
    }
    if (!client)
        throw InvoiceDataError(QStringLiteral("Błąd. Brak pozycji na fakturze!"));

    // At least one row was read, so the shared keys are all present. A null recorded for orders
    // without a number becomes an absent number.
    const std::optional<QString> number =
        text_or_absent(common.value(QStringLiteral("invoice_id")));
    base::InvoiceDocument document{
        .client = *client,
        .lines = lines,
        .invoice_date = dates.invoice,
        .delivery_date = dates.delivery,
        .payment_date = dates.payment,
        .payment_type = utils::as_text(common.value(QStringLiteral("payment_type"))),
        .currency = utils::as_text(common.value(QStringLiteral("currency"))),
        .number = number,
        .paid = utils::as_text(common.value(QStringLiteral("payed"))) == u"TAK",
        .is_export = is_export_country(client->country),
        .vat_exemption_basis = vatPayer ? std::nullopt : std::optional(vat_exemption_basis()),
    };
    return {std::move(document), common.value(QStringLiteral("customer")).toLongLong()};
}

bool using_vat()
{
    QSqlQuery query = db::exec_query(QStringLiteral("select using_VAT from translator"));
    // The comparison is case-sensitive, and a missing translator row means no VAT payer.
    return query.next() && utils::as_text(query.value(0)) == QStringLiteral("tak");
}

QString vat_exemption_basis()
{
    QSqlQuery query = db::exec_query(QStringLiteral("select vat_exemption_basis from translator"));
    // Trimmed before the test for emptiness, so a basis made only of spaces also gives way to the
    // default.
    const QString basis =
        query.next() ? pycompat::strip(utils::as_text(query.value(0))) : QString();
    return basis.isEmpty() ? vat_rules::DEFAULT_EXEMPTION_BASIS : basis;
}

bool is_export_country(const std::optional<QString>& country)
{
    // An absent country turns into "", which HOME_COUNTRIES lists, so it counts as home; " Polska
    // " becomes "polska" and does too.
    const QString home = pycompat::strip(country.value_or(QString())).toLower();
    return std::find(HOME_COUNTRIES.begin(), HOME_COUNTRIES.end(), home) == HOME_COUNTRIES.end();
}

QString translate_type(const QString& label)
{
    const auto found = std::find_if(TRANSLATION_TYPES_EN.begin(), TRANSLATION_TYPES_EN.end(),
                                    [&](const Naming& type) { return type.polish == label; });
    return found == TRANSLATION_TYPES_EN.end() ? QStringLiteral("Translation")
                                               : found->english.toString();
}

QString _language_en(const std::optional<QString>& language, const QString& fallback)
{
    if (!language)
        return fallback;
    const auto found = std::find_if(LANGUAGES_EN.begin(), LANGUAGES_EN.end(),
                                    [&](const Naming& entry) { return entry.polish == *language; });
    if (found != LANGUAGES_EN.end())
        return found->english.toString();
    // A language that is present but empty is treated like a missing one.
    return language->isEmpty() ? fallback : *language;
}

QString translate_combo(const QString& text)
{
    // The words are fallbacks for a language that is not recognised: in "z polskiego na angielski"
    // the second word stands for the source and the last for the target. A single word can
    // therefore serve only as the target, with "-" as the source.
    const QStringList words = split_words(text);
    const QString source = _language_en(utils::get_source_language(text),
                                        words.size() >= 2 ? words[1] : QStringLiteral("-"));
    const QString target = _language_en(utils::get_target_language(text),
                                        words.isEmpty() ? QStringLiteral("-") : words.last());
    return QStringLiteral("from ") + source + QStringLiteral(" to ") + target;
}

void _same(QHash<QString, QVariant>& values, const QString& key, const QVariant& value,
           const QString& message)
{
    // Looks the key up instead of reading its value, since a recorded null must count as seen: a
    // later row with a real value then differs from it.
    const auto stored = values.constFind(key);
    if (stored == values.cend())
        values.insert(key, value);
    else if (!same_value(*stored, value))
        throw InvoiceDataError(message);
}

} // namespace accounting::builder
