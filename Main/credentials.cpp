#include "Main/credentials.h"

#include "Main/config.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

#include <utility>

namespace credentials {

namespace {

// The entries are filed under the program's name, as its data folder is.
QString service()
{
    return QLatin1String(config::APP_DIR_NAME);
}

// The library's own texts are English; the sentence the user reads is
// Polish, the library's detail kept in brackets for whoever helps.
QString reason_of(const QKeychain::Job& job)
{
    QString reason;
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
        reason = QStringLiteral("Nie znaleziono usługi haseł systemu");
        break;
    case QKeychain::AccessDeniedByUser:
        reason = QStringLiteral("Odmówiono dostępu do magazynu haseł");
        break;
    case QKeychain::AccessDenied:
        reason = QStringLiteral("Brak dostępu do magazynu haseł");
        break;
    case QKeychain::CouldNotDeleteEntry:
        reason = QStringLiteral("Nie można usunąć wpisu z magazynu haseł");
        break;
    default:
        reason = QStringLiteral("Błąd usługi haseł systemu");
        break;
    }
    const QString detail = job.errorString().trimmed();
    if (!detail.isEmpty())
        reason += QStringLiteral(" (") + detail + u')';
    return reason + u'.';
}

// Runs one job to its end. The window that asked waits for the answer, and
// so do its clicks and keys; a dialog of the password service itself
// belongs to another program and stays usable.
void run(QKeychain::Job& job, const QString& name)
{
    job.setAutoDelete(false);
    // Without a password service the job fails: a plain file is no place for a secret.
    job.setInsecureFallback(false);
    job.setKey(name);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    // A job that ends before the loop starts would leave it waiting for good.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

class SystemStore : public Store {
public:
    Secret read(const QString& name) override
    {
        QKeychain::ReadPasswordJob job(service());
        run(job, name);
        switch (job.error()) {
        case QKeychain::NoError:
            return Secret::with(job.textData());
        case QKeychain::EntryNotFound:
            return Secret::absent();
        default:
            return Secret::failure(reason_of(job));
        }
    }

    Outcome write(const QString& name, const QString& value) override
    {
        QKeychain::WritePasswordJob job(service());
        job.setTextData(value);
        run(job, name);
        return outcome_of(job);
    }

    Outcome remove(const QString& name) override
    {
        QKeychain::DeletePasswordJob job(service());
        run(job, name);
        return outcome_of(job);
    }

private:
    static Outcome outcome_of(const QKeychain::Job& job)
    {
        if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound)
            return Outcome::success();
        return Outcome::failure(reason_of(job));
    }
};

// What a process has before the program installs the system's store.
class NoStore : public Store {
public:
    Secret read(const QString&) override { return Secret::failure(reason()); }
    Outcome write(const QString&, const QString&) override { return Outcome::failure(reason()); }
    Outcome remove(const QString&) override { return Outcome::failure(reason()); }

private:
    static QString reason()
    {
        return QStringLiteral(
            "Systemowy magazyn haseł nie jest używany w tym uruchomieniu programu.");
    }
};

std::unique_ptr<Store>& current()
{
    static std::unique_ptr<Store> store = std::make_unique<NoStore>();
    return store;
}

} // namespace

Secret::Secret(State state, QString value, QString reason)
    : state(state)
    , value_(std::move(value))
    , reason_(std::move(reason))
{
}

Secret Secret::with(QString value)
{
    return Secret(State::Found, std::move(value), {});
}

Secret Secret::absent()
{
    return Secret(State::Missing, {}, {});
}

Secret Secret::failure(QString reason)
{
    return Secret(State::Failed, {}, std::move(reason));
}

Outcome::Outcome(bool done, QString reason)
    : done(done)
    , reason_(std::move(reason))
{
}

Outcome Outcome::success()
{
    return Outcome(true, {});
}

Outcome Outcome::failure(QString reason)
{
    return Outcome(false, std::move(reason));
}

std::unique_ptr<Store> system_store()
{
    return std::make_unique<SystemStore>();
}

std::unique_ptr<Store> install(std::unique_ptr<Store> store)
{
    std::swap(current(), store);
    return store;
}

Secret read(const QString& name)
{
    return current()->read(name);
}

Outcome write(const QString& name, const QString& value)
{
    return current()->write(name, value);
}

Outcome remove(const QString& name)
{
    return current()->remove(name);
}

} // namespace credentials
