/*
 * Runs the iFirma provider against a fake service on this computer and checks both ends of an
 * exchange: what the service received and what the caller got back or saw thrown. The fake works
 * out the signature anew for a request to a registered path and answers with Kod 401 when it
 * differs, so a test that gets its ordinary answer has proved the signing too. The payload tests
 * build bodies without sending them, while the later ones go through HTTP for sending, listing and
 * PDFs. Fakes, timeouts and log captures have to exist before the call they are meant to affect.
 */
#include "Main/accounting/ifirma.h"

#include "Main/accounting/base.h"
#include "Main/accounting/builder.h"
#include "Main/accounting/client.h"
#include "Main/accounting/vat_rules.h"
#include "Main/errors.h"
#include "Main/http.h"

#include "support/accountingfakes.h"
#include "support/fakehttp.h"
#include "support/logcapture.h"
#include "support/shorttimeouts.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

using namespace accounting;
using namespace accounting::ifirma;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using testenv::failure;
using testenv::FakeHttpServer;
using testenv::keys_of;
using testenv::vat_line;

namespace {

// The provider and the fake's signature check share this pair. KEY is hexadecimal text and signs
// as the six bytes it stands for.
const QString USER = QStringLiteral("tlumacz.kowalska");
const QString KEY = QStringLiteral("0A1B2C3D4E5F");

// Puts raw JSON under "response" without escaping it: envelope("{}") gives {"response":{}}. Text
// handed in as a string therefore has to bring its own quotes.
QByteArray envelope(const QByteArray& response)
{
    return R"({"response":)" + response + "}";
}

// iFirma on a server of the test's own, refusing whatever is not signed with
// USER's KEY over its own address, the decoded path and the raw body.
class FakeIFirma : public testenv::FakeService {
public:
    FakeIFirma()
        : FakeService("ZEQ_IFIRMA_BASE_URL", "/iapi")
    {
    }

    // Wraps the handler in the signature check, so the handler runs for correctly signed requests
    // alone. Address and handler are captured by value because the lambda outlives this call.
    void on(const QByteArray& method, const QByteArray& path, FakeHttpServer::Handler handler)
    {
        const QString own = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        server.on(method, path, [own, handler](const FakeHttpServer::Request& request) {
            // The parts are joined with nothing between them: address and path, user, key name,
            // body. The query string is not among them, which is why the pages of a list share one
            // signature.
            const QByteArray signedText =
                (own + QUrl::fromPercentEncoding(request.path())).toUtf8() + USER.toUtf8() +
                "faktura" + request.body;
            // The HMAC key is the decoded bytes, not their hexadecimal text. toHex writes lower
            // case, so the provider has to send its digest in lower case too.
            const QByteArray digest =
                QMessageAuthenticationCode::hash(signedText, QByteArray::fromHex(KEY.toLatin1()),
                                                 QCryptographicHash::Sha1)
                    .toHex();
            // The whole header is compared, including its spacing. A wrong signature still gets
            // HTTP 200, with the error inside the envelope, so tests notice it through Kod and not
            // through the status.
            if (request.header("Authentication") !=
                "IAPIS user=" + USER.toUtf8() + ", hmac-sha1=" + digest)
                return FakeHttpServer::Reply{
                    200, {}, envelope(R"({"Kod":401,"Informacja":"Zły podpis"})")};
            return handler(request);
        });
    }

    // For a fixed answer. It goes through the overload above, so the signature is checked here as
    // well.
    void on(const QByteArray& method, const QByteArray& path, const FakeHttpServer::Reply& reply)
    {
        on(method, path, [reply](const FakeHttpServer::Request&) { return reply; });
    }

    // The invoice list, page by page as given ("Wynik" of each); the pages
    // beyond are empty.
    void listPages(const QList<QByteArray>& pages)
    {
        on("GET", "/iapi/faktury.json", [pages](const FakeHttpServer::Request& request) {
            // The target holds just path and query, so a made-up host is put in front to let QUrl
            // parse it.
            const QUrlQuery query(QUrl::fromEncoded("http://x" + request.target));
            const int page = query.queryItemValue("strona").toInt();
            // Pages are counted from 1: strona=1 reads pages[0]. The request has to carry a strona
            // of at least 1.
            const QByteArray wynik = page <= pages.size() ? pages[page - 1] : "[]";
            return FakeHttpServer::Reply{
                200, {}, envelope(R"({"Kod":0,"Informacja":"","Wynik":)" + wynik + "}")};
        });
    }
};

// Makes `count` entries with consecutive identifiers: invoices(3, 21) gives 21, 22 and 23,
// numbered "21/03/2024" and so on. This lets a test see which page an entry came from.
QByteArray invoices(int count, int firstId = 1)
{
    QByteArrayList entries;
    for (int id = firstId; id < firstId + count; ++id)
        entries.append(R"({"FakturaId":)" + QByteArray::number(id) + R"(,"PelnyNumer":")" +
                       QByteArray::number(id) + R"(/03/2024"})");
    return '[' + entries.join(',') + ']';
}

// A private person with every contact field filled and no external_id. The log test at the end
// searches for these values, so a field cleared here would break its dereferences.
base::InvoiceClient buyer()
{
    base::InvoiceClient client{"Łucja Żółkiewska", "ul. Wąska 7/3", "Gdańsk",
                               "80-831",           "Polska",        base::PERSON};
    client.tax_id = "5213000001";
    client.email = "lucja@poczta.example";
    client.phone_number = "+48 601 202 303";
    return client;
}

base::InvoiceDocument document()
{
    return testenv::sample_invoice(buyer());
}

// The domestic sample turned into an export. It has a number of its own, so its payload carries
// Numer.
base::InvoiceDocument export_document(const QString& currency)
{
    base::InvoiceDocument invoice = document();
    invoice.client.country = "Niemcy";
    invoice.is_export = true;
    invoice.currency = currency;
    invoice.number = "3/2024";
    return invoice;
}

IFirmaProvider provider()
{
    return IFirmaProvider(USER, KEY);
}

TEST(IFirmaProvider, TheConstructorWantsAUserAndAKeyOfHexadecimalDigitPairs)
{
    const QString missing =
        QStringLiteral("Brak wprowadzonego użytkownika lub klucza do księgowości");
    const QString notHex =
        QStringLiteral("Klucz iFirmy musi być zapisem szesnastkowym (jak w panelu iFirmy)");
    // A missing user and a missing key share one message, whether unset or empty. The other rows
    // are refused as not hexadecimal: an odd digit count, a wrong letter, a blank inside, a "0x"
    // prefix, and digits or letters from outside ASCII. QByteArray::fromHex skips characters it
    // does not know, so decoding alone would not reveal them.
    const struct {
        std::optional<QString> username;
        std::optional<QString> key;
        QString message;
    } refused[] = {
        {std::nullopt, KEY, missing}, {"", KEY, missing},       {USER, std::nullopt, missing},
        {USER, "", missing},          {USER, "0A1", notHex},    {USER, "0G", notHex},
        {USER, "0A 1B", notHex},      {USER, "0A\t1B", notHex}, {USER, "0x0A", notHex},
        {USER, "0A١٢", notHex},       {USER, "０Ａ", notHex},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.key.value_or("(none)").toStdString());
        try {
            IFirmaProvider(c.username, c.key);
            ADD_FAILURE() << "accepted";
        } catch (const errors::InvalidValue& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }

    // Blanks around the key are dropped before decoding, leaving 0a 1b 2c, while the user name is
    // kept exactly as given, blanks included.
    const IFirmaProvider spaced(QStringLiteral(" jan "), QStringLiteral(" \t0a1B2c\n"));
    EXPECT_EQ(spaced.username(), QStringLiteral(" jan "));
    EXPECT_EQ(spaced.key_name(), QStringLiteral("faktura"));
    EXPECT_EQ(spaced.key_value(), QByteArray("\x0a\x1b\x2c"));
    EXPECT_EQ(spaced.code(), QStringLiteral("IFIRMA"));
    EXPECT_FALSE(spaced.requires_client_id());
    EXPECT_TRUE(spaced.pdf_by_number());
}

TEST(IFirmaProvider, SignsTheAddressUserKeyNameAndBodyWithTheDecodedKeyInEitherCase)
{
    const QString address = QStringLiteral("https://ifirma.test/iapi");
    const QByteArray body = client::json_body(
        {{"Nazwa", "Łódź"}, {"OsobaFizyczna", false}, {"Kwota", 123.0}, {"Zero", 0}});
    // Checked first, so that a change in how JSON is written shows up here and not as a puzzling
    // wrong digest below.
    ASSERT_EQ(body,
              R"({"Nazwa":"\u0141\u00f3d\u017a","OsobaFizyczna":false,"Kwota":123.0,"Zero":0})");
    // Fixed digests, independent of the HMAC code in FakeIFirma: an error made alike in the
    // provider and the fake would still be caught here.
    const struct {
        QString signedText;
        QByteArray type;
        QByteArray digest;
    } cases[] = {
        {address + "/kontrahenci.json" + "jan" + "faktura" + QString::fromLatin1(body),
         "application/json", "753d9ab1c05933ad84f138a837b37455e8eb5de0"},
        {address + "/faktury.json" + "jan" + "faktura", "application/json",
         "c85dfadf3f0fd9d87f216a84b397e7e5231a942b"},
        {address + "/fakturakraj/3_2024.pdf" + "jan" + "faktura", "application/pdf",
         "e504c0f0a9b4a9e78e15475979d085ba76af1268"},
    };
    // Both spellings decode to the same bytes and so must give the same digests.
    for (const QString& key : {QStringLiteral("0A1B2C3D4E5F"), QStringLiteral("0a1b2c3d4e5f")}) {
        const IFirmaProvider signer(QStringLiteral("jan"), key);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.signedText.toStdString());
            // Compared as a list, so the order of the headers counts along with their names and
            // values.
            EXPECT_EQ(signer._headers(c.signedText, c.type),
                      http::Headers({{"Accept", c.type},
                                     {"Content-type", c.type + "; charset=UTF-8"},
                                     {"Authentication", "IAPIS user=jan, hmac-sha1=" + c.digest}}));
        }
    }
}

TEST(IFirmaPayload, LinesStateTheirRateAndForAnExemptOneItsLegalBasis)
{
    // The presets pair a long text shown to the user with a short citation; the rows below take
    // the text from here so as not to repeat its wording.
    const QList<vat_rules::ExemptionBasis>& presets = vat_rules::EXEMPTION_BASES();
    base::InvoiceLine exempt = vat_line(1, 80, std::nullopt);
    exempt.using_VAT = false;
    // With a rate, PKWiU carries the line's code or null; without one it carries the legal basis.
    // A basis equal to a preset's text becomes its short citation, and one that differs by a
    // single added space is sent as it stands. An empty or absent basis falls back to art. 113
    // ust. 1.
    const struct {
        const char* what;
        base::InvoiceLine line;
        std::optional<QString> basis;
        ordered_json rate;
        const char* kind;
        ordered_json pkwiu;
    } cases[] = {
        {"23 %", vat_line(2, 50, 0.23), std::nullopt, 0.23, "PRC", "74.30.11.0"},
        {"0 % of a VAT payer", vat_line(2, 50, 0.0), std::nullopt, 0.0, "PRC", "74.30.11.0"},
        {"no code",
         [] {
             // A lambda called on the spot, since the code has to be removed from a line that
             // already exists.
             base::InvoiceLine line = vat_line(2, 50, 0.08);
             line.pkwiu.reset();
             return line;
         }(),
         std::nullopt, 0.08, "PRC", nullptr},
        {"exempt, the first preset", exempt, presets[0].text, nullptr, "ZW",
         "art. 113 ust. 1 ustawy o VAT"},
        {"exempt, the second preset", exempt, presets[1].text, nullptr, "ZW",
         "art. 113 ust. 9 ustawy o VAT"},
        {"exempt, a basis of the user's own", exempt, "art. 43 ust. 1 pkt 29", nullptr, "ZW",
         "art. 43 ust. 1 pkt 29"},
        {"exempt, a preset changed in its blanks", exempt, presets[0].text + ' ', nullptr, "ZW",
         (presets[0].text + ' ').toStdString()},
        {"exempt, an empty basis", exempt, "", nullptr, "ZW", "art. 113 ust. 1 ustawy o VAT"},
        {"exempt, no basis", exempt, std::nullopt, nullptr, "ZW", "art. 113 ust. 1 ustawy o VAT"},
        // The kind follows using_VAT alone, the code the rate alone.
        {"a VAT payer's line without a rate", vat_line(1, 80, std::nullopt), std::nullopt, nullptr,
         "PRC", "art. 113 ust. 1 ustawy o VAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ordered_json data = line_data(c.line, c.basis);
        // The key order is part of the expectation, because ordered_json writes members as they
        // were inserted.
        EXPECT_EQ(keys_of(data), QStringList({"StawkaVat", "Ilosc", "CenaJednostkowa", "NazwaPelna",
                                              "Jednostka", "TypStawkiVat", "PKWiU"}));
        EXPECT_EQ(data["StawkaVat"], c.rate);
        EXPECT_EQ(data["Ilosc"], c.line.quantity);
        EXPECT_EQ(data["CenaJednostkowa"], c.line.base_price);
        EXPECT_EQ(data["NazwaPelna"], "Tłumaczenie przysięgłe");
        EXPECT_EQ(data["Jednostka"], "strona");
        EXPECT_EQ(data["TypStawkiVat"], c.kind);
        EXPECT_EQ(data["PKWiU"], c.pkwiu);

        // The English line has no PKWiU and takes no basis. It ends in the foreign unit and name
        // instead.
        const ordered_json english = line_data_en(c.line);
        EXPECT_EQ(keys_of(english),
                  QStringList({"StawkaVat", "Ilosc", "CenaJednostkowa", "NazwaPelna", "Jednostka",
                               "TypStawkiVat", "JednostkaObca", "NazwaPelnaObca"}));
        EXPECT_EQ(english["JednostkaObca"], "page");
        EXPECT_EQ(english["NazwaPelnaObca"], "Sworn translation");
    }
}

TEST(IFirmaPayload, TheCustomerTravelsWholeAndAPersonAsSuch)
{
    base::InvoiceClient firm{"Biuro \"Ala\" Sp. z o.o.",
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             base::FIRM};
    // An empty identifier counts as none: the Identyfikator key is absent from the object below,
    // whereas the other unset fields are sent as null.
    firm.external_id = "";
    EXPECT_EQ(client_data(firm), ordered_json({{"Nazwa", "Biuro \"Ala\" Sp. z o.o."},
                                               {"PrefiksUE", nullptr},
                                               {"NIP", nullptr},
                                               {"KodPocztowy", nullptr},
                                               {"Ulica", nullptr},
                                               {"Miejscowosc", nullptr},
                                               {"Kraj", nullptr},
                                               {"Email", nullptr},
                                               {"Telefon", nullptr},
                                               {"OsobaFizyczna", false}}));

    base::InvoiceClient person = buyer();
    person.prefix_UE = "PL";
    person.external_id = "77";
    // An identifier that is set goes last and stays text, "77" rather than 77.
    const ordered_json data = client_data(person);
    EXPECT_EQ(keys_of(data),
              QStringList({"Nazwa", "PrefiksUE", "NIP", "KodPocztowy", "Ulica", "Miejscowosc",
                           "Kraj", "Email", "Telefon", "OsobaFizyczna", "Identyfikator"}));
    EXPECT_EQ(data["OsobaFizyczna"], true);
    EXPECT_EQ(data["Identyfikator"], "77");
    EXPECT_EQ(data["Ulica"], "ul. Wąska 7/3");
    EXPECT_EQ(data["Telefon"], "+48 601 202 303");
}

TEST(IFirmaPayload, AmountsDatesAndPaymentOfADomesticInvoice)
{
    // Applies one change to a new sample document, so a row shows just what sets it apart.
    const auto with = [](const std::function<void(base::InvoiceDocument&)>& change) {
        return testenv::changed(document(), change);
    };
    // The sample is 2 * 50 at 23 %, hence 123.0, or 100.0 when the prices already include VAT. A
    // paid invoice has its total in Zaplacono and no due date. Payment types are matched exactly:
    // "Przelew" with a capital and an empty type both end as GTK. A currency stored as "pln" still
    // counts as domestic.
    const struct {
        const char* what;
        base::InvoiceDocument invoice;
        ordered_json paid;
        double total;
        const char* countedFrom;
        ordered_json due;
        const char* payment;
    } cases[] = {
        {"unpaid", document(), 0, 123.0, "NET", "2024-03-19", "PRZ"},
        {"paid", with([](auto& d) { d.paid = true; }), 123.0, 123.0, "NET", nullptr, "PRZ"},
        {"gross prices", with([](auto& d) { d.gross_prices = true; }), 0, 100.0, "BRT",
         "2024-03-19", "PRZ"},
        {"a payer's 0 %", with([](auto& d) { d.lines = {vat_line(2, 50, 0.0)}; }), 0, 100.0, "NET",
         "2024-03-19", "PRZ"},
        {"an exempt line", with([](auto& d) {
             // The rate stays on the line while using_VAT is off, so the total remains 2 * 50 =
             // 100.0.
             d.lines = {vat_line(2, 50, 0.23)};
             d.lines[0].using_VAT = false;
         }),
         0, 100.0, "NET", "2024-03-19", "PRZ"},
        {"lines summed in order", with([](auto& d) {
             d.lines = {vat_line(3, 0.1, 0.23), vat_line(1, 0.7, std::nullopt)};
         }),
         0, 3 * 0.1 * (1 + 0.23) + 0.7, "NET", "2024-03-19", "PRZ"},
        {"kompensata", with([](auto& d) { d.payment_type = "kompensata"; }), 0, 123.0, "NET",
         "2024-03-19", "KOM"},
        {"czek", with([](auto& d) { d.payment_type = "czek"; }), 0, 123.0, "NET", "2024-03-19",
         "CZK"},
        {"karta", with([](auto& d) { d.payment_type = "karta"; }), 0, 123.0, "NET", "2024-03-19",
         "KAR"},
        {"płatność elektroniczna", with([](auto& d) { d.payment_type = "płatność elektroniczna"; }),
         0, 123.0, "NET", "2024-03-19", "ELE"},
        {"gotówka", with([](auto& d) { d.payment_type = "gotówka"; }), 0, 123.0, "NET",
         "2024-03-19", "GTK"},
        {"Przelew", with([](auto& d) { d.payment_type = "Przelew"; }), 0, 123.0, "NET",
         "2024-03-19", "GTK"},
        {"no payment type", with([](auto& d) { d.payment_type = ""; }), 0, 123.0, "NET",
         "2024-03-19", "GTK"},
        {"a stored pln", with([](auto& d) { d.currency = "pln"; }), 0, 123.0, "NET", "2024-03-19",
         "PRZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ordered_json body = provider().invoice_payload(c.invoice);
        EXPECT_EQ(body["Zaplacono"], c.paid);
        // nlohmann treats 0 and 0.0 as equal, so the comparison above cannot tell them apart. The
        // signed text does differ, as unpaid is written "0" and a paid amount "123.0".
        EXPECT_EQ(body["Zaplacono"].is_number_integer(), !c.invoice.paid);
        EXPECT_EQ(body["ZaplaconoNaDokumencie"], c.total);
        EXPECT_EQ(body["LiczOd"], c.countedFrom);
        EXPECT_EQ(body["DataWystawienia"], "2024-03-05");
        EXPECT_EQ(body["DataSprzedazy"], "2024-03-04");
        EXPECT_EQ(body["TerminPlatnosci"], c.due);
        EXPECT_EQ(body["SposobZaplaty"], c.payment);
        EXPECT_EQ(body["Kontrahent"], client_data(c.invoice.client));
        // A domestic body names no currency, and the sample has no number, so both number keys are
        // left out rather than sent as null.
        EXPECT_FALSE(body.contains("Waluta"));
        EXPECT_FALSE(body.contains("Numer"));
        EXPECT_FALSE(body.contains("PelnyNumer"));
    }
}

TEST(IFirmaPayload, TheNumberBeforeTheFirstSlashReadsAsPythonsInt)
{
    // Numer is the part before the first slash read as Python's int would: " 1_5 " gives 15,
    // "0007" gives 7, and Arabic-Indic digits are accepted. PelnyNumer keeps the text untouched,
    // blanks included, and is left out for an export. 9223372036854775806 is one below the largest
    // qint64.
    const struct {
        std::optional<QString> number;
        bool is_export;
        std::optional<qint64> numer; // none: no Numer key
        std::optional<QString> full; // none: no PelnyNumer key
    } cases[] = {
        {"15/2024", false, 15, "15/2024"},
        {"7", false, 7, "7"},
        {"0007/2024", false, 7, "0007/2024"},
        {"١٥/2024", false, 15, "١٥/2024"},
        {" 1_5 /03/2024", false, 15, " 1_5 /03/2024"},
        {"9223372036854775806/2024", false, 9223372036854775806, "9223372036854775806/2024"},
        {"", false, std::nullopt, std::nullopt},
        {std::nullopt, false, std::nullopt, std::nullopt},
        {"15/2024", true, 15, std::nullopt},
        {"", true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number.value_or("(none)").toStdString());
        // PLN for the export, so that building the body needs no rate from the bank.
        base::InvoiceDocument invoice = c.is_export ? export_document("PLN") : document();
        invoice.number = c.number;
        const ordered_json body = provider().invoice_payload(invoice);
        EXPECT_EQ(body.contains("Numer"), c.numer.has_value());
        if (c.numer) {
            // Checked apart from the value, since 15 and 15.0 would compare equal.
            EXPECT_TRUE(body["Numer"].is_number_integer());
            EXPECT_EQ(body["Numer"], *c.numer);
        }
        EXPECT_EQ(body.contains("PelnyNumer"), c.full.has_value());
        if (c.full) {
            EXPECT_EQ(body["PelnyNumer"], c.full->toStdString());
        }
    }
}

TEST(IFirmaPayload, WhatIFirmaCannotIssueIsRefusedBeforeAnyRequest)
{
    // Shared by the whole table: its request list is looked at once, after the last case, and has
    // to be empty still.
    const FakeIFirma fake;
    const auto numbered = [](const QString& number) {
        base::InvoiceDocument invoice = document();
        invoice.number = number;
        return invoice;
    };
    const auto domestic = [](const QString& currency) {
        base::InvoiceDocument invoice = document();
        invoice.currency = currency;
        return invoice;
    };
    // The first part must be a number in full, so "15a" and the empty part of "/2024" are refused,
    // as is a 20-digit number that does not fit 64 bits. A foreign currency is refused for a
    // domestic invoice, and the message repeats both number and currency as typed.
    const struct {
        base::InvoiceDocument invoice;
        QString message;
    } cases[] = {
        {numbered("FV/15/2024"),
         "Numer faktury „FV/15/2024” musi zaczynać się od liczby, aby wystawić fakturę w IFIRMA."},
        {numbered("/2024"),
         "Numer faktury „/2024” musi zaczynać się od liczby, aby wystawić fakturę w IFIRMA."},
        {numbered("15a/2024"),
         "Numer faktury „15a/2024” musi zaczynać się od liczby, aby wystawić fakturę w IFIRMA."},
        {numbered("12345678901234567890/2024"),
         "Numer faktury „12345678901234567890/2024” musi zaczynać się od liczby, aby wystawić "
         "fakturę w IFIRMA."},
        {domestic("EUR"), "Faktury krajowej w walucie EUR nie można wystawić w IFIRMA z programu. "
                          "Wystaw ją bezpośrednio w księgowości."},
        {domestic("eur"), "Faktury krajowej w walucie eur nie można wystawić w IFIRMA z programu. "
                          "Wystaw ją bezpośrednio w księgowości."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        IFirmaProvider ifirma = provider();
        try {
            ifirma.send_invoice(c.invoice);
            ADD_FAILURE() << "sent";
        } catch (const builder::InvoiceDataError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    EXPECT_TRUE(fake.requests().isEmpty());
}

// The bank's table of the day before the invoice's issue.
const QByteArray DAY_BEFORE = "/api/exchangerates/rates/a/eur/2024-03-04/";

TEST(IFirmaPayload, AnExportInvoiceInAForeignCurrencyCarriesTheBanksRateForTheDayBefore)
{
    testenv::FakeBank bank;
    bank.server.on("GET", DAY_BEFORE,
                   FakeHttpServer::Reply{200, {}, R"({"rates":[{"mid":4.3123}]})"});
    // The keys of an export in any currency. LiczOd and PelnyNumer, which a numbered domestic
    // invoice has, are absent.
    const QStringList common = {"Zaplacono",
                                "ZaplaconoNaDokumencie",
                                "DataWystawienia",
                                "DataSprzedazy",
                                "TerminPlatnosci",
                                "FormatDatySprzedazy",
                                "SposobZaplaty",
                                "RodzajPodpisuOdbiorcy",
                                "WidocznyNumerGios",
                                "Numer",
                                "Pozycje",
                                "Kontrahent",
                                "NumerKontaBankowego",
                                "NazwaSeriiNumeracji",
                                "Jezyk",
                                "Waluta",
                                "NazwaUslugi",
                                "DataObowiazkuPodatkowego"};

    const ordered_json euro = provider().invoice_payload(export_document("EUR"));
    // The two rate keys follow the common ones. The last name is one string written as two
    // adjacent literals, so a comma between them would make it two keys.
    EXPECT_EQ(keys_of(euro), common + QStringList({"KursWalutyWidoczny",
                                                   "KursWalutyZDniaPoprzedzajacegoDzienWystawienia"
                                                   "Faktury"}));
    EXPECT_EQ(euro["Jezyk"], "en");
    EXPECT_EQ(euro["Waluta"], "EUR");
    EXPECT_EQ(euro["NazwaUslugi"], "Translation");
    EXPECT_EQ(euro["DataObowiazkuPodatkowego"], "2024-03-05");
    EXPECT_EQ(euro["KursWalutyWidoczny"], true);
    EXPECT_EQ(euro["KursWalutyZDniaPoprzedzajacegoDzienWystawieniaFaktury"], 4.3123);
    // An export's lines take the English form, and export_document leaves the lines of document()
    // as they were.
    EXPECT_EQ(euro["Pozycje"], ordered_json::array({line_data_en(document().lines[0])}));
    EXPECT_EQ(euro["Numer"], 3);

    // With zlotys no rate is needed, so neither of the two rate keys appears.
    const ordered_json zloty = provider().invoice_payload(export_document("PLN"));
    EXPECT_EQ(keys_of(zloty), common);
    EXPECT_EQ(zloty["Waluta"], "PLN");

    // The bank has no table for a week: the rate goes as null.
    const ordered_json dollar = provider().invoice_payload(export_document("USD"));
    EXPECT_TRUE(dollar.contains("KursWalutyZDniaPoprzedzajacegoDzienWystawieniaFaktury"));
    EXPECT_TRUE(dollar["KursWalutyZDniaPoprzedzajacegoDzienWystawieniaFaktury"].is_null());
}

TEST(IFirmaPayload, ANumberedDomesticInvoiceHasItsKeysInOrder)
{
    base::InvoiceDocument invoice = document();
    invoice.number = "15/2024";
    // The domestic order: LiczOd comes third and PelnyNumer right after Numer, and the language,
    // currency and service keys of an export are missing.
    EXPECT_EQ(
        keys_of(provider().invoice_payload(invoice)),
        QStringList({"Zaplacono", "ZaplaconoNaDokumencie", "LiczOd", "DataWystawienia",
                     "DataSprzedazy", "TerminPlatnosci", "FormatDatySprzedazy", "SposobZaplaty",
                     "RodzajPodpisuOdbiorcy", "WidocznyNumerGios", "Numer", "PelnyNumer", "Pozycje",
                     "Kontrahent", "NumerKontaBankowego", "NazwaSeriiNumeracji"}));
}

TEST(IFirmaSend, AFailingRateEndsTheSendingBeforeIFirmaIsAsked)
{
    const FakeIFirma fake;
    testenv::FakeBank bank;
    // A 503 is a failure of the bank, unlike a missing table, which merely gives a null rate.
    bank.server.on("GET", DAY_BEFORE, FakeHttpServer::Reply{503, {}, "{}"});
    IFirmaProvider ifirma = provider();
    EXPECT_EQ(failure([&] { ifirma.send_invoice(export_document("EUR")); }), client::NBP_FAILURE);
    // The rate is fetched while the body is being built, before anything is posted, so no invoice
    // can have been issued when it fails.
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST(IFirmaSend, APolishNameTravelsEscapedAndSignedAndTheIdentifierComesBack)
{
    FakeIFirma fake;
    fake.on("POST", "/iapi/kontrahenci.json",
            FakeHttpServer::Reply{200, {}, envelope(R"({"Kod":0,"Identyfikator":123})")});
    IFirmaProvider ifirma = provider();

    const base::ClientResult result = ifirma.create_client(buyer());

    // The answer's number 123 comes back as text, and `raw` below holds what was inside the
    // envelope, without "response".
    EXPECT_EQ(result.external_id, QStringLiteral("123"));
    EXPECT_EQ(result.raw, ordered_json({{"Kod", 0}, {"Identyfikator", 123}}));
    const QList<FakeHttpServer::Request> requests = fake.requests();
    ASSERT_EQ(requests.size(), 1);
    const QByteArray& body = requests[0].body;
    EXPECT_TRUE(
        body.startsWith(R"({"Nazwa":"\u0141ucja \u017b\u00f3\u0142kiewska","PrefiksUE":null,)"))
        << body.toStdString();
    // The cast matters where char is signed: a byte above 127 would then be negative and pass as
    // less than 128.
    EXPECT_TRUE(std::all_of(body.begin(), body.end(), [](char c) { return uchar(c) < 128; }));
    // Names are matched in their exact spelling, so a header sent in other letter case would be
    // missing from the list and fail the comparison.
    FakeHttpServer::Headers own;
    for (const auto& header : requests[0].headers) {
        if (QByteArrayList({"Accept", "Content-type", "Authentication"}).contains(header.first))
            own.append(header);
    }
    // In this order and spelling, the signature over the very body sent.
    EXPECT_EQ(own, ifirma._headers(fake.url("/iapi/kontrahenci.json") + USER + "faktura" +
                                       QString::fromLatin1(body),
                                   "application/json"));
}

TEST(IFirmaSend, TheEnvelopeAloneDecidesBetweenSuccessAndFailure)
{
    const QString invalid = QStringLiteral("Błąd komunikacji z IFIRMA");
    // The HTTP status has no say: 500 with Kod 0 succeeds. A missing or null Kod counts as success
    // too, but the text "0" does not. An answer that is not JSON is logged by its size, here 33
    // bytes, and a structured Kod is printed as JSON with a blank after commas and colons.
    const struct {
        const char* what;
        FakeHttpServer::Reply reply;
        QString outcome;    // the message, or the answer's Identyfikator
        const char* logged; // the start of the ERROR line after the address
    } cases[] = {
        {"500 with Kod 0", {500, {}, envelope(R"({"Kod":0,"Identyfikator":5})")}, "5", nullptr},
        {"no Kod", {200, {}, envelope(R"({"Identyfikator":6})")}, "6", nullptr},
        {"Kod null", {200, {}, envelope(R"({"Kod":null,"Identyfikator":7})")}, "7", nullptr},
        {"an empty response", {200, {}, envelope("{}")}, "(none)", nullptr},
        {"an HTML page",
         {200, {}, "<html><body>Przerwa</body></html>"},
         invalid,
         " - nieprawidłowa odpowiedź: <33 bajtów spoza JSON>"},
        {"an empty body", {200, {}, ""}, invalid, " - nieprawidłowa odpowiedź: "},
        {"{}", {200, {}, "{}"}, invalid, " - brak pola \"response\": {}"},
        {"a null response", {200, {}, envelope("null")}, invalid, " - brak pola \"response\": "},
        {"an array response",
         {200, {}, envelope("[{\"Kod\":0}]")},
         invalid,
         " - brak pola \"response\": "},
        {"a text response", {200, {}, envelope("\"OK\"")}, invalid, " - brak pola \"response\": "},
        {"a list at the top", {200, {}, "[]"}, invalid, " - brak pola \"response\": "},
        {"Kod 201",
         {200, {}, envelope(R"({"Kod":201,"Informacja":"Brak uprawnień"})")},
         "IFIRMA zwrócił błąd (kod 201): Brak uprawnień",
         " - błąd Kod=201: Brak uprawnień"},
        {"Kod \"0\" as text",
         {200, {}, envelope(R"({"Kod":"0","Informacja":"?"})")},
         "IFIRMA zwrócił błąd (kod 0): ?",
         " - błąd Kod=0: ?"},
        {"no Informacja",
         {200, {}, envelope(R"({"Kod":500})")},
         "IFIRMA zwrócił błąd (kod 500): ",
         " - błąd Kod=500: "},
        {"an empty Informacja",
         {200, {}, envelope(R"({"Kod":500,"Informacja":null})")},
         "IFIRMA zwrócił błąd (kod 500): ",
         " - błąd Kod=500: "},
        {"a Kod that is an object",
         {200, {}, envelope(R"({"Kod":{"a":[1,"ł"]}})")},
         "IFIRMA zwrócił błąd (kod {\"a\": [1, \"ł\"]}): ",
         " - błąd Kod={\"a\": [1, \"ł\"]}: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeIFirma fake;
        fake.on("POST", "/iapi/kontrahenci.json", c.reply);
        const testenv::LogCapture log;
        IFirmaProvider ifirma = provider();
        QString outcome;
        try {
            outcome = ifirma.create_client(buyer()).external_id.value_or("(none)");
        } catch (const base::AccountingProviderError& error) {
            outcome = error.message();
        }
        EXPECT_EQ(outcome, c.outcome);
        QStringList errors;
        // Lines of other levels are passed over, since an ordinary exchange is logged as well.
        for (const logs::Record& record : log.records()) {
            if (record.level == logs::Level::Error)
                errors.append(record.message);
        }
        // A null `logged` marks a row that should succeed, so no error line may appear.
        if (!c.logged) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(errors.size(), 1);
        const QString start = QStringLiteral("IFIRMA POST ") + fake.url("/iapi/kontrahenci.json") +
                              QString::fromUtf8(c.logged);
        // Just the start is compared, so a row need not spell out what follows it in the log.
        EXPECT_TRUE(errors[0].startsWith(start)) << errors[0].toStdString();
    }
}

TEST(IFirmaList, PagesAreReadUntilOneIsNotFullAndAllCarryTheSameSignature)
{
    // A page holds 20 entries, and a shorter one ends the reading. Exactly 20 cannot tell whether
    // more follow, so "20, then none" costs a second request.
    const struct {
        const char* what;
        QList<QByteArray> pages;
        qsizetype requests;
        qsizetype listed;
    } cases[] = {
        {"7 on the first page", {invoices(7)}, 1, 7},
        {"no Wynik", {}, 1, 0},
        {"a null Wynik", {"null"}, 1, 0},
        {"20, then none", {invoices(20), "[]"}, 2, 20},
        {"20, then 3", {invoices(20), invoices(3, 21)}, 2, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeIFirma fake;
        // listPages with no pages would still answer with an empty Wynik. This row wants the key
        // to be absent altogether.
        if (c.pages.isEmpty())
            fake.on("GET", "/iapi/faktury.json",
                    FakeHttpServer::Reply{200, {}, envelope(R"({"Kod":0})")});
        else
            fake.listPages(c.pages);

        const QList<ordered_json> listed = provider().list_invoices({2024, 3, 1}, {2024, 3, 31});

        EXPECT_EQ(listed.size(), c.listed);
        // Index 20 is the first entry of the second page, so identifier 21 there shows the pages
        // were joined in order.
        if (c.listed > 20) {
            EXPECT_EQ(listed[20]["FakturaId"], 21);
        }
        const QList<FakeHttpServer::Request> requests = fake.requests();
        ASSERT_EQ(requests.size(), c.requests);
        for (qsizetype page = 0; page < requests.size(); ++page) {
            EXPECT_EQ(requests[page].target,
                      "/iapi/faktury.json?dataOd=2024-03-01&dataDo=2024-03-31&strona=" +
                          QByteArray::number(page + 1) + "&iloscNaStronie=20");
            // The query changes from page to page and the signature does not, because it covers
            // the address without the query.
            EXPECT_EQ(requests[page].header("Authentication"),
                      requests[0].header("Authentication"));
            EXPECT_EQ(requests[page].header("Content-type"), "application/json; charset=UTF-8");
        }
    }
}

TEST(IFirmaList, AHundredFullPagesEndInThePageLimit)
{
    FakeIFirma fake;
    // The same full page for any strona, so the list has no natural end and the limit alone stops
    // the reading.
    fake.on("GET", "/iapi/faktury.json",
            FakeHttpServer::Reply{200, {}, envelope(R"({"Kod":0,"Wynik":)" + invoices(20) + "}")});
    const testenv::LogCapture log;
    EXPECT_EQ(failure([] {
                  provider().list_invoices({2024, 3, 5}, {2024, 3, 5});
              }),
              QStringLiteral("Lista faktur IFIRMA przekracza 100 stron"));
    // Exactly the limit is read: the error comes after the hundredth full page, without asking for
    // another.
    EXPECT_EQ(fake.requests().size(), LIST_MAX_PAGES);
    // The last line is still the ordinary one for the final answer, so reaching the limit adds no
    // log line after it. The byte count is worked out from the same body that the fake sends.
    EXPECT_EQ(log.lines().last(),
              QStringLiteral("INFO Main.accounting.ifirma: IFIRMA GET ") +
                  fake.url("/iapi/faktury.json") + " - odpowiedź HTTP 200 (" +
                  QString::number(envelope(R"({"Kod":0,"Wynik":)" + invoices(20) + "}").size()) +
                  " bajtów)");
}

TEST(IFirmaList, AWynikThatIsNoListOfObjectsIsNoAnswerOfIFirma)
{
    // Wynik may be a list of objects, missing or null. Here it is a text, a number, an object, and
    // lists where one element is no object; a single bad element spoils the whole answer.
    for (const QByteArray wynik : {"\"brak\"", "5", "{\"1\":{}}", "[1]", "[{},\"x\"]"}) {
        SCOPED_TRACE(wynik.toStdString());
        FakeIFirma fake;
        // The fragment is inserted as raw JSON, which is why the text among the values carries its
        // own quotes.
        fake.listPages({wynik});
        const testenv::LogCapture log;
        EXPECT_EQ(failure([] {
                      provider().list_invoices({2024, 3, 5}, {2024, 3, 5});
                  }),
                  QStringLiteral("Błąd komunikacji z IFIRMA"));
        EXPECT_TRUE(log.lines().last().startsWith(
            QStringLiteral("ERROR Main.accounting.ifirma: IFIRMA GET ") +
            fake.url("/iapi/faktury.json") + " - nieprawidłowa odpowiedź: {"))
            << log.lines().last().toStdString();
    }
}

TEST(IFirmaList, TheIssuedNumberIsThatOfTheFirstEntryWithTheIdentifier)
{
    const QString warning =
        QStringLiteral("WARNING Main.accounting.ifirma: IFIRMA - nie pobrano numeru faktury 123 z "
                       "listy faktur");
    // Identifiers are compared as text, so 123 and "123" both match while 1234 does not. The first
    // match decides: when its number is empty the search ends with none, even though a later entry
    // has one.
    const struct {
        const char* what;
        FakeHttpServer::Reply reply;
        std::optional<QString> number;
    } cases[] = {
        {"found by a numeric identifier",
         {200,
          {},
          envelope(R"({"Wynik":[{"FakturaId":12,"PelnyNumer":"1/03/2024"},)"
                   R"({"FakturaId":123,"PelnyNumer":"2/03/2024"}]})")},
         "2/03/2024"},
        {"found by a textual one",
         {200, {}, envelope(R"({"Wynik":[{"FakturaId":"123","PelnyNumer":"2/03/2024"}]})")},
         "2/03/2024"},
        {"the list fails",
         {200, {}, envelope(R"({"Kod":500,"Informacja":"Awaria"})")},
         std::nullopt},
        {"no entry matches",
         {200, {}, envelope(R"({"Wynik":[{"FakturaId":1234,"PelnyNumer":"2/03/2024"}]})")},
         std::nullopt},
        {"the first match has an empty number",
         {200,
          {},
          envelope(R"({"Wynik":[{"FakturaId":123,"PelnyNumer":""},)"
                   R"({"FakturaId":123,"PelnyNumer":"2/03/2024"}]})")},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeIFirma fake;
        fake.on("GET", "/iapi/faktury.json", c.reply);
        const testenv::LogCapture log;

        // A failing list gives no number and a warning, not an exception. send_invoice looks here
        // after the invoice has been issued, and throwing would make an issued invoice look like a
        // failed one.
        EXPECT_EQ(provider()._issued_number("123", {2024, 3, 5}), c.number);

        ASSERT_EQ(fake.requests().size(), 1);
        // The day of issue is both the first and the last day of the range, so the search covers
        // that single day.
        EXPECT_EQ(
            fake.requests()[0].target,
            "/iapi/faktury.json?dataOd=2024-03-05&dataDo=2024-03-05&strona=1&iloscNaStronie=20");
        EXPECT_EQ(log.lines().contains(warning), !c.number.has_value());
    }
}

TEST(IFirmaSend, AnInvoiceNumberedByIFirmaIsLookedUpInTheDaysList)
{
    // The list is asked when the invoice went out without a number and the answer has an
    // identifier but no number. A number given by the program stops the lookup and leaves
    // full_number unset, and Identyfikator 0 counts as none.
    const struct {
        const char* what;
        std::optional<QString> number;
        QByteArray answer;
        std::optional<QString> external_id;
        std::optional<QString> full_number;
        bool listed;
    } cases[] = {
        {"numbered by iFirma", std::nullopt, R"({"Kod":0,"Identyfikator":123})", "123", "2/03/2024",
         true},
        {"an empty number", "", R"({"Identyfikator":123,"PelnyNumer":""})", "123", "2/03/2024",
         true},
        {"numbered by the program", "15/2024", R"({"Kod":0,"Identyfikator":123})", "123",
         std::nullopt, false},
        {"the number in the answer", std::nullopt,
         R"({"Kod":0,"Identyfikator":123,"PelnyNumer":"9/03/2024"})", "123", "9/03/2024", false},
        {"Identyfikator 0", std::nullopt, R"({"Kod":0,"Identyfikator":0})", std::nullopt,
         std::nullopt, false},
        {"no Identyfikator", std::nullopt, R"({"Kod":0})", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeIFirma fake;
        fake.on("POST", "/iapi/fakturakraj.json",
                FakeHttpServer::Reply{200, {}, envelope(c.answer)});
        // Registered for the rows without a lookup too, so a needless one would get a good answer
        // and be caught by the request count.
        fake.listPages({R"([{"FakturaId":123,"PelnyNumer":"2/03/2024"}])"});
        base::InvoiceDocument invoice = document();
        invoice.number = c.number;
        IFirmaProvider ifirma = provider();

        const base::InvoiceResult result = ifirma.send_invoice(invoice);

        EXPECT_EQ(result.external_id, c.external_id);
        EXPECT_EQ(result.full_number, c.full_number);
        EXPECT_EQ(result.raw, ordered_json::parse(c.answer.toStdString()));
        const QList<FakeHttpServer::Request> requests = fake.requests();
        ASSERT_EQ(requests.size(), c.listed ? 2 : 1);
        EXPECT_EQ(requests[0].path(), "/iapi/fakturakraj.json");
        // Parsed before comparing, so this checks the content of the body and not its spelling.
        EXPECT_EQ(ordered_json::parse(requests[0].body.toStdString()),
                  ifirma.invoice_payload(invoice));
    }
}

TEST(IFirmaSend, AnExportInvoiceGoesToItsOwnEndpoint)
{
    FakeIFirma fake;
    // The domestic path is not registered, so a request sent there would not get this answer. The
    // answer brings its own number, which makes the list unnecessary.
    fake.on("POST", "/iapi/fakturaeksportuslugue.json",
            FakeHttpServer::Reply{
                200, {}, envelope(R"({"Kod":0,"Identyfikator":8,"PelnyNumer":"3/2024"})")});
    IFirmaProvider ifirma = provider();
    const base::InvoiceResult result = ifirma.send_invoice(export_document("PLN"));
    EXPECT_EQ(result.external_id, QStringLiteral("8"));
    EXPECT_EQ(result.full_number, QStringLiteral("3/2024"));
}

TEST(IFirmaPdf, ThePdfIsAskedForByTheNumberWithUnderscoresAndReturnedWhole)
{
    // The literal macro keeps the length, so the zero byte in the middle stays part of the data. A
    // QByteArray made from a plain char pointer would end there.
    const QByteArray pdf = QByteArrayLiteral("%PDF-1.4\n\x00\xff binary\n%%EOF");
    // The number's slash would split the path, so "3/2024" is asked for as 3_2024. The export flag
    // chooses the folder.
    const struct {
        bool is_export;
        QByteArray path;
    } cases[] = {
        {false, "/iapi/fakturakraj/3_2024.pdf"},
        {true, "/iapi/fakturaeksportuslugue/3_2024.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        FakeIFirma fake;
        fake.on("GET", c.path, FakeHttpServer::Reply{200, {}, pdf});
        IFirmaProvider ifirma = provider();

        EXPECT_EQ(ifirma.get_invoice_pdf("3/2024", c.is_export), pdf);

        const QList<FakeHttpServer::Request> requests = fake.requests();
        ASSERT_EQ(requests.size(), 1);
        // The full target is compared, which also shows that no query is added.
        EXPECT_EQ(requests[0].target, c.path);
        EXPECT_EQ(requests[0].header("Accept"), "application/pdf");
        EXPECT_EQ(requests[0].header("Content-type"), "application/pdf; charset=UTF-8");
    }
}

TEST(IFirmaPdf, AnAnswerThatIsNoPdfNamesTheInvoice)
{
    // A PDF is known by its first bytes, so "%PD" is one character short of being accepted. A JSON
    // answer is logged with its content, anything else by its size alone.
    const struct {
        const char* what;
        FakeHttpServer::Reply reply;
        const char* logged;
    } cases[] = {
        {"an empty body", {200, {}, ""}, "<0 bajtów spoza JSON>"},
        {"a JSON error",
         {404, {}, envelope(R"({"Kod":404,"Informacja":"Nie znaleziono"})")},
         R"({"response": {"Kod": 404, "Informacja": "Nie znaleziono"}})"},
        {"a truncated signature", {200, {}, "%PD"}, "<3 bajtów spoza JSON>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeIFirma fake;
        fake.on("GET", "/iapi/fakturakraj/3_2024.pdf", c.reply);
        const testenv::LogCapture log;
        // The message names the invoice with its slash, as the caller gave it, not in the form
        // used in the path.
        EXPECT_EQ(failure([] { provider().get_invoice_pdf("3/2024", false); }),
                  QStringLiteral("Faktura 3/2024 nie mogła zostać pobrana z IFIRMA. Sprawdź, czy "
                                 "faktura istnieje bezpośrednio w księgowości."));
        EXPECT_EQ(
            log.lines().last(),
            QStringLiteral("ERROR Main.accounting.ifirma: IFIRMA - odpowiedź nie jest PDF-em: ") +
                QString::fromUtf8(c.logged));
    }
}

TEST(IFirmaConnection, AnswersAreCappedAJsonOneModestlyAPdfOnlyAtTensOfMegabytes)
{
    const QString tooLarge =
        QStringLiteral("Błąd połączenia z IFIRMA: Odpowiedź serwera jest zbyt duża.");
    const QByteArray created = envelope(R"({"Kod":0,"Identyfikator":5})");
    FakeIFirma fake;
    // One byte over the limit, with content that would otherwise create the client, so its size is
    // what gets it refused.
    fake.on("POST", "/iapi/kontrahenci.json",
            FakeHttpServer::Reply{200, {}, testenv::padded(created, client::MAX_ANSWER_SIZE + 1)});
    // Twice what a JSON answer may have and still accepted, which shows that PDFs have a separate
    // and larger limit. The next answer exceeds that one by a single byte.
    fake.on("GET", "/iapi/fakturakraj/1_2024.pdf",
            FakeHttpServer::Reply{200, {}, testenv::padded("%PDF", client::MAX_ANSWER_SIZE * 2)});
    fake.on("GET", "/iapi/fakturakraj/2_2024.pdf",
            FakeHttpServer::Reply{200, {}, testenv::padded("%PDF", client::MAX_PDF_SIZE + 1)});
    IFirmaProvider ifirma = provider();

    // An oversized answer is reported as a connection failure, not as an invalid answer or a
    // missing PDF.
    EXPECT_EQ(failure([&] { ifirma.create_client(buyer()); }), tooLarge);
    EXPECT_EQ(ifirma.get_invoice_pdf("1/2024", false).size(), client::MAX_ANSWER_SIZE * 2);
    EXPECT_EQ(failure([&] { ifirma.get_invoice_pdf("2/2024", false); }), tooLarge);
}

TEST(IFirmaConnection, FailuresOfTheConnectionNameIFirmaAndTheHttpClientsText)
{
    for (const auto& c : testenv::unreachable_addresses("http://ifirma.test/iapi", "/iapi")) {
        SCOPED_TRACE(c.what);
        const QString message = QStringLiteral("Błąd połączenia z IFIRMA: ") + c.text;
        FakeIFirma fake;
        // Replaces the fake's own address with the unreachable one, so the provider turns to
        // c.base instead of the fake server.
        fake.useAddress(c.base);
        const testenv::LogCapture log;
        EXPECT_EQ(failure([] { provider().create_client(buyer()); }), message);
        // The PDF request fails with the same text as the JSON one: a broken connection must not
        // be reported as an invoice that could not be found.
        EXPECT_EQ(failure([] { provider().get_invoice_pdf("3/2024", false); }), message);
        EXPECT_TRUE(
            log.lines().contains(QStringLiteral("ERROR Main.accounting.ifirma: IFIRMA POST ") +
                                 c.base + "/kontrahenci.json - błąd połączenia: " + c.text));
        EXPECT_TRUE(
            log.lines().contains(QStringLiteral("ERROR Main.accounting.ifirma: IFIRMA GET ") +
                                 c.base + "/fakturakraj/3_2024.pdf - błąd połączenia: " + c.text));
    }
}

TEST(IFirmaConnection, ASilentServerEndsTheRequestAtTheReadTimeout)
{
    FakeIFirma fake;
    // The delay has to stay above the bound checked at the end; otherwise an answer that was
    // waited for could pass as a timeout.
    fake.on("POST", "/iapi/kontrahenci.json",
            FakeHttpServer::Reply{.body = envelope("{}"), .delay = 3s});
    // Has to be alive while the request runs, as it shortens the timeouts the client would
    // otherwise wait for.
    const testenv::ShortTimeouts timeouts;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failure([] { provider().create_client(buyer()); }),
              QStringLiteral("Błąd połączenia z IFIRMA: Przekroczono czas oczekiwania na "
                             "odpowiedź serwera 127.0.0.1."));
    // Under two seconds, with an answer due after three, proves the wait was cut short.
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(IFirmaSafety, AWholeSendLeavesNoCustomerValueNorCredentialInTheLog)
{
    FakeIFirma fake;
    fake.on("POST", "/iapi/fakturakraj.json",
            FakeHttpServer::Reply{200, {}, envelope(R"({"Kod":0,"Identyfikator":123})")});
    // Without a number in the first answer the send also reads the list, so both a POST and a GET
    // leave their lines in the log.
    fake.listPages({R"([{"FakturaId":123,"PelnyNumer":"2/03/2024"}])"});
    const testenv::LogCapture log;
    IFirmaProvider ifirma = provider();

    ASSERT_EQ(ifirma.send_invoice(document()).full_number, QStringLiteral("2/03/2024"));

    // The key is looked for in both letter cases, since it may be written in either.
    QStringList secrets = {USER, KEY, KEY.toLower()};
    // The digest is what follows the last equals sign of "IAPIS user=..., hmac-sha1=...". It is
    // taken from the requests received, so the signatures searched for are those really sent.
    for (const FakeHttpServer::Request& request : fake.requests())
        secrets.append(QString::fromLatin1(request.header("Authentication").split('=').last()));
    const base::InvoiceClient customer = buyer();
    for (const QString& value :
         {customer.name, *customer.street, *customer.city, *customer.postal_code, *customer.tax_id,
          *customer.email, *customer.phone_number})
        secrets.append(value);
    const std::vector<logs::Record> records = log.records();
    // Guards against an empty success: with nothing logged, a search for secrets would pass
    // without proving anything.
    ASSERT_GE(records.size(), 4u);
    testenv::expect_no_secret_logged(records, secrets);
}

} // namespace
