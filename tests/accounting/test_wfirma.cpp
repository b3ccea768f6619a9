/*
 * Checks the wFirma provider from its constructor to the downloaded PDF, mostly with tables of
 * cases run through one loop. The payload tests build JSON directly and compare values, number
 * kinds and key order. The sending tests start a local HTTP server, to which an environment
 * setting leads the provider, and compare the recorded requests, the result or failure text and
 * the captured log. The fake service is therefore set up before the provider is built, and the log
 * capture starts before the call it watches. Invoices come from one sample, altered by a callback
 * where a case needs it.
 */
#include "Main/accounting/wfirma.h"

#include "Main/accounting/base.h"
#include "Main/accounting/builder.h"
#include "Main/accounting/client.h"
#include "Main/errors.h"
#include "Main/http.h"

#include "support/accountingfakes.h"
#include "support/fakehttp.h"
#include "support/logcapture.h"
#include "support/shorttimeouts.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSet>

#include <functional>

using namespace accounting;
using namespace accounting::wfirma;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using testenv::failure;
using testenv::FakeHttpServer;
using testenv::keys_of;
using testenv::vat_line;

namespace {

// The three keys differ from one another, so a key sent under the wrong header is refused by the
// fake, and each can be searched for in the log by its own text.
const QString COMPANY = QStringLiteral("48213");
const QString ACCESS = QStringLiteral("a1c0ffee5eed4acce55");
const QString SECRET = QStringLiteral("5ezli1z3rew9gae5ldz");
const QString APP = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

// Compared as the literal end of the request target, so the order of the parameters counts as well
// as their values.
const QByteArray QUERY = "?inputFormat=json&outputFormat=json&company_id=48213";

// An answer of wFirma with the verdict "OK" and, under the resource, the
// given entities.
QByteArray ok_answer(const QByteArray& resource, const QByteArray& entities)
{
    // The entities are pasted in as they are and must be valid JSON themselves: "contractors" with
    // "{}" gives {"contractors":{},"status":{"code":"OK"}}.
    return R"({")" + resource + R"(":)" + entities + R"(,"status":{"code":"OK"}})";
}

// wFirma on a server of the test's own, refusing a request without the three
// keys in their headers or without the query of every call.
class FakeWFirma : public testenv::FakeService {
public:
    // The prefix belongs to the base address, so handlers are registered under the full path, such
    // as /wfirma/invoices/add, while the provider adds just the part after /wfirma.
    FakeWFirma()
        : FakeService("ZEQ_WFIRMA_BASE_URL", "/wfirma")
    {
    }

    void on(const QByteArray& path, FakeHttpServer::Handler handler)
    {
        // The handler is captured by value, since it has to outlive this call and serve later
        // requests.
        server.on("POST", path, [handler](const FakeHttpServer::Request& request) {
            const bool keyed = request.header("accessKey") == ACCESS.toUtf8() &&
                               request.header("secretKey") == SECRET.toUtf8() &&
                               request.header("appKey") == APP.toUtf8();
            // The refusal is an HTTP 200 with the code AUTH, because the provider takes its
            // verdict from the body. A test that expects success then fails with wFirma's error
            // text, which points to the missing key or query.
            if (!keyed || !request.target.endsWith(QUERY))
                return FakeHttpServer::Reply{
                    200, {}, R"({"status":{"code":"AUTH","description":"Brak dostępu"}})"};
            return handler(request);
        });
    }

    void on(const QByteArray& path, const FakeHttpServer::Reply& reply)
    {
        // The reply is copied into the handler and given again for each request, which the PDF
        // test needs as it asks twice for one invoice.
        on(path, [reply](const FakeHttpServer::Request&) { return reply; });
    }
};

base::InvoiceClient buyer()
{
    // Name, street and city hold Polish letters to exercise the escaping in request bodies, and
    // the country is a Polish name that has to be turned into the code DE before it is sent.
    base::InvoiceClient client{"Łucja Żółkiewska", "ul. Wąska 7/3", "Gdańsk",
                               "80-831",           "Niemcy",        base::FIRM};
    client.tax_id = "5213000001";
    client.email = "lucja@poczta.example";
    client.phone_number = "+48 601 202 303";
    // Goes into an invoice as the contractor's id. It is not part of the contractor's own data
    // when the client is created.
    client.external_id = "77";
    return client;
}

base::InvoiceLine exempt_line(double quantity, double price)
{
    base::InvoiceLine line = vat_line(quantity, price, std::nullopt);
    // The missing rate alone would still leave the line a VAT payer's; this flag makes it a
    // non-payer's. Both kinds end as "zw" in the payload, but by different conditions, so the
    // tests need both.
    line.using_VAT = false;
    return line;
}

base::InvoiceDocument document()
{
    return testenv::sample_invoice(buyer());
}

base::InvoiceDocument with(const std::function<void(base::InvoiceDocument&)>& change)
{
    // Each call starts from a new sample, so a change made for one row of a table cannot leak into
    // the next.
    return testenv::changed(document(), change);
}

WFirmaProvider provider()
{
    // No address is passed, so the provider takes it from the setting, which is how it reaches a
    // fake server that is alive at that moment.
    return WFirmaProvider(COMPANY, ACCESS, SECRET, APP);
}

QStringList lines_at(const testenv::LogCapture& log, const char* level)
{
    QStringList lines;
    for (const QString& line : log.lines()) {
        // The space after the level makes the match cover the whole first word of the line.
        if (line.startsWith(QLatin1String(level) + u' '))
            lines.append(line);
    }
    return lines;
}

TEST(WFirmaProvider, TheConstructorChecksTheAccountBeforeTheApplicationKey)
{
    const QString account =
        QStringLiteral("Brak identyfikatora firmy lub kluczy API do księgowości wFirma");
    const QString application = QStringLiteral("Ta wersja programu nie ma klucza aplikacji wFirma");
    // Rows with two faults show the order of the checks: an empty company together with an empty
    // application key is reported as an account problem. The application's message appears once
    // company, access and secret are all present. A missing value and an empty one are treated
    // alike.
    const struct {
        std::optional<QString> company, access, secret, app;
        QString message;
    } refused[] = {
        {std::nullopt, ACCESS, SECRET, APP, account},
        {"", ACCESS, SECRET, APP, account},
        {"", ACCESS, SECRET, "", account},
        {COMPANY, "", SECRET, APP, account},
        {COMPANY, ACCESS, std::nullopt, std::nullopt, account},
        {COMPANY, ACCESS, SECRET, "", application},
        {COMPANY, ACCESS, SECRET, std::nullopt, application},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message.toStdString());
        try {
            WFirmaProvider(c.company, c.access, c.secret, c.app);
            ADD_FAILURE() << "accepted";
        } catch (const base::AccountingProviderError&) {
            // This clause is tried before the one below, so an error that fitted both types would
            // count as the service's and fail the case. Bad settings have to be reported as an
            // invalid value, not as an answer of wFirma.
            ADD_FAILURE() << "an error of the service";
        } catch (const errors::InvalidValue& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }

    // The company id and the two account keys lose their outer white space, tabs and newlines
    // included. The application key is kept as given, so its header still has a blank on either
    // side.
    const WFirmaProvider spaced(" 48213\t", " a1c0ffee5eed4acce55 ", "\n5ezli1z3rew9gae5ldz ",
                                " " + APP + " ");
    EXPECT_EQ(spaced.company_id(), COMPANY);
    // Headers are a sequence of pairs, so their order is compared too; the next test relies on the
    // application key being the third.
    EXPECT_EQ(spaced._headers(),
              http::Headers({{"accessKey", ACCESS.toUtf8()},
                             {"secretKey", SECRET.toUtf8()},
                             {"appKey", " " + APP.toUtf8() + " "},
                             {"Accept", "application/json"},
                             {"Content-type", "application/json; charset=UTF-8"}}));
    EXPECT_EQ(spaced.code(), QStringLiteral("WFIRMA"));
    EXPECT_TRUE(spaced.requires_client_id());
    EXPECT_FALSE(spaced.pdf_by_number());
}

TEST(WFirmaProvider, TheApplicationKeyAndTheAddressComeFromTheSettingsUnlessGiven)
{
    {
        const testenv::ScopedEnv key("ZEQ_WFIRMA_APP_KEY", APP.toUtf8());
        // Takes the variable away for this block, so that the built-in address is expected
        // whatever the machine running the tests has set.
        const testenv::ScopedEnv address("ZEQ_WFIRMA_BASE_URL", std::nullopt);
        const WFirmaProvider registered(COMPANY, ACCESS, SECRET);
        EXPECT_EQ(registered._headers()[2].second, APP.toUtf8());
        EXPECT_EQ(registered.base_url(), QLatin1String(client::DEFAULT_WFIRMA_BASE_URL));
        // An empty address counts as none given and leads to the default as well.
        EXPECT_EQ(WFirmaProvider(COMPANY, ACCESS, SECRET, APP, "").base_url(),
                  QLatin1String(client::DEFAULT_WFIRMA_BASE_URL));
    }
    const testenv::ScopedEnv address("ZEQ_WFIRMA_BASE_URL", QByteArray("https://wfirma.test/"));
    EXPECT_EQ(provider().base_url(), QStringLiteral("https://wfirma.test"));
    // An address passed to the constructor wins over the setting, which is still in force here.
    EXPECT_EQ(WFirmaProvider(COMPANY, ACCESS, SECRET, APP, "https://own.test").base_url(),
              QStringLiteral("https://own.test"));
}

TEST(WFirmaProvider, AddressesCarryTheTrimmedCompanyIdInTheQuery)
{
    const WFirmaProvider wfirma(" 48213 ", ACCESS, SECRET, APP, "https://wfirma.test");
    const QString query = QString::fromLatin1(QUERY);
    // The identifier is a further path segment before the query. Without one the segment and its
    // slash are left out, while an empty one keeps the slash: "download/" followed by the query.
    // The id with blanks around it shows that the query uses the trimmed value.
    const struct {
        QString resource, action;
        std::optional<QString> ident;
        QString address;
    } cases[] = {
        {"contractors", "add", std::nullopt, "https://wfirma.test/contractors/add" + query},
        {"invoices", "add", std::nullopt, "https://wfirma.test/invoices/add" + query},
        {"invoices", "download", "907", "https://wfirma.test/invoices/download/907" + query},
        {"invoices", "download", "", "https://wfirma.test/invoices/download/" + query},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(wfirma._url(c.resource, c.action, c.ident), c.address);
    }
}

TEST(WFirmaTables, TheCodesAreDistinctAndEveryNameLeadsToOne)
{
    // Both counts are needed: a repeated code would count twice among the tokens but once in a
    // set. A doubled space in the raw text would yield an empty token, which fails the length
    // check below.
    const QStringList tokens = QString::fromLatin1(WFIRMA_COUNTRY_CODES_RAW).split(u' ');
    EXPECT_EQ(tokens.size(), 254);
    EXPECT_EQ(WFIRMA_COUNTRY_CODES().size(), 254);
    for (const QString& code : tokens) {
        EXPECT_EQ(code.size(), 2) << code.toStdString();
        EXPECT_EQ(code, code.toUpper()) << code.toStdString();
    }
    const QHash<QString, QString>& names = COUNTRY_NAME_TO_CODE();
    EXPECT_EQ(names.size(), 77);
    // A name has to lead to a code from the list, or a recognised country would still be sent with
    // a code wFirma does not know. The keys must be in lower case because names are matched
    // regardless of case: "NIEMCY" and "Niemcy" both give DE.
    for (auto entry = names.begin(); entry != names.end(); ++entry) {
        EXPECT_TRUE(WFIRMA_COUNTRY_CODES().contains(entry.value())) << entry.key().toStdString();
        EXPECT_EQ(entry.key(), entry.key().toLower()) << entry.key().toStdString();
    }
}

TEST(WFirmaPayload, CountriesAreCodesWFirmaKnowsOrEmptyWithAWarning)
{
    // A missing or blank country means Poland and gives no warning. Otherwise outer spaces and
    // case are ignored, and the text is tried as a code and as a name. Inner spaces and
    // punctuation count, so "czech  republic" with two spaces and "Niemcy." are unknown. Two
    // letters are not enough for a code: "UK" is not in the list and is sent empty. The warning
    // quotes the text as it was given, with a tab written as \t and double quotes around a text
    // that holds an apostrophe.
    const struct {
        std::optional<QString> country;
        const char* code;
        const char16_t* quoted; // in the warning; none when there is none
    } cases[] = {
        {std::nullopt, "PL", nullptr},
        {"", "PL", nullptr},
        {" \t ", "PL", nullptr},
        {" de ", "DE", nullptr},
        {"Pl", "PL", nullptr},
        {"Niemcy", "DE", nullptr},
        {"NIEMCY", "DE", nullptr},
        {"Deutschland", "DE", nullptr},
        {"czech republic", "CZ", nullptr},
        {"Białoruś", "BY", nullptr},
        {"BIAŁORUŚ", "BY", nullptr},
        {"bialorus", "BY", nullptr},
        {"ŁOTWA", "LV", nullptr},
        {"  Stany Zjednoczone ", "US", nullptr},
        {"UK", "", u"'UK'"},
        {"xx", "", u"'xx'"},
        {"Mars", "", u"'Mars'"},
        {"czech  republic", "", u"'czech  republic'"},
        {"Niemcy.", "", u"'Niemcy.'"},
        {"Wybrzeże Kości Słoniowej", "", u"'Wybrzeże Kości Słoniowej'"},
        {"Côte d'Ivoire", "", u"\"Côte d'Ivoire\""},
        {"Terra\tNova", "", u"'Terra\\tNova'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country.value_or("(none)").toStdString());
        // One capture for each row, opened before the payload is built, so that a warning from an
        // earlier row cannot be taken for this one's.
        const testenv::LogCapture log;
        base::InvoiceClient client = buyer();
        client.country = c.country;
        EXPECT_EQ(client_data(client)["country"], c.code);
        const QStringList warnings = lines_at(log, "WARNING");
        // A recognised or missing country has to leave no warning at all, not just a different
        // one.
        if (!c.quoted) {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
            continue;
        }
        EXPECT_EQ(warnings, QStringList({"WARNING Main.accounting.wfirma: wFirma: nierozpoznana "
                                         "nazwa kraju " +
                                         QString::fromUtf16(c.quoted) + " - wysyłam bez kraju"}));
    }
}

TEST(WFirmaPayload, TheContractorIsAFirmUnlessAPersonAndCarriesItsTaxNumberEither)
{
    // The kind becomes "none" for the exact PERSON value alone; an unset type and the differently
    // spelt "Person" are treated as a firm. The tax number does not depend on the kind: a person's
    // number is still sent, and a missing one becomes null.
    const struct {
        std::optional<QString> type;
        std::optional<QString> tax_id;
        const char* kind;
    } cases[] = {
        {base::PERSON, "5213000001", "none"}, {base::FIRM, "5213000001", "nip"},
        {std::nullopt, "5213000001", "nip"},  {"Person", "5213000001", "nip"},
        {base::PERSON, std::nullopt, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.value_or("(none)").toStdString());
        base::InvoiceClient client = buyer();
        client.customer_type = c.type;
        client.tax_id = c.tax_id;
        const ordered_json data = client_data(client);
        EXPECT_EQ(data["tax_id_type"], c.kind);
        EXPECT_EQ(data["nip"], c.tax_id ? ordered_json(c.tax_id->toStdString()) : ordered_json());
    }

    // Fields without a value are sent as null rather than left out or emptied. A firm without a
    // tax number still gets the kind "nip".
    base::InvoiceClient bare{"Biuro \"Ala\"", std::nullopt, std::nullopt,
                             std::nullopt,    "Polska",     std::nullopt};
    // The prefix and the external id are set to show that neither reaches the contractor's data;
    // both are absent from the expected object.
    bare.prefix_UE = "DE";
    bare.external_id = "77";
    EXPECT_EQ(client_data(bare), ordered_json({{"name", "Biuro \"Ala\""},
                                               {"nip", nullptr},
                                               {"street", nullptr},
                                               {"zip", nullptr},
                                               {"city", nullptr},
                                               {"country", "PL"},
                                               {"email", nullptr},
                                               {"phone", nullptr},
                                               {"tax_id_type", "nip"}}));
    // A client with every field filled gives the same keys in the same order as the bare one, so
    // the shape of the request does not depend on the data.
    EXPECT_EQ(keys_of(client_data(buyer())),
              QStringList({"name", "nip", "street", "zip", "city", "country", "email", "phone",
                           "tax_id_type"}));
}

TEST(WFirmaPayload, VatIsAWholePercentageRoundedHalfToEvenOrZwAndNpOnExport)
{
    // The rate is a fraction and is sent as a whole percentage: 0.125 makes 12.5, which goes to
    // the even 12, and 0.135 makes 13.5, which goes to 14. Rounding halves up would give 13 and
    // 14, and 7 instead of 6 for 0.065. A payer's zero rate stays the number 0; a missing rate is
    // what becomes "zw".
    const struct {
        const char* what;
        base::InvoiceLine line;
        ordered_json domestic;
    } cases[] = {
        {"23 %", vat_line(1, 10, 0.23), 23},
        {"8 %", vat_line(1, 10, 0.08), 8},
        {"5 %", vat_line(1, 10, 0.05), 5},
        {"a payer's 0 %", vat_line(1, 10, 0.0), 0},
        {"12.5 % to the even 12", vat_line(1, 10, 0.125), 12},
        {"13.5 % to the even 14", vat_line(1, 10, 0.135), 14},
        {"6.5 % to the even 6", vat_line(1, 10, 0.065), 6},
        {"the largest exact integer", vat_line(1, 10, 9007199254740992.0 / 100), 9007199254740992},
        {"a payer's line without a rate", vat_line(1, 10, std::nullopt), "zw"},
        {"a non-payer's line with a rate",
         [] {
             // The rate is present, but the cleared flag outweighs it: the line is exempt and not
             // 23.
             base::InvoiceLine line = vat_line(1, 10, 0.23);
             line.using_VAT = false;
             return line;
         }(),
         "zw"},
        {"a non-payer's line", exempt_line(1, 10), "zw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ordered_json domestic = provider().invoice_payload(
            with([&](auto& d) { d.lines = {c.line}; }))["invoicecontents"]["0"]["invoicecontent"];
        EXPECT_EQ(domestic["vat"], c.domestic);
        // The kind is checked separately because the JSON library holds 23 and 23.0 equal, while
        // they are written differently in a request.
        EXPECT_EQ(domestic["vat"].is_number_integer(), !c.domestic.is_string());
        // The same line on an export invoice: "np" takes the place of whatever the domestic
        // invoice carried, be it a percentage or "zw".
        const ordered_json exported = provider().invoice_payload(with([&](auto& d) {
            d.lines = {c.line};
            d.is_export = true;
        }))["invoicecontents"]["0"]["invoicecontent"];
        EXPECT_EQ(exported["vat"], "np");
    }
}

TEST(WFirmaPayload, ARateBeyondTheExactIntegersIsRefusedBeforeAnyRequest)
{
    // No handler is registered, as the server is here just to record a request that should not
    // come.
    const FakeWFirma fake;
    // The limit is 9007199254740992, or 2 to the power 53, up to which a double holds every whole
    // number. The next double is 2 higher, hence the case ending in 994. That one is refused while
    // the limit itself is accepted in the test above. The message names the percentage, not the
    // fraction.
    const struct {
        double rate;
        QString message;
    } cases[] = {
        {1e300 / 100, "Stawka VAT 1e+300 przekracza zakres, który przyjmuje wFirma."},
        {-1e300 / 100, "Stawka VAT -1e+300 przekracza zakres, który przyjmuje wFirma."},
        {(9007199254740992.0 + 2) / 100,
         "Stawka VAT 9007199254740994.0 przekracza zakres, który przyjmuje wFirma."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // An export line would be sent with "np" in place of its rate, yet the rate is checked all
        // the same, so the flag makes no difference to the refusal.
        for (const bool is_export : {false, true}) {
            WFirmaProvider wfirma = provider();
            try {
                wfirma.send_invoice(with([&](auto& d) {
                    // The first line is valid, so the refusal shows that one bad line stops the
                    // whole invoice.
                    d.lines = {vat_line(1, 10, 0.23), vat_line(1, 10, c.rate)};
                    d.is_export = is_export;
                }));
                ADD_FAILURE() << "sent";
            } catch (const builder::InvoiceDataError& error) {
                EXPECT_EQ(error.message(), c.message);
            }
        }
    }
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST(WFirmaPayload, WhatIsPaidIsTheGrossTotalToTheCent)
{
    // Two pieces at 50.0 with 23 % make 123, and the line without a rate adds its 20 unchanged,
    // which gives the 143.0 expected below.
    const QList<base::InvoiceLine> mixed = {vat_line(2, 50.0, 0.23),
                                            vat_line(1, 20.0, std::nullopt)};
    // An export invoice still counts the lines' own rates, so it is 143.0 and not the net 120,
    // although its lines say "np". The double nearest to 2.675 lies slightly below it, so the
    // amount comes out as 2.67.
    const struct {
        const char* what;
        base::InvoiceDocument invoice;
        ordered_json paid;
    } cases[] = {
        {"paid", with([&](auto& d) {
             d.lines = mixed;
             d.paid = true;
         }),
         143.0},
        {"unpaid", with([&](auto& d) { d.lines = mixed; }), 0},
        {"2.675 to the even cent", with([](auto& d) {
             d.lines = {exempt_line(1, 2.675)};
             d.paid = true;
         }),
         2.67},
        {"an export line counts its own rate", with([&](auto& d) {
             d.lines = mixed;
             d.paid = true;
             d.is_export = true;
         }),
         143.0},
        {"paid without lines", with([](auto& d) {
             d.lines = {};
             d.paid = true;
         }),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ordered_json paid = provider().invoice_payload(c.invoice)["alreadypaid_initial"];
        EXPECT_EQ(paid, c.paid);
        // Equality alone would let 0 pass for 0.0. An unpaid invoice and one without lines carry
        // the integer 0, a paid one with lines a number with a fraction part.
        EXPECT_EQ(paid.is_number_float(), c.paid.is_number_float());
    }
}

TEST(WFirmaPayload, OnlyAnExportInvoiceInAForeignCurrencyCarriesTheBanksRate)
{
    // The bank answers for one day, 2024-03-04, and for two currencies. A request for another day
    // or currency finds no handler here.
    testenv::FakeBank bank;
    bank.server.on("GET", "/api/exchangerates/rates/a/eur/2024-03-04/",
                   FakeHttpServer::Reply{200, {}, R"({"rates":[{"mid":4.3123}]})"});
    bank.server.on("GET", "/api/exchangerates/rates/a/pln/2024-03-04/",
                   FakeHttpServer::Reply{200, {}, R"({"rates":[{"mid":1.0}]})"});
    const auto invoice = [](bool is_export, const QString& currency) {
        return with([&](auto& d) {
            d.is_export = is_export;
            d.currency = currency;
        });
    };
    // The currency is compared with PLN exactly. "PLN" therefore needs no rate, while "pln" is
    // treated as foreign, is looked up at the bank and gets 1.0. For USD no table is found, and
    // the key is sent with null instead of stopping the invoice.
    const struct {
        const char* what;
        base::InvoiceDocument invoice;
        std::optional<ordered_json> rate; // none: no such key
    } cases[] = {
        {"export in EUR", invoice(true, "EUR"), 4.3123},
        {"export in PLN", invoice(true, "PLN"), std::nullopt},
        {"domestic in EUR", invoice(false, "EUR"), std::nullopt},
        {"export in pln", invoice(true, "pln"), 1.0},
        {"export in USD, no table for a week", invoice(true, "USD"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ordered_json body = provider().invoice_payload(c.invoice);
        // Presence is checked apart from the value because null is a value here: the USD row has
        // the key with null, the PLN row has no key. Reading an absent key of a const JSON object
        // is not allowed either.
        EXPECT_EQ(body.contains("currency_exchange"), c.rate.has_value());
        if (c.rate) {
            // The rate is appended after the invoice's lines, so the other keys keep their places
            // whether or not it is there.
            EXPECT_EQ(keys_of(body).last(), QStringLiteral("currency_exchange"));
            EXPECT_EQ(body["currency_exchange"], *c.rate);
        }
        EXPECT_EQ(body["currency"], c.invoice.currency.toStdString());
    }
}

TEST(WFirmaSend, AFailingRateEndsTheSendingBeforeWFirmaIsAsked)
{
    const FakeWFirma fake;
    testenv::FakeBank bank;
    // A failing bank is not the same as a missing table: the 503 ends the sending, whereas the USD
    // case above goes on with null.
    bank.server.on("GET", "/api/exchangerates/rates/a/eur/2024-03-04/",
                   FakeHttpServer::Reply{503, {}, "{}"});
    const testenv::LogCapture log;
    WFirmaProvider wfirma = provider();
    EXPECT_EQ(failure([&] {
                  wfirma.send_invoice(with([](auto& d) {
                      d.is_export = true;
                      d.currency = "EUR";
                  }));
              }),
              client::NBP_FAILURE);
    // The rate is part of the payload, so it has to be fetched before anything goes to wFirma. A
    // failure at that point leaves no invoice behind there, and the sending can be repeated
    // without making a second one.
    EXPECT_TRUE(fake.requests().isEmpty());
    // Looked for anywhere in the log, so further lines around it do not matter.
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("ERROR Main.accounting.wfirma: wFirma - błąd pobierania kursu NBP")));
}

TEST(WFirmaPayload, NumberPaymentMethodAndDatesOfTheInvoice)
{
    // Two payment types have a method of their own, "karta" and "kompensata". The other rows
    // become "transfer", and "Karta" with a capital is one of them, as the match is by exact text.
    // A missing number and an empty one both go out as an empty text, not as null.
    const struct {
        const char* what;
        base::InvoiceDocument invoice;
        const char* fullnumber;
        const char* method;
    } cases[] = {
        {"no number", document(), "", "transfer"},
        {"an empty number", with([](auto& d) { d.number = ""; }), "", "transfer"},
        {"a number", with([](auto& d) { d.number = "7/2024"; }), "7/2024", "transfer"},
        {"karta", with([](auto& d) { d.payment_type = "karta"; }), "", "payment_card"},
        {"kompensata", with([](auto& d) { d.payment_type = "kompensata"; }), "", "compensation"},
        {"czek", with([](auto& d) { d.payment_type = "czek"; }), "", "transfer"},
        {"płatność elektroniczna", with([](auto& d) { d.payment_type = "płatność elektroniczna"; }),
         "", "transfer"},
        {"gotówka", with([](auto& d) { d.payment_type = "gotówka"; }), "", "transfer"},
        {"Karta", with([](auto& d) { d.payment_type = "Karta"; }), "", "transfer"},
        {"barter", with([](auto& d) { d.payment_type = "barter"; }), "", "transfer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ordered_json body = provider().invoice_payload(c.invoice);
        EXPECT_EQ(body["fullnumber"], c.fullnumber);
        EXPECT_EQ(body["paymentmethod"], c.method);
        // The dates come from the sample and are the same in each row, since neither the number
        // nor the payment type may shift them.
        EXPECT_EQ(body["paymentdate"], "2024-03-19");
        EXPECT_EQ(body["date"], "2024-03-05");
        EXPECT_EQ(body["disposaldate"], "2024-03-04");
        EXPECT_EQ(body["contractor"], ordered_json({{"id", "77"}}));
    }
    // Without a payment date or a contractor's identifier the keys stay and hold null. That
    // differs from the invoice's number, which becomes an empty text when it is missing.
    const ordered_json undated = provider().invoice_payload(with([](auto& d) {
        d.payment_date = {};
        d.client.external_id.reset();
    }));
    EXPECT_TRUE(undated["paymentdate"].is_null());
    EXPECT_TRUE(undated["contractor"]["id"].is_null());
}

TEST(WFirmaPayload, LinesAreKeyedByTheirPositionAndAllKeysKeepTheirOrder)
{
    base::InvoiceLine bare = exempt_line(1, 20.0);
    // A line without this classification is sent with an empty text, as the comparison of line "1"
    // below shows.
    bare.pkwiu.reset();
    const base::InvoiceDocument invoice = with([&](auto& d) {
        d.lines = {vat_line(3, 50.0, 0.23), bare, vat_line(1, 0.5, 0.08)};
    });
    const ordered_json body = provider().invoice_payload(invoice);
    EXPECT_EQ(keys_of(body),
              QStringList({"contractor", "paymentmethod", "paymentdate", "date", "disposaldate",
                           "currency", "fullnumber", "alreadypaid_initial", "invoicecontents"}));
    // The lines form an object keyed by their position as text, counted from 0, and not a JSON
    // list. Their order on the invoice is the order of these keys.
    EXPECT_EQ(keys_of(body["invoicecontents"]), QStringList({"0", "1", "2"}));
    EXPECT_EQ(body["invoicecontents"]["1"], ordered_json({{"invoicecontent",
                                                           {{"name", "Tłumaczenie przysięgłe"},
                                                            {"unit", "strona"},
                                                            {"count", 1.0},
                                                            {"price", 20.0},
                                                            {"vat", "zw"},
                                                            {"classification", ""}}}}));
    // 3 pages go as 3.0, not 3.
    EXPECT_EQ(
        client::json_body(body["invoicecontents"]["0"]),
        R"({"invoicecontent":{"name":"T\u0142umaczenie przysi\u0119g\u0142e","unit":"strona",)"
        R"("count":3.0,"price":50.0,"vat":23,"classification":"74.30.11.0"}})");

    // The English form changes the name and the unit. Called directly it still gives the rate, 23;
    // "np" comes in when the whole invoice is built as an export.
    const ordered_json english = line_data_en(vat_line(3, 50.0, 0.23));
    EXPECT_EQ(english, ordered_json({{"name", "Sworn translation"},
                                     {"unit", "page"},
                                     {"count", 3.0},
                                     {"price", 50.0},
                                     {"vat", 23},
                                     {"classification", "74.30.11.0"}}));
    // The same three lines as an export: the keys of a line must match the domestic ones, while
    // the names switch to English.
    const ordered_json exported = provider().invoice_payload(with([&](auto& d) {
        d.lines = invoice.lines;
        d.is_export = true;
    }));
    EXPECT_EQ(keys_of(exported["invoicecontents"]["2"]["invoicecontent"]),
              QStringList({"name", "unit", "count", "price", "vat", "classification"}));
    EXPECT_EQ(exported["invoicecontents"]["2"]["invoicecontent"]["name"], "Sworn translation");
}

TEST(WFirmaSend, APolishLetterTravelsEscapedWithTheKeysAndTheIdentifierComesBack)
{
    FakeWFirma fake;
    // The identifier arrives as a number and is expected back as the text "123", the form in which
    // it is later put into an invoice.
    fake.on("/wfirma/contractors/add",
            FakeHttpServer::Reply{
                200, {}, ok_answer("contractors", R"({"0":{"contractor":{"id":123}}})")});
    WFirmaProvider wfirma = provider();

    const base::ClientResult result = wfirma.create_client(buyer());

    EXPECT_EQ(result.external_id, QStringLiteral("123"));
    EXPECT_EQ(result.raw["status"]["code"], "OK");
    const QList<FakeHttpServer::Request> requests = fake.requests();
    // Fatal, because the checks below index the first request. It also shows that creating a
    // client takes a single call.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].target, "/wfirma/contractors/add" + QUERY);
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[0].header("Content-type"), "application/json; charset=UTF-8");
    // Compared byte for byte, which fixes the key order, the two wrapping levels, the lack of
    // spaces and the lower-case hex digits of the escapes. The buyer's own external id is not in
    // it.
    EXPECT_EQ(requests[0].body,
              R"({"contractors":{"contractor":{"name":"\u0141ucja \u017b\u00f3\u0142kiewska",)"
              R"("nip":"5213000001","street":"ul. W\u0105ska 7/3","zip":"80-831",)"
              R"("city":"Gda\u0144sk","country":"DE","email":"lucja@poczta.example",)"
              R"("phone":"+48 601 202 303","tax_id_type":"nip"}}})");
    // The cast matters where char is signed: a byte of 128 or more would be negative there and
    // pass the comparison.
    EXPECT_TRUE(std::all_of(requests[0].body.begin(), requests[0].body.end(),
                            [](char c) { return uchar(c) < 128; }));
}

TEST(WFirmaSend, TheVerdictIsTheStatusCodeOfTheBodyAlone)
{
    // A complete contractor that several rows carry along with a refusing or missing status, to
    // show that a usable identifier does not make up for the lack of an OK.
    const QByteArray entity = R"("contractors":{"0":{"contractor":{"id":5}}})";
    // The HTTP status plays no part: a 500 with "OK" succeeds and a 200 with another code fails.
    // The code must be exactly the text "OK", so "ok" is an error. A code of another kind is shown
    // as JSON, such as 7 or true. Where the answer or its status is not an object, or the code is
    // absent or null, "brak kodu" stands in its place. The failure's text repeats the answer with
    // a space after each comma and colon.
    const struct {
        const char* what;
        FakeHttpServer::Reply reply;
        QString outcome; // the identifier, or the failure's text
        QString code;    // in the error line; empty when there is none
    } cases[] = {
        {"500 with OK", {500, {}, "{" + entity + R"(,"status":{"code":"OK"}})"}, "5", ""},
        {"200 with ERROR",
         {200, {}, R"({"status":{"code":"ERROR","description":"Nieprawidłowy NIP"}})"},
         R"(wFirma zwrócił błąd (ERROR): {"status": {"code": "ERROR", "description": )"
         R"("Nieprawidłowy NIP"}})",
         "ERROR"},
        {"ok in lower case",
         {200, {}, "{" + entity + R"(,"status":{"code":"ok"}})"},
         R"(wFirma zwrócił błąd (ok): {"contractors": {"0": {"contractor": {"id": 5}}}, )"
         R"("status": {"code": "ok"}})",
         "ok"},
        {"a code 7",
         {200, {}, R"({"status":{"code":7}})"},
         R"(wFirma zwrócił błąd (7): {"status": {"code": 7}})",
         "7"},
        {"a code that is a flag",
         {200, {}, R"({"status":{"code":true}})"},
         R"(wFirma zwrócił błąd (true): {"status": {"code": true}})",
         "true"},
        {"a code that is an object",
         {200, {}, R"({"status":{"code":{"ł":[1.0]}}})"},
         R"(wFirma zwrócił błąd ({"ł": [1.0]}): {"status": {"code": {"ł": [1.0]}}})",
         R"({"ł": [1.0]})"},
        {"no status",
         {200, {}, "{" + entity + "}"},
         R"(wFirma zwrócił błąd (brak kodu): {"contractors": {"0": {"contractor": {"id": 5}}}})",
         "brak kodu"},
        {"a null status",
         {200, {}, R"({"status":null})"},
         R"(wFirma zwrócił błąd (brak kodu): {"status": null})",
         "brak kodu"},
        {"a false status",
         {200, {}, R"({"status":false})"},
         R"(wFirma zwrócił błąd (brak kodu): {"status": false})",
         "brak kodu"},
        {"a status 0",
         {200, {}, R"({"status":0})"},
         R"(wFirma zwrócił błąd (brak kodu): {"status": 0})",
         "brak kodu"},
        {"an empty text",
         {200, {}, R"({"status":""})"},
         R"(wFirma zwrócił błąd (brak kodu): {"status": ""})",
         "brak kodu"},
        {"an empty list",
         {200, {}, R"({"status":[]})"},
         R"(wFirma zwrócił błąd (brak kodu): {"status": []})",
         "brak kodu"},
        {"an empty object",
         {200, {}, R"({"status":{}})"},
         R"(wFirma zwrócił błąd (brak kodu): {"status": {}})",
         "brak kodu"},
        {"a list status",
         {200, {}, R"({"status":[{"code":"OK"}]})"},
         R"(wFirma zwrócił błąd (brak kodu): {"status": [{"code": "OK"}]})",
         "brak kodu"},
        {"OK as the status itself",
         {200, {}, R"({"status":"OK"})"},
         R"(wFirma zwrócił błąd (brak kodu): {"status": "OK"})",
         "brak kodu"},
        {"a null code",
         {200, {}, R"({"status":{"code":null}})"},
         R"(wFirma zwrócił błąd (brak kodu): {"status": {"code": null}})",
         "brak kodu"},
        {"a list at the top",
         {200, {}, R"([{"status":{"code":"OK"}}])"},
         R"(wFirma zwrócił błąd (brak kodu): [{"status": {"code": "OK"}}])",
         "brak kodu"},
        {"a number at the top", {200, {}, "5"}, "wFirma zwrócił błąd (brak kodu): 5", "brak kodu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A server for each row, so that one row's reply cannot answer for another. It stands
        // before the provider, which needs its address.
        FakeWFirma fake;
        fake.on("/wfirma/contractors/add", c.reply);
        const testenv::LogCapture log;
        WFirmaProvider wfirma = provider();
        QString outcome;
        try {
            // Success and failure are brought down to one text, so that a single comparison covers
            // both and an unexpected success shows up as its identifier.
            outcome = wfirma.create_client(buyer()).external_id.value_or("(none)");
        } catch (const base::AccountingProviderError& error) {
            outcome = error.message();
        }
        EXPECT_EQ(outcome, c.outcome);

        const QString address = fake.url("/wfirma/contractors/add") + QString::fromLatin1(QUERY);
        // The expected text is made with the same masking function that is under watch in the log,
        // so this test fixes where the masked answer appears. What must be hidden is checked with
        // real values in the last test.
        const QString masked = base::redact_for_log(c.reply.body);
        // The answer is logged before it is judged, so this line is expected for successes and
        // failures alike; a failure adds the error line after it.
        QStringList expected = {"INFO Main.accounting.wfirma: wFirma POST " + address +
                                " - odpowiedź: " + masked};
        if (!c.code.isEmpty())
            expected.append("ERROR Main.accounting.wfirma: wFirma POST " + address +
                            " - błąd status=" + c.code + ": " + masked);
        // The first captured line is left out. The rest must match in number and order, so a stray
        // extra line fails the case.
        EXPECT_EQ(log.lines().mid(1), expected);
    }
}

TEST(WFirmaSend, AnAnswerThatIsNoJsonIsLoggedByItsSizeAlone)
{
    // A text that breaks off counts as no JSON even though its "OK" can be read: the verdict is
    // taken from a complete answer or not at all.
    const struct {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"an empty body", ""},
        {"an HTML page", "<html><body>Łódź: 502 Bad Gateway</body></html>"},
        {"JSON cut short", R"({"status":{"code":"OK")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWFirma fake;
        fake.on("/wfirma/contractors/add", FakeHttpServer::Reply{200, {}, c.body});
        const testenv::LogCapture log;
        // The user's message is the same for each of these bodies and gives neither their text nor
        // their size.
        EXPECT_EQ(failure([] { provider().create_client(buyer()); }),
                  QStringLiteral("Błąd komunikacji z wFirma"));
        const QString address = fake.url("/wfirma/contractors/add") + QString::fromLatin1(QUERY);
        // The size is in bytes, not letters, so each Polish letter of the HTML page counts as two.
        const QString size = "<" + QString::number(c.body.size()) + " bajtów spoza JSON>";
        EXPECT_EQ(log.lines().mid(1),
                  QStringList({"INFO Main.accounting.wfirma: wFirma POST " + address +
                                   " - odpowiedź: " + size,
                               "ERROR Main.accounting.wfirma: wFirma POST " + address +
                                   " - nieprawidłowa odpowiedź: " + size}));
    }
}

TEST(WFirmaSend, TheEntityIsTheFirstObjectUnderTheResourceOrNone)
{
    // Nested braces become a JSON object when each inner pair starts with a text. The lists in the
    // table therefore call array() by name.
    const ordered_json entity = {{"id", 9}};
    // The lookup goes by the key "0", not by the position in the answer: in the row with two
    // entities "1" stands first and is passed over. If a step on the way is missing or is not an
    // object, the result is an empty object and not an error, so the caller can go on to look for
    // fields in it.
    const struct {
        const char* what;
        ordered_json data;
        ordered_json found;
    } cases[] = {
        {"the first", {{"invoices", {{"0", {{"invoice", entity}}}}}}, entity},
        {"of two",
         {{"invoices", {{"1", {{"invoice", {{"id", 8}}}}}, {"0", {{"invoice", entity}}}}}},
         entity},
        {"no resource", {{"status", {{"code", "OK"}}}}, ordered_json::object()},
        {"a resource that is a list",
         {{"invoices", ordered_json::array({{{"invoice", entity}}})}},
         ordered_json::object()},
        {"no 0", {{"invoices", {{"1", {{"invoice", entity}}}}}}, ordered_json::object()},
        {"a 0 that is a text", {{"invoices", {{"0", "invoice"}}}}, ordered_json::object()},
        {"no entity", {{"invoices", {{"0", {{"contractor", entity}}}}}}, ordered_json::object()},
        {"an entity that is a number",
         {{"invoices", {{"0", {{"invoice", 9}}}}}},
         ordered_json::object()},
        {"an entity that is null",
         {{"invoices", {{"0", {{"invoice", nullptr}}}}}},
         ordered_json::object()},
        {"an answer that is a list", ordered_json::array({1}), ordered_json::object()},
        {"null", nullptr, ordered_json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WFirmaProvider::_entity(c.data, "invoices", "invoice"), c.found);
    }
}

TEST(WFirmaSend, TheInvoicesIdentifiersAreReadAsTextsWhateverTheirKind)
{
    // Numbers and texts are both read as text; an object or null counts as no identifier. The
    // invoice is still taken as sent when the identifiers are missing, because the verdict was OK.
    // Such a result has empty identifiers instead of raising a failure.
    const struct {
        const char* what;
        QByteArray entities;
        std::optional<QString> id, fullnumber;
    } cases[] = {
        {"numbers", R"({"0":{"invoice":{"id":123,"fullnumber":"FV 7/2024"}}})", "123", "FV 7/2024"},
        {"texts", R"({"0":{"invoice":{"id":"123","fullnumber":7}}})", "123", "7"},
        {"no fullnumber", R"({"0":{"invoice":{"id":123}}})", "123", std::nullopt},
        {"an id that is an object", R"({"0":{"invoice":{"id":{"v":1},"fullnumber":null}}})",
         std::nullopt, std::nullopt},
        {"no 0", R"({"1":{"invoice":{"id":123}}})", std::nullopt, std::nullopt},
        {"no invoice", R"({"0":{"contractor":{"id":123}}})", std::nullopt, std::nullopt},
        {"an invoice that is a list", R"({"0":{"invoice":[{"id":123}]}})", std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWFirma fake;
        const QByteArray answer = ok_answer("invoices", c.entities);
        fake.on("/wfirma/invoices/add", FakeHttpServer::Reply{200, {}, answer});
        WFirmaProvider wfirma = provider();

        const base::InvoiceResult result = wfirma.send_invoice(document());

        EXPECT_EQ(result.external_id, c.id);
        EXPECT_EQ(result.full_number, c.fullnumber);
        // The whole answer is kept in the result, so what was not recognised as an identifier can
        // still be looked up there.
        EXPECT_EQ(result.raw, ordered_json::parse(answer.toStdString()));
        const QList<FakeHttpServer::Request> requests = fake.requests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].target, "/wfirma/invoices/add" + QUERY);
        ordered_json expected;
        // The expected invoice is built by the provider itself, so this checks the wrapping and
        // the encoding of the body. The contents are compared with fixed values in the payload
        // tests.
        expected["invoices"]["invoice"] = wfirma.invoice_payload(document());
        EXPECT_EQ(requests[0].body, client::json_body(expected));
    }
}

TEST(WFirmaPdf, TheSameRequestForEitherKindAndThePdfReturnedWholeWhateverItsStatus)
{
    // The literal macro takes the length from the array, so the zero byte does not cut the data
    // short as it would with a plain C string. The bytes after it show that the PDF is not treated
    // as text.
    const QByteArray pdf = QByteArrayLiteral("%PDF-1.4\n\x00\xff\xfe binary\n%%EOF");
    // The 404 is there because a body that begins like a PDF is accepted whatever the status, much
    // as the JSON answers are judged by their body.
    for (const int status : {200, 404}) {
        SCOPED_TRACE(status);
        FakeWFirma fake;
        fake.on("/wfirma/invoices/download/907", FakeHttpServer::Reply{status, {}, pdf});
        WFirmaProvider wfirma = provider();
        const testenv::LogCapture log;

        // The flag does not change what is asked of wFirma: target, body and headers of the two
        // requests are compared below and must be equal.
        EXPECT_EQ(wfirma.get_invoice_pdf("907", false), pdf);
        EXPECT_EQ(wfirma.get_invoice_pdf("907", true), pdf);

        const QList<FakeHttpServer::Request> requests = fake.requests();
        ASSERT_EQ(requests.size(), 2);
        EXPECT_EQ(requests[0].target, "/wfirma/invoices/download/907" + QUERY);
        // The parameters are an object keyed "0" to "3", numbered like the invoice lines, and
        // their values are texts, "0" and not 0.
        EXPECT_EQ(
            requests[0].body,
            R"({"invoices":{"parameters":{"0":{"parameter":{"name":"page","value":"invoice"}},)"
            R"("1":{"parameter":{"name":"duplicate","value":"0"}},)"
            R"("2":{"parameter":{"name":"address","value":"0"}},)"
            R"("3":{"parameter":{"name":"leaflet","value":"0"}}}}})");
        EXPECT_EQ(requests[1].target, requests[0].target);
        EXPECT_EQ(requests[1].body, requests[0].body);
        EXPECT_EQ(requests[1].headers, requests[0].headers);
        // A PDF is logged by its status and size alone, since its contents would put the
        // customer's data into the log. The line is the second one captured, the first being
        // skipped as in the tests above.
        EXPECT_EQ(log.lines()[1], "INFO Main.accounting.wfirma: wFirma POST " +
                                      fake.url("/wfirma/invoices/download/907") +
                                      QString::fromLatin1(QUERY) + " - odpowiedź HTTP " +
                                      QString::number(status) + " (" + QString::number(pdf.size()) +
                                      " bajtów)");
    }
}

TEST(WFirmaPdf, AnAnswerThatIsNoPdfCarriesItsMaskedText)
{
    // A JSON answer is shown with its values masked by field: the name becomes ***, while the code
    // and description stay readable. Other answers are given by their size in bytes:
    // <html>Łódź</html> has 13 for the tags and 7 for the word, which makes 20. Three bytes of the
    // signature are not enough to pass as a PDF.
    const struct {
        const char* what;
        FakeHttpServer::Reply reply;
        const char* masked;
    } cases[] = {
        {"a JSON error",
         {200,
          {},
          R"({"status":{"code":"NOT FOUND","description":"Nie znaleziono"},"name":"Łucja"})"},
         R"({"status": {"code": "NOT FOUND", "description": "Nie znaleziono"}, "name": "***"})"},
        {"an empty answer", {200, {}, ""}, "<0 bajtów spoza JSON>"},
        {"an HTML page", {500, {}, "<html>Łódź</html>"}, "<20 bajtów spoza JSON>"},
        {"a truncated signature", {200, {}, "%PD"}, "<3 bajtów spoza JSON>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWFirma fake;
        fake.on("/wfirma/invoices/download/907", c.reply);
        const testenv::LogCapture log;
        // The user's message and the log line below carry the same masked text, so neither reveals
        // more than the other.
        EXPECT_EQ(failure([] { provider().get_invoice_pdf("907", false); }),
                  QStringLiteral("wFirma nie zwróciła PDF-a: ") + QString::fromUtf8(c.masked));
        EXPECT_EQ(log.lines().last(),
                  "ERROR Main.accounting.wfirma: wFirma POST " +
                      fake.url("/wfirma/invoices/download/907") + QString::fromLatin1(QUERY) +
                      " - odpowiedź nie jest PDF-em: " + QString::fromUtf8(c.masked));
    }
}

TEST(WFirmaConnection, AnswersAreCappedAJsonOneModestlyAPdfOnlyAtTensOfMegabytes)
{
    const QString tooLarge =
        QStringLiteral("Błąd połączenia z wFirma: Odpowiedź serwera jest zbyt duża.");
    FakeWFirma fake;
    // One byte above the cap for JSON. The answer begins as a valid success, so its size is the
    // reason left for refusing it.
    fake.on("/wfirma/contractors/add",
            FakeHttpServer::Reply{
                200,
                {},
                testenv::padded(ok_answer("contractors", R"({"0":{"contractor":{"id":5}}})"),
                                client::MAX_ANSWER_SIZE + 1)});
    // Twice the cap for JSON, which a PDF may have: it shows that downloads go by a larger limit
    // of their own.
    fake.on("/wfirma/invoices/download/1",
            FakeHttpServer::Reply{200, {}, testenv::padded("%PDF", client::MAX_ANSWER_SIZE * 2)});
    // One byte above the PDF's own cap. It begins with the right signature, so the refusal cannot
    // come from the check of the contents.
    fake.on("/wfirma/invoices/download/2",
            FakeHttpServer::Reply{200, {}, testenv::padded("%PDF", client::MAX_PDF_SIZE + 1)});
    WFirmaProvider wfirma = provider();

    EXPECT_EQ(failure([&] { wfirma.create_client(buyer()); }), tooLarge);
    // The provider has just had a failed call, so this also shows that such a failure does not
    // spoil it for the next request.
    EXPECT_EQ(wfirma.get_invoice_pdf("1", false).size(), client::MAX_ANSWER_SIZE * 2);
    EXPECT_EQ(failure([&] { wfirma.get_invoice_pdf("2", false); }), tooLarge);
}

TEST(WFirmaConnection, FailuresOfTheConnectionNameWFirmaAndTheHttpClientsText)
{
    for (const auto& c : testenv::unreachable_addresses("http://wfirma.test", "/wfirma")) {
        SCOPED_TRACE(c.what);
        const QString message = QStringLiteral("Błąd połączenia z wFirma: ") + c.text;
        FakeWFirma fake;
        // Points the setting at the address that cannot be reached. It must come before provider()
        // is called in the lambdas below, as they build a new provider each time.
        fake.useAddress(c.base);
        const testenv::LogCapture log;
        EXPECT_EQ(failure([] { provider().create_client(buyer()); }), message);
        // The download goes through the same connection handling as a JSON call, so both have to
        // give the same message.
        EXPECT_EQ(failure([] { provider().get_invoice_pdf("907", false); }), message);
        const QString query = QString::fromLatin1(QUERY);
        // Just the error lines are compared, one for each call in the order of the calls. The
        // address in them is the full one with the query, and the reason is the HTTP client's own
        // text.
        EXPECT_EQ(
            lines_at(log, "ERROR"),
            QStringList({"ERROR Main.accounting.wfirma: wFirma POST " + c.base +
                             "/contractors/add" + query + " - błąd połączenia: " + c.text,
                         "ERROR Main.accounting.wfirma: wFirma POST " + c.base +
                             "/invoices/download/907" + query + " - błąd połączenia: " + c.text}));
    }
}

TEST(WFirmaConnection, ASilentServerEndsTheRequestAtTheReadTimeout)
{
    FakeWFirma fake;
    // The answer would be a success, but it comes after 3 seconds. Status and headers are left at
    // their defaults.
    fake.on("/wfirma/contractors/add",
            FakeHttpServer::Reply{.body = ok_answer("contractors", "{}"), .delay = 3s});
    // In force while this object lives, so it has to be made before the request starts.
    const testenv::ShortTimeouts timeouts;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failure([] { provider().create_client(buyer()); }),
              QStringLiteral("Błąd połączenia z wFirma: Przekroczono czas oczekiwania na "
                             "odpowiedź serwera 127.0.0.1."));
    // The bound of 2000 ms lies below the 3 seconds of the delay, so passing it shows that the
    // timeout ended the wait and not the late answer.
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(WFirmaSafety, AWholeSendLeavesNoCustomerValueNorKeyInTheLog)
{
    FakeWFirma fake;
    // wFirma echoes what it stored.
    fake.on("/wfirma/contractors/add",
            FakeHttpServer::Reply{200,
                                  {},
                                  ok_answer("contractors",
                                            R"({"0":{"contractor":{"id":77,)"
                                            R"("name":"\u0141ucja \u017b\u00f3\u0142kiewska",)"
                                            R"("nip":"5213000001","zip":"80-831"}}})")});
    fake.on("/wfirma/invoices/add",
            FakeHttpServer::Reply{200,
                                  {},
                                  ok_answer("invoices", R"({"0":{"invoice":{"id":907,)"
                                                        R"("fullnumber":"FV 7/2024"}}})")});
    // The file holds the customer's city, so logging the body of a PDF would be noticed by the
    // search at the end.
    fake.on("/wfirma/invoices/download/907", FakeHttpServer::Reply{200, {}, "%PDF-1.4 Gdańsk"});
    const testenv::LogCapture log;
    WFirmaProvider wfirma = provider();

    base::InvoiceDocument invoice = document();
    // The identifier wFirma gave is handed on to the invoice, as in a real sending. The three
    // steps must run in this order, since the download in turn uses the invoice's identifier 907.
    invoice.client.external_id = wfirma.create_client(invoice.client).external_id;
    // Fatal, like the two below: if a step failed, the log would be shorter and the search for
    // secrets would pass without having covered it.
    ASSERT_EQ(invoice.client.external_id, QStringLiteral("77"));
    ASSERT_EQ(wfirma.send_invoice(invoice).external_id, QStringLiteral("907"));
    ASSERT_FALSE(wfirma.get_invoice_pdf("907", false).isEmpty());

    // The company id is not listed, because it stands in the query of the addresses that are
    // logged on purpose.
    QStringList secrets = {ACCESS, SECRET, APP};
    const base::InvoiceClient customer = buyer();
    // The optional fields are read without a check because buyer() fills each of them.
    for (const QString& value :
         {customer.name, *customer.street, *customer.city, *customer.postal_code, *customer.country,
          *customer.tax_id, *customer.email, *customer.phone_number})
        secrets.append(value);
    const std::vector<logs::Record> records = log.records();
    // Three calls with at least two lines each, one of them for the answer. Without this an empty
    // capture would pass as a log free of secrets.
    ASSERT_GE(records.size(), 6u);
    // A warning about an unknown country quotes the customer's own text, so its absence shows that
    // the country was recognised and not written out.
    for (const logs::Record& record : records)
        EXPECT_NE(record.level, logs::Level::Warning) << record.message.toStdString();
    testenv::expect_no_secret_logged(records, secrets);
}

} // namespace
