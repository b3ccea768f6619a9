#pragma once

#include <QString>

#include <memory>

// The user's secrets (an accounting service's keys, the Drive token) live in
// the system's password store, never in the database or another file of the
// program: each is one entry under a name the caller chooses. One store
// serves the whole process; it is used on the window's thread only, since
// the system's store answers through that thread's event loop.
namespace credentials {

// A store's answer to a read: the secret, no entry of that name, or why it
// could not tell which.
class Secret {
public:
    static Secret with(QString value);
    static Secret absent();
    static Secret failure(QString reason);

    bool found() const { return state == State::Found; }
    bool missing() const { return state == State::Missing; }
    bool failed() const { return state == State::Failed; }
    // The secret; empty unless found.
    const QString& value() const { return value_; }
    // Why the store could not read, a Polish sentence ending in a full
    // stop; empty unless failed.
    const QString& reason() const { return reason_; }

private:
    enum class State { Found, Missing, Failed };
    Secret(State state, QString value, QString reason);

    State state;
    QString value_;
    QString reason_;
};

// A store's answer to a write or a removal: done, or why not.
class Outcome {
public:
    static Outcome success();
    static Outcome failure(QString reason);

    bool ok() const { return done; }
    // Why the store refused, a Polish sentence ending in a full stop; empty
    // when ok.
    const QString& reason() const { return reason_; }

private:
    Outcome(bool done, QString reason);

    bool done;
    QString reason_;
};

class Store {
public:
    virtual ~Store() = default;
    virtual Secret read(const QString& name) = 0;
    // Replaces what the entry held.
    virtual Outcome write(const QString& name, const QString& value) = 0;
    // Removing an entry that does not exist succeeds.
    virtual Outcome remove(const QString& name) = 0;
};

// The system's password store (GNOME Keyring, KWallet, … through QtKeychain)
// under the program's name. Without a password service every operation
// fails: no secret ever goes to a plain file instead.
std::unique_ptr<Store> system_store();

// Replaces the store for the whole process; returns the one it replaced.
// Until the program installs one, every operation fails, so that a process
// that is not the program (the self-check, a benchmark) never reaches the
// user's password store.
std::unique_ptr<Store> install(std::unique_ptr<Store> store);

Secret read(const QString& name);
Outcome write(const QString& name, const QString& value);
Outcome remove(const QString& name);

} // namespace credentials
