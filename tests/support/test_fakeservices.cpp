/*
 * Checks the fake web services of the test support, mostly by running the program's own clients
 * against them. The accounting fakes issue invoices and PDFs, the bank fake gives exchange rates,
 * and the Google fake takes sign-ins and uploads. A test that needs a service builds its fake
 * first and then calls the client; a simulated browser on threads of its own completes the
 * sign-in. The last test speaks to the Google fake directly over HTTP, to see which requests it
 * refuses.
 */
#include "support/fakeservices.h"

#include "Main/accounting/base.h"
#include "Main/accounting/ifirma.h"
#include "Main/accounting/infakt.h"
#include "Main/accounting/nbp.h"
#include "Main/accounting/wfirma.h"
#include "Main/config.h"
#include "Main/google_drive.h"
#include "Main/http.h"

#include "support/qtprint.h"

#include <QCryptographicHash>
#include <QDate>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace accounting;
using namespace std::chrono_literals;

// The buyer is a Polish firm with a tax number; is_export turns the same invoice into one in EUR
// for a client in Germany.
base::InvoiceDocument invoice(bool is_export = false)
{
    base::InvoiceClient buyer{"Biuro Łódź", "ul. Długa 1", "Łódź", "90-001", "Polska", base::FIRM};
    buyer.tax_id = "1234567890";
    return testenv::changed(testenv::sample_invoice(buyer), [&](base::InvoiceDocument& document) {
        if (!is_export)
            return;
        document.is_export = true;
        document.currency = "EUR";
        document.client.country = "Niemcy";
    });
}

// The form of number the fakes are expected to issue: in 2026, thisYear(2) is "2/2026".
QString thisYear(int number)
{
    return QStringLiteral("%1/%2").arg(number).arg(QDate::currentDate().year());
}

// Holds factories instead of objects, so that a fake and its client are made inside the loop, in
// that order, and are gone before the next service's turn.
struct Client {
    const char* name;
    std::function<std::unique_ptr<testenv::FakeAccount>()> fake;
    std::function<std::unique_ptr<base::BaseAccountingProvider>()> client;
};

TEST(FakeServices, EachAccountingServiceIssuesNumberedInvoicesAndGivesTheirPdfs)
{
    const Client clients[] = {
        {"iFirma", [] { return std::make_unique<testenv::FakeIFirmaAccount>(); },
         [] { return std::make_unique<ifirma::IFirmaProvider>("demo", "0123456789abcdef"); }},
        {"inFakt", [] { return std::make_unique<testenv::FakeInFaktAccount>(); },
         [] {
             return std::make_unique<infakt::InFaktProvider>("demo", config::infakt_base_url());
         }},
        {"wFirma", [] { return std::make_unique<testenv::FakeWFirmaAccount>(); },
         [] {
             return std::make_unique<wfirma::WFirmaProvider>("1", "dostęp", "sekret",
                                                             config::wfirma_app_key());
         }},
    };
    for (const Client& c : clients) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<testenv::FakeAccount> fake = c.fake();
        const testenv::FakeRates bank;
        const std::unique_ptr<base::BaseAccountingProvider> client = c.client();

        base::InvoiceDocument document = invoice();
        // Only a client that needs an id for the buyer registers one, which is why one contractor
        // is expected below for it and none otherwise.
        if (client->requires_client_id())
            document.client.external_id = client->create_client(document.client).external_id;
        const base::InvoiceResult first = client->send_invoice(document);
        const base::InvoiceResult second = client->send_invoice(invoice(true));
        EXPECT_EQ(first.full_number, thisYear(1));
        EXPECT_EQ(second.full_number, thisYear(2));
        // Both ids are optional, and the first may be dereferenced below, so an absent one stops
        // the test here.
        ASSERT_TRUE(first.external_id && second.external_id);
        EXPECT_NE(first.external_id, second.external_id);
        EXPECT_EQ(fake->contractors(), client->requires_client_id() ? 1 : 0);

        // Depending on the service, a PDF is fetched by the invoice's full number or by its
        // external id.
        const QString reference = client->pdf_by_number() ? *first.full_number : *first.external_id;
        const QByteArray pdf = client->get_invoice_pdf(reference, false);
        EXPECT_TRUE(pdf.startsWith("%PDF-1.4\n") && pdf.endsWith("%%EOF\n"));
        // Parentheses delimit a string in PDF, so those around the service's name are expected
        // with backslashes.
        EXPECT_TRUE(pdf.contains("(Faktura " + thisYear(1).toUtf8() + " \\(" + QByteArray(c.name) +
                                 "\\)) Tj"));
        // No invoice was issued under this reference.
        EXPECT_THROW(client->get_invoice_pdf(QStringLiteral("404"), false),
                     base::AccountingProviderError);
    }
}

TEST(FakeServices, TheBankHasARateOfEveryCurrencyOnEveryDay)
{
    const testenv::FakeRates bank;
    EXPECT_EQ(nbp::get_exchange_rate(QStringLiteral("2024-03-05"), QStringLiteral("usd")),
              testenv::FakeRates::MID);
    // The rate for 5 March is asked for 4 March, the day before, with the currency in lower case.
    // value(0) gives an empty address if no request came, so the check then fails without a crash.
    EXPECT_TRUE(bank.requests().value(0).path().endsWith("/usd/2024-03-04/"));
}

TEST(FakeServices, APdfReadsItsTextAndItsTableOfObjectsPointsAtThem)
{
    const QByteArray pdf = testenv::pdf_saying("Faktura (1/2026) \\");
    EXPECT_TRUE(pdf.contains("(Faktura \\(1/2026\\) \\\\) Tj"));
    // The match begins at the newline, one byte before the table; adding 1 gives the offset that
    // startxref must name.
    const qsizetype xref = pdf.indexOf("\nxref\n") + 1;
    EXPECT_TRUE(pdf.contains("startxref\n" + QByteArray::number(xref) + '\n'));
    for (int object = 1; object <= 5; ++object) {
        // Offsets are written with ten digits, 9 as 0000000009. An object that is not found gives
        // -1, which matches no entry.
        const qsizetype at = pdf.indexOf(QByteArray::number(object) + " 0 obj\n");
        EXPECT_TRUE(pdf.contains(QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n"))
            << object;
    }
}

// The user at a browser: follows the sign-in address through the fake's
// redirect back to the program, from a thread of its own.
class SigningInBrowser : public google_drive::Listener {
public:
    ~SigningInBrowser() override
    {
        // Destroying a thread that is still joinable would terminate the program.
        for (std::thread& visit : visits)
            visit.join();
    }

    void open_browser(const QUrl& url) override
    {
        ++opened;
        // Copies the address, since the visit may outlast this call.
        visits.emplace_back([url] {
            http::Request request;
            request.url = url;
            // Enough for the one redirect from the sign-in address to the program.
            request.maxRedirects = 1;
            // An exception leaving a thread's function would terminate the program.
            try {
                http::send(request);
            } catch (const http::HttpError&) {
            }
        });
    }
    void token_issued(const QString& token) override { issued.append(token); }
    void token_refused() override { ++refused; }

    int opened = 0;
    int refused = 0;
    QStringList issued;

private:
    std::vector<std::thread> visits;
};

TEST(FakeServices, GoogleSignsInKeepsTheUploadsAndAcceptsItsRefreshTokens)
{
    const testenv::FakeGoogle google;
    const google_drive::Timeouts before = google_drive::install_timeouts({5s, 5s});
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kopia.db"));
    // 15 bytes repeated 1000 times, 15,000 in all.
    const QByteArray data = QByteArray("SQLite format 3").repeated(1000);
    testenv::writeFile(path, data);
    SigningInBrowser browser;
    const std::atomic<bool> cancel = false;
    // The uploads share one browser, so its counters add up over the whole test.
    const auto upload = [&](const QString& name, const QString& token) {
        return google_drive::upload_backup(path, name, token, browser, cancel);
    };

    // With no token the upload has to open the browser first.
    EXPECT_EQ(upload(QStringLiteral("pierwsza.db"), {}), QStringLiteral("plik-1"));
    ASSERT_EQ(browser.issued, QStringList{QStringLiteral("odswiezajacy-1")});
    EXPECT_EQ(upload(QStringLiteral("druga.db"), browser.issued[0]), QStringLiteral("plik-2"));
    EXPECT_EQ(browser.opened, 1) << "the refresh token serves";
    // One it never issued is refused, and the login runs again.
    EXPECT_EQ(upload(QStringLiteral("trzecia.db"), QStringLiteral("obcy")),
              QStringLiteral("plik-3"));
    EXPECT_EQ(browser.refused, 1);
    // One login for the first upload and one after the refusal.
    EXPECT_EQ(browser.opened, 2);

    const QList<testenv::FakeGoogle::Folder> folders = google.folders();
    ASSERT_EQ(folders.size(), 1) << "the folder made is found again";
    EXPECT_EQ(folders[0].name, QString::fromLatin1(google_drive::FOLDER_NAME));
    const QList<testenv::FakeGoogle::File> files = google.files();
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[1].name, QStringLiteral("druga.db"));
    for (const testenv::FakeGoogle::File& file : files) {
        EXPECT_EQ(file.folder, folders[0].id);
        // Compared inside EXPECT_TRUE, so a failure does not print 15,000 bytes twice.
        EXPECT_TRUE(file.data == data);
    }
    http::Request download;
    // alt=media asks for the file's content instead of its metadata.
    download.url = google.url(QStringLiteral("/drive/v3/files/plik-2?alt=media"));
    download.headers = {{"Authorization", "Bearer dostepowy-1"}};
    EXPECT_TRUE(http::send(download).body == data);
    google_drive::install_timeouts(before);
}

TEST(FakeServices, GoogleTakesACodeOnceFromItsClientWithTheCodesVerifier)
{
    const testenv::FakeGoogle google;
    // 60 characters, within the 43 to 128 that PKCE allows.
    const QString verifier = QStringLiteral("weryfikator-").repeated(5);
    // The S256 form: the SHA-256 of the verifier in URL-safe Base64 without padding, 43 characters
    // for 32 bytes.
    const QString challenge = QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString redirect = QStringLiteral("http://127.0.0.1:1/");
    const auto signIn = [&](const QString& client) {
        http::Request request;
        request.url = http::with_query(google.url(QStringLiteral("/auth")),
                                       {{"client_id", client},
                                        {"redirect_uri", redirect},
                                        {"response_type", "code"},
                                        {"state", "stan"},
                                        {"code_challenge", challenge},
                                        {"code_challenge_method", "S256"}});
        return http::send(request);
    };
    const http::Response consent = signIn(QString::fromLatin1(testenv::FakeGoogle::CLIENT_ID));
    // The redirect itself is the answer and is not followed, so nothing has to listen at its
    // address.
    ASSERT_EQ(consent.status, 302);
    const QUrl back = QUrl::fromEncoded(consent.header("Location"));
    EXPECT_EQ(back.toString(QUrl::RemoveQuery), redirect);
    EXPECT_EQ(QUrlQuery(back).queryItemValue(QStringLiteral("state")), QStringLiteral("stan"));
    const QString code = QUrlQuery(back).queryItemValue(QStringLiteral("code"));
    EXPECT_EQ(signIn(QStringLiteral("inny-klient")).status, 400);

    // Sends the form of a valid exchange with the given fields replaced, and pairs the status with
    // the error text. With no changes the form is correct.
    const auto exchange = [&](const http::Params& changed) {
        http::Params form = {
            {"client_id", QString::fromLatin1(testenv::FakeGoogle::CLIENT_ID)},
            {"client_secret", QString::fromLatin1(testenv::FakeGoogle::CLIENT_SECRET)},
            {"grant_type", "authorization_code"},
            {"code", code},
            {"redirect_uri", redirect},
            {"code_verifier", verifier}};
        for (const auto& [key, value] : changed) {
            for (auto& field : form) {
                // Only fields already in the form are replaced; an unknown key changes nothing.
                if (field.first == key)
                    field.second = value;
            }
        }
        http::Request request;
        request.method = "POST";
        request.url = google.url(QStringLiteral("/token"));
        request.body = http::encode_form(form);
        const http::Response answer = http::send(request);
        return std::pair(answer.status, google_drive::error_details(answer));
    };
    // A refused exchange leaves the code unused.
    const struct {
        // Each case spoils one field of the correct form.
        const char* name;
        http::Params changed;
        int status;
        QString error;
    } refused[] = {
        {"another secret", {{"client_secret", "zły"}}, 401, "The OAuth client was not found."},
        {"another verifier", {{"code_verifier", "inny"}}, 400, "Invalid code verifier."},
        {"another redirect", {{"redirect_uri", "http://127.0.0.1:2/"}}, 400, "Bad Request"},
        {"a code never given", {{"code", "kod-99"}}, 400, "Malformed auth code."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange(c.changed), std::pair(c.status, c.error));
    }
    EXPECT_EQ(exchange({}).first, 200);
    // A used code gets the same answer as one never given.
    EXPECT_EQ(exchange({}), std::pair(400, QStringLiteral("Malformed auth code.")))
        << "a code serves once";
}

} // namespace
