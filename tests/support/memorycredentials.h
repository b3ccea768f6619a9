#pragma once

#include "Main/credentials.h"

#include <QMap>
#include <QString>

#include <memory>

namespace testenv {

// A password store in memory. The test mains install a fresh one for every
// test, so that no test reaches the user's real store; the test sees what
// its code wrote there and can make the store fail.
class MemoryCredentials {
public:
    MemoryCredentials();

    // A store for credentials::install that shares this one's entries and
    // switches.
    std::unique_ptr<credentials::Store> store() const;

    QMap<QString, QString> entries() const;
    // An entry as if written earlier.
    void put(const QString& name, const QString& value);

    // From now on every write, read or removal fails with `reason` and
    // changes nothing.
    void refuseWrites(const QString& reason);
    void failReads(const QString& reason);
    void refuseRemovals(const QString& reason);

private:
    struct State;
    class Store;
    std::shared_ptr<State> state;
};

// The store the test main installed for the running test.
MemoryCredentials& passwordStore();

// For the test mains: a fresh store for each test, in a child test too.
void installMemoryCredentialsPerTest();

} // namespace testenv
