/*
 * Drives the customer window's two company lookup buttons, one for the customer and one for the
 * payer, against a local HTTP server that plays the VAT register. The fixture points the client's
 * base address at that server, swaps in a client with a clock the test controls, and records
 * message boxes and log entries instead of showing them. A test types a prefix and a NIP, clicks,
 * lets the event loop run until the window no longer shows a lookup, then compares form values,
 * boxes, requests and log. Lookups run on the global thread pool, so teardown must let the pool
 * finish before the client is exchanged.
 */
#include "Main/MyCustomer.h"
#include "Main/gui/messages.h"
#include "Main/vat_registry.h"

#include "support/fakehttp.h"
#include "support/gui/main_tabs_fixture.h"
#include "support/logcapture.h"
#include "support/qtprint.h"
#include "support/testenv.h"

#include "ui_zleceniodawca.h"

#include <QApplication>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testenv::FakeHttpServer;

namespace {

// Both numbers carry a valid check digit. For 123456321 the weights 6, 5, 7, 2, 3, 4, 5, 6, 7 give
// 118, and 118 mod 11 is 8, the last digit.
const QString NIP = QStringLiteral("1234563218");
const QString OTHER_NIP = QStringLiteral("5260001128");

// The address is a single string here, while the form keeps street, code and city apart, so a hit
// also exercises the splitting.
const QByteArray FOUND = R"({"result": {"subject": {
    "name": "Biuro Tłumaczeń Alfa Sp. z o.o.", "regon": "012345678", "statusVat": "Czynny",
    "workingAddress": "ul. Długa 5, 00-001 Warszawa"}}})";
const QByteArray NAME_ONLY = R"({"result": {"subject": {"name": "Alfa", "regon": null}}})";
const QByteArray NOT_FOUND = R"({"result": {"subject": null}})";

const QString FAILURE_LOGGED = QStringLiteral("Wykaz podatników VAT: wyszukiwanie NIP nieudane");

// Answers every box at once and notes whether the window still showed its
// lookup while one was shown.
class BoxesAfterLookup {
public:
    explicit BoxesAfterLookup(std::function<bool()> lookingUp)
    {
        // Ownership passes to messages::install(), so a plain pointer is kept to read the results.
        // It stays valid as long as this service is the installed one.
        auto owned = std::make_unique<Service>(std::move(lookingUp));
        service = owned.get();
        previous = messages::install(std::move(owned));
    }
    // Puts back the service that was active before, so boxes in later tests don't reach this one.
    ~BoxesAfterLookup() { messages::install(std::move(previous)); }

    // "title: text"
    const QStringList& shown() const { return service->shown; }
    bool anyDuringLookup() const { return service->duringLookup; }

private:
    class Service : public messages::Service {
    public:
        explicit Service(std::function<bool()> lookingUp)
            : lookingUp(std::move(lookingUp))
        {
        }
        QMessageBox::StandardButton show(messages::Kind, QWidget*, const QString& title,
                                         const QString& text) override
        {
            shown.append(title + QStringLiteral(": ") + text);
            // Once true it stays true, so a single box shown too early in a test is enough to be
            // noticed at its end.
            duringLookup = duringLookup || lookingUp();
            // Answering at once keeps a box from blocking the test in a modal loop.
            return QMessageBox::Ok;
        }
        std::function<bool()> lookingUp;
        QStringList shown;
        bool duringLookup = false;
    };

    Service* service;
    std::unique_ptr<messages::Service> previous;
};

class RegistryLookup : public testenv::TabsFixture {
protected:
    void SetUp() override
    {
        TabsFixture::SetUp();
        restart();
        openWindow();
        customer = std::make_unique<MyCustomer::MyCustomer>(window.get());
        // Every field shows a text of its own, so that a stray write shows.
        for (QLineEdit* field : customer->findChildren<QLineEdit*>())
            field->setText(field->objectName() + QStringLiteral(" przed"));
    }

    void TearDown() override
    {
        customer.reset();
        // A lookup left running still uses the client.
        QThreadPool::globalInstance()->waitForDone();
        // The program's own client returns, so no later test runs with a clock that reads a
        // destroyed fixture.
        vat_registry::install(std::move(programClient));
        TabsFixture::TearDown();
    }

    // A client as after the program's start, with the test's clock.
    void restart(vat_registry::Clock clock = {})
    {
        // The default clock reads the member at the time of the call, so a test moves time by
        // changing now, without a new client.
        if (!clock)
            clock = [this] { return now; };
        auto fresh = std::make_unique<vat_registry::Client>(vat_registry::Client::Options{
            std::move(clock), [] { return QDate(2026, 3, 9); }, 300ms});
        auto replaced = vat_registry::install(std::move(fresh));
        // Only the first replaced client is kept. Later calls replace test clients, which must not
        // take the place of the program's.
        if (!programClient)
            programClient = std::move(replaced);
    }

    Ui_zleceniodawcaWidget& ui() { return *customer->cust_ui; }

    void type(bool payer, const QString& prefix, const QString& nip)
    {
        QComboBox* prefixes = payer ? ui().payerPrefixUEComboBox : ui().prefixUEComboBox;
        // A text that isn't in the list gives index -1, which clears the selection, so "" ends
        // with an empty prefix whether or not the list has an empty entry.
        prefixes->setCurrentIndex(prefixes->findText(prefix));
        (payer ? ui().NIP_2 : ui().NIP)->setText(nip);
    }

    void click(bool payer) { (payer ? ui().payerRegistryButton : ui().registryButton)->click(); }

    // Clicks and waits until the answer has been written or shown.
    void lookUp(bool payer)
    {
        click(payer);
        // qWaitFor keeps processing events, which the window needs to receive its result. A click
        // refused at once ends the wait immediately.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !lookingUp(); }, 5000));
    }

    // Both buttons off and the busy cursor: any part of it shown counts.
    bool lookingUp() const
    {
        // The window may already be destroyed when a box or a wait asks, hence the null check. One
        // remaining sign is enough, so a half-restored window still counts as looking up.
        return customer && (!customer->cust_ui->registryButton->isEnabled() ||
                            !customer->cust_ui->payerRegistryButton->isEnabled() ||
                            customer->cursor().shape() == Qt::BusyCursor);
    }

    // Registers the reply under the bare digits, so a request with separators left in the number
    // wouldn't match. Calling it again for the same number is expected to replace the earlier
    // reply.
    void answer(const QString& nip, const QByteArray& body, int status = 200)
    {
        server.on("GET", "/api/search/nip/" + nip.toUtf8(),
                  FakeHttpServer::Reply{status, {{"Content-Type", "application/json"}}, body});
    }

    std::vector<logs::Record> failuresLogged() const
    {
        std::vector<logs::Record> found;
        for (const logs::Record& record : log.records()) {
            // Logger, message and level must all match; the same text logged as an error would not
            // be counted.
            if (record.name == u"Main.MyCustomer" && record.message == FAILURE_LOGGED &&
                record.level == logs::Level::Warning)
                found.push_back(record);
        }
        return found;
    }

    // Keeps requests to the local server away from a proxy set in the environment.
    testenv::ScopedEnv noProxy{"no_proxy", QByteArray("127.0.0.1")};
    FakeHttpServer server;
    // Must be declared after server, since members are initialised in declaration order and this
    // one asks the server for its address.
    testenv::ScopedEnv base{"ZEQ_VAT_REGISTRY_BASE_URL", server.url("").toString().toUtf8()};
    double now = 1000;
    std::unique_ptr<vat_registry::Client> programClient;
    BoxesAfterLookup boxes{[this] { return lookingUp(); }};
    testenv::LogCapture log;
    std::unique_ptr<MyCustomer::MyCustomer> customer;
};

int storedCustomers()
{
    // The count comes back as one row even for an empty table, but next() must step onto it before
    // the value can be read.
    QSqlQuery query(QStringLiteral("select count(*) from customer"));
    query.next();
    return query.value(0).toInt();
}

} // namespace

TEST_F(RegistryLookup, EachButtonFillsItsSixFieldsAndNothingElse)
{
    // columns and values run in parallel: the value at an index belongs to the column at the same
    // index. The last case expects empty texts where the register gave nothing, so old contents
    // must be cleared, yet the country is still filled in.
    const struct {
        const char* what;
        bool payer;
        QByteArray body;
        QStringList columns;
        QStringList values;
    } cases[] = {
        {"the customer",
         false,
         FOUND,
         {"name", "street", "code", "city", "country", "REGON"},
         {"Biuro Tłumaczeń Alfa Sp. z o.o.", "ul. Długa 5", "00-001", "Warszawa", "Polska",
          "012345678"}},
        {"the payer",
         true,
         FOUND,
         {"payer_name", "payer_street", "payer_code", "payer_city", "payer_country", "payer_REGON"},
         {"Biuro Tłumaczeń Alfa Sp. z o.o.", "ul. Długa 5", "00-001", "Warszawa", "Polska",
          "012345678"}},
        {"a hit without address and REGON",
         false,
         NAME_ONLY,
         {"name", "street", "code", "city", "country", "REGON"},
         {"Alfa", "", "", "", "Polska", ""}},
    };
    // Whether the window still showed its lookup when a name was written.
    bool writtenDuringLookup = false;
    // textChanged fires during the write itself, the only moment at which the order can be seen;
    // after lookUp() the window is idle in any case.
    for (QLineEdit* name : {ui().name, ui().namePayer})
        QObject::connect(name, &QLineEdit::textChanged,
                         [&] { writtenDuringLookup = writtenDuringLookup || lookingUp(); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answer(NIP, c.body);
        // The clock stands still between cases, so without a fresh client the next lookup would be
        // refused as too soon.
        restart();
        type(c.payer, QStringLiteral("PL"), QStringLiteral(" 123-456 32 18 "));
        // Taken after typing, so the typed number is part of the expectation. Only the listed
        // columns are then replaced; a write to another column makes the comparison fail.
        customers::ColumnValues expected = customer->formValues();
        for (auto& [column, value] : expected) {
            if (const qsizetype at = c.columns.indexOf(column); at >= 0)
                value = c.values[at];
        }

        lookUp(c.payer);

        EXPECT_EQ(customer->formValues(), expected);
        // The separators are dropped for the request only; the field keeps the text as typed.
        EXPECT_EQ((c.payer ? ui().NIP_2 : ui().NIP)->text(), QStringLiteral(" 123-456 32 18 "));
        EXPECT_FALSE(writtenDuringLookup);
        EXPECT_EQ(server.requests().back().path(), "/api/search/nip/1234563218");
    }
    EXPECT_TRUE(boxes.shown().isEmpty());
    // A lookup fills the form but must not save a customer.
    EXPECT_EQ(storedCustomers(), 0);
}

TEST_F(RegistryLookup, RefusesAForeignPrefixOrABadNipWithoutARequest)
{
    const QString foreign =
        QStringLiteral("Uwaga!: Wykaz podatników VAT obejmuje tylko polskie firmy.");
    const QString badNip = QStringLiteral("Błąd: Niepoprawny numer NIP.");
    // The first case has both a foreign prefix and an empty number and expects the prefix message,
    // so the prefix is checked first. An empty prefix counts as Polish. 123-456-32-19 fails on its
    // check digit, which would have to be 8; dots and en dashes are not accepted as separators,
    // unlike hyphens and spaces.
    const struct {
        bool payer;
        const char* prefix;
        const char* nip;
        QString line;
    } cases[] = {
        {false, "DE", "", foreign},
        {true, "CZ", "1234563218", foreign},
        {false, "", "123-456-32-19", badNip},
        {true, "PL", "123.456.32.18", badNip},
        {false, "PL", "123\u2013456\u201332\u201318", badNip},
        {true, "", "", badNip},
    };
    const customers::ColumnValues before = customer->formValues();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString() + " " + c.nip);
        type(c.payer, c.prefix, c.nip);
        const customers::ColumnValues typed = customer->formValues();

        // No waiting here: the refusal has to be complete when click() returns.
        click(c.payer);

        EXPECT_FALSE(lookingUp());
        EXPECT_EQ(boxes.shown().back(), c.line);
        EXPECT_EQ(customer->formValues(), typed);
    }
    EXPECT_EQ(boxes.shown().size(), qsizetype(std::size(cases)));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(RegistryLookup, FailuresAreShownAndLoggedAndChangeNoField)
{
    // Nothing listens on this port, so connecting to it fails.
    const quint16 refused = testenv::closedPort();
    // Only a company missing from the register goes unlogged, since that is a regular answer and
    // not a failure. A message of 100000 characters gives way to the general text with the HTTP
    // status, and an answer without end must be cut off by a size limit.
    const struct {
        const char* what;
        FakeHttpServer::Reply reply;
        std::optional<quint16> port; // the register's, when not the test's server
        QString line;
        bool logged;
    } cases[] = {
        {"not in the register",
         {200, {}, NOT_FOUND},
         std::nullopt,
         "Uwaga!: Nie znaleziono podmiotu o podanym numerze NIP w wykazie podatników VAT.\n"
         "Wykaz obejmuje tylko firmy zarejestrowane jako podatnicy VAT.",
         false},
        {"a server error",
         {500, {}, ""},
         std::nullopt,
         "Błąd: Wykaz podatników VAT zwrócił błąd (HTTP 500).",
         true},
        {"the register's own message",
         {400, {}, R"({"message": "Nieprawidłowy NIP."})"},
         std::nullopt,
         "Błąd: Nieprawidłowy NIP.",
         true},
        {"a message too long for a box",
         {400, {}, R"({"message": ")" + QByteArray(100000, 'x') + R"("})"},
         std::nullopt,
         "Błąd: Wykaz podatników VAT zwrócił błąd (HTTP 400).",
         true},
        {"an answer without end",
         {.body = FOUND, .endless = true},
         std::nullopt,
         "Błąd: Odpowiedź serwera jest zbyt duża.",
         true},
        {"a member of the wrong type",
         {200, {}, R"({"result": {"subject": {"name": ["Alfa"]}}})"},
         std::nullopt,
         "Błąd: Nieoczekiwana odpowiedź wykazu podatników VAT.",
         true},
        {"a refused connection",
         {},
         refused,
         "Błąd: Wykaz podatników VAT jest chwilowo niedostępny. Spróbuj później.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.on("GET", "/api/search/nip/" + NIP.toUtf8(), c.reply);
        restart();
        // Overrides the fixture's address for one pass and restores it at the end of the pass. The
        // client already exists at this point, so the address has to be read when the lookup runs.
        const testenv::ScopedEnv elsewhere(
            "ZEQ_VAT_REGISTRY_BASE_URL",
            c.port ? QStringLiteral("http://127.0.0.1:%1").arg(*c.port).toUtf8()
                   : server.url("").toString().toUtf8());
        type(false, "", NIP);
        const customers::ColumnValues typed = customer->formValues();
        // The log collects over all cases, so the check is on growth by one or none.
        const std::size_t loggedBefore = failuresLogged().size();

        lookUp(false);

        EXPECT_EQ(boxes.shown().back(), c.line);
        EXPECT_EQ(customer->formValues(), typed);
        EXPECT_EQ(failuresLogged().size(), loggedBefore + (c.logged ? 1 : 0));
    }
    // Buttons and cursor must be back to normal before a box opens.
    EXPECT_FALSE(boxes.anyDuringLookup());
}

TEST_F(RegistryLookup, TheLogOfATransportFailureCarriesItsCause)
{
    const testenv::ScopedEnv refused(
        "ZEQ_VAT_REGISTRY_BASE_URL",
        QStringLiteral("http://127.0.0.1:%1").arg(testenv::closedPort()).toUtf8());
    type(false, "PL", NIP);

    lookUp(false);

    // Stops here when nothing was logged, because front() on an empty vector is undefined.
    ASSERT_EQ(failuresLogged().size(), 1);
    const QStringList trace = failuresLogged().front().trace.split(u'\n');
    // The cause comes first and the error raised from it second. The third line only has to be
    // non-empty.
    ASSERT_EQ(trace.size(), 3) << trace.join(u'\n').toStdString();
    EXPECT_TRUE(trace[0].startsWith(QStringLiteral("http::HttpError: "))) << trace[0].toStdString();
    EXPECT_EQ(trace[1], QStringLiteral("vat_registry::RegistryUnavailable: Wykaz podatników VAT "
                                       "jest chwilowo niedostępny. Spróbuj później."));
    EXPECT_FALSE(trace[2].isEmpty());
}

TEST_F(RegistryLookup, ALookupTooSoonIsRefused)
{
    answer(NIP, FOUND);
    answer(OTHER_NIP, FOUND);
    type(false, "", NIP);
    lookUp(false);
    // Another number through the other button: the waiting time applies to the register as a
    // whole, not to one number or one side of the form.
    type(true, "", OTHER_NIP);
    const customers::ColumnValues typed = customer->formValues();
    // Moves the client's clock from 1000 to 1000.3, still inside the waiting time.
    now += 0.3;

    lookUp(true);

    EXPECT_EQ(boxes.shown(),
              QStringList{"Uwaga!: Kolejne zapytanie do wykazu podatników VAT możliwe za 5 s."});
    EXPECT_FALSE(boxes.anyDuringLookup());
    EXPECT_EQ(customer->formValues(), typed);
    // Only the first lookup reached the server; the second was stopped before sending.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(failuresLogged().empty());
}

// A register trickling its answer held the window for its whole time-out.
TEST_F(RegistryLookup, TheWindowRunsOnWhileTheRegisterTrickles)
{
    // A hundred pieces 20 ms apart take about 2 s, far beyond the 300 ms given to the client in
    // restart(). Data keeps arriving all the while, so a limit on silence between pieces alone
    // would not end the lookup.
    server.on("GET", "/api/search/nip/" + NIP.toUtf8(),
              FakeHttpServer::Reply{.body = FOUND, .bodyPieces = 100, .pieceInterval = 20ms});
    type(false, "", NIP);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20ms);

    click(false);

    // Checked before any event is processed, so click() itself must switch the buttons and cursor
    // and return with the lookup still running.
    EXPECT_TRUE(lookingUp());
    EXPECT_FALSE(ui().registryButton->isEnabled());
    EXPECT_FALSE(ui().payerRegistryButton->isEnabled());
    EXPECT_EQ(customer->cursor().shape(), Qt::BusyCursor);
    // The busy cursor belongs to this window alone; an application-wide one would also cover
    // windows that remain usable.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !lookingUp(); }, 5000));
    // The timer can only fire while the window's thread handles events. About 15 ticks fit into
    // 300 ms, so 5 leaves room for a slow machine.
    EXPECT_GE(ticks, 5) << "the window's thread stood still during the lookup";
    EXPECT_EQ(
        boxes.shown(),
        QStringList{"Błąd: Wykaz podatników VAT jest chwilowo niedostępny. Spróbuj później."});
    EXPECT_NE(customer->cursor().shape(), Qt::BusyCursor);
}

TEST_F(RegistryLookup, AWindowClosedOrGoneDuringTheLookupReceivesNothing)
{
    const struct {
        const char* what;
        QByteArray body;
        bool destroyed;
    } cases[] = {{"a hit, closed", FOUND, false},
                 {"a failure, closed", "", false},
                 {"a hit, destroyed", FOUND, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty body stands for the failure case and is sent with status 500.
        server.on("GET", "/api/search/nip/" + NIP.toUtf8(),
                  FakeHttpServer::Reply{c.body.isEmpty() ? 500 : 200, {}, c.body, 200ms});
        restart();
        // The previous pass closed or destroyed its window, so a new one is needed.
        customer = std::make_unique<MyCustomer::MyCustomer>(window.get());
        type(false, "", NIP);
        const customers::ColumnValues typed = customer->formValues();
        const qsizetype requests = server.requests().size();

        click(false);
        if (c.destroyed)
            customer.reset();
        else
            customer->close();
        // Waiting for the pool ends the background work but delivers nothing to this thread. The
        // short qWait then runs the event loop, so a result still queued for the window would show
        // up before the checks.
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(50);

        EXPECT_EQ(server.requests().size(), requests + 1);
        EXPECT_TRUE(boxes.shown().isEmpty());
        if (customer) {
            EXPECT_EQ(customer->formValues(), typed);
        }
    }
}

TEST_F(RegistryLookup, AnUnexpectedErrorReachesTheHookWithTheLookupEnded)
{
    // A logic_error from the clock stands for an error the lookup doesn't expect. It must still
    // end the busy state, show no box and be logged as an unhandled exception.
    restart([]() -> double { throw std::logic_error("zegar"); });
    type(false, "PL", NIP);
    const customers::ColumnValues typed = customer->formValues();

    lookUp(false);

    // Waited for separately, as the record may arrive after the buttons are enabled again.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            // Held in a local so that begin() and end() belong to the same vector.
            const std::vector<logs::Record> records = log.records();
            return std::any_of(records.begin(), records.end(), [](const logs::Record& record) {
                return record.message == QStringLiteral("Nieobsłużony wyjątek");
            });
        },
        2000));
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(customer->formValues(), typed);
}
