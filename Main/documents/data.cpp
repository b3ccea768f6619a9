/*
 * Gathers the database rows behind a printout and turns them into template variables.
 * generateArgumentsJinja comes first: it reads the orders, looks up customers by the ids found in
 * them, adds the translator row and has get_invoice_data total the orders together and per invoice
 * number. template_variables then works on the finished TemplateData alone, without a query,
 * passing values through the value_of and dict_of overloads, which turn NULLs and invalid dates
 * into None. It depends on the customer list not being empty, which the first step ensures by
 * refusing such data.
 */
#include "Main/documents.h"

#include "Main/accounting/builder.h"
#include "Main/db.h"
#include "Main/errors.h"
#include "Main/utils.h"

#include <QHash>
#include <QSqlRecord>

#include <algorithm>

namespace documents {

namespace {

// Bool, double and text are not whole numbers here, even when they would convert to one. A variant
// can carry an integer type and still be null, so the type alone does not decide.
bool is_whole_number(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return !value.isNull();
    default:
        return false;
    }
}

// Ids are compared as whole numbers: a customer_id of another type names no customer.
bool same_id(const QVariant& a, const QVariant& b)
{
    // Both sides are widened to 64 bits, so an Int 5 matches a LongLong 5, while the text "5"
    // matches nothing.
    return is_whole_number(a) && is_whole_number(b) && a.toLongLong() == b.toLongLong();
}

// Python's equality of the values a column holds: NULL equals only NULL,
// and values of different types differ.
bool same_value(const QVariant& a, const QVariant& b)
{
    // Nulls are settled first, whatever their type. The type test below is needed because
    // QVariant's own comparison would find the whole number 1 equal to the double 1.0.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.typeId() == b.typeId() && a == b;
}

// Collects each customer_id once, in the order of first appearance. A NULL is kept as an id of its
// own, so an order without a customer beside one of customer 3 gives two ids and counts as several
// customers.
QVariantList distinct_customer_ids(const QList<pricing::RowMap>& translations)
{
    QVariantList ids;
    for (const pricing::RowMap& row : translations) {
        const QVariant id = row.value(u"customer_id");
        if (std::none_of(ids.cbegin(), ids.cend(),
                         [&](const QVariant& known) { return same_value(known, id); }))
            ids << id;
    }
    return ids;
}

// The rows by invoice number (NULL and empty alike), in the order of each
// number's first row.
QList<QList<pricing::RowMap>> group_by_invoice(const QList<pricing::RowMap>& translations)
{
    QList<QList<pricing::RowMap>> groups;
    // Holds indexes into groups rather than pointers, since appending may move the groups. Rows
    // numbered A, B, A end up as two groups: the first and third row, then the second.
    QHash<QString, qsizetype> position;
    for (const pricing::RowMap& row : translations) {
        const QString key = utils::as_text(row.value(u"invoice_id"));
        const auto found = position.constFind(key);
        if (found != position.cend()) {
            groups[*found] << row;
            continue;
        }
        // The size before the append is the index the new group is about to get, so the two lines
        // must keep this order.
        position.insert(key, groups.size());
        groups.append({row});
    }
    return groups;
}

// No list and an empty list differ: without a list there is no condition and the whole table is
// read, while a list always adds the condition, with as many placeholders as there are ids.
QString table_statement(const QString& table_name, const std::optional<QVariantList>& id_list)
{
    QString sql = QStringLiteral("select * from ") + table_name;
    if (!id_list)
        return sql;
    return sql + QStringLiteral(" where id in (") + db::placeholders(id_list->size()) + u')';
}

// The null test has to come first: a NULL in a numeric column would otherwise reach the template
// as 0 instead of None. Types not named here are passed as their text form.
jinja::Value value_of(const QVariant& value)
{
    if (value.isNull())
        return nullptr;
    if (is_whole_number(value))
        return value.toLongLong();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return value.toString();
    }
}

jinja::Value value_of(const QDate& date)
{
    if (!date.isValid())
        return nullptr;
    return date.toString(Qt::ISODate);
}

jinja::Dict dict_of(const pricing::RowMap& row)
{
    jinja::Dict dict;
    for (const auto& [column, value] : row.entries())
        dict.insert(column, value_of(value));
    return dict;
}

// Templates look these keys up by text, so the compiler does not notice when a key is renamed and
// a template still asks for the old one.
jinja::Value summary_of(const QList<VatSummaryEntry>& summary)
{
    std::vector<jinja::Value> items;
    for (const VatSummaryEntry& entry : summary) {
        jinja::Dict dict;
        dict.insert(QStringLiteral("VAT"), entry.VAT);
        dict.insert(QStringLiteral("rate"), entry.rate);
        dict.insert(QStringLiteral("netto"), entry.netto);
        dict.insert(QStringLiteral("brutto"), entry.brutto);
        items.emplace_back(std::move(dict));
    }
    return jinja::Value::list(std::move(items));
}

// Stored values and dates go through value_of and may become None; the computed amounts are
// inserted directly as doubles, so a whole amount such as 100 is still a float in the template.
jinja::Dict dict_of(const InvoiceRecord& record)
{
    jinja::Dict dict;
    dict.insert(QStringLiteral("currency"), value_of(record.currency));
    dict.insert(QStringLiteral("payment_type"), value_of(record.payment_type));
    dict.insert(QStringLiteral("summary"), summary_of(record.summary));
    dict.insert(QStringLiteral("final_price"), record.final_price);
    dict.insert(QStringLiteral("final_price_words"), record.final_price_words);
    dict.insert(QStringLiteral("payment_date"), value_of(record.payment_date));
    dict.insert(QStringLiteral("invoice_date"), value_of(record.invoice_date));
    dict.insert(QStringLiteral("start_date"), value_of(record.start_date));
    dict.insert(QStringLiteral("delivery_date"), value_of(record.delivery_date));
    dict.insert(QStringLiteral("payment_days"), value_of(record.payment_days));
    dict.insert(QStringLiteral("author_tax"), record.author_tax);
    dict.insert(QStringLiteral("author_tax_cost"), record.author_tax_cost);
    dict.insert(QStringLiteral("final_price_without_cost"), record.final_price_without_cost);
    dict.insert(QStringLiteral("tax_rate"), record.tax_rate);
    dict.insert(QStringLiteral("tax"), record.tax);
    dict.insert(QStringLiteral("final_price_without_tax"), record.final_price_without_tax);
    dict.insert(QStringLiteral("final_price_without_tax_words"),
                record.final_price_without_tax_words);
    dict.insert(QStringLiteral("id"), value_of(record.id));
    return dict;
}

} // namespace

QList<pricing::RowMap> get_table_data(const QString& table_name,
                                      const std::optional<QVariantList>& id_list)
{
    // Without a list nothing is bound, which agrees with a statement that has no placeholders.
    QSqlQuery query =
        db::exec_query(table_statement(table_name, id_list), id_list.value_or(QVariantList()));
    // Column names are fetched once for the whole result; the loop below pairs them with the
    // values by position, which also sets the column order of each row.
    const QSqlRecord fields = query.record();
    QList<pricing::RowMap> rows;
    while (query.next()) {
        pricing::RowMap row;
        for (int i = 0; i < fields.count(); ++i)
            row.set(fields.fieldName(i), query.value(i));
        rows << row;
    }
    return rows;
}

// The pointer leads into the customers list and is valid only while that list is unchanged.
// template_variables relies on this to work out the customer's index.
const pricing::RowMap* TemplateData::customer_of(const pricing::RowMap& translation) const
{
    const QVariant id = translation.value(u"customer_id");
    const auto found =
        std::find_if(customers.cbegin(), customers.cend(), [&](const pricing::RowMap& customer) {
            return same_id(customer.value(u"id"), id);
        });
    return found == customers.cend() ? nullptr : &*found;
}

std::optional<TemplateData> generateArgumentsJinja(TemplateDataHost& main_window,
                                                   const QVariantList& id_list, bool bill,
                                                   bool verify, bool invoice_lines,
                                                   const QDate& today)
{
    TemplateData data;
    data.id_list = id_list;
    if (data.id_list.isEmpty()) {
        // Selected ids arrive as texts, so the id_list a template sees then holds strings, whereas
        // ids given by the caller keep their own type.
        for (const QString& id : main_window.getSelectedTranslations())
            data.id_list << id;
    }
    data.translations = get_table_data(QStringLiteral("translation"), data.id_list);
    // Done before totals and grouping, so the rows shown and the amounts summed come from the same
    // repriced orders.
    if (invoice_lines) {
        for (pricing::RowMap& row : data.translations)
            row = pricing::as_invoice_line(row);
    }
    // Tested before the customers are looked up: with no orders there are no customer ids either,
    // and the user would be told of a missing customer instead.
    if (data.translations.isEmpty()) {
        main_window.logError(QStringLiteral("Nie wybrano żadnego zlecenia!"));
        return std::nullopt;
    }
    const QVariantList customer_ids = distinct_customer_ids(data.translations);
    if (customer_ids.size() > 1 && verify) {
        main_window.logError(QStringLiteral("Tłumaczenia nie należą do tego samego klienta!"));
        return std::nullopt;
    }
    data.customers = get_table_data(QStringLiteral("customer"), customer_ids);
    // Refuses only when no customer at all is found. With `verify` off and customers 3 and 7 asked
    // for, a missing 7 is let through and its orders get no customer.
    if (data.customers.isEmpty()) {
        main_window.logError(QStringLiteral("Nie znaleziono klienta wybranych zleceń."));
        return std::nullopt;
    }
    const QList<pricing::RowMap> translators = get_table_data(QStringLiteral("translator"));
    if (translators.isEmpty()) {
        main_window.logError(QStringLiteral("Brak danych tłumacza w bazie danych."));
        return std::nullopt;
    }
    data.translator = translators.front();
    // Set on the copy in memory, in place of whatever the row held under this name.
    data.translator.set(QStringLiteral("vat_exemption_basis"),
                        accounting::builder::vat_exemption_basis());
    data.today = today;

    // One rate serves the overall record and every group, so their taxes are worked out alike.
    const double rate = utils::to_number(data.translator.value(u"default_tax"), DEFAULT_INCOME_TAX);
    // get_invoice_data requires a non-empty list; the check above ensures that for the whole, and
    // a group is created with its first row. If any call throws, the partly filled data is
    // dropped.
    try {
        data.invoice = get_invoice_data(data.translations, bill, rate, today);
        for (const QList<pricing::RowMap>& group : group_by_invoice(data.translations))
            data.invoices << get_invoice_data(group, bill, rate, today);
    } catch (const errors::InvalidValue& error) {
        main_window.logError(error.message());
        return std::nullopt;
    }
    return data;
}

// `data` must hold at least one customer, since the first is taken without a test.
jinja::Dict template_variables(const TemplateData& data)
{
    jinja::Dict variables;
    std::vector<jinja::Value> ids;
    for (const QVariant& id : data.id_list)
        ids.push_back(value_of(id));
    variables.insert(QStringLiteral("id_list"), jinja::Value::list(std::move(ids)));

    // Each customer's map is made once and shared by its orders.
    std::vector<jinja::Value> customers;
    // Built in the order of data.customers, so that an index into one list fits the other.
    for (const pricing::RowMap& customer : data.customers)
        customers.emplace_back(dict_of(customer));
    std::vector<jinja::Value> translations;
    translations.reserve(std::size_t(data.translations.size()));
    for (const pricing::RowMap& row : data.translations) {
        jinja::Dict dict = dict_of(row);
        // The distance of this pointer from the start of data.customers is the index of the ready
        // map: the second customer gives 1. An order whose customer is gone gets None.
        const pricing::RowMap* customer = data.customer_of(row);
        dict.insert(QStringLiteral("customer"),
                    customer ? customers[std::size_t(customer - data.customers.data())]
                             : jinja::Value(nullptr));
        translations.emplace_back(std::move(dict));
    }
    variables.insert(QStringLiteral("translations"), jinja::Value::list(std::move(translations)));
    // Copied before the next line moves the vector away; afterwards `customers` can no longer be
    // read.
    const jinja::Value first_customer = customers.front();
    variables.insert(QStringLiteral("customers"), jinja::Value::list(std::move(customers)));
    variables.insert(QStringLiteral("customer"), first_customer);
    variables.insert(QStringLiteral("translator"), dict_of(data.translator));
    variables.insert(QStringLiteral("today"), value_of(data.today));
    variables.insert(QStringLiteral("invoice"), dict_of(data.invoice));
    std::vector<jinja::Value> invoices;
    for (const InvoiceRecord& record : data.invoices)
        invoices.emplace_back(dict_of(record));
    variables.insert(QStringLiteral("invoices"), jinja::Value::list(std::move(invoices)));
    return variables;
}

} // namespace documents
