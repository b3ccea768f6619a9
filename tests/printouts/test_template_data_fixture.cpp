// The contexts the default templates are tested with must be what the real
// data gives: each scenario's rows are stored, and the template variables
// made from them must match the fixture value for value and type for type.
#include "Main/documents.h"

#include "support/gui/messagerecorder.h"
#include "support/gui/windowfixture.h"
#include "support/printoutfixture.h"

#include <gtest/gtest.h>

namespace {

using testenv::Json;

// How `actual` differs from `expected` at `path`: kind (1 and 1.0 differ),
// value, or key order; empty when alike.
std::string difference(const Json& expected, const jinja::Value& actual, const std::string& path)
{
    // Called only where a check fails, so neither side is turned into text for values that match.
    const auto mismatch = [&] {
        return path + ": expected " + expected.dump() + ", got " +
               jinja::repr(actual).toStdString();
    };
    // The expected kind selects the check, and the actual value must be of that kind before its
    // content is read. Hence true doesn't match 1, and no accessor is used on a value of another
    // kind.
    switch (expected.type()) {
    case Json::value_t::null:
        return actual.isNone() ? "" : mismatch();
    case Json::value_t::boolean:
        return actual.isBool() && actual.asBool() == expected.get<bool>() ? "" : mismatch();
    // The JSON parser marks non-negative whole numbers as unsigned and negative ones as signed, so
    // both labels are needed for one kind of template integer.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return actual.isInt() && actual.asInt() == expected.get<std::int64_t>() ? "" : mismatch();
    case Json::value_t::number_float:
        // Exact on purpose: there is no tolerance, so a sum that is rounded differently shows up
        // as a difference.
        return actual.isFloat() && actual.asDouble() == expected.get<double>() ? "" : mismatch();
    case Json::value_t::string:
        return actual.isString() && actual.asString() == testenv::text(expected) ? "" : mismatch();
    case Json::value_t::array: {
        // The sizes are compared first, which keeps the index below within both lists.
        if (!actual.isList() || actual.items().size() != expected.size())
            return mismatch();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::string found =
                difference(expected[i], actual.items()[i], path + "[" + std::to_string(i) + "]");
            // Stops at the first difference and passes it up unchanged; its path already names the
            // place, such as variables.translations[0].id.
            if (!found.empty())
                return found;
        }
        return "";
    }
    case Json::value_t::object: {
        // Equal sizes let `entry` move along with the expected keys without running past the end.
        if (!actual.isDict() || actual.asDict().size() != qsizetype(expected.size()))
            return mismatch();
        auto entry = actual.asDict().begin();
        // Keys are paired by position, not looked up, so the same keys in another order count as a
        // difference.
        for (const auto& [key, value] : expected.items()) {
            const std::string at = path + "." + key;
            if (!entry->first.isString() || entry->first.asString().toStdString() != key)
                return at + ": key out of order, got " + jinja::repr(entry->first).toStdString();
            const std::string found = difference(value, entry->second, at);
            if (!found.empty())
                return found;
            // Reached only when key and value both match.
            ++entry;
        }
        return "";
    }
    default:
        return path + ": unexpected value in the fixture";
    }
}

// Turns a fixture value into what is bound to a statement or passed as an id. Whole numbers become
// qint64, so their type survives the round trip; null ends in the default branch as an invalid
// QVariant, which Qt treats as SQL NULL.
QVariant stored(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return qint64(value.get<std::int64_t>());
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return testenv::text(value);
    default:
        return {};
    }
}

// Cuts at the first double underscore, so "x__faktura" gives "x". A name without one is returned
// whole, because find() then gives npos. Scenario names themselves must not contain it, since the
// test puts the parts together again.
std::string scenarioOf(const std::string& context)
{
    return context.substr(0, context.find("__"));
}

// A scenario has a context for each kind of printout and would turn up several times. Repeats are
// left out, keeping the order of first appearance, because gtest needs distinct test names.
std::vector<std::string> scenarioNames()
{
    std::vector<std::string> names;
    for (const std::string& context : testenv::printoutContextNames()) {
        if (std::find(names.begin(), names.end(), scenarioOf(context)) == names.end())
            names.push_back(scenarioOf(context));
    }
    return names;
}

class FixtureScenario : public testenv::WindowFixture,
                        public testing::WithParamInterface<std::string> {
protected:
    // The row as the database holds it: without the entry templates get added.
    void store(const char* table, const Json& row)
    {
        // The three lists grow together, so the nth mark belongs to the nth column and value: a
        // row with id and name gives "(id,name) values (?,?)".
        QStringList columns;
        QStringList marks;
        QVariantList values;
        for (const auto& [column, value] : row.items()) {
            // This entry is a nested object that the template variables add to an order; the table
            // has no such column.
            if (column == "customer")
                continue;
            columns << QString::fromStdString(column);
            marks << QStringLiteral("?");
            values << stored(value);
        }
        // Table and column names come from the tests and the fixture and go into the text; values
        // are bound. The variable keeps the bytes alive for constData().
        const QByteArray statement =
            QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(QLatin1String(table), columns.join(u','), marks.join(u','))
                .toUtf8();
        sql(statement.constData(), values);
    }

    testenv::MessageRecorder boxes;
};

// Stores one scenario once and builds the variables for three kinds of printout from it, so the
// kinds differ only in the arguments of the call.
TEST_P(FixtureScenario, StoredRowsGiveTheFixturesVariables)
{
    // The plain printout holds the rows as stored; bills and invoices hold
    // their invoice lines.
    const Json& rows = testenv::printoutContext(GetParam() + "__zwykly")["variables"];
    // Leaves the fixture's translator as the only row of the table.
    sql("delete from translator");
    store("translator", rows["translator"]);
    for (const Json& customer : rows["customers"])
        store("customer", customer);
    for (const Json& translation : rows["translations"])
        store("translation", translation);
    openWindow();

    // The fixture's own date is used, since values that depend on today could match on one day
    // only.
    const QDate today =
        QDate::fromString(testenv::text(testenv::printoutFixture()["today"]), Qt::ISODate);
    for (const char* kind : {"zwykly", "faktura", "rachunek"}) {
        SCOPED_TRACE(kind);
        const Json& expected = testenv::printoutContext(GetParam() + "__" + kind)["variables"];
        // The ids are passed with the types the fixture lists them in, because id_list is handed
        // through to the variables and compared by type.
        QVariantList ids;
        for (const Json& id : expected["id_list"])
            ids << stored(id);
        // Invoice lines are asked for with faktura and rachunek only. `kind` is made a string so
        // that the text is compared and not two pointers.
        auto data = documents::generateArgumentsJinja(*window, ids, false, true,
                                                      std::string(kind) != "zwykly", today);
        ASSERT_TRUE(data) << boxes.lines().join(u'\n').toStdString();
        // The printout command peeks a number only for orders without one.
        if (data->invoice.id.isNull())
            data->invoice.id = stored(expected["invoice"]["id"]);
        // Built after the number is filled in, because the variables are made from the data as it
        // stands at this moment.
        const jinja::Value variables = documents::template_variables(*data);
        // Comparing with an empty string makes a failure print the path and both values.
        EXPECT_EQ(difference(expected, variables, "variables"), "");
    }
    EXPECT_TRUE(boxes.lines().isEmpty()) << boxes.lines().join(u'\n').toStdString();
}

// The names are read from the fixture while gtest registers its tests, before any test is set up.
INSTANTIATE_TEST_SUITE_P(Scenarios, FixtureScenario, testing::ValuesIn(scenarioNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // Used as it is, so a scenario's name may hold only letters, digits
                             // and underscores.
                             return info.param;
                         });

} // namespace
