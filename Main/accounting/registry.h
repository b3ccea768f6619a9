#pragma once

#include "Main/accounting/base.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

// The accounting services the program can talk to, which of them this build
// offers, the chosen one and its credentials as the translator row and the
// system's password store keep them, and the client of the chosen service.
// Every operation reads the database, the store and the build's values
// afresh; it runs on the window's thread, where the store answers.
namespace accounting::registry {

inline const QString IFIRMA = QStringLiteral("IFIRMA");
inline const QString INFAKT = QStringLiteral("INFAKT");
inline const QString WFIRMA = QStringLiteral("WFIRMA");

// The service assumed when none is stored.
inline const QString DEFAULT_PROVIDER = IFIRMA;

// A service as the settings window shows it. A label that is none means the
// service has no such field.
struct ProviderInfo {
    QString code; // the code of its client, as stored
    QString name;
    QString help_url; // the service's page on switching on its API
    std::optional<QString> username_label;
    QString key_label;
    std::optional<QString> secret_label;

    bool operator==(const ProviderInfo&) const = default;
};

// iFirma, inFakt and wFirma, in the order the settings window lists them.
const QList<ProviderInfo>& PROVIDERS();
// The entry of PROVIDERS with `code`, compared exactly; none for another.
std::optional<ProviderInfo> provider_info(const QString& code);

// The services this build offers: wFirma only with an application key.
QList<ProviderInfo> available_providers();

// The stored choice. `username` is iFirma's user name or wFirma's company
// id; `key` is iFirma's "faktura" key, inFakt's API key or wFirma's access
// key; `secret` is wFirma's secret key only.
struct AccountingSettings {
    QString provider; // a stored code is carried unchanged, known or not
    QString username;
    QString key;
    QString secret;

    bool operator==(const AccountingSettings&) const = default;
};

// What load_settings read, and, when the password store could not be read,
// the user's text of that failure (key and secret then read as empty).
struct LoadedSettings {
    AccountingSettings settings;
    QString unreadable;
};

// Never fails: without a row the defaults, with a key the store cannot give
// empty key and secret.
LoadedSettings read_settings();
AccountingSettings load_settings();

// Stores the settings: the key in a new entry of the password store, its
// name in the row. Empty on success, else the text to show; nothing changes
// then.
QString save_settings(const AccountingSettings& settings);

// A new client of the stored service, or of `settings` when given. Throws
// errors::InvalidValue for an unknown code, for missing or malformed
// credentials, and, when the settings are read, for a password store that
// cannot be read.
std::unique_ptr<base::BaseAccountingProvider>
get_provider(const std::optional<AccountingSettings>& settings = std::nullopt);

// The key as one text: the key itself, or for wFirma a JSON object of the
// access and secret keys, non-ASCII escaped.
QString _pack_key(const AccountingSettings& settings);
// (key, secret) of a packed key; never fails, reading what it cannot parse
// as empty.
std::pair<QString, QString> _unpack_key(const QString& provider, const QString& stored);

} // namespace accounting::registry
