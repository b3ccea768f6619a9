/*
 * Keeps passwords in a map and fails on request. The store handed to the program and the
 * MemoryCredentials object a test uses share one State, so a program's write shows in entries(),
 * and put() or a scripted failure takes effect at the next call. A test event listener sets up a
 * fresh state and store as each test starts.
 */
#include "support/memorycredentials.h"

#include <optional>

#include <gtest/gtest.h>

namespace testenv {

struct MemoryCredentials::State {
    QMap<QString, QString> entries;
    // Unset means the operation works. Once set, a reason is returned by every such call until a
    // new State takes over.
    std::optional<QString> writeFailure;
    std::optional<QString> readFailure;
    std::optional<QString> removeFailure;
};

class MemoryCredentials::Store : public credentials::Store {
public:
    explicit Store(std::shared_ptr<State> state)
        : state(std::move(state))
    {
    }

    credentials::Secret read(const QString& name) override
    {
        if (state->readFailure)
            return credentials::Secret::failure(*state->readFailure);
        const auto found = state->entries.constFind(name);
        // A missing name is reported as absent, not as a failure; a name stored with an empty
        // value still counts as found.
        if (found == state->entries.cend())
            return credentials::Secret::absent();
        return credentials::Secret::with(*found);
    }

    credentials::Outcome write(const QString& name, const QString& value) override
    {
        if (state->writeFailure)
            return credentials::Outcome::failure(*state->writeFailure);
        state->entries.insert(name, value);
        return credentials::Outcome::success();
    }

    credentials::Outcome remove(const QString& name) override
    {
        if (state->removeFailure)
            return credentials::Outcome::failure(*state->removeFailure);
        // Removing a name that is not there changes nothing and also succeeds.
        state->entries.remove(name);
        return credentials::Outcome::success();
    }

private:
    std::shared_ptr<State> state;
};

MemoryCredentials::MemoryCredentials()
    : state(std::make_shared<State>())
{
}

std::unique_ptr<credentials::Store> MemoryCredentials::store() const
{
    // The store shares ownership of the State, which thus outlives a MemoryCredentials object
    // replaced before it.
    return std::make_unique<Store>(state);
}

QMap<QString, QString> MemoryCredentials::entries() const
{
    return state->entries;
}

void MemoryCredentials::put(const QString& name, const QString& value)
{
    // Goes past writeFailure, so a test can add entries even after refuseWrites().
    state->entries.insert(name, value);
}

void MemoryCredentials::refuseWrites(const QString& reason)
{
    state->writeFailure = reason;
}

void MemoryCredentials::failReads(const QString& reason)
{
    state->readFailure = reason;
}

void MemoryCredentials::refuseRemovals(const QString& reason)
{
    state->removeFailure = reason;
}

namespace {

MemoryCredentials& installed()
{
    static MemoryCredentials store;
    return store;
}

class MemoryCredentialsPerTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        // Assigning to the same static object keeps references from passwordStore() valid. It has
        // to come before store(), or the installed store would share the previous test's state.
        installed() = MemoryCredentials();
        credentials::install(installed().store());
    }
};

} // namespace

MemoryCredentials& passwordStore()
{
    return installed();
}

void installMemoryCredentialsPerTest()
{
    // GoogleTest takes ownership of the listener; it has to be appended before the tests run.
    testing::UnitTest::GetInstance()->listeners().Append(new MemoryCredentialsPerTest);
}

} // namespace testenv
