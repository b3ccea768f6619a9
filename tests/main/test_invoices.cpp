/*
 * Tests the two accounting commands of the main window, sendInvoice and retrieveInvoice, and the
 * buttons that lead to them, against fake accounting services. A test arranges the service's reply
 * and the answers to dialogs and questions, runs the command, and then compares the message boxes,
 * the log, the requests received and the orders as stored in the database. Replies and answers
 * have to be in place beforehand, because a command handles its whole exchange before it returns.
 * Some tests delay a reply to see the window stay live, to quit the application in mid-call or to
 * let a call time out.
 */
#include "Main/MyErrorReport.h"
#include "Main/accounting/registry.h"
#include "Main/accounting/service.h"
#include "Main/config.h"
#include "Main/db.h"
#include "Main/main.h"

#include "support/fakeservices.h"
#include "support/filesizelimit.h"
#include "support/gui/dialogscript.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/translation_window_fixture.h"
#include "support/logcapture.h"
#include "support/qtprint.h"
#include "support/shorttimeouts.h"

#include "ui_wiklor.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>

namespace {

using accounting::service::SentInvoice;
using testenv::FakeHttpServer;
using namespace std::chrono_literals;

const FakeHttpServer::Headers JSON{{"Content-Type", "application/json"}};
const QString NOTHING_CHOSEN = QStringLiteral("Nie wybrano żadnego zlecenia!");
const QString NOT_SAVED = QStringLiteral("Uwaga!: Najpierw zapisz tłumaczenie!");

// Uses the current year because invoices are numbered within the year they are issued, not that of
// the order: an order dated 2024-01-12 and invoiced in 2025 as the first gets "1/2025".
QString thisYear(int number)
{
    return QStringLiteral("%1/%2").arg(number).arg(QDate::currentDate().year());
}

// Gives the complete line as the recorder lists it, with the box's title before the colon.
QString issuedText(const QString& number)
{
    return QStringLiteral("Sukces: Faktura ") + number +
           QStringLiteral(" została wystawiona w księgowości internetowej.");
}

// Customer 1 and its orders 1 and 2, never sent; the main window open on
// them, inFakt chosen, a fake of it answering.
class InvoiceCommands : public testenv::TranslationWindow {
protected:
    // The customer has to exist before its orders, and the orders before the window that lists
    // them. save_settings returns an error text, so an empty one means that inFakt was stored as
    // the service to use.
    void SetUp() override
    {
        TranslationWindow::SetUp();
        customer(1, {{"name", "Biuro Łódź"},
                     {"city", "Łódź"},
                     {"country", "Polska"},
                     {"customer_type", "Firma"},
                     {"NIP", "1234567890"}});
        // No invoice number or internal id is given, so both columns stay NULL until an invoice is
        // recorded.
        for (qint64 id : {1, 2})
            translation(id, {{"page_count", "2"},
                             {"page_price", "50"},
                             {"final_price", "100"},
                             {"invoice_date", "2024-01-12"},
                             {"accounting_sent", "NIE"}});
        openWindow();
        ASSERT_EQ(accounting::registry::save_settings({accounting::registry::INFAKT, QString(),
                                                       QStringLiteral("klucz"), QString()}),
                  QString());
    }

    main_::MyMainWindow& main() { return *window; }

    // Finds rows by the id held in column 0, so the sorting of the table does not matter. Each
    // match is added to the selection, and an id that is not in the table is passed over silently.
    void select(const QList<qint64>& ids)
    {
        QTableWidget* table = main().ui->myTranslationsTableWidget;
        for (int row = 0; row < table->rowCount(); ++row) {
            if (ids.contains(cell(table, row, 0)->getID().toLongLong()))
                table->item(row, 1)->setSelected(true);
        }
    }

    // invoice_id, accounting_sent, accounting_internal_invoice_id and
    // invoice_date of an order, read from the file, a NULL as "(null)".
    static QString invoiceOf(qint64 id)
    {
        // A connection of its own sees just what has been committed and still works after the
        // window has closed its own. coalesce is needed because joining text with a NULL gives
        // NULL in SQL, which would lose the whole line.
        return db::SqliteConnection(config::db_path())
            .first_column(
                QStringLiteral("select coalesce(invoice_id, '(null)') || ' ' || "
                               "accounting_sent || ' ' || "
                               "coalesce(accounting_internal_invoice_id, '(null)') || ' ' "
                               "|| invoice_date from translation where id=%1")
                    .arg(id)
                    .toUtf8()
                    .constData())
            .value(0);
    }

    // The line invoiceOf() gives for orders 1 and 2 as SetUp stored them.
    static QString unsent() { return QStringLiteral("(null) NIE (null) 2024-01-12"); }

    // Keeps the order of arrival, so a comparison covers the sequence of requests as well as their
    // number.
    QStringList paths() const
    {
        QStringList asked;
        for (const FakeHttpServer::Request& request : inFakt.requests())
            asked << QString::fromUtf8(request.method + ' ' + request.path());
        return asked;
    }

    // Replaces the fake's own numbering for invoices, which lets a test dictate the id, the
    // number, the status and the delay.
    void answerInvoices(const FakeHttpServer::Reply& reply)
    {
        inFakt.server.on("POST", "/api/v3/invoices.json", reply);
    }

    QString file(const QString& name) const { return QDir(folder.path()).filePath(name); }

    testenv::FakeInFaktAccount inFakt;
    testenv::MessageRecorder messages;
    testenv::DialogScript dialogs;
    QTemporaryDir folder;
};

// A first send makes two requests in this order: the customer is registered as a contractor, then
// the invoice is issued for it.
const QString CONTRACTOR = QStringLiteral("POST /api/v3/clients.json");
const QString INVOICE = QStringLiteral("POST /api/v3/invoices.json");

TEST_F(InvoiceCommands, WithNothingSelectedNeitherCommandReachesTheDatabaseOrTheService)
{
    // Any statement would now fail, and be logged.
    main().closeConnection();
    // Capturing starts after the connection has been closed, so whatever closing it logs is not
    // counted.
    testenv::LogCapture log;
    EXPECT_EQ(main().sendInvoice(), std::nullopt);
    main().retrieveInvoice();
    EXPECT_EQ(messages.lines(),
              (QStringList{"Uwaga!: " + NOTHING_CHOSEN, "Błąd: " + NOTHING_CHOSEN}));
    // Sending leaves one warning. Fetching leaves two records: a warning with the reason behind a
    // prefix, and an error with the text shown in the box.
    EXPECT_EQ(log.lines(), (QStringList{"WARNING Main.main: " + NOTHING_CHOSEN,
                                        "WARNING Main.main: Nie pobrano faktury z księgowości: " +
                                            NOTHING_CHOSEN,
                                        "ERROR Main.main: " + NOTHING_CHOSEN}));
    EXPECT_TRUE(paths().isEmpty());
    EXPECT_TRUE(dialogs.requests().isEmpty());
}

TEST_F(InvoiceCommands, TheButtonsIssueAnInvoiceForTheSelectedOrdersAndSaveItsPdf)
{
    select({1, 2});
    main().ui->sendInvoiceButton->click();

    const QString number = thisYear(1);
    EXPECT_EQ(messages.lines(), QStringList{issuedText(number)});
    EXPECT_EQ(paths(), (QStringList{CONTRACTOR, INVOICE}));
    for (qint64 id : {1, 2}) {
        // Both orders share one invoice. The fake gave 1001 to the contractor and 1002 to the
        // invoice, and 1002 is kept as the internal id. The date from 2024 has to survive the
        // send.
        EXPECT_EQ(invoiceOf(id), number + QStringLiteral(" TAK 1002 2024-01-12"));
        EXPECT_EQ(rowTexts(main().ui->myTranslationsTableWidget, id).value(6), number)
            << "the row was not refreshed";
    }
    // The contractor's id is stored with the name of its service, so a later send can use it
    // instead of registering the customer again.
    EXPECT_EQ(db::SqliteConnection(config::db_path())
                  .first_column("select accounting_external_id || ' ' || "
                                "accounting_external_provider from customer where id=1"),
              QStringList{"1001 INFAKT"});

    dialogs.answer(folder.path());
    main().ui->retrieveInvoiceButton->click();
    ASSERT_EQ(dialogs.requests().size(), 1);
    const dialogs::Request asked = dialogs.requests().first();
    EXPECT_EQ(asked.kind, dialogs::Kind::Directory);
    EXPECT_EQ(asked.caption, QStringLiteral("Wybierz katalog do zapisu"));
    EXPECT_EQ(asked.parent, window.get());
    EXPECT_TRUE(asked.directory.isEmpty());
    // The number contains a slash, which would separate folders in a path, so "1/2024" is saved as
    // "1_2024.pdf".
    QFile saved(file(QString(number).replace(u'/', u'_') + QStringLiteral(".pdf")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), testenv::pdf_saying("Faktura " + number.toUtf8() + " (inFakt)"));
    // The PDF is requested by the internal id from the first step, not by the number the user
    // sees.
    EXPECT_EQ(paths().last(), QStringLiteral("GET /api/v3/invoices/1002/pdf.json"));
    EXPECT_EQ(messages.lines().size(), 1) << "a saved PDF is not announced";
}

TEST_F(InvoiceCommands, EachServiceIssuesTheInvoiceAndGivesItsPdfBack)
{
    using accounting::registry::AccountingSettings;
    const struct {
        // A function instead of a finished fake, so that an account from this table exists only
        // during its own round.
        std::function<std::unique_ptr<testenv::FakeAccount>()> fake;
        AccountingSettings settings;
    } services[] = {
        {[] { return std::make_unique<testenv::FakeIFirmaAccount>(); },
         {accounting::registry::IFIRMA, "demo", "0123456789abcdef", ""}},
        {[] { return std::make_unique<testenv::FakeInFaktAccount>(); },
         {accounting::registry::INFAKT, "", "klucz", ""}},
        {[] { return std::make_unique<testenv::FakeWFirmaAccount>(); },
         {accounting::registry::WFIRMA, "1", "dostęp", "sekret"}},
    };
    for (const auto& service : services) {
        SCOPED_TRACE(service.settings.provider.toStdString());
        const std::unique_ptr<testenv::FakeAccount> fake = service.fake();
        ASSERT_EQ(accounting::registry::save_settings(service.settings), QString());
        messages.answer(true); // after the first round: issue another

        // From the second round on the orders are already marked as sent, and the queued "yes"
        // lets the command go on to the next service.
        ASSERT_TRUE(main().sendInvoice({"1", "2"}));
        // Each fake counts its invoices from 1, so the expected number is the same in all three
        // rounds.
        EXPECT_EQ(messages.lines().last(), issuedText(thisYear(1)));
        EXPECT_EQ(fake->invoices().size(), 1);
        dialogs.answer(folder.path());
        main().retrieveInvoice({"1", "2"});
        QFile saved(file(QString(thisYear(1)).replace(u'/', u'_') + QStringLiteral(".pdf")));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        // The rounds also write to the same file name. The service's name inside the PDF is what
        // shows that the file was replaced in this round.
        EXPECT_EQ(saved.readAll(), testenv::pdf_saying("Faktura " + thisYear(1).toUtf8() + " (" +
                                                       fake->name().toUtf8() + ")"));
    }
    // Success boxes are of the About kind and the repeat question is a Question, so this fails on
    // a warning or error from one of the rounds.
    for (const testenv::MessageRecorder::Box& box : messages.boxes())
        EXPECT_TRUE(box.kind == messages::Kind::About || box.kind == messages::Kind::Question)
            << box.text.toStdString();
}

TEST_F(InvoiceCommands, OrdersNamedByTheirTextsAreInvoicedWithoutASelection)
{
    answerInvoices({201, JSON, R"({"id": 98765, "number": "FV 12/2026"})"});
    // The ids are passed as texts and out of order, with no row selected in the table.
    const std::optional<SentInvoice> sent = main().sendInvoice({"2", "1"});
    EXPECT_EQ(sent, (SentInvoice{"98765", QStringLiteral("FV 12/2026")}));
    EXPECT_EQ(messages.lines(), QStringList{issuedText("FV 12/2026")});
    EXPECT_EQ(invoiceOf(1), QStringLiteral("FV 12/2026 TAK 98765 2024-01-12"));
    EXPECT_EQ(translator("current_invoice_number"), 1)
        << "a number not of digits moved the counter";
}

TEST_F(InvoiceCommands, AnInvoiceWithoutANumberAsksForItToBeEnteredByHand)
{
    const QString byHand = QStringLiteral(
        "Uwaga!: Faktura została wystawiona, ale nie udało się pobrać jej numeru z księgowości "
        "internetowej. Sprawdź numer faktury bezpośrednio w księgowości i uzupełnij go w "
        "wendolium ręcznie.");
    // The number is missing in one reply and empty in the other, and the id comes once as a JSON
    // number and once as a string. Both have to end as id "555" without a number.
    for (const char* answer : {R"({"id": 555})", R"({"id": "555", "number": ""})"}) {
        SCOPED_TRACE(answer);
        answerInvoices({201, JSON, answer});
        const std::optional<SentInvoice> sent = main().sendInvoice({"1"});
        EXPECT_EQ(sent, (SentInvoice{"555", std::nullopt}));
        EXPECT_EQ(messages.lines().last(), byHand);
        // The order counts as sent and keeps the internal id although its number stays NULL, since
        // the invoice does exist at the service.
        EXPECT_EQ(invoiceOf(1), QStringLiteral("(null) TAK 555 2024-01-12"));
        messages.answer(true); // the second round asks first: issue another
    }
}

TEST_F(InvoiceCommands, AnOrderInvoicedAlreadyIsInvoicedAgainOnlyOnYes)
{
    // One marked order among those chosen is enough for the question, which then decides about the
    // whole invoice.
    sql("update translation set accounting_sent='TAK' where id=2");
    const QString question = QStringLiteral(
        ": Faktura była już wysłana do księgowości dla wybranego zlecenia. Wystawić kolejną?");
    // No answer has been queued, and the recorder then replies "no".
    EXPECT_EQ(main().sendInvoice({"1", "2"}), std::nullopt);
    EXPECT_EQ(messages.lines(), QStringList{question});
    EXPECT_EQ(messages.boxes().value(0).kind, messages::Kind::Question);
    EXPECT_TRUE(paths().isEmpty());
    EXPECT_EQ(invoiceOf(1), unsent());

    messages.answer(true);
    EXPECT_TRUE(main().sendInvoice({"1", "2"}));
    // The first question was declined and the second accepted, so the success box follows just the
    // second.
    EXPECT_EQ(messages.lines(), (QStringList{question, question, issuedText(thisYear(1))}));
    EXPECT_EQ(inFakt.invoices().size(), 1);
}

TEST_F(InvoiceCommands, AFailedOrTimedOutSendMarksNoOrderAndShowsTheReason)
{
    // Shortens the client's waiting time, so that the 2 s delay below is long enough to count as a
    // timeout.
    const testenv::ShortTimeouts shortTimeouts;
    customer(2);
    translation(3, {{"customer_id", 2}, {"final_price", "10"}});
    const struct {
        const char* what;
        std::function<void()> arrange;
        QString shown; // the start of the error box's text
        // The requests expected in this case. The cases depend on their order: "refused" still
        // registers the contractor and stores its id, so "timed out" asks for the invoice alone.
        QStringList asked;
    } cases[] = {
        {"refused",
         [&] {
             answerInvoices({422, JSON, R"({"error": "Nieprawidłowe dane"})"});
         },
         "Błąd: ",
         {CONTRACTOR, INVOICE}},
        {"timed out",
         [&] {
             answerInvoices({201, JSON, R"({"id": 1})", 2s});
         },
         "Błąd: Błąd połączenia z inFakt",
         {INVOICE}},
        {"no key",
         [&] {
             // The empty key stays in force for the last case too. That case still reports the
             // differing customers, so the customers are checked before the key.
             accounting::registry::save_settings(
                 {accounting::registry::INFAKT, QString(), QString(), QString()});
         },
         "Błąd: Brak klucza API do księgowości",
         {}},
        {"orders of two customers",
         [] {},
         "Błąd: Wszystkie wybrane zlecenia muszą mieć tego samego zleceniodawcę",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // The fake collects the requests of all cases, so those of the current one are taken from
        // this position on.
        const qsizetype before = inFakt.requests().size();
        testenv::LogCapture log;
        const QStringList ids = QString(c.what) == QStringLiteral("orders of two customers")
                                    ? QStringList{"1", "3"}
                                    : QStringList{"1", "2"};
        EXPECT_EQ(main().sendInvoice(ids), std::nullopt);

        ASSERT_FALSE(messages.boxes().isEmpty());
        const messages::Kind kind = messages.boxes().last().kind;
        const QString shown = messages.lines().last();
        EXPECT_EQ(kind, messages::Kind::Critical);
        EXPECT_TRUE(shown.startsWith(c.shown)) << shown.toStdString();
        // Cuts off the six characters of "Błąd: ", because the log carries the same reason without
        // the title of the box.
        EXPECT_TRUE(log.lines().contains(
            "WARNING Main.main: Faktura nie została wysłana do księgowości: " + shown.mid(6)))
            << log.lines().join('\n').toStdString();
        EXPECT_EQ(paths().mid(before), c.asked);
        // No case may leave an order marked as sent, the timed-out one included, because no reply
        // with an invoice came back.
        for (qint64 id : {1, 2, 3})
            EXPECT_FALSE(invoiceOf(id).contains(QStringLiteral(" TAK ")));
    }
}

TEST_F(InvoiceCommands, TheWindowStaysLiveUnderABusyDialogWhileTheServiceIsSlow)
{
    // The reply takes 1200 ms, enough for about 60 ticks of the 20 ms timer below. More than 20
    // ticks require the window to have handled events for at least 400 ms of it.
    answerInvoices({201, JSON, R"({"id": 7, "number": "7/2024"})", 1200ms});
    int ticks = 0;
    QString shown;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(widget);
                dialog && dialog->isVisible())
                shown = dialog->labelText();
        }
    });
    timer.start();
    EXPECT_TRUE(main().sendInvoice({"1"}));
    EXPECT_GT(ticks, 20);
    EXPECT_EQ(shown, QStringLiteral("Wysyłanie faktury do księgowości…"));
    // A hidden dialog would still be found here, so it has to be destroyed by the time the call
    // returns. Its label was noted by the timer while it was visible.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(widget)) << "the dialog outlived the call";
    EXPECT_EQ(invoiceOf(1), QStringLiteral("7/2024 TAK 7 2024-01-12"));
}

// Runs the command from the application's loop and quits the application
// `after` it started; returns once the loop has ended.
struct QuitDuring {
    // What the command returned. It stays empty if the command found that no invoice was issued.
    std::optional<SentInvoice> sent;
    bool returned = false;
    // The state of `returned` at the moment the application is about to quit, which tells whether
    // the exit waited for the command.
    bool returnedBeforeExit = false;

    // The constructor itself runs the event loop, so the results are complete as soon as the
    // object exists. `after` has to be shorter than the delayed reply for the quit to fall inside
    // the command.
    QuitDuring(main_::MyMainWindow& main, std::chrono::milliseconds after)
    {
        // Limits the connection to this constructor. Without it a later quit would call the
        // handler with a pointer to a QuitDuring that is gone.
        QObject context;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &context,
                         [this] { returnedBeforeExit = returned; });
        // The zero timer delays the command until exec() is running. The quit is scheduled before
        // sendInvoice because that call does not return until the exchange is over.
        QTimer::singleShot(0, &main, [&] {
            QTimer::singleShot(after, qApp, &QCoreApplication::quit);
            sent = main.sendInvoice({"1"});
            returned = true;
        });
        QApplication::exec();
    }
};

TEST_F(InvoiceCommands, AQuitDuringASlowSendStillRecordsTheInvoiceAndExitsAfterTheCommand)
{
    answerInvoices({201, JSON, R"({"id": 7, "number": "7/2024"})", 800ms});
    // The quit comes at 200 ms and the reply at 800 ms, so the invoice is issued at the service
    // when the window is already meant to close. It has to be recorded all the same.
    const QuitDuring run(main(), 200ms);
    EXPECT_EQ(run.sent, (SentInvoice{"7", QStringLiteral("7/2024")}));
    EXPECT_TRUE(run.returnedBeforeExit) << "the window exited under the command";
    EXPECT_TRUE(main().closed);
    EXPECT_FALSE(main().db) << "the connection stayed open";
    EXPECT_EQ(invoiceOf(1), QStringLiteral("7/2024 TAK 7 2024-01-12"));
    // The quit did not make the program send the invoice again.
    EXPECT_EQ(paths(), (QStringList{CONTRACTOR, INVOICE}));
}

TEST_F(InvoiceCommands, AQuitWhileTheContractorIsMadeRecordsItAndSendsNoInvoice)
{
    inFakt.server.on("POST", "/api/v3/clients.json",
                     FakeHttpServer::Reply{201, JSON, R"({"id": 321})", 800ms});
    // Here the contractor's reply is the slow one, so the quit arrives between the two requests.
    // The id 321 is still stored, but the second request is given up.
    const QuitDuring run(main(), 200ms);
    EXPECT_EQ(run.sent, std::nullopt);
    EXPECT_TRUE(run.returnedBeforeExit);
    EXPECT_EQ(paths(), QStringList{CONTRACTOR});
    EXPECT_EQ(db::SqliteConnection(config::db_path())
                  .first_column("select accounting_external_id from customer where id=1"),
              QStringList{"321"});
    EXPECT_EQ(invoiceOf(1), unsent());
}

// Fails the first record that mentions `text` as if memory ran out there.
class FailingLog : public logs::Handler {
public:
    // In the initialiser the inner `text` is the parameter, which is moved into the member of the
    // same name.
    explicit FailingLog(QString text)
        : text(std::move(text))
    {
    }
    // Throws from within the logging call, so the error surfaces wherever the matching message is
    // logged. The text is compared first, so other records do not use up the one failure.
    void handle(const logs::Record& record) override
    {
        if (record.message.contains(text) && !failed.exchange(true))
            throw std::bad_alloc();
    }

protected:
    // The records are not kept. The override is there because a handler has to say how it writes.
    void write(const QString&) override {}

private:
    QString text;
    // Atomic because records may come from several threads. exchange returns the previous value,
    // so exactly one of them sees false and throws.
    std::atomic<bool> failed = false;
};

TEST_F(InvoiceCommands, AnotherFailureInsideACallReachesTheUnexpectedErrorHandler)
{
    const auto failing = std::make_shared<FailingLog>(QStringLiteral("inFakt POST"));
    // The shared pointer is kept so that the same handler can be taken out again below.
    logs::add_handler(failing);
    bool returned = false;
    // Started from the event loop, so the exception leaves through an event handler and reaches
    // the program's own error handling. A direct call would throw it into the test.
    QTimer::singleShot(0, window.get(), [&] {
        main().sendInvoice({"1"});
        returned = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main().errorReport.isNull(); }, 5000));
    // Removed before the checks, since a failed assertion would leave the test with the handler
    // still installed.
    logs::remove_handler(failing);

    // The exception has to pass through sendInvoice, which skips the line that sets the flag.
    EXPECT_FALSE(returned);
    ASSERT_TRUE(main().errorReport);
    EXPECT_TRUE(main().errorReport->report.error.contains(QStringLiteral("bad_alloc")))
        << main().errorReport->report.error.toStdString();
    EXPECT_TRUE(messages.lines().isEmpty());
    EXPECT_EQ(invoiceOf(1), unsent());
    // Deletes the report window so that it does not stay open after the test.
    delete main().errorReport;
}

TEST_F(InvoiceCommands, APdfIsSavedOnlyForOneInvoiceAndOnlyWhereTheUserChose)
{
    // There is no condition, so orders 1 and 2 share invoice 5/2024. Order 3 is added afterwards
    // and keeps its own number, 6/2024.
    sql("update translation set invoice_id='5/2024', accounting_internal_invoice_id='1002'");
    inFakt.server.on("GET", "/api/v3/invoices/1002/pdf.json",
                     FakeHttpServer::Reply{200, {}, "%PDF-1.4 nowa"});
    translation(3, {{"invoice_id", "6/2024"}, {"accounting_internal_invoice_id", "1003"}});
    QFile old(file("5_2024.pdf"));
    // The file already has the name the PDF will get, "5_2024.pdf" for 5/2024, and its five bytes
    // tell whether it was touched.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("stara") == 5);
    old.close();

    // Two invoices: no service, no dialog.
    main().retrieveInvoice({"1", "3"});
    EXPECT_EQ(messages.lines(), QStringList{"Błąd: Zlecenia posiadają różne numery faktur."});
    EXPECT_TRUE(paths().isEmpty());

    // A cancelled dialog: fetched, dropped, nothing said.
    dialogs.answer(QString());
    main().retrieveInvoice({"1", "2"});
    // The PDF is fetched before the folder is asked for, so a cancelled dialog still costs one
    // request. Two orders with the same invoice need just one.
    EXPECT_EQ(paths(), QStringList{"GET /api/v3/invoices/1002/pdf.json"});
    EXPECT_EQ(messages.lines().size(), 1);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "stara");
    old.close();

    // A file of that name is replaced without a question.
    dialogs.answer(folder.path());
    main().retrieveInvoice({"2"});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "%PDF-1.4 nowa");
    EXPECT_EQ(messages.lines().size(), 1);
}

TEST_F(InvoiceCommands, AWriteThatFailsPartWayKeepsTheOldFileWhole)
{
    sql("update translation set invoice_id='5/2024', accounting_internal_invoice_id='1002'");
    // The PDF has a little over 256 KiB and the limit below is 64 KiB, so the write starts well
    // and breaks off part way.
    inFakt.server.on("GET", "/api/v3/invoices/1002/pdf.json",
                     FakeHttpServer::Reply{200, {}, "%PDF-1.4\n" + QByteArray(256 * 1024, 'x')});
    const QString path = file("5_2024.pdf");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("stara") == 5);
    old.close();

    dialogs.answer(folder.path());
    {
        // The limit ends with this scope, so reading the folder and the old file is not affected
        // by it.
        const testenv::FileSizeLimit full(64 * 1024);
        main().retrieveInvoice({"1"});
    }
    EXPECT_EQ(messages.lines(), QStringList{QStringLiteral("Błąd: Nie można zapisać faktury do "
                                                           "pliku ") +
                                            path + QStringLiteral(": File too large")});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "stara");
    // Hidden files are listed as well, because a temporary file used for the writing could be one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"5_2024.pdf"})
        << "a partly written file was left behind";
}

TEST_F(InvoiceCommands, TheTranslationWindowShowsTheInvoiceItSentAndALaterSaveKeepsIt)
{
    open(1);
    ui().sendInvoiceButton->click();
    const QString number = thisYear(1);
    // The window takes the mark and the number over from the invoice that was sent, without being
    // opened again.
    EXPECT_EQ(ui().accountingSent->text(), QStringLiteral("TAK"));
    EXPECT_EQ(ui().invoiceID->text(), number);
    EXPECT_EQ(messages.lines(), QStringList{issuedText(number)});

    // Saving writes the window's fields back to the order. If they still held "NIE" and no number,
    // this would wipe out the invoice just recorded.
    ui().saveTranslationButton->click();
    EXPECT_EQ(messages.lines().last(),
              QStringLiteral("Sukces: Dane tłumaczenia zostały uaktualnione"));
    EXPECT_EQ(invoiceOf(1), number + QStringLiteral(" TAK 1002 2024-01-12"));

    dialogs.answer(folder.path());
    ui().retrieveInvoiceButton->click();
    EXPECT_TRUE(QFile::exists(file(QString(number).replace(u'/', u'_') + QStringLiteral(".pdf"))));
}

TEST_F(InvoiceCommands, TheTranslationWindowIsLeftAsItWasWhenNoInvoiceCameBack)
{
    open(1);
    // The contractor is still registered, and the failure comes with the second request.
    answerInvoices({500, JSON, R"({"error": "awaria"})"});
    ui().sendInvoiceButton->click();
    EXPECT_EQ(ui().accountingSent->text(), QStringLiteral("NIE"));
    EXPECT_EQ(ui().invoiceID->text(), QString());
    EXPECT_EQ(messages.boxes().value(0).kind, messages::Kind::Critical);

    // Opens the window for an order that has not been saved yet. It has no id to invoice, so both
    // buttons just warn.
    open(0);
    ui().sendInvoiceButton->click();
    ui().retrieveInvoiceButton->click();
    // The first box is the failed send from above and is skipped.
    EXPECT_EQ(messages.lines().mid(1), (QStringList{NOT_SAVED, NOT_SAVED}));
    // These two requests belong to the failed send. The unsaved order added none.
    EXPECT_EQ(paths(), (QStringList{CONTRACTOR, INVOICE}));
    EXPECT_TRUE(dialogs.requests().isEmpty());
}

} // namespace
