/*
 * Checks the inFakt accounting provider from the payload it builds to the bytes it sends, the
 * answers it accepts and the lines it logs. Payload tests call the building functions directly;
 * the others run a real HTTP exchange against a local fake server that refuses requests without
 * the right key. The fake has to exist before provider() is called, because provider() takes the
 * base address from the configuration at that moment. Most inputs start from one customer and one
 * invoice, which with() alters for a single case, so the expected texts throughout depend on those
 * shared values. Log capture is started before the calls whose lines are compared.
 */
#include "Main/accounting/infakt.h"

#include "Main/accounting/base.h"
#include "Main/accounting/builder.h"
#include "Main/accounting/client.h"
#include "Main/accounting/vat_rules.h"
#include "Main/config.h"
#include "Main/errors.h"
#include "Main/http.h"

#include "support/accountingfakes.h"
#include "support/fakehttp.h"
#include "support/logcapture.h"
#include "support/shorttimeouts.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

using namespace accounting;
using namespace accounting::infakt;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using testenv::failure;
using testenv::FakeHttpServer;
using testenv::keys_of;
using testenv::vat_line;

namespace {

// Shared by provider(), which sends it, by FakeInFakt, which compares it with the request header,
// and by the last test, which searches the log for it.
const QString KEY = QStringLiteral("kl-9f3a7c2e1b0d4c88");

// inFakt on a server of the test's own, at the address the registry takes
// from ZEQ_INFAKT_BASE_URL; a request without KEY in its header is refused.
class FakeInFakt : public testenv::FakeService {
public:
    // The first argument names the variable that carries the server's address to the
    // configuration, the second the path that belongs to the base address. The same path is put
    // before each route in on() and url(), so the three have to change together.
    FakeInFakt()
        : FakeService("ZEQ_INFAKT_BASE_URL", "/api/v3")
    {
    }

    // Registers a route by its path below the base address: "/clients.json" is served as
    // "/api/v3/clients.json". The handler is wrapped in the key check, so a test that gets its
    // prepared answer has also shown that the key arrived intact. The lambda holds its own copy of
    // the handler, since it runs later, when a request comes in.
    void on(const QByteArray& method, const QByteArray& path, FakeHttpServer::Handler handler)
    {
        server.on(method, "/api/v3" + path, [handler](const FakeHttpServer::Request& request) {
            if (request.header("X-inFakt-ApiKey") != KEY.toUtf8())
                return FakeHttpServer::Reply{401, {}, R"({"error":"Unauthorized"})"};
            return handler(request);
        });
    }

    // A fixed answer goes through the overload above, so it too is given only to a request with
    // the key. The reply is copied into the lambda and may be a temporary at the call.
    void on(const QByteArray& method, const QByteArray& path, const FakeHttpServer::Reply& reply)
    {
        on(method, path, [reply](const FakeHttpServer::Request&) { return reply; });
    }

    // Gives the full address as the provider logs it, for comparing log lines and for calling
    // _post directly.
    QString url(const QString& path) const { return FakeService::url("/api/v3" + path); }
};

// Builds a new provider at each call from the address configured at that time. A fake made after
// this call would not be reached by the provider returned here.
InFaktProvider provider(const QString& key = KEY)
{
    return InFaktProvider(key, config::infakt_base_url());
}

// A private person with Polish letters in the name, street and city, so that escaping and masking
// have something to act on. The values are spelled out again in the expected client body and in
// the answers of the log test; a change here has to be carried there.
base::InvoiceClient buyer()
{
    base::InvoiceClient client{"Łucja Żółkiewska", "ul. Wąska 7/3", "Gdańsk",
                               "80-831",           "Polska",        base::PERSON};
    client.tax_id = "5213000001";
    client.prefix_UE = "PL";
    client.email = "lucja@poczta.example";
    client.phone_number = "+48 601 202 303";
    return client;
}

// The sample invoice for buyer(), with a customer id set. Without that id the payload has no
// "client_id" key, which the tests of the key list rely on.
base::InvoiceDocument document()
{
    base::InvoiceDocument invoice = testenv::sample_invoice(buyer());
    invoice.client.external_id = "77";
    return invoice;
}

// Applies the change to a freshly built document, so cases in a table can't affect each other.
base::InvoiceDocument with(const std::function<void(base::InvoiceDocument&)>& change)
{
    return testenv::changed(document(), change);
}

// Returns a reference into the body passed in, which must outlive it. With a temporary body the
// caller has to copy the result into a value, as the tests that write
// invoice_of(provider().invoice_payload(...)) do; binding it to a reference there would leave it
// dangling.
const ordered_json& invoice_of(const ordered_json& body)
{
    return body.at("invoice");
}

// Picks the messages of one level in the order they were logged, without the level and logger name
// that LogCapture::lines() puts in front.
QStringList lines_at(const testenv::LogCapture& log, logs::Level level)
{
    QStringList lines;
    for (const logs::Record& record : log.records()) {
        if (record.level == level)
            lines.append(record.message);
    }
    return lines;
}

// Covers the key and the base address as the constructor takes them. A missing or empty key is
// refused with InvalidValue, while an address that is null or empty falls back to BASE_URL.
TEST(InFaktProvider, TheConstructorWantsAKeyAndSendsItTrimmed)
{
    for (const std::optional<QString>& key :
         {std::optional<QString>(), std::optional<QString>("")}) {
        try {
            // The braces matter: with parentheses this statement would declare a new variable
            // called key instead of constructing a provider from the loop's key.
            InFaktProvider{key};
            ADD_FAILURE() << "accepted";
        } catch (const base::AccountingProviderError&) {
            // The first matching handler wins, so this one stands before the InvalidValue handler
            // to catch a provider error by its own type and report it.
            ADD_FAILURE() << "a provider error";
        } catch (const errors::InvalidValue& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Brak klucza API do księgowości"));
        }
    }
    // The test is on the key as given: blanks alone make an empty key.
    EXPECT_EQ(InFaktProvider(QStringLiteral(" \t")).api_key(), QString());
    EXPECT_EQ(InFaktProvider(" \t" + KEY + "\n ").api_key(), KEY);

    const InFaktProvider plain(KEY);
    EXPECT_EQ(plain.base_url(), QStringLiteral("https://api.infakt.pl/api/v3"));
    EXPECT_EQ(plain.code(), QStringLiteral("INFAKT"));
    EXPECT_TRUE(plain.requires_client_id());
    EXPECT_FALSE(plain.pdf_by_number());
    EXPECT_EQ(InFaktProvider(KEY, QString()).base_url(), QString::fromLatin1(BASE_URL));
    {
        // The inner block ends the life of this setting before the fake below puts its own address
        // in the same variable.
        const testenv::ScopedEnv empty("ZEQ_INFAKT_BASE_URL", QByteArray());
        EXPECT_EQ(provider().base_url(), QString::fromLatin1(BASE_URL));
    }
    // An address given explicitly is kept as it stands, including its final slash.
    EXPECT_EQ(InFaktProvider(KEY, QStringLiteral("https://sandbox.test/api/v3/")).base_url(),
              QStringLiteral("https://sandbox.test/api/v3/"));

    FakeInFakt fake;
    // The fake compares the header with KEY exactly, so the id 5 can only come back if the spaces
    // and the tab around the key were removed before sending. This checks the header on the wire,
    // where the lines above check only api_key().
    fake.on("POST", "/clients.json", FakeHttpServer::Reply{201, {}, R"({"id":5})"});
    EXPECT_EQ(provider("  " + KEY + "\t").create_client(buyer()).external_id, QStringLiteral("5"));
}

// The media type passed to _headers() sets both Accept and Content-type, the latter with the
// charset added; without an argument it is JSON. The comparison covers the order as well as the
// values.
TEST(InFaktProvider, ThreeHeadersInOrderWithTheKeyFirst)
{
    const InFaktProvider infakt(KEY);
    EXPECT_EQ(infakt._headers(),
              http::Headers({{"X-inFakt-ApiKey", KEY.toUtf8()},
                             {"Accept", "application/json"},
                             {"Content-type", "application/json; charset=UTF-8"}}));
    EXPECT_EQ(infakt._headers("application/pdf"),
              http::Headers({{"X-inFakt-ApiKey", KEY.toUtf8()},
                             {"Accept", "application/pdf"},
                             {"Content-type", "application/pdf; charset=UTF-8"}}));
}

TEST(InFaktPayload, AmountsGoInWholeGroszeWithTiesToEven)
{
    // Amounts are multiplied by 100 and rounded to the nearest integer, a tie going to the even
    // one. 19.99 gives 1998.9999999999998, which truncation would turn into 1998 instead of 1999.
    // 12.345 gives 1234.5 and goes down to the even 1234, while 0.135 gives 13.5 and goes up to
    // the even 14. Negative amounts mirror the positive ones.
    const struct {
        double value;
        qint64 grosze;
    } cases[] = {
        {45.5, 4550},
        {19.99, 1999}, // the product is just below 1999
        // The products are exact halves.
        {12.345, 1234},
        {0.135, 14},
        {0.125, 12},
        {-0.135, -14},
        {0, 0},
        {-0.0, 0},
        // The largest amount whose grosze a double holds exactly.
        {90071992547409.92, 9007199254740992},
        {-90071992547409.92, -9007199254740992},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(_grosze(c.value), c.grosze);
    }
}

TEST(InFaktPayload, LinesCarryTheirGroszeAndTaxSymbol)
{
    // Has a rate of 23 % but is flagged as not using VAT; the flag decides, so the symbol is "zw"
    // and the rate is ignored.
    base::InvoiceLine exempt = vat_line(1, 80, 0.23);
    exempt.using_VAT = false;
    // Fixes the quantity at 1, so a case varies only in its price and rate.
    const auto priced = [](double price, std::optional<double> rate) {
        return vat_line(1, price, rate);
    };
    // The symbol is the rate in whole percent, as text. 0.07 × 100 comes out as 7.000000000000001
    // and must still read "7". A rate of zero and a missing rate are different things: the first
    // gives "0", the second "zw". The unit price is the net price in grosze and isn't multiplied
    // by the quantity, so 2 × 50.0 gives 5000.
    const struct {
        const char* what;
        base::InvoiceLine line;
        qint64 price;
        const char* symbol;
    } cases[] = {
        {"2 × 50.0 at 23 %", vat_line(2, 50.0, 0.23), 5000, "23"},
        {"8 %", priced(10, 0.08), 1000, "8"},
        {"5 %", priced(10, 0.05), 1000, "5"},
        {"7 %, whose product is above 7", priced(10, 0.07), 1000, "7"},
        {"a payer's 0 %", priced(10, 0.0), 1000, "0"},
        {"no VAT payer, though a rate is given", exempt, 8000, "zw"},
        {"a payer's line without a rate", priced(10, std::nullopt), 1000, "zw"},
        {"45.5", priced(45.5, 0.23), 4550, "23"},
        {"19.99", priced(19.99, 0.23), 1999, "23"},
        {"12.345", priced(12.345, 0.23), 1234, "23"},
        {"0.135", priced(0.135, 0.23), 14, "23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ordered_json data = line_data(c.line);
        // keys_of lists the keys in the order they are stored, so this fixes the order of the
        // fields in the sent text as well as their names.
        EXPECT_EQ(keys_of(data), QStringList({"name", "unit", "quantity", "unit_net_price",
                                              "tax_symbol", "pkwiu"}));
        EXPECT_EQ(data["name"], "Tłumaczenie przysięgłe");
        EXPECT_EQ(data["unit"], "strona");
        EXPECT_TRUE(data["quantity"].is_number_float());
        EXPECT_EQ(data["quantity"], c.line.quantity);
        // Comparing JSON numbers ignores whether they are stored as integer or float, so 5000.0
        // would pass the next line. The stored type is checked separately because it decides
        // whether "5000" or "5000.0" is sent.
        EXPECT_TRUE(data["unit_net_price"].is_number_integer());
        EXPECT_EQ(data["unit_net_price"], c.price);
        EXPECT_EQ(data["tax_symbol"], c.symbol);
        EXPECT_EQ(data["pkwiu"], "74.30.11.0");

        // The English variant takes its name and unit from the line's English texts; the key
        // order, price, tax symbol and PKWiU have to match the Polish one.
        const ordered_json english = line_data_en(c.line);
        EXPECT_EQ(keys_of(english), keys_of(data));
        EXPECT_EQ(english["name"], "Sworn translation");
        EXPECT_EQ(english["unit"], "page");
        EXPECT_EQ(english["unit_net_price"], c.price);
        EXPECT_EQ(english["tax_symbol"], c.symbol);
        EXPECT_EQ(english["pkwiu"], "74.30.11.0");
    }
    EXPECT_EQ(client::json_body(line_data(vat_line(2, 50.0, 0.23))),
              R"({"name":"T\u0142umaczenie przysi\u0119g\u0142e","unit":"strona","quantity":2.0,)"
              R"("unit_net_price":5000,"tax_symbol":"23","pkwiu":"74.30.11.0"})");

    // A missing code and an empty one both become an empty string, so the key stays in place and
    // is never null.
    for (const std::optional<QString>& pkwiu :
         {std::optional<QString>(), std::optional<QString>("")}) {
        base::InvoiceLine line = vat_line(1, 10, 0.23);
        line.pkwiu = pkwiu;
        EXPECT_EQ(line_data(line)["pkwiu"], "");
    }
}

TEST(InFaktPayload, APersonIsSplitAtTheFirstSpaceAndACompanyKeepsItsName)
{
    // Only the plain space character divides a name, and only its first occurrence. "Jan
    // Kowalski" with two spaces leaves the second one at the start of the last name, and a leading
    // space makes the first name empty. A tab or a no-break space doesn't divide, so the whole
    // text becomes the first name.
    const struct {
        QString name;
        const char* first;
        const char* last;
    } people[] = {
        {"Jan Maria Kowalska", "Jan", "Maria Kowalska"},
        {"Kowalski", "Kowalski", ""},
        {" Jan Kowalski", "", "Jan Kowalski"},
        {"Jan  Kowalski", "Jan", " Kowalski"},
        {"Jan\tKowalski", "Jan\tKowalski", ""},
        {"Jan\u00a0Kowalski", "Jan\u00a0Kowalski", ""},
        {"", "", ""},
    };
    for (const auto& c : people) {
        SCOPED_TRACE(c.name.toStdString());
        base::InvoiceClient person = buyer();
        person.name = c.name;
        const ordered_json data = client_data(person);
        EXPECT_EQ(keys_of(data), QStringList({"nip", "street", "city", "postal_code", "country",
                                              "email", "phone_number", "first_name", "last_name",
                                              "business_activity_kind"}));
        EXPECT_EQ(data["first_name"], c.first);
        EXPECT_EQ(data["last_name"], c.last);
        EXPECT_EQ(data["business_activity_kind"], "private_person");
    }

    // A company with nothing but a name, whose unset fields have to appear as null instead of
    // being left out. The EU prefix and the customer id set below must not show up in the payload.
    base::InvoiceClient firm{"Biuro \"Ala\" Sp. z o.o.",
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             base::FIRM};
    firm.prefix_UE = "DE";
    firm.external_id = "77";
    // Objects of ordered_json keep their members in a sequence, so this equality also depends on
    // the order of the keys.
    EXPECT_EQ(client_data(firm), ordered_json({{"nip", nullptr},
                                               {"street", nullptr},
                                               {"city", nullptr},
                                               {"postal_code", nullptr},
                                               {"country", nullptr},
                                               {"email", nullptr},
                                               {"phone_number", nullptr},
                                               {"company_name", "Biuro \"Ala\" Sp. z o.o."},
                                               {"business_activity_kind", "other_business"}}));
    // Any kind but a person's is a company.
    firm.customer_type = std::nullopt;
    EXPECT_EQ(client_data(firm)["business_activity_kind"], "other_business");

    // The values pass through unchanged. The tax id is sent without the "PL" held in prefix_UE.
    const ordered_json person = client_data(buyer());
    EXPECT_EQ(person["nip"], "5213000001");
    EXPECT_EQ(person["street"], "ul. Wąska 7/3");
    EXPECT_EQ(person["city"], "Gdańsk");
    EXPECT_EQ(person["postal_code"], "80-831");
    EXPECT_EQ(person["country"], "Polska");
    EXPECT_EQ(person["email"], "lucja@poczta.example");
    EXPECT_EQ(person["phone_number"], "+48 601 202 303");
}

// Follows the fields that depend on the invoice's state. An unpaid invoice is a "draft" with a
// paid price of 0; a paid one has the status "paid" and carries its gross total in grosze.
TEST(InFaktPayload, TheInvoiceStatesItsDatesPaymentAndStatus)
{
    // Payment names are matched exactly: "przelew" with a capital P, an empty text and names
    // without a counterpart all become "other". The 12300 of the paid sample is 123.00, and
    // flagging its prices as gross doesn't change it.
    const struct {
        const char* what;
        base::InvoiceDocument invoice;
        const char* status;
        qint64 paid;
        const char* method;
    } cases[] = {
        {"unpaid", document(), "draft", 0, "transfer"},
        {"paid", with([](auto& d) { d.paid = true; }), "paid", 12300, "transfer"},
        {"paid, prices flagged gross: still net", with([](auto& d) {
             d.paid = true;
             d.gross_prices = true;
         }),
         "paid", 12300, "transfer"},
        {"paid, a payer's 0 % and an exempt line", with([](auto& d) {
             // The total adds three kinds of line: 3 × 0.1 net with 23 % is 0.369, the 0 % line
             // adds 10, and the exempt line adds 2 × 5 without its 23 %. That makes 20.37 after
             // rounding, so 2037 grosze.
             d.paid = true;
             d.lines = {vat_line(3, 0.1, 0.23), vat_line(1, 10, 0.0), vat_line(2, 5, 0.23)};
             d.lines[2].using_VAT = false;
         }),
         "paid", 2037, "transfer"},
        {"kompensata", with([](auto& d) { d.payment_type = "kompensata"; }), "draft", 0,
         "compensation"},
        {"karta", with([](auto& d) { d.payment_type = "karta"; }), "draft", 0, "card"},
        {"czek", with([](auto& d) { d.payment_type = "czek"; }), "draft", 0, "other"},
        {"płatność elektroniczna", with([](auto& d) { d.payment_type = "płatność elektroniczna"; }),
         "draft", 0, "other"},
        {"gotówka", with([](auto& d) { d.payment_type = "gotówka"; }), "draft", 0, "other"},
        {"Przelew", with([](auto& d) { d.payment_type = "Przelew"; }), "draft", 0, "other"},
        {"no payment type", with([](auto& d) { d.payment_type = ""; }), "draft", 0, "other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ordered_json body = provider().invoice_payload(c.invoice);
        EXPECT_EQ(keys_of(body), QStringList({"invoice"}));
        // A reference is enough here because body is a named object that lives to the end of the
        // loop pass.
        const ordered_json& invoice = invoice_of(body);
        EXPECT_EQ(keys_of(invoice), QStringList({"invoice_date", "sale_date", "payment_date",
                                                 "payment_method", "currency", "status",
                                                 "paid_price", "number", "services", "client_id"}));
        EXPECT_EQ(invoice["invoice_date"], "2024-03-05");
        EXPECT_EQ(invoice["sale_date"], "2024-03-04");
        EXPECT_EQ(invoice["payment_date"], "2024-03-19");
        EXPECT_EQ(invoice["payment_method"], c.method);
        EXPECT_EQ(invoice["currency"], "PLN");
        EXPECT_EQ(invoice["status"], c.status);
        // The type is checked apart from the value, since 12300 and 12300.0 compare equal as JSON
        // numbers.
        EXPECT_TRUE(invoice["paid_price"].is_number_integer());
        EXPECT_EQ(invoice["paid_price"], c.paid);
        EXPECT_TRUE(invoice["number"].is_null());
        // The expected list is built with line_data, whose output has its own test. What is
        // checked here is that each line of a domestic invoice is sent once, in order and in its
        // Polish form.
        ordered_json services = ordered_json::array();
        for (const base::InvoiceLine& line : c.invoice.lines)
            services.push_back(line_data(line));
        EXPECT_EQ(invoice["services"], services);
        EXPECT_EQ(invoice["client_id"], "77");
    }
}

// Checks which keys appear only under a condition and where they go: "vat_exemption_reason" before
// "client_id", and "locale" last. "number" is different, since it is present even when empty and
// is then null.
TEST(InFaktPayload, NumberExemptionCustomerAndExportEachAddOnlyWhatTheyHave)
{
    // The presets are taken from vat_rules, so a rewording there needs no change here. The basis
    // has to equal a preset's whole text: one added blank makes it the user's own basis, and no
    // reason is sent.
    const QList<vat_rules::ExemptionBasis>& presets = vat_rules::EXEMPTION_BASES();
    const QStringList always = {"invoice_date",   "sale_date", "payment_date",
                                "payment_method", "currency",  "status",
                                "paid_price",     "number",    "services"};
    // The expected number is a JSON value, so one column can hold both null and a text. The last
    // column lists the keys expected after the constant ones, in order.
    const struct {
        const char* what;
        base::InvoiceDocument invoice;
        ordered_json number;
        QStringList added;
    } cases[] = {
        {"an empty number", with([](auto& d) { d.number = ""; }), nullptr, {"client_id"}},
        {"the program's number",
         with([](auto& d) { d.number = "15/2024"; }),
         "15/2024",
         {"client_id"}},
        {"no customer id", with([](auto& d) { d.client.external_id.reset(); }), nullptr, {}},
        {"an empty customer id", with([](auto& d) { d.client.external_id = ""; }), nullptr, {}},
        {"the first preset",
         with([&](auto& d) { d.vat_exemption_basis = presets[0].text; }),
         nullptr,
         {"vat_exemption_reason", "client_id"}},
        {"the second preset",
         with([&](auto& d) { d.vat_exemption_basis = presets[1].text; }),
         nullptr,
         {"vat_exemption_reason", "client_id"}},
        {"a basis of the user's own",
         with([](auto& d) { d.vat_exemption_basis = "art. 43 ust. 1 pkt 29"; }),
         nullptr,
         {"client_id"}},
        {"a preset changed in its blanks",
         with([&](auto& d) { d.vat_exemption_basis = presets[0].text + ' '; }),
         nullptr,
         {"client_id"}},
        {"an empty basis",
         with([](auto& d) { d.vat_exemption_basis = ""; }),
         nullptr,
         {"client_id"}},
        {"export", with([](auto& d) { d.is_export = true; }), nullptr, {"client_id", "locale"}},
        {"export of an exempt translator without a customer id",
         with([&](auto& d) {
             d.is_export = true;
             d.client.external_id.reset();
             d.vat_exemption_basis = presets[1].text;
         }),
         nullptr,
         {"vat_exemption_reason", "locale"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The payload is a temporary, so its invoice is copied into a value here and not bound to
        // a reference.
        const ordered_json invoice = invoice_of(provider().invoice_payload(c.invoice));
        EXPECT_EQ(keys_of(invoice), always + c.added);
        EXPECT_EQ(invoice["number"], c.number);
        // The optional keys are looked up only after contains(), because operator[] on a const
        // JSON object must not be given a key that is absent. Whether they should be there is
        // settled by the key list above.
        if (invoice.contains("vat_exemption_reason")) {
            EXPECT_EQ(invoice["vat_exemption_reason"], 1);
        }
        if (invoice.contains("client_id")) {
            EXPECT_EQ(invoice["client_id"], "77");
        }
        if (c.invoice.is_export) {
            EXPECT_EQ(invoice["locale"], "en");
            // The expected array has one element because the sample invoice has one line. Export
            // switches the services to the English texts.
            EXPECT_EQ(invoice["services"], ordered_json::array({line_data_en(c.invoice.lines[0])}));
        }
    }
}

// Uses two lines, one without a rate and one with 23 %, to show that each of them goes through
// line_data_en and that the invoice's own currency replaces the sample's PLN.
TEST(InFaktPayload, AnExportInvoiceSendsItsCurrencyAndNoRate)
{
    base::InvoiceDocument invoice = document();
    invoice.is_export = true;
    invoice.currency = "EUR";
    invoice.lines = {vat_line(1, 30, std::nullopt), vat_line(2, 50.0, 0.23)};
    invoice.lines[0].pkwiu.reset();
    const ordered_json sent = invoice_of(provider().invoice_payload(invoice));
    EXPECT_EQ(sent["currency"], "EUR");
    EXPECT_EQ(sent["services"], ordered_json::array({line_data_en(invoice.lines[0]),
                                                     line_data_en(invoice.lines[1])}));
    EXPECT_EQ(sent["services"][0]["pkwiu"], "");
    EXPECT_EQ(sent["services"][1]["name"], "Sworn translation");
    EXPECT_EQ(keys_of(sent).last(), QStringLiteral("locale"));
}

// An integer of grosze is exact in a double only up to 2^53 = 9007199254740992. Larger amounts and
// rates raise InvoiceDataError while the payload is being built, so nothing reaches the server.
TEST(InFaktPayload, AmountsAndRatesBeyondTheExactIntegersAreRefusedBeforeAnyRequest)
{
    // Has no routes, since no request is expected. It is there so that provider() points at it and
    // a request sent by mistake would be counted at the end of the loop.
    const FakeInFakt fake;
    // The message shows an amount in złoty, as it was entered, but a rate in percent, after
    // multiplying by 100. So a rate of 1e300 is reported as 1e+302, and 1e300 / 100 as 1e+300. The
    // price 90071992547409.94 is just one step of a double above the largest accepted one, .92.
    const struct {
        const char* what;
        base::InvoiceDocument invoice;
        QString message;
    } cases[] = {
        {"a price of 1e300", with([](auto& d) { d.lines[0].base_price = 1e300; }),
         "Kwota 1e+300 przekracza zakres, który przyjmuje inFakt."},
        {"a price just beyond the bound",
         with([](auto& d) { d.lines[0].base_price = 90071992547409.94; }),
         "Kwota 90071992547409.94 przekracza zakres, który przyjmuje inFakt."},
        {"a negative price beyond it", with([](auto& d) { d.lines[0].base_price = -1e17; }),
         "Kwota -1e+17 przekracza zakres, który przyjmuje inFakt."},
        {"a rate of 1e300", with([](auto& d) { d.lines[0].vat_rate = 1e300; }),
         "Stawka VAT 1e+302 przekracza zakres, który przyjmuje inFakt."},
        {"a stored VAT of 1e300, as the builder divides it",
         with([](auto& d) { d.lines[0].vat_rate = 1e300 / 100; }),
         "Stawka VAT 1e+300 przekracza zakres, który przyjmuje inFakt."},
        {"a paid total beyond the bound", with([](auto& d) {
             // The unit price of 1e10 is within the bound on its own, being 1e12 grosze. Only the
             // gross total, 1e10 × 1e10 × 1.23 = 1.23e20, goes beyond it, and the total is
             // computed because the invoice is paid.
             d.paid = true;
             d.lines = {vat_line(1e10, 1e10, 0.23)};
         }),
         "Kwota 1.23e+20 przekracza zakres, który przyjmuje inFakt."},
        {"a paid total beyond every double", with([](auto& d) {
             // The product 1e310 is larger than any finite double and becomes infinity, which must
             // be refused like other amounts out of range instead of being converted to an
             // integer.
             d.paid = true;
             d.lines = {vat_line(1e300, 1e10, std::nullopt)};
         }),
         "Kwota inf przekracza zakres, który przyjmuje inFakt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InFaktProvider infakt = provider();
        try {
            infakt.send_invoice(c.invoice);
            ADD_FAILURE() << "sent";
        } catch (const builder::InvoiceDataError& error) {
            // Only InvoiceDataError is caught. A failure of another type would leave the test body
            // and be reported by the test framework.
            EXPECT_EQ(error.message(), c.message);
        }
    }
    EXPECT_TRUE(fake.requests().isEmpty());

    // An exempt line's rate is never sent, so it is never refused; an unpaid
    // invoice sends no total.
    const base::InvoiceDocument unsent[] = {
        with([](auto& d) {
            d.lines[0].vat_rate = 1e300;
            d.lines[0].using_VAT = false;
        }),
        with([](auto& d) { d.lines = {vat_line(1e10, 1e10, 0.23)}; }),
    };
    for (const base::InvoiceDocument& invoice : unsent)
        EXPECT_NO_THROW(provider().invoice_payload(invoice));
}

// Complements the refusals above from the accepted side: the largest allowed price has to arrive
// digit for digit.
TEST(InFaktSend, AnAmountAtTheBoundTravelsAsAnExactInteger)
{
    FakeInFakt fake;
    fake.on("POST", "/invoices.json", FakeHttpServer::Reply{201, {}, R"({"id":9})"});
    const base::InvoiceDocument invoice =
        with([](auto& d) { d.lines = {vat_line(1, 90071992547409.92, std::nullopt)}; });
    ASSERT_EQ(provider().send_invoice(invoice).external_id, QStringLiteral("9"));
    ASSERT_EQ(fake.requests().size(), 1);
    // The raw text is searched, not a parsed number, because parsing would hide the notation. The
    // comma after the digits rules out a trailing ".0" or an exponent.
    EXPECT_TRUE(fake.requests()[0].body.contains(R"("unit_net_price":9007199254740992,)"))
        << fake.requests()[0].body.toStdString();
}

TEST(InFaktSend, APolishNameTravelsEscapedWithTheThreeHeaders)
{
    FakeInFakt fake;
    fake.on("POST", "/clients.json", FakeHttpServer::Reply{201, {}, R"({"id":123,"nip":"x"})"});

    const base::ClientResult result = provider().create_client(buyer());

    EXPECT_EQ(result.external_id, QStringLiteral("123"));
    // The raw result is the whole parsed answer, including fields the provider doesn't use itself.
    EXPECT_EQ(result.raw, ordered_json({{"id", 123}, {"nip", "x"}}));
    const QList<FakeHttpServer::Request> requests = fake.requests();
    // An assertion that ends the test, because the lines below index the first request.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/v3/clients.json");
    const QByteArray& body = requests[0].body;
    // The complete body, so an extra field would be noticed. Neither the EU prefix nor the type
    // name held by the customer is part of it.
    EXPECT_EQ(body, R"({"client":{"nip":"5213000001","street":"ul. W\u0105ska 7/3",)"
                    R"("city":"Gda\u0144sk","postal_code":"80-831","country":"Polska",)"
                    R"("email":"lucja@poczta.example","phone_number":"+48 601 202 303",)"
                    R"("first_name":"\u0141ucja","last_name":"\u017b\u00f3\u0142kiewska",)"
                    R"("business_activity_kind":"private_person"}})");
    EXPECT_TRUE(std::all_of(body.begin(), body.end(), [](char c) { return uchar(c) < 128; }));
    // The HTTP library adds headers of its own, such as Host, so only the three names set by the
    // provider are picked out. They are kept in the order received and then compared with
    // _headers(), which shows that the order survives sending.
    FakeHttpServer::Headers own;
    for (const auto& header : requests[0].headers) {
        if (QByteArrayList({"X-inFakt-ApiKey", "Accept", "Content-type"}).contains(header.first))
            own.append(header);
    }
    EXPECT_EQ(own, InFaktProvider(KEY)._headers());
}

// Takes a paid invoice so that the total is part of the body compared below.
TEST(InFaktSend, TheInvoiceGoesAsBuiltAndItsIdAndNumberComeBack)
{
    FakeInFakt fake;
    fake.on("POST", "/invoices.json",
            FakeHttpServer::Reply{201, {}, R"({"id":4711,"number":"1/03/2024","uuid":"a-b"})"});
    InFaktProvider infakt = provider();
    const base::InvoiceDocument invoice = with([](auto& d) { d.paid = true; });

    const base::InvoiceResult result = infakt.send_invoice(invoice);

    EXPECT_EQ(result.external_id, QStringLiteral("4711"));
    EXPECT_EQ(result.full_number, QStringLiteral("1/03/2024"));
    EXPECT_EQ(result.raw["uuid"], "a-b");
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests()[0].target, "/api/v3/invoices.json");
    // Building the payload a second time must give the same bytes as the ones sent. The test of
    // the payload's fields therefore also holds for what travels.
    EXPECT_EQ(fake.requests()[0].body, client::json_body(infakt.invoice_payload(invoice)));
}

TEST(InFaktSend, OnlyAnObjectAnswerCarriesIdentifiers)
{
    // Numbers become text, so 123 gives "123" and 12.5 gives "12.5". Null, 0, false, an empty
    // text, objects and arrays give no identifier. The id and the number are judged separately:
    // one can be present without the other. An array holding a proper object gives neither, as
    // only a top-level object is read.
    const struct {
        QByteArray answer;
        std::optional<QString> id;
        std::optional<QString> number;
    } cases[] = {
        {R"({"id":123})", "123", std::nullopt},
        {R"({"id":"abc","number":"2/2024"})", "abc", "2/2024"},
        {R"({"id":12.5,"number":7})", "12.5", "7"},
        {R"({"id":null,"number":null})", std::nullopt, std::nullopt},
        // As the sending service's truth test takes them: no identifier.
        {R"({"id":0,"number":""})", std::nullopt, std::nullopt},
        {R"({"id":"","number":false})", std::nullopt, std::nullopt},
        {R"({"id":{},"number":{"a":1}})", std::nullopt, std::nullopt},
        {R"({"id":[123],"number":["1/2024"]})", std::nullopt, std::nullopt},
        {R"({"number":"1/2024"})", std::nullopt, "1/2024"},
        {R"([{"id":123,"number":"1/2024"}])", std::nullopt, std::nullopt},
        {"123", std::nullopt, std::nullopt},
        {R"("123")", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
        {"{}", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        // A new server for each case, with the same answer for customers and invoices, so both
        // results are held to the same rules.
        FakeInFakt fake;
        fake.on("POST", "/invoices.json", FakeHttpServer::Reply{201, {}, c.answer});
        fake.on("POST", "/clients.json", FakeHttpServer::Reply{201, {}, c.answer});
        InFaktProvider infakt = provider();
        const ordered_json raw = ordered_json::parse(c.answer.toStdString());

        // An answer without an identifier isn't an error: the call returns normally with the id
        // unset and the answer in raw. The caller has to check the id before using it.
        const base::InvoiceResult invoice = infakt.send_invoice(document());
        EXPECT_EQ(invoice.external_id, c.id);
        EXPECT_EQ(invoice.full_number, c.number);
        EXPECT_EQ(invoice.raw, raw);

        const base::ClientResult customer = infakt.create_client(buyer());
        EXPECT_EQ(customer.external_id, c.id);
        EXPECT_EQ(customer.raw, raw);
    }
}

// Calls _post directly, so the rules for status, JSON and logging are tested without the reading
// of identifiers.
TEST(InFaktSend, AnyTwoHundredStatusWithJsonPassesAndNothingElse)
{
    const QString invalid = QStringLiteral("Błąd komunikacji z inFakt");
    // The status is judged before the body: 300 fails although its JSON is valid. A status in the
    // 200s still fails if the body isn't JSON, as the empty 204 does. Error texts keep the field
    // errors but mask the customer's company name, and a body that isn't JSON is given only by its
    // size. The size counts UTF-8 bytes: the 500 page has 42 characters, but "ł" and "ą" take two
    // bytes each, hence 44.
    const struct {
        const char* what;
        FakeHttpServer::Reply reply;
        std::optional<ordered_json> answer; // none: it fails
        QString message;
        const char* logged; // the ERROR line after the address
    } cases[] = {
        {"200", {200, {}, R"({"id":1})"}, ordered_json({{"id", 1}}), {}, nullptr},
        {"201", {201, {}, R"({"id":1})"}, ordered_json({{"id", 1}}), {}, nullptr},
        {"299", {299, {}, R"({"id":1})"}, ordered_json({{"id", 1}}), {}, nullptr},
        {"200 with an array", {200, {}, "[1,2]"}, ordered_json::array({1, 2}), {}, nullptr},
        {"200 with a number", {200, {}, "5"}, ordered_json(5), {}, nullptr},
        {"200 with null", {200, {}, "null"}, ordered_json(), {}, nullptr},
        {"300",
         {300, {}, R"({"id":1})"},
         std::nullopt,
         R"(inFakt zwrócił błąd (HTTP 300): {"id": 1})",
         R"( - błąd HTTP 300: {"id": 1})"},
        {"204 with an empty body",
         {204, {}, ""},
         std::nullopt,
         invalid,
         " - nieprawidłowa odpowiedź: <0 bajtów spoza JSON>"},
        {"200 with an HTML page",
         {200, {}, "<html>Przerwa</html>"},
         std::nullopt,
         invalid,
         " - nieprawidłowa odpowiedź: <20 bajtów spoza JSON>"},
        {"a 422 JSON error",
         {422,
          {},
          R"({"status":422,"error":"Unprocessable Entity","errors":)"
          R"({"client_tax_code":["jest nieprawidłowy"]},"client_company_name":"Biuro Alfa"})"},
         std::nullopt,
         R"(inFakt zwrócił błąd (HTTP 422): {"status": 422, "error": "Unprocessable Entity", )"
         R"("errors": {"client_tax_code": ["jest nieprawidłowy"]}, "client_company_name": "***"})",
         R"( - błąd HTTP 422: {"status": 422, "error": "Unprocessable Entity", )"
         R"("errors": {"client_tax_code": ["jest nieprawidłowy"]}, "client_company_name": "***"})"},
        {"a 500 HTML page",
         {500, {}, "<html><body>Biuro Alfa: błąd</body></html>"},
         std::nullopt,
         "inFakt zwrócił błąd (HTTP 500): <44 bajtów spoza JSON>",
         " - błąd HTTP 500: <44 bajtów spoza JSON>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeInFakt fake;
        fake.on("POST", "/clients.json", c.reply);
        const testenv::LogCapture log;
        const QString url = fake.url("/clients.json");
        InFaktProvider infakt = provider();
        // Keeps an answer of JSON null apart from no answer at all: null fills the optional, a
        // failure leaves it empty.
        std::optional<ordered_json> answer;
        // failure() gives the message of the exception, or "no failure" when there is none, so one
        // comparison covers both outcomes. The braces around the pair make the object {"a": 1}.
        const QString message = failure([&] { answer = infakt._post(url, {{"a", 1}}); });
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(message, c.answer ? QStringLiteral("no failure") : c.message);

        // The request, then the answer, whatever its status, then any error.
        const QStringList lines = log.lines();
        const QString prefix = QStringLiteral("Main.accounting.infakt: inFakt POST ") + url;
        // A success logs the request and the answer; a failure adds one error line. The assertion
        // protects the indexing that follows.
        ASSERT_EQ(lines.size(), c.logged ? 3 : 2) << lines.join('\n').toStdString();
        EXPECT_EQ(lines[0], "INFO " + prefix + R"( - żądanie: {"a": 1})");
        // The answer is logged in its masked form even when the call succeeds. The expected text
        // comes from redact_for_log itself, while the masked texts of the failing cases are
        // written out in the table.
        EXPECT_EQ(lines[1], "INFO " + prefix + " - odpowiedź HTTP " +
                                QString::number(c.reply.status) + ": " +
                                base::redact_for_log(c.reply.body));
        if (c.logged) {
            EXPECT_EQ(lines[2], "ERROR " + prefix + QString::fromUtf8(c.logged));
        }
    }
}

// libcurl takes a 1xx answer as interim and reads on for the final one, so
// a 199 never comes back as an answer: its body ends the exchange instead.
TEST(InFaktSend, AStatusBelowTwoHundredIsNoAnswer)
{
    FakeInFakt fake;
    fake.on("POST", "/clients.json", FakeHttpServer::Reply{199, {}, R"({"id":1})"});
    const testenv::ShortTimeouts timeouts;
    const QString message = failure([] { provider().create_client(buyer()); });
    // Only the opening is compared; what follows is the HTTP client's own wording for the broken
    // exchange.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Błąd połączenia z inFakt: ")))
        << message.toStdString();
}

TEST(InFaktPdf, ThePdfIsAskedForByTheIdInBothLocalesAndReturnedWhole)
{
    // The zero byte and 0xff show that the document is handled as binary data. QByteArrayLiteral
    // takes the size from the literal, so the bytes after the zero are kept; a QByteArray made
    // from a plain char pointer would end there.
    const QByteArray pdf = QByteArrayLiteral("%PDF-1.7\n\x00\xff Biuro Alfa\n%%EOF");
    for (const bool is_export : {false, true}) {
        SCOPED_TRACE(is_export);
        FakeInFakt fake;
        fake.on("GET", "/invoices/4711/pdf.json", FakeHttpServer::Reply{200, {}, pdf});
        const testenv::LogCapture log;

        EXPECT_EQ(provider().get_invoice_pdf("4711", is_export), pdf);

        // The export flag changes only the locale; the document type is "original" in both cases.
        const QByteArray query =
            is_export ? "document_type=original&locale=en" : "document_type=original&locale=pl";
        const QList<FakeHttpServer::Request> requests = fake.requests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, "/api/v3/invoices/4711/pdf.json?" + query);
        EXPECT_TRUE(requests[0].body.isEmpty());
        EXPECT_EQ(requests[0].header("Accept"), "application/pdf");
        EXPECT_EQ(requests[0].header("Content-type"), "application/pdf; charset=UTF-8");
        const QString url = fake.url("/invoices/4711/pdf.json");
        // The request line shows the parameters in brackets and not as part of the address. The
        // answer line gives only the number of bytes, so the text inside the PDF doesn't reach the
        // log.
        EXPECT_EQ(log.lines(), QStringList({"INFO Main.accounting.infakt: inFakt GET " + url +
                                                " (params=" + QString::fromLatin1(query) + ")",
                                            "INFO Main.accounting.infakt: inFakt GET " + url +
                                                " - odpowiedź HTTP 200 (" +
                                                QString::number(pdf.size()) + " bajtów)"}));
    }
}

// A 200 isn't enough for a PDF: the body must begin with the signature "%PDF".
TEST(InFaktPdf, AnAnswerThatIsNoPdfIsRefusedWithItsMaskedText)
{
    // "%PD" is one byte short of the signature and is refused like an empty body. The status comes
    // first: a 404 is reported as an HTTP error and not as a missing PDF. JSON is quoted in masked
    // form, other content only by its size, as in the 22 bytes of the login page.
    const struct {
        const char* what;
        FakeHttpServer::Reply reply;
        QString message;
        QString logged; // the ERROR line after the address
    } cases[] = {
        {"an empty 200",
         {200, {}, ""},
         "inFakt nie zwrócił PDF-a: <0 bajtów spoza JSON>",
         " - odpowiedź nie jest PDF-em: <0 bajtów spoza JSON>"},
        {"a JSON 200",
         {200, {}, R"({"error":"Nie znaleziono","client_company_name":"Biuro Alfa"})"},
         R"(inFakt nie zwrócił PDF-a: {"error": "Nie znaleziono", "client_company_name": "***"})",
         R"( - odpowiedź nie jest PDF-em: {"error": "Nie znaleziono", "client_company_name": "***"})"},
        {"an HTML 200",
         {200, {}, "<html>Logowanie</html>"},
         "inFakt nie zwrócił PDF-a: <22 bajtów spoza JSON>",
         " - odpowiedź nie jest PDF-em: <22 bajtów spoza JSON>"},
        {"a truncated signature",
         {200, {}, "%PD"},
         "inFakt nie zwrócił PDF-a: <3 bajtów spoza JSON>",
         " - odpowiedź nie jest PDF-em: <3 bajtów spoza JSON>"},
        {"a JSON 404",
         {404, {}, R"({"error":"Not Found"})"},
         R"(inFakt zwrócił błąd (HTTP 404): {"error": "Not Found"})",
         R"( - błąd HTTP 404: {"error": "Not Found"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeInFakt fake;
        fake.on("GET", "/invoices/4711/pdf.json", c.reply);
        const testenv::LogCapture log;
        EXPECT_EQ(failure([] { provider().get_invoice_pdf("4711", false); }), c.message);
        const QString url = fake.url("/invoices/4711/pdf.json");
        const QStringList lines = log.lines();
        // Request, answer and error. The first of them is compared in full by the test of a
        // successful download.
        ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
        EXPECT_EQ(lines[1], "INFO Main.accounting.infakt: inFakt GET " + url +
                                " - odpowiedź HTTP " + QString::number(c.reply.status) + " (" +
                                QString::number(c.reply.body.size()) + " bajtów)");
        EXPECT_EQ(lines[2], "ERROR Main.accounting.infakt: inFakt GET " + url + c.logged);
    }
}

// Two limits apply, one for JSON answers and a larger one for PDFs. The customer answer is one
// byte over the first; the accepted PDF is twice the first limit, so the JSON limit can't be in
// force for it; the refused PDF is one byte over the second. This needs MAX_PDF_SIZE to be at
// least twice MAX_ANSWER_SIZE.
TEST(InFaktConnection, AnswersAreCappedAJsonOneModestlyAPdfOnlyAtTensOfMegabytes)
{
    const QString tooLarge =
        QStringLiteral("Błąd połączenia z inFakt: Odpowiedź serwera jest zbyt duża.");
    FakeInFakt fake;
    fake.on("POST", "/clients.json",
            FakeHttpServer::Reply{
                201, {}, testenv::padded(R"({"id":5})", client::MAX_ANSWER_SIZE + 1)});
    fake.on("GET", "/invoices/1/pdf.json",
            FakeHttpServer::Reply{200, {}, testenv::padded("%PDF", client::MAX_ANSWER_SIZE * 2)});
    fake.on("GET", "/invoices/2/pdf.json",
            FakeHttpServer::Reply{200, {}, testenv::padded("%PDF", client::MAX_PDF_SIZE + 1)});
    InFaktProvider infakt = provider();

    EXPECT_EQ(failure([&] { infakt.create_client(buyer()); }), tooLarge);
    EXPECT_EQ(infakt.get_invoice_pdf("1", false).size(), client::MAX_ANSWER_SIZE * 2);
    EXPECT_EQ(failure([&] { infakt.get_invoice_pdf("2", false); }), tooLarge);
}

TEST(InFaktConnection, FailuresOfTheConnectionNameInFaktAndTheHttpClientsText)
{
    // Here the provider is given its address directly, so neither a fake nor the configuration
    // takes part. The customer, PDF and invoice calls must all report the same text for the same
    // broken address.
    for (const auto& c : testenv::unreachable_addresses("http://infakt.test/api/v3", "/api/v3")) {
        SCOPED_TRACE(c.what);
        const QString message = QStringLiteral("Błąd połączenia z inFakt: ") + c.text;
        const testenv::LogCapture log;
        InFaktProvider infakt(KEY, c.base);
        EXPECT_EQ(failure([&] { infakt.create_client(buyer()); }), message);
        EXPECT_EQ(failure([&] { infakt.get_invoice_pdf("4711", false); }), message);
        // A try block is used instead of failure(), which returns only the message, because the
        // exception object itself is needed to look at its cause.
        try {
            infakt.send_invoice(document());
            ADD_FAILURE() << "sent";
        } catch (const base::AccountingProviderError& error) {
            // The HTTP client's failure stays attached as the cause.
            EXPECT_THROW(std::rethrow_if_nested(error), http::HttpError);
        }
        // The expected lines follow the order of the three calls above, one error line for each
        // failed call.
        const QStringList errors = lines_at(log, logs::Level::Error);
        EXPECT_EQ(
            errors,
            QStringList(
                {"inFakt POST " + c.base + "/clients.json - błąd połączenia: " + c.text,
                 "inFakt GET " + c.base + "/invoices/4711/pdf.json - błąd połączenia: " + c.text,
                 "inFakt POST " + c.base + "/invoices.json - błąd połączenia: " + c.text}));
    }
}

TEST(InFaktConnection, ASilentServerEndsTheRequestAtTheReadTimeout)
{
    FakeInFakt fake;
    // The three seconds are meant to outlast the shortened read timeout. The fields not named in
    // the braces, the status among them, keep their defaults.
    fake.on("POST", "/clients.json", FakeHttpServer::Reply{.body = R"({"id":1})", .delay = 3s});
    fake.on("GET", "/invoices/1/pdf.json", FakeHttpServer::Reply{.body = "%PDF", .delay = 3s});
    const testenv::ShortTimeouts timeouts;
    const QString timedOut = QStringLiteral(
        "Błąd połączenia z inFakt: Przekroczono czas oczekiwania na odpowiedź serwera 127.0.0.1.");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failure([] { provider().create_client(buyer()); }), timedOut);
    EXPECT_EQ(failure([] { provider().get_invoice_pdf("1", false); }), timedOut);
    // Waiting for both delayed answers would take about 6 seconds, so staying below 4 shows that
    // the requests didn't simply sit out the delays.
    EXPECT_LT(clock.elapsed(), 4000);
}

// Walks through the real order of a send: create the customer, put the returned id on the invoice,
// send it, fetch its PDF. A rejected request follows, so the error path is searched for customer
// data as well.
TEST(InFaktSafety, AWholeSendLeavesNoCustomerValueNorKeyInTheLog)
{
    FakeInFakt fake;
    // The answers echo the customer, as inFakt's do.
    fake.on("POST", "/clients.json", [](const FakeHttpServer::Request& request) {
        // Sends back the customer just received with an id added. dump() leaves Polish letters as
        // they are, so an unmasked value would stand in the log in the same form as in the list of
        // secrets.
        ordered_json answer = ordered_json::parse(request.body.toStdString())["client"];
        answer["id"] = 77;
        return FakeHttpServer::Reply{201, {}, QByteArray::fromStdString(answer.dump())};
    });
    fake.on("POST", "/invoices.json", [](const FakeHttpServer::Request& request) {
        ordered_json answer = ordered_json::parse(request.body.toStdString())["invoice"];
        answer["id"] = 4711;
        answer["number"] = "1/03/2024";
        // The invoice payload refers to the customer only by id, so personal fields are added here
        // to give the masking of the invoice answer something to hide.
        answer["client_first_name"] = "Łucja";
        answer["client_street"] = "ul. Wąska 7/3";
        return FakeHttpServer::Reply{201, {}, QByteArray::fromStdString(answer.dump())};
    });
    fake.on("GET", "/invoices/4711/pdf.json",
            FakeHttpServer::Reply{200, {}, "%PDF-1.7 Łucja Żółkiewska 5213000001"});
    // This route isn't one the provider uses by itself; the test reaches it through _post. The
    // "errors" object names a field, while the fields next to it hold the values that must not be
    // logged.
    fake.on("POST", "/invoices/rejected.json",
            FakeHttpServer::Reply{422,
                                  {},
                                  R"({"errors":{"client_email":["jest nieprawidłowy"]},)"
                                  R"("client_email":"lucja@poczta.example",)"
                                  R"("client_nip":"5213000001"})"});
    const testenv::LogCapture log;
    InFaktProvider infakt = provider();

    base::InvoiceDocument invoice = document();
    // The id 77 from the answer replaces the one set by document(), as the invoice must refer to
    // the customer just created.
    invoice.client.external_id = infakt.create_client(invoice.client).external_id;
    ASSERT_EQ(invoice.client.external_id, QStringLiteral("77"));
    ASSERT_EQ(infakt.send_invoice(invoice).full_number, QStringLiteral("1/03/2024"));
    ASSERT_FALSE(infakt.get_invoice_pdf("4711", false).isEmpty());
    EXPECT_NE(failure([&] { infakt._post(fake.url("/invoices/rejected.json"), {}); }),
              QStringLiteral("no failure"));

    const base::InvoiceClient customer = buyer();
    // The first and last name are listed separately, because they are sent as separate fields and
    // either could leak alone. Reading the optional fields with * is valid only as long as buyer()
    // sets all of them.
    QStringList secrets = {KEY,
                           "Łucja",
                           "Żółkiewska",
                           *customer.street,
                           *customer.city,
                           *customer.postal_code,
                           *customer.tax_id,
                           *customer.email,
                           *customer.phone_number,
                           "Polska"};
    const std::vector<logs::Record> records = log.records();
    // Two records each for the customer, the invoice and the PDF, and three for the rejected
    // request, make nine. The exact count makes sure that there was something to search: an empty
    // log would pass the check below without proving anything.
    ASSERT_EQ(records.size(), 9u);
    testenv::expect_no_secret_logged(records, secrets);
}

} // namespace
