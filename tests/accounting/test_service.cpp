/*
 * Tests how selected orders become an invoice at an accounting service, what is recorded about it,
 * and how its PDF is fetched again. A FakeProvider stands for the remote service and notes what it
 * is asked, while the tables are those of a program database. Issuing goes through fixed steps:
 * build the document, reuse or create the contractor, store its reference with the customer, send
 * the invoice, write its number to the orders, move the invoice counter. A step that fails leaves
 * the earlier ones written, so the tests read the tables back after failures too.
 */
#include "Main/accounting/service.h"

#include "Main/accounting/builder.h"
#include "Main/accounting/fingerprint.h"
#include "Main/db.h"
#include "Main/errors.h"

#include "support/logcapture.h"
#include "support/programdatabase.h"
#include "support/qtprint.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using namespace accounting::service;
using accounting::base::AccountingProviderError;
using accounting::base::BaseAccountingProvider;
using accounting::base::ClientResult;
using accounting::base::InvoiceClient;
using accounting::base::InvoiceDocument;
using accounting::base::InvoiceResult;
using accounting::builder::InvoiceDataError;

// A provider in the test's hands: what it answers, what it was asked.
class FakeProvider : public BaseAccountingProvider {
public:
    // The defaults describe a service that needs a contractor and hands out PDFs by id; the iFirma
    // cases pass false and true instead.
    explicit FakeProvider(QString code = QStringLiteral("INFAKT"), bool requiresClient = true,
                          bool byNumber = false)
        : providerCode(std::move(code))
        , requiresClient(requiresClient)
        , byNumber(byNumber)
    {
    }

    QString code() const override { return providerCode; }
    bool requires_client_id() const override { return requiresClient; }
    bool pdf_by_number() const override { return byNumber; }

    ClientResult create_client(const InvoiceClient& client) override
    {
        // Noted before the refusal, so a refused call is counted too; send_invoice below does the
        // same.
        created << client;
        if (refuseClient)
            throw AccountingProviderError(QStringLiteral("Błąd inFakt: kontrahent odrzucony"));
        return {contractorId, nullptr};
    }

    InvoiceResult send_invoice(const InvoiceDocument& document) override
    {
        sent << document;
        if (refuseInvoice)
            throw AccountingProviderError(
                QStringLiteral("Błąd połączenia z inFakt: przekroczono czas"));
        return {invoiceId, fullNumber, nullptr};
    }

    QByteArray get_invoice_pdf(const QString& reference, bool is_export) override
    {
        pdfs << std::make_pair(reference, is_export);
        return pdf;
    }

    QString providerCode;
    bool requiresClient;
    bool byNumber;
    // Optional, because an answer can carry a value, an empty text or none at all, and the tests
    // try these apart.
    std::optional<QString> contractorId = QStringLiteral("501");
    std::optional<QString> invoiceId = QStringLiteral("98765");
    std::optional<QString> fullNumber = QStringLiteral("7/2024");
    QByteArray pdf = "%PDF-1.4 faktura";
    bool refuseClient = false;
    bool refuseInvoice = false;

    QList<InvoiceClient> created;
    QList<InvoiceDocument> sent;
    QList<std::pair<QString, bool>> pdfs;
};

const QVariantMap FULL_CUSTOMER{
    {"name", "Biuro Łódź"}, {"street", "ul. Długa 1"},     {"city", "Łódź"},
    {"code", "90-001"},     {"country", "Polska"},         {"customer_type", "Firma"},
    {"NIP", "1234567890"},  {"email", "biuro@example.pl"}, {"phone", "600 100 200"},
};

// Customer 1 with its full data, and its orders 1 and 2, never sent.
class Service : public testenv::ProgramDatabase {
protected:
    void SetUp() override
    {
        ProgramDatabase::SetUp();
        customer(1, FULL_CUSTOMER);
        for (qint64 id : {1, 2})
            translation(id, {{"page_count", "2"},
                             {"page_price", "50"},
                             {"final_price", "100"},
                             {"invoice_date", "2024-01-12"},
                             {"accounting_sent", "NIE"}});
    }

    // The values of the first row of a query on the test's connection, a
    // NULL as no value.
    static QVariantList row(const QString& statement)
    {
        QSqlQuery query = db::exec_query(statement);
        QVariantList values;
        if (query.next()) {
            // Qt returns NULL as a null variant that still has a type, which would not equal the
            // plain QVariant() the tests expect. Without any row the list is empty, and value(0)
            // on it gives the same QVariant() as a NULL.
            for (int column = 0; column < query.record().count(); ++column)
                values << (query.value(column).isNull() ? QVariant() : query.value(column));
        }
        return values;
    }

    static QVariant invoiceCounter()
    {
        return row("select current_invoice_number from translator").value(0);
    }

    static QVariantList contractor()
    {
        return row("select accounting_external_id, accounting_external_fingerprint, "
                   "accounting_external_provider from customer where id=1");
    }

    static QVariantList invoiceColumns(qint64 id)
    {
        return row(QStringLiteral("select invoice_id, accounting_sent, "
                                  "accounting_internal_invoice_id, invoice_date from translation "
                                  "where id=%1")
                       .arg(id));
    }

    // SQLite counts the rows written over this connection since it was opened, so an equal count
    // before and after shows that nothing was written through it.
    static qint64 changes() { return row("select total_changes()").value(0).toLongLong(); }

    // A statement on `table` that fails from now on, with the database's text "zablokowane".
    void refuseUpdates(const char* table)
    {
        // There is one trigger per table, with the table in its name, so that they can be dropped
        // one by one later. It refuses updates alone; inserts and reads pass.
        sql(QStringLiteral("create trigger refuse_%1 before update on %1 begin select "
                           "raise(abort, 'zablokowane'); end")
                .arg(QLatin1String(table))
                .toUtf8()
                .constData());
    }

    static QString fingerprintOfCustomer()
    {
        // Built from the customer's present row with the program's own builder, so the expected
        // value follows each change a test makes; the form of the fingerprint itself is not tested
        // here.
        return accounting::fingerprint::client_fingerprint(
            accounting::builder::build_invoice_document({1}).document.client);
    }

    template <class Error> static QString failure(const std::function<void()>& call)
    {
        // Catches the one type asked for; another exception escapes and fails the test. The text
        // for a call that returns lets a table of cases expect success like any other outcome.
        try {
            call();
        } catch (const Error& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("(no failure)");
    }

    const QVariantList both{"1", "2"};
};

TEST_F(Service, AlreadySentCountsOnlyAnExactTak)
{
    sql("update translation set accounting_sent='TAK' where id=2");
    translation(3, {{"accounting_sent", "tak"}});
    translation(4, {});
    // One sent order is enough for the whole selection. A lower-case tak, an order created with no
    // value for it, an unknown id and an empty selection all count as not sent; ids may be texts
    // or numbers.
    const struct {
        QVariantList ids;
        bool sent;
    } cases[] = {
        {{}, false},    {{"1"}, false}, {{"1", "2"}, true}, {{2}, true},
        {{"3"}, false}, {{"4"}, false}, {{"9"}, false},
    };
    for (const auto& [ids, sent] : cases) {
        SCOPED_TRACE(testing::PrintToString(ids));
        EXPECT_EQ(already_sent(ids), sent);
    }
}

TEST_F(Service, AnIssuedInvoiceIsRecordedWithEveryOrderAndTheCustomer)
{
    FakeProvider provider;
    testenv::LogCapture log;
    const SentInvoice sent = send_invoice_for(both, &provider);

    EXPECT_EQ(sent, (SentInvoice{"98765", QStringLiteral("7/2024")}));
    ASSERT_EQ(provider.created.size(), 1);
    ASSERT_EQ(provider.sent.size(), 1);
    // The id returned by create_client has to reach the document before it is sent.
    EXPECT_EQ(provider.sent[0].client.external_id, QStringLiteral("501"));
    EXPECT_EQ(provider.sent[0].lines.size(), 2);
    for (qint64 id : {1, 2})
        EXPECT_EQ(invoiceColumns(id), (QVariantList{"7/2024", "TAK", "98765", "2024-01-12"}));
    EXPECT_EQ(contractor(), (QVariantList{"501", fingerprintOfCustomer(), "INFAKT"}));
    // Invoice 7/2024 was issued, so the next number is 8.
    EXPECT_EQ(invoiceCounter(), 8);
    EXPECT_EQ(log.lines(), QStringList{"INFO Main.accounting.service: Wystawiono fakturę 7/2024 "
                                       "(id 98765, INFAKT)"});
}

TEST_F(Service, TheContractorIsMadeAgainOnlyWhenItsProviderOrIdentifyingDataChanged)
{
    // The steps run on the same customer and build on each other. E-mail, telephone and outer
    // blanks leave the fingerprint as it is; a change of case or street does not. One reference is
    // kept per customer, so the turn to WFIRMA replaces the one for INFAKT, and coming back makes
    // a new contractor.
    const struct {
        const char* what;
        const char* change; // a statement run before the invoice
        QString provider;
        bool created;
    } steps[] = {
        {"first invoice", "", "INFAKT", true},
        {"nothing changed", "", "INFAKT", false},
        {"the e-mail address", "update customer set email='nowy@example.pl'", "INFAKT", false},
        {"the telephone", "update customer set phone=''", "INFAKT", false},
        {"blanks around the name", "update customer set name=' Biuro Łódź  '", "INFAKT", false},
        {"the case of one letter", "update customer set name='Biuro łódź'", "INFAKT", true},
        {"the street", "update customer set street='ul. Krótka 2'", "INFAKT", true},
        {"another provider", "", "WFIRMA", true},
        {"back at the first", "", "INFAKT", true},
        {"again there", "", "INFAKT", false},
    };
    int contractor_number = 500;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (*step.change)
            sql(step.change);
        FakeProvider provider(step.provider);
        const QVariantList before = contractor();
        // The fake offers the next number each time, but the count moves on only if a contractor
        // is expected. In the second step it offers 502, while the document must still carry 501.
        provider.contractorId = QString::number(contractor_number + 1);
        send_invoice_for({1}, &provider);

        EXPECT_EQ(provider.created.size(), step.created ? 1 : 0);
        if (step.created)
            ++contractor_number;
        const QString expected = QString::number(contractor_number);
        EXPECT_EQ(provider.sent.value(0).client.external_id, expected);
        const QVariantList made{expected, fingerprintOfCustomer(), step.provider};
        EXPECT_EQ(contractor(), step.created ? made : before);
    }
}

TEST_F(Service, AProviderWithoutContractorsNeitherReadsNorWritesTheCustomersReference)
{
    // Reading the reference would now fail, and be logged.
    sql("alter table customer drop column accounting_external_fingerprint");
    FakeProvider ifirma(QStringLiteral("IFIRMA"), false, true);
    testenv::LogCapture log;
    EXPECT_EQ(send_invoice_for(both, &ifirma).external_id, "98765");
    EXPECT_TRUE(ifirma.created.isEmpty());
    EXPECT_EQ(ifirma.sent.value(0).client.external_id, std::nullopt);
    // A single line also shows that no query for the dropped column failed.
    EXPECT_EQ(log.lines(), QStringList{"INFO Main.accounting.service: Wystawiono fakturę 7/2024 "
                                       "(id 98765, IFIRMA)"});
}

TEST_F(Service, WhatStaysWrittenWhenIssuingStopsPartWay)
{
    const QVariantList unsent{QVariant(), "NIE", QVariant(), "2024-01-12"};
    const QVariantList recorded{"7/2024", "TAK", "98765", "2024-01-12"};
    const QString noInvoiceId =
        QStringLiteral("System księgowy nie zwrócił identyfikatora faktury.");
    const QString notRecorded =
        QStringLiteral(" została wystawiona, ale nie udało się zapisać jej numeru w wendolium: "
                       "zablokowane");
    // The reference survives a refused invoice, because it is stored before the sending. Failing
    // to store it or to move the counter is only logged, and the call succeeds. Failing to update
    // the orders raises an error instead, for the invoice then exists at the service while the
    // orders still read as unsent; the message gives its number, or its id 98765 if it has none.
    const struct {
        const char* where;
        std::function<void(FakeProvider&)> arrange;
        QString error; // empty: no failure
        int invoices_sent;
        QVariantList orders;
        bool referenceStored;
        QVariant counter;
        QString logged; // the start of a line the service logged
    } cases[] = {
        {"contractor refused", [](FakeProvider& p) { p.refuseClient = true; },
         "Błąd inFakt: kontrahent odrzucony", 0, unsent, false, QVariant()},
        {"no contractor id", [](FakeProvider& p) { p.contractorId = QString(); },
         "System księgowy nie zwrócił identyfikatora kontrahenta.", 0, unsent, false, QVariant()},
        {"invoice refused", [](FakeProvider& p) { p.refuseInvoice = true; },
         "Błąd połączenia z inFakt: przekroczono czas", 1, unsent, true, QVariant()},
        {"no invoice id", [](FakeProvider& p) { p.invoiceId.reset(); }, noInvoiceId, 1, unsent,
         true, QVariant()},
        {"an empty invoice id", [](FakeProvider& p) { p.invoiceId = QString(); }, noInvoiceId, 1,
         unsent, true, QVariant()},
        {"reference not stored",
         [this](FakeProvider&) { refuseUpdates("customer"); },
         {},
         1,
         recorded,
         false,
         8,
         "ERROR Main.accounting.service: Nie zapisano id kontrahenta 1: zablokowane"},
        {"orders not updated", [this](FakeProvider&) { refuseUpdates("translation"); },
         "Faktura 7/2024" + notRecorded, 1, unsent, true, QVariant()},
        {"orders not updated, no number",
         [this](FakeProvider& p) {
             refuseUpdates("translation");
             p.fullNumber.reset();
         },
         "Faktura 98765" + notRecorded, 1, unsent, true, QVariant()},
        {"counter not moved",
         [this](FakeProvider&) { refuseUpdates("translator"); },
         {},
         1,
         recorded,
         true,
         QVariant(),
         "ERROR Main.db: Błąd zapytania: zablokowane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // The triggers go first: the updates that reset the rows would themselves be refused by
        // one left from the round before.
        for (const char* table : {"customer", "translation", "translator"})
            sql(QStringLiteral("drop trigger if exists refuse_%1").arg(table).toUtf8().constData());
        sql("update translation set invoice_id=null, accounting_sent='NIE', "
            "accounting_internal_invoice_id=null");
        sql("update customer set accounting_external_id=null, "
            "accounting_external_fingerprint=null, accounting_external_provider=null");
        sql("update translator set current_invoice_number=null");
        FakeProvider provider;
        // Runs after the reset for the same reason, as some of the arrangements set a trigger
        // again.
        c.arrange(provider);
        testenv::LogCapture log;
        const QString error =
            failure<AccountingProviderError>([&] { send_invoice_for(both, &provider); });

        EXPECT_EQ(error, c.error.isEmpty() ? QStringLiteral("(no failure)") : c.error);
        EXPECT_EQ(provider.sent.size(), c.invoices_sent);
        for (qint64 id : {1, 2})
            EXPECT_EQ(invoiceColumns(id), c.orders);
        const QVariantList stored{"501", fingerprintOfCustomer(), "INFAKT"};
        const QVariantList none{QVariant(), QVariant(), QVariant()};
        EXPECT_EQ(contractor(), c.referenceStored ? stored : none);
        EXPECT_EQ(invoiceCounter(), c.counter);
        if (!c.logged.isEmpty()) {
            const QStringList lines = log.lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                return line.startsWith(c.logged);
            })) << lines.join('\n').toStdString();
        }
    }
}

TEST_F(Service, ARetryAfterARefusedInvoiceReusesTheContractorMadeForIt)
{
    FakeProvider provider;
    // The first call has already stored contractor 501 with the customer when the invoice is
    // refused, so the second finds an unchanged fingerprint and goes straight to the invoice.
    provider.refuseInvoice = true;
    EXPECT_THROW(send_invoice_for(both, &provider), AccountingProviderError);
    provider.refuseInvoice = false;
    send_invoice_for(both, &provider);
    EXPECT_EQ(provider.created.size(), 1);
    EXPECT_EQ(provider.sent.size(), 2);
    EXPECT_EQ(provider.sent[1].client.external_id, QStringLiteral("501"));
}

TEST_F(Service, BadOrdersOrConfigurationContactNoServiceAndWriteNothing)
{
    customer(2);
    translation(3, {{"customer_id", 2}, {"final_price", "10"}});
    // Counted after the rows above are written; the check at the end then covers all the refusals
    // together.
    const qint64 before = changes();
    // An unknown order yields no lines and is refused for that; orders 1 and 3 belong to different
    // customers.
    const struct {
        QVariantList ids;
        QString error;
    } refusals[] = {
        {{}, "Nie wybrano żadnego zlecenia!"},
        {{"9"}, "Błąd. Brak pozycji na fakturze!"},
        {{"1", "3"}, "Wszystkie wybrane zlecenia muszą mieć tego samego zleceniodawcę"},
    };
    for (const auto& [ids, error] : refusals) {
        SCOPED_TRACE(testing::PrintToString(ids));
        FakeProvider provider;
        EXPECT_EQ(failure<InvoiceDataError>([&] { send_invoice_for(ids, &provider); }), error);
        EXPECT_TRUE(provider.created.isEmpty() && provider.sent.isEmpty());
    }
    // Nothing configured: iFirma without its user and key.
    EXPECT_EQ(failure<errors::InvalidValue>([&] { send_invoice_for(both); }),
              "Brak wprowadzonego użytkownika lub klucza do księgowości");
    EXPECT_EQ(changes(), before);
}

TEST_F(Service, AnInvoiceWithoutANumberKeepsTheOrdersOwn)
{
    // Neither order has a number: an empty one counts as none.
    sql("update translation set invoice_id='' where id=1");
    FakeProvider provider;
    provider.fullNumber = QString();
    const SentInvoice sent = send_invoice_for(both, &provider);

    EXPECT_EQ(sent, (SentInvoice{"98765", std::nullopt}));
    // The sent mark and the id are written while the number column stays untouched: the first
    // order keeps its empty text and the second its NULL.
    EXPECT_EQ(invoiceColumns(1), (QVariantList{"", "TAK", "98765", "2024-01-12"}));
    EXPECT_EQ(invoiceColumns(2), (QVariantList{QVariant(), "TAK", "98765", "2024-01-12"}));
}

TEST_F(Service, TheOrdersNumberStandsWhenTheServiceGivesNone)
{
    sql("update translation set invoice_id='12/2024'");
    FakeProvider provider;
    provider.fullNumber.reset();
    // The number the orders already share is returned in place of the missing one, and the counter
    // moves past it, from 12 to 13.
    EXPECT_EQ(send_invoice_for(both, &provider).full_number, QStringLiteral("12/2024"));
    EXPECT_EQ(invoiceColumns(2).value(0), "12/2024");
    EXPECT_EQ(invoiceCounter(), 13);
}

TEST_F(Service, TheCounterMovesPastAnInvoiceNumberOfDigitsOnly)
{
    const QVariant unset;
    // The text before the slash must consist of digits, and the counter becomes the larger of
    // itself and that number plus one: 5 turns a counter of 3 into 6 and leaves 9 alone. A
    // superscript two is no decimal digit, the Arabic-Indic five is. 9223372036854775807 is the
    // largest signed 64-bit value, so one more would overflow and the counter stays;
    // 9223372036854775806 still fits.
    const struct {
        std::optional<QString> number;
        QVariant counter;
        QVariant after;
    } cases[] = {
        {"5/2025", unset, 6},
        {"5/2025", 3, 6},
        {"5/2025", 5, 6},
        {"5/2025", 6, 6},
        {"5/2025", 9, 9},
        {"5", 3, 6},
        {"5/2023", 3, 6}, // the year is not looked at
        {"FV 5/2025", 3, 3},
        {"5A/2025", 3, 3},
        {"/2025", 3, 3},
        {" 5/2025", 3, 3},
        {"+5/2025", 3, 3},
        {std::nullopt, 3, 3},
        {"²/2024", 3, 3},
        {"\u0665/2025", 3, 6}, // ARABIC-INDIC DIGIT FIVE
        {"12345678901234567890/2025", 3, 3},
        {"9223372036854775807/2025", 3, 3},
        {"9223372036854775806/2025", 3, Q_INT64_C(9223372036854775807)},
    };
    for (const auto& [number, counter, after] : cases) {
        SCOPED_TRACE(number.value_or("(none)").toStdString());
        sql("update translator set current_invoice_number=?", {counter});
        // Cleared in each round, because a number left by the round before would stand in for the
        // missing one in the case without a number.
        sql("update translation set invoice_id=null");
        FakeProvider provider(QStringLiteral("IFIRMA"), false, true);
        provider.fullNumber = number;
        EXPECT_EQ(send_invoice_for(both, &provider).full_number, number);
        EXPECT_EQ(invoiceCounter(), after);
    }
}

TEST_F(Service, ThePdfIsFetchedByNumberOrByIdUnderItsFileName)
{
    sql("update translation set invoice_id='12/2024', accounting_internal_invoice_id='98765'");
    // The reference is the number or the internal id, as the provider wants. The flag tells an
    // export: true for Niemcy and Deutschland, false for Polska, PL within blanks and an empty
    // country. Slashes in the number become underscores in the file name, and without a number the
    // name is faktura_ followed by the id.
    const struct {
        const char* number;
        bool byNumber;
        const char* country;
        std::pair<QString, bool> asked;
        QString file;
    } cases[] = {
        {"12/2024", true, "Polska", {"12/2024", false}, "12_2024.pdf"},
        {"12/2024", false, "Niemcy", {"98765", true}, "12_2024.pdf"},
        {"FV/1/2024", true, " PL ", {"FV/1/2024", false}, "FV_1_2024.pdf"},
        {"", false, "", {"98765", false}, "faktura_98765.pdf"},
        {nullptr, false, "Deutschland", {"98765", true}, "faktura_98765.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        sql("update translation set invoice_id=?",
            {c.number ? QVariant(QString::fromUtf8(c.number)) : QVariant()});
        sql("update customer set country=?", {QString::fromUtf8(c.country)});
        FakeProvider provider(QStringLiteral("X"), true, c.byNumber);
        // Read after the two updates, so that it measures the fetch alone, which must write
        // nothing.
        const qint64 before = changes();
        const InvoicePdf pdf = get_invoice_pdf_for(both, &provider);
        EXPECT_EQ(pdf, (InvoicePdf{"%PDF-1.4 faktura", c.file}));
        EXPECT_EQ(provider.pdfs, (QList<std::pair<QString, bool>>{c.asked}));
        EXPECT_EQ(changes(), before);
    }
}

TEST_F(Service, APdfIsRefusedInOrderBeforeTheServiceIsAsked)
{
    customer(2, {{"country", "Niemcy"}});
    translation(3, {{"customer_id", 2}});
    // Gives the same id to the orders that exist now; order 4 is added further down and keeps its
    // own id 111.
    sql("update translation set accounting_internal_invoice_id='98765'");
    sql("update translation set invoice_id='' where id=1");
    const QString notSent =
        QStringLiteral("Nie można pobrać faktury - nie została wysłana do księgowości z programu.");
    const QString noNumber = QStringLiteral("Nie można pobrać faktury. Brak numeru faktury.");
    const QString differ = QStringLiteral("Zlecenia posiadają różne numery faktur.");
    // NULL and an empty text count as the same number. Such orders are refused when the provider
    // fetches by number and accepted when it fetches by the id they share. Orders 2 and 3 agree in
    // number and id, and it is the customers' countries that set them apart.
    const struct {
        const char* what;
        QVariantList ids;
        bool byNumber;
        QString error;
    } cases[] = {
        {"no ids", {}, true, "Nie wybrano żadnego zlecenia!"},
        {"no such order", {"9"}, true, "Brak wybranych zleceń."},
        {"customers in two countries", {"2", "3"}, true, differ},
        {"null beside an empty number, by number", {"1", "2"}, true, noNumber},
        {"null beside an empty number, by id", {"1", "2"}, false, "(no failure)"},
        {"two identifiers", {"1", "2", "4"}, false, differ},
    };
    translation(4, {{"accounting_internal_invoice_id", "111"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProvider provider(QStringLiteral("X"), true, c.byNumber);
        EXPECT_EQ(failure<InvoiceDataError>([&] { get_invoice_pdf_for(c.ids, &provider); }),
                  c.error);
        EXPECT_EQ(provider.pdfs.size(), c.error == QStringLiteral("(no failure)") ? 1 : 0);
    }

    sql("update translation set accounting_internal_invoice_id=null");
    FakeProvider byId;
    EXPECT_EQ(failure<InvoiceDataError>([&] { get_invoice_pdf_for(both, &byId); }), notSent);
    // The configuration is looked at only for orders that share an invoice.
    EXPECT_EQ(failure<InvoiceDataError>([&] { get_invoice_pdf_for({"2", "3"}); }), differ);
    // These orders have no id either, yet the missing configuration is reported first: the
    // provider is needed to tell whether the number or the id counts.
    EXPECT_EQ(failure<errors::InvalidValue>([&] { get_invoice_pdf_for(both); }),
              "Brak wprowadzonego użytkownika lub klucza do księgowości");
}

} // namespace
