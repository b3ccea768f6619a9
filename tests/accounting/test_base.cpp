/*
 * Pins down what the accounting providers share: the invoice records, the base class and its
 * error, the request timeouts, and the text that bodies leave in the log. For the log, redacted()
 * hands a body to redact_for_log as bytes or as text, and the result must equal a written-out
 * string, spaces included. The long constants come in pairs, a body and its masked form, so a
 * change to one needs the same change in the other. The timeout test changes a shared setting and
 * puts the old one back before it ends.
 */
#include "Main/accounting/base.h"

#include "Main/errors.h"
#include "Main/http.h"
#include "Main/logs.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

#include <cmath>
#include <functional>
#include <type_traits>
#include <variant>

using namespace accounting::base;
using namespace std::chrono_literals;

namespace {

TEST(InvoiceRecords, FieldsLeftOutTakeTheirDefaults)
{
    // The records are filled by position, so these tests also depend on the order of the members:
    // a new one in the middle would shift the texts into the wrong fields, where many would still
    // compile.
    const InvoiceClient client{"Jan Kowalski", "ul. Długa 5", "Kraków", "30-001", "Polska", PERSON};
    EXPECT_EQ(client.customer_type, QStringLiteral("person"));
    EXPECT_EQ(client.tax_id, std::nullopt);
    EXPECT_EQ(client.prefix_UE, std::nullopt);
    EXPECT_EQ(client.email, std::nullopt);
    EXPECT_EQ(client.phone_number, std::nullopt);
    EXPECT_EQ(client.external_id, std::nullopt);
    EXPECT_EQ(FIRM, QStringLiteral("firm"));

    // Absent and empty are different values.
    const InvoiceClient unnamedStreet{"Firma", QString(), std::nullopt, "", std::nullopt, FIRM};
    // A null QString put into the optional still counts as a value, so street is present though
    // empty, while city holds nothing. The two compare unequal for that reason alone.
    EXPECT_TRUE(unnamedStreet.street.has_value());
    EXPECT_FALSE(unnamedStreet.city.has_value());
    EXPECT_NE(unnamedStreet.street, unnamedStreet.city);

    const InvoiceLine line{0.23, 2, 50.5, "Tłumaczenie", "Translation", "strona", "page"};
    EXPECT_FALSE(line.using_VAT);
    EXPECT_EQ(line.pkwiu, std::nullopt);

    const InvoiceDocument document{
        client, {line}, QDate(2024, 3, 5), QDate(2024, 3, 4), QDate(2024, 3, 19), "przelew", "PLN"};
    EXPECT_EQ(document.number, std::nullopt);
    EXPECT_FALSE(document.paid);
    EXPECT_FALSE(document.is_export);
    EXPECT_FALSE(document.gross_prices);
    EXPECT_EQ(document.vat_exemption_basis, std::nullopt);

    const InvoiceResult invoice{"123", "FV 1/2024"};
    EXPECT_TRUE(invoice.raw.is_null());
    const ClientResult contractor{"77"};
    EXPECT_TRUE(contractor.raw.is_null());
}

// Can be created because the base gives its operations bodies instead of leaving them pure
// virtual. A provider that lacks one is thus found out when the operation is called, not when it
// is compiled.
struct SilentProvider : BaseAccountingProvider {};

TEST(BaseAccountingProvider, ASubclassThatSetsNothingReadsTheBaseValuesAndFailsEveryOperation)
{
    SilentProvider provider;
    EXPECT_EQ(provider.code(), QString(""));
    EXPECT_TRUE(provider.requires_client_id());
    EXPECT_FALSE(provider.pdf_by_number());

    const InvoiceClient client{"Jan Kowalski", {}, {}, {}, {}, PERSON};
    const struct {
        std::function<void()> call;
        const char* message;
    } operations[] = {
        {[&] { provider.create_client(client); },
         "create_client() must be implemented by the provider"},
        {[&] { provider.send_invoice(InvoiceDocument{client}); },
         "send_invoice() must be implemented by the provider"},
        {[&] { provider.get_invoice_pdf("FV 1/2024", false); },
         "get_invoice_pdf() must be implemented by the provider"},
    };
    // The expected std::logic_error marks a gap in the program. AccountingProviderError is a
    // std::runtime_error, so a handler for provider failures does not catch it.
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.message);
        try {
            operation.call();
            // Reached only if the operation returned without throwing.
            ADD_FAILURE() << "no failure";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), operation.message);
        }
    }
}

TEST(AccountingProviderError, CarriesItsPolishMessageAndTheCauseItWasRaisedFor)
{
    // Checked at compile time: a handler for std::runtime_error takes this error and one for
    // errors::InvalidValue does not, so a provider's failure cannot pass for a bad value.
    static_assert(std::is_base_of_v<std::runtime_error, AccountingProviderError>);
    static_assert(!std::is_base_of_v<errors::InvalidValue, AccountingProviderError>);

    const QString message = QStringLiteral("Nie udało się połączyć z systemem księgowym.");
    try {
        try {
            throw http::HttpError(http::HttpError::Kind::Connect, "Brak połączenia.");
        } catch (const http::HttpError&) {
            // Must run inside the handler, as std::throw_with_nested stores the exception being
            // handled as the cause. What it throws derives from AccountingProviderError as well as
            // std::nested_exception, so the outer catch matches.
            std::throw_with_nested(AccountingProviderError(message));
        }
    } catch (const AccountingProviderError& error) {
        EXPECT_EQ(error.message(), message);
        const QString trace = logs::exception_trace(std::current_exception());
        // The trace goes from the cause outwards: the HttpError comes first and the Polish message
        // last.
        EXPECT_TRUE(trace.startsWith(QStringLiteral("http::HttpError: Brak połączenia.\n")))
            << trace.toStdString();
        EXPECT_TRUE(trace.endsWith(message)) << trace.toStdString();
    }
}

TEST(RequestTimeout, BoundsConnectingAndEachWaitForDataButLeavesTheWholeExchangeCap)
{
    http::Request request;
    const auto cap = request.totalTimeout;
    apply_request_timeout(request);
    EXPECT_EQ(request.connectTimeout, 5s);
    EXPECT_EQ(request.readTimeout, 20s);
    EXPECT_EQ(request.totalTimeout, cap);

    // Returns the timeouts it replaces. They must be put back, or the short ones would stay in
    // force for later tests in the same process. The checks in between are EXPECT, not ASSERT, so
    // a failed one does not skip that step.
    const Timeouts previous = install_request_timeout({100ms, 200ms});
    apply_request_timeout(request);
    EXPECT_EQ(request.connectTimeout, 100ms);
    EXPECT_EQ(request.readTimeout, 200ms);
    install_request_timeout(previous);
    apply_request_timeout(request);
    EXPECT_EQ(request.readTimeout, 20s);
}

} // namespace

namespace {

// %1 is the size in bytes, counted as UTF-8 for a text: ąęł gives 6. It stands in for a body that
// does not parse as JSON, such as a PDF, a web page or an empty body, so that none of the content
// shows.
const QString SIZE_OF = QStringLiteral("<%1 bajtów spoza JSON>");
// The answer where masking itself has to give up: more than 900 nested levels, or a text with a
// lone surrogate, which has no UTF-8 form.
const QString NOT_MASKED = QStringLiteral("<treść pominięta - nie udało się jej zamaskować>");

// Without the mark the encoding can be told only from the bytes themselves, such as where the
// zeros fall, so the cases use both forms.
QByteArray encoded(const QString& text, QStringConverter::Encoding encoding, bool mark)
{
    QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom
                                          : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// nested(2, "1") is [[1]]. The cases sit on both sides of the limit: 900 levels are still masked
// and 901 are refused. So are 901 opening brackets with no end, which means the depth is noticed
// before the broken syntax.
QByteArray nested(int levels, const QByteArray& inner)
{
    return QByteArray(levels, '[') + inner + QByteArray(levels, ']');
}

// A body as a client hands it over: the bytes of an answer, or a text it built.
using Body = std::variant<QByteArray, QString>;

// The visitor keeps the type of the body, which matters since the overloads differ: a UTF-8 mark
// before {"id": 1} is dropped from bytes but makes a text no JSON, counted as 3 + 9 = 12 bytes.
QString redacted(const Body& body)
{
    return std::visit([](const auto& value) { return redact_for_log(value); }, body);
}

// Has a text that stays, one that is masked, and letters outside ASCII, so a wrongly guessed
// encoding shows in the result.
const QString SIGNED_UP = QStringLiteral(R"({"message": "Błąd", "name": "Żaneta", "id": 1})");
const QString SIGNED_UP_MASKED = QStringLiteral(R"({"message": "Błąd", "name": "***", "id": 1})");

// Written without spaces, while the masked form has one after its commas and colons: the log text
// is built anew from the parsed values. Member order and number forms such as 2 and 50.0 survive
// that.
const QByteArray IFIRMA_INVOICE =
    R"({"Zaplacono":0,"ZaplaconoNaDokumencie":123.0,"LiczOd":"NET","DataWystawienia":"2024-03-05",)"
    R"("DataSprzedazy":"2024-03-04","TerminPlatnosci":"2024-03-19","FormatDatySprzedazy":"DZN",)"
    R"("SposobZaplaty":"PRZ","RodzajPodpisuOdbiorcy":"BPO","WidocznyNumerGios":false,"Numer":15,)"
    R"("PelnyNumer":"15/2024","Pozycje":[{"StawkaVat":0.23,"Ilosc":2,"CenaJednostkowa":50.0,)"
    R"("NazwaPelna":"Tłumaczenie aktu urodzenia Jana Kowalskiego","Jednostka":"strona",)"
    R"("TypStawkiVat":"PRC","PKWiU":"74.30.11.0"}],"Kontrahent":{"Nazwa":"Jan Kowalski",)"
    R"("PrefiksUE":null,"NIP":"1234563218","KodPocztowy":"30-001","Ulica":"ul. Długa 5",)"
    R"("Miejscowosc":"Kraków","Kraj":"Polska","Email":"jan@example.pl","Telefon":"+48 600 100 200",)"
    R"("OsobaFizyczna":true},"NumerKontaBankowego":null,"NazwaSeriiNumeracji":"default"})";
// Masking goes by the name of the member, not by the look of its text: strona stays under
// Jednostka, while NazwaPelna becomes ***. null and true stay even in the client's block, since
// they are no texts.
const QString IFIRMA_INVOICE_MASKED = QStringLiteral(
    R"({"Zaplacono": 0, "ZaplaconoNaDokumencie": 123.0, "LiczOd": "NET", )"
    R"("DataWystawienia": "2024-03-05", "DataSprzedazy": "2024-03-04", )"
    R"("TerminPlatnosci": "2024-03-19", "FormatDatySprzedazy": "DZN", "SposobZaplaty": "PRZ", )"
    R"("RodzajPodpisuOdbiorcy": "BPO", "WidocznyNumerGios": false, "Numer": 15, )"
    R"("PelnyNumer": "15/2024", "Pozycje": [{"StawkaVat": 0.23, "Ilosc": 2, )"
    R"("CenaJednostkowa": 50.0, "NazwaPelna": "***", "Jednostka": "strona", )"
    R"("TypStawkiVat": "PRC", "PKWiU": "74.30.11.0"}], "Kontrahent": {"Nazwa": "***", )"
    R"("PrefiksUE": null, "NIP": "***", "KodPocztowy": "***", "Ulica": "***", )"
    R"("Miejscowosc": "***", "Kraj": "***", "Email": "***", "Telefon": "***", )"
    R"("OsobaFizyczna": true}, "NumerKontaBankowego": null, "NazwaSeriiNumeracji": "default"})");

// client_tax_code occurs twice. Under errors it holds the service's complaint and stays, as the
// texts below errors do; under invoice it holds the client's number and is masked.
const QByteArray INFAKT_422 =
    R"({"status":422,"error":"Unprocessable Entity","errors":{"client_tax_code":)"
    R"(["jest nieprawidłowy"],"services":[{"unit_net_price":["musi być większe od 0"]}]},)"
    R"("invoice":{"client_company_name":"Biuro Alfa","client_street":"ul. Długa 5",)"
    R"("client_tax_code":"526-000-11-28","number":"15/2024","payment_method":"transfer",)"
    R"("paid_price":0,"services":[{"name":"Tłumaczenie","unit":"strona","quantity":3.0,)"
    R"("tax_symbol":"zw","pkwiu":""}]}})";
const QString INFAKT_422_MASKED = QStringLiteral(
    R"({"status": 422, "error": "Unprocessable Entity", "errors": {"client_tax_code": )"
    R"(["jest nieprawidłowy"], "services": [{"unit_net_price": ["musi być większe od 0"]}]}, )"
    R"("invoice": {"client_company_name": "***", "client_street": "***", )"
    R"("client_tax_code": "***", "number": "15/2024", "payment_method": "transfer", )"
    R"("paid_price": 0, "services": [{"name": "***", "unit": "strona", "quantity": 3.0, )"
    R"("tax_symbol": "zw", "pkwiu": ""}]}})");

// The record sits in an object under the name "0" rather than in an array, and masking has to
// reach through it. id stays although its value is a text, while the two letters of country are
// masked.
const QByteArray WFIRMA_CONTRACTOR =
    R"({"contractors":{"0":{"contractor":{"id":"12345678","name":"Biuro Tłumaczeń Alfa",)"
    R"("nip":"5260001128","street":"ul. Długa 5","zip":"00-001","city":"Warszawa",)"
    R"("country":"PL","email":"biuro@alfa.pl","phone":"22 123 45 67","tax_id_type":"nip"}}},)"
    R"("status":{"code":"OK"}})";
const QString WFIRMA_CONTRACTOR_MASKED = QStringLiteral(
    R"({"contractors": {"0": {"contractor": {"id": "12345678", "name": "***", "nip": "***", )"
    R"("street": "***", "zip": "***", "city": "***", "country": "***", "email": "***", )"
    R"("phone": "***", "tax_id_type": "nip"}}}, "status": {"code": "OK"}})");

// Mixes both rules in one record: the nip 123 is masked, but the errors object beside it keeps the
// field name nip and the message, so the log still tells what was refused.
const QByteArray WFIRMA_ERROR =
    R"({"status":{"code":"ERROR","message":"Błąd walidacji."},"contractors":{"0":)"
    R"({"contractor":{"name":"Jan Kowalski","nip":"123","errors":{"error":{"field":"nip",)"
    R"("message":"Nieprawidłowy NIP"}}}}}})";
const QString WFIRMA_ERROR_MASKED = QStringLiteral(
    R"({"status": {"code": "ERROR", "message": "Błąd walidacji."}, "contractors": {"0": )"
    R"({"contractor": {"name": "***", "nip": "***", "errors": {"error": {"field": "nip", )"
    R"("message": "Nieprawidłowy NIP"}}}}}})");

TEST(RedactForLog, KeepsStructureNumbersAndTechnicalMembersAndMasksEveryOtherText)
{
    // The zero bytes are added through a sized QByteArray, since one built from a bare literal
    // ends at the first zero. They must count in the size.
    const QByteArray pdf = QByteArray("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n") +
                           QByteArray(40, '\0') + "%%EOF\n";
    const QString utf8Mark = QString(QChar(0xFEFF));
    // Rules that are easy to miss here: names match to the letter, so Kod protects the texts below
    // it and kod does not; an array passes its member's rule on to its texts, but an object under
    // Waluta is judged by its own names; a repeated id keeps its first place and its last value,
    // 2; -0 becomes 0 while -0.0 keeps its sign, and 1E2 becomes 100.0. Bodies with zero bytes
    // state their length, as a literal alone would be cut short.
    const struct {
        const char* what;
        Body body;
        QString masked;
    } cases[] = {
        {"an empty body", QByteArray(), SIZE_OF.arg(0)},
        {"an empty text", QString(), SIZE_OF.arg(0)},
        {"Polish letters count their UTF-8 bytes", QStringLiteral("ąęł"), SIZE_OF.arg(6)},
        {"a PDF file", pdf, SIZE_OF.arg(pdf.size())},
        {"an HTML page", QByteArray("<html><body>Jan Kowalski</body></html>"), SIZE_OF.arg(38)},
        {"member names stay", QByteArray(R"({"name":"Jan Kowalski","id":17})"),
         R"({"name": "***", "id": 17})"},
        {"a text at the top", QByteArray(R"("Jan Kowalski")"), R"("***")"},
        {"a number at the top", QByteArray("12.5"), "12.5"},
        {"numbers, flags and nulls stay anywhere",
         QByteArray(R"({"name":null,"street":12,"x":[true,false,null,1.5,-3,{"y":0}]})"),
         R"({"name": null, "street": 12, "x": [true, false, null, 1.5, -3, {"y": 0}]})"},
        {"number forms", QByteArray("[123.0, 0, -0, -0.0, 1E2, 1e-7, 18446744073709551615]"),
         "[123.0, 0, 0, -0.0, 100.0, 1e-07, 18446744073709551615]"},
        {"every text under errors", QByteArray(R"({"errors":{"nip":["NIP 123"],"x":[{"y":"z"}]}})"),
         R"({"errors": {"nip": ["NIP 123"], "x": [{"y": "z"}]}})"},
        {"a text under Waluta", QByteArray(R"({"Waluta":"EUR"})"), R"({"Waluta": "EUR"})"},
        {"an object under Waluta judged by its own names",
         QByteArray(R"({"Waluta":{"Nazwa":"euro","Kod":"EUR","unit":"szt"}})"),
         R"({"Waluta": {"Nazwa": "***", "Kod": "EUR", "unit": "szt"}})"},
        {"texts in an array under vat", QByteArray(R"({"vat":["23","zw",["np"]]})"),
         R"({"vat": ["23", "zw", ["np"]]})"},
        {"texts in an array under name", QByteArray(R"({"name":["Jan","Kowalski"]})"),
         R"({"name": ["***", "***"]})"},
        {"objects in an array under unit", QByteArray(R"({"unit":[{"name":"x","unit":"y"}]})"),
         R"({"unit": [{"name": "***", "unit": "y"}]})"},
        {"kod protects nothing", QByteArray(R"({"kod":{"opis":"tekst"},"Kod":{"opis":"tekst"}})"),
         R"({"kod": {"opis": "***"}, "Kod": {"opis": "tekst"}})"},
        {"names match exactly",
         QByteArray(R"({"paymentdate":"2024-03-05","PaymentDate":"2024-03-05","vat ":"23",)"
                    R"("Errors":"x","ID":"x","Status":"x","status":"x"})"),
         R"({"paymentdate": "2024-03-05", "PaymentDate": "***", "vat ": "***", "Errors": "***", )"
         R"("ID": "***", "Status": "***", "status": "x"})"},
        {"a repeated member keeps its place and its last value",
         QByteArray(R"({"id":1,"name":"x","id":2})"), R"({"id": 2, "name": "***"})"},
        {"escapes as Python writes them", QByteArray(R"({"message":"a\"b\\c\n\u0001\/\u00f3ż"})"),
         R"({"message": "a\"b\\c\n\u0001/óż"})"},
        {"UTF-16 LE", encoded(SIGNED_UP, QStringConverter::Utf16LE, false), SIGNED_UP_MASKED},
        {"UTF-16 BE", encoded(SIGNED_UP, QStringConverter::Utf16BE, false), SIGNED_UP_MASKED},
        {"UTF-16 LE with a mark", encoded(SIGNED_UP, QStringConverter::Utf16LE, true),
         SIGNED_UP_MASKED},
        {"UTF-16 BE with a mark", encoded(SIGNED_UP, QStringConverter::Utf16BE, true),
         SIGNED_UP_MASKED},
        {"UTF-32 LE", encoded(SIGNED_UP, QStringConverter::Utf32LE, false), SIGNED_UP_MASKED},
        {"UTF-32 BE", encoded(SIGNED_UP, QStringConverter::Utf32BE, false), SIGNED_UP_MASKED},
        {"UTF-32 LE with a mark", encoded(SIGNED_UP, QStringConverter::Utf32LE, true),
         SIGNED_UP_MASKED},
        {"UTF-32 BE with a mark", encoded(SIGNED_UP, QStringConverter::Utf32BE, true),
         SIGNED_UP_MASKED},
        {"a two-byte UTF-16 body", QByteArray("7\0", 2), "7"},
        {"UTF-16 of an odd length", QByteArray("{\0}\0 ", 5), SIZE_OF.arg(5)},
        {"UTF-16 with a lone surrogate", QByteArray("\"\0\x00\xD8\"\0", 6), SIZE_OF.arg(6)},
        {"a UTF-8 mark on bytes", QByteArray("\xEF\xBB\xBF{\"id\": 1}"), R"({"id": 1})"},
        {"two UTF-8 marks on bytes", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF{}"), SIZE_OF.arg(8)},
        {"a UTF-8 mark on a text", utf8Mark + R"({"id": 1})", SIZE_OF.arg(12)},
        {"a zero byte after the value", QByteArray("{\"id\": 1}\0{", 11), SIZE_OF.arg(11)},
        {"bytes that are not UTF-8", QByteArray("{\"name\": \"\xFF\"}"), SIZE_OF.arg(13)},
        {"a text with a lone surrogate", QString(QChar(0xD800)), NOT_MASKED},
        {"Python's NaN literal", QByteArray(R"({"x": NaN})"), SIZE_OF.arg(10)},
        {"900 levels", nested(900, R"("Jan")"), QString::fromLatin1(nested(900, R"("***")"))},
        {"901 levels", nested(901, "1"), NOT_MASKED},
        {"901 levels, broken further on", QByteArray(901, '['), NOT_MASKED},
        {"an iFirma invoice", IFIRMA_INVOICE, IFIRMA_INVOICE_MASKED},
        {"an inFakt 422 answer", INFAKT_422, INFAKT_422_MASKED},
        {"a wFirma contractor answer", WFIRMA_CONTRACTOR, WFIRMA_CONTRACTOR_MASKED},
        {"a wFirma error status", WFIRMA_ERROR, WFIRMA_ERROR_MASKED},
    };
    // A failed row does not stop the loop, and the trace names it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(redacted(c.body), c.masked);
    }
}

TEST(JsonText, EscapesNonAsciiOnRequestAsPythonsDumpsDoes)
{
    const auto value = nlohmann::ordered_json::parse(
        R"({"klucz": "Zażółć\u007f😀\n\t", "liczby": [1.5, 2, -3, 1e16, 1e-5], "puste": {}, )"
        R"("lista": [], "x": null})");
    EXPECT_EQ(json_text(value, NonAscii::Escaped),
              QStringLiteral(R"({"klucz": "Za\u017c\u00f3\u0142\u0107\u007f\ud83d\ude00\n\t", )"
                             R"("liczby": [1.5, 2, -3, 1e+16, 1e-05], "puste": {}, "lista": [], )"
                             R"("x": null})"));
    // Without the second argument the letters stay as they are, and so does DEL, joined on as a
    // QChar because it cannot be seen in a literal. Line feed and tab stay escaped, as JSON
    // demands inside a string.
    EXPECT_EQ(json_text(value),
              QStringLiteral(R"({"klucz": "Zażółć)") + QChar(0x7F) +
                  QStringLiteral(R"(😀\n\t", "liczby": [1.5, 2, -3, 1e+16, )"
                                 R"(1e-05], "puste": {}, "lista": [], "x": null})"));
    // NaN and the infinities are no JSON, yet Python's dumps writes them so; redact_for_log, by
    // contrast, treats a body with NaN in it as no JSON. The last row shows a double written with
    // the digits it takes to read back the same value.
    const struct {
        double value;
        const char* text;
    } floats[] = {{std::nan(""), "NaN"},
                  {HUGE_VAL, "Infinity"},
                  {-HUGE_VAL, "-Infinity"},
                  {0.1 + 0.2, "0.30000000000000004"}};
    for (const auto& f : floats) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(json_text(f.value), QString::fromLatin1(f.text));
    }
}

} // namespace
