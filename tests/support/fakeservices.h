#pragma once

// Accounts at the online services the program talks to, as fakes on
// loopback ports of their own: enough of iFirma, inFakt, wFirma and the
// National Bank of Poland for the program's clients to issue invoices,
// fetch their PDFs and read exchange rates. The tests of the windows use
// them, and so does tools/fake_services for a trial by hand. They take any
// credentials, and point the program at themselves while they live.
#include "support/accountingfakes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

namespace testenv {

// An environment variable that points the program at a fake.
struct Setting {
    QByteArray name;
    QByteArray value;
};

// A one-page PDF that reads `text` (ASCII), as a service would send an invoice.
QByteArray pdf_saying(const QByteArray& text);

// The contractors and invoices an account at a fake service has made: ids
// from 1001 on, invoice numbers "N/YYYY" counted from 1 in the current year.
class FakeAccount : public FakeService {
public:
    virtual ~FakeAccount() = default;

    // A test may answer a path its own way.
    using FakeService::server;

    virtual QString name() const = 0;
    // What a program started elsewhere must see to use this fake.
    virtual QList<Setting> settings() const = 0;

    struct Invoice {
        QString id;
        QString number;
    };
    QList<Invoice> invoices() const;
    int contractors() const;

protected:
    using FakeService::FakeService;

    QString addContractor();
    Invoice addInvoice();
    // The PDF of the invoice with this id or number; 404 for another.
    FakeHttpServer::Reply pdfOf(const QString& idOrNumber) const;

private:
    mutable std::mutex mutex;
    int nextId = 1001;
    int madeContractors = 0;
    QList<Invoice> issued;
};

// iFirma's API under /iapi: a new invoice's answer carries its id only, its
// number is found in the list of invoices, its PDF by that number.
class FakeIFirmaAccount : public FakeAccount {
public:
    FakeIFirmaAccount();
    QString name() const override { return QStringLiteral("iFirma"); }
    QList<Setting> settings() const override;
};

// inFakt's API under /api/v3: contractors, invoices and their PDFs by id.
class FakeInFaktAccount : public FakeAccount {
public:
    FakeInFaktAccount();
    QString name() const override { return QStringLiteral("inFakt"); }
    QList<Setting> settings() const override;
};

// wFirma's API: contractors, invoices and their PDFs by id, for a build
// given the application key APP_KEY.
class FakeWFirmaAccount : public FakeAccount {
public:
    static constexpr const char APP_KEY[] = "fake-wfirma-app-key";

    FakeWFirmaAccount();
    QString name() const override { return QStringLiteral("wFirma"); }
    QList<Setting> settings() const override;

private:
    ScopedEnv appKey{"ZEQ_WFIRMA_APP_KEY", QByteArray(APP_KEY)};
};

// The bank's table A: every currency at MID on every day.
class FakeRates : public FakeService {
public:
    static constexpr double MID = 4.25;

    FakeRates();
    QList<Setting> settings() const;
};

// Google's sign-in page, token endpoint and Drive, enough for the backups.
// The sign-in page sends the browser straight back to its redirect address
// with a code and the same state, as if the user had logged in and agreed.
// The token endpoint takes that code once, from the client CLIENT_ID with
// CLIENT_SECRET and the code's verifier, and a refresh token it issued at
// any time. Drive takes any bearer token and keeps the folders made and the
// files uploaded, which a GET of "/drive/v3/files/<id>?alt=media" gives
// back. The settings point the program at it while it lives.
class FakeGoogle {
public:
    static constexpr const char CLIENT_ID[] = "fake-client.apps.example";
    static constexpr const char CLIENT_SECRET[] = "fake-client-secret";

    // The answers a test may choose itself.
    enum class Step { Exchange, Refresh, Search, Create, Start, Put };

    FakeGoogle();
    ~FakeGoogle();
    FakeGoogle(const FakeGoogle&) = delete;
    FakeGoogle& operator=(const FakeGoogle&) = delete;

    QList<Setting> settings() const;
    // Answers `step` with `reply` from now on; no reply gives the fake's own again.
    void answer(Step step, std::optional<FakeHttpServer::Reply> reply);

    QUrl url(const QString& path) const { return server.url(path); }
    QList<FakeHttpServer::Request> requests() const { return server.requests(); }

    struct Folder {
        QString id;
        QString name;
    };
    QList<Folder> folders() const;
    struct File {
        QString id;
        QString name;
        QString folder; // its id
        QByteArray data;
    };
    QList<File> files() const;

private:
    struct State;
    std::unique_ptr<State> state;
    // Stops before the state its handlers use goes.
    FakeHttpServer server;
    ScopedEnv noProxy{"no_proxy", QByteArray("127.0.0.1")};
    ScopedEnv authUrl{"ZEQ_GOOGLE_AUTH_URL", server.url(QStringLiteral("/auth")).toEncoded()};
    ScopedEnv tokenUrl{"ZEQ_GOOGLE_TOKEN_URL", server.url(QStringLiteral("/token")).toEncoded()};
    ScopedEnv apiUrl{"ZEQ_GOOGLE_API_URL", server.url(QString()).toEncoded()};
    ScopedEnv clientId{"ZEQ_GOOGLE_CLIENT_ID", QByteArray(CLIENT_ID)};
    ScopedEnv clientSecret{"ZEQ_GOOGLE_CLIENT_SECRET", QByteArray(CLIENT_SECRET)};
};

} // namespace testenv
