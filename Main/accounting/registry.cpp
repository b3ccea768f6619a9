#include "Main/accounting/registry.h"

#include "Main/accounting/client.h"
#include "Main/accounting/ifirma.h"
#include "Main/accounting/infakt.h"
#include "Main/accounting/wfirma.h"
#include "Main/config.h"
#include "Main/credentials.h"
#include "Main/db.h"
#include "Main/errors.h"
#include "Main/logs.h"
#include "Main/pycompat.h"
#include "Main/translator_settings.h"
#include "Main/utils.h"

#include <QSqlQuery>
#include <QUuid>

namespace accounting::registry {

namespace {

const logs::Logger logger(QStringLiteral("Main.accounting.registry"));

// The column holds this tag and the name of the password store's entry that
// holds the packed key. Text without the tag was written in clear by an
// earlier version.
const QString STORE_TAG = QStringLiteral("zeq-keychain:");

const QString STORE_ADVICE =
    QStringLiteral(" Uruchom usługę haseł systemu (np. GNOME Keyring lub KWallet).");

QString unreadable_text(const QString& reason)
{
    return QStringLiteral("Nie można odczytać klucza księgowości z systemowego magazynu haseł: ") +
           reason + STORE_ADVICE;
}

QString unwritable_text(const QString& reason)
{
    return QStringLiteral("Nie można zapisać klucza w systemowym magazynie haseł: ") + reason +
           STORE_ADVICE;
}

std::optional<QString> entry_named_by(const QString& column)
{
    if (!column.startsWith(STORE_TAG))
        return std::nullopt;
    return column.mid(STORE_TAG.size());
}

// Each save takes a new entry, so that the row never names one that is
// half written, and a failed save leaves the previous one as it was.
QString new_entry_name()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// While it lives, the connection overwrites what a statement replaces, so
// that an old key leaves the database file and not only the row.
class SecureDelete {
public:
    SecureDelete()
    {
        QSqlQuery query = db::exec_query(QStringLiteral("pragma secure_delete"));
        previous = query.next() ? query.value(0).toInt() : ON;
        if (previous != ON)
            db::exec_query(QStringLiteral("pragma secure_delete = on"));
    }
    ~SecureDelete()
    {
        if (previous == OFF)
            db::exec_query(QStringLiteral("pragma secure_delete = off"));
        else if (previous == FAST)
            db::exec_query(QStringLiteral("pragma secure_delete = fast"));
    }
    SecureDelete(const SecureDelete&) = delete;
    SecureDelete& operator=(const SecureDelete&) = delete;

private:
    static constexpr int OFF = 0;
    static constexpr int ON = 1;
    static constexpr int FAST = 2;
    int previous = ON;
};

// Runs an update of the translator row; the text to show when it failed or
// found no row, else empty.
QString update_translator(const QString& sql, const QVariantList& params)
{
    const SecureDelete overwriting;
    const QSqlQuery query = db::exec_query(sql, params);
    if (query.lastError().isValid())
        return db::error_text(query);
    if (query.numRowsAffected() < 1)
        return translator_settings::NO_SETTINGS_ROW;
    return {};
}

// An entry the row does not name is of no use: its removal is only logged.
void remove_entry(const QString& name)
{
    const credentials::Outcome removed = credentials::remove(name);
    if (!removed.ok())
        logger.warning(QStringLiteral("Nie można usunąć klucza księgowości %s z systemowego "
                                      "magazynu haseł: %s"),
                       {name, removed.reason()});
}

// A key an earlier version wrote in clear goes into the store and the row
// is made to name it. The key stays in the row, where it was readable,
// until both steps have succeeded.
void move_into_store(const QString& packed)
{
    const QString name = new_entry_name();
    const credentials::Outcome written = credentials::write(name, packed);
    QString failure = written.reason();
    if (written.ok()) {
        failure = update_translator(
            QStringLiteral("update translator set accounting_security_key=?"), {STORE_TAG + name});
        if (!failure.isEmpty())
            remove_entry(name);
    }
    if (!failure.isEmpty())
        logger.warning(QStringLiteral("Klucz księgowości pozostaje w bazie danych bez ochrony, "
                                      "nie można przenieść go do systemowego magazynu haseł: %s"),
                       {failure});
}

// The packed key that the column stands for; `unreadable` gets the
// failure's text when the store cannot give it.
QString packed_key_of(const QString& column, QString& unreadable)
{
    const std::optional<QString> name = entry_named_by(column);
    if (!name) {
        if (!column.isEmpty())
            move_into_store(column);
        return column;
    }
    const credentials::Secret secret = credentials::read(*name);
    if (secret.failed()) {
        unreadable = unreadable_text(secret.reason());
        logger.warning(unreadable);
    }
    // A missing entry is one a later save removed, named by a restored copy
    // of the database: there is no key to read.
    return secret.value();
}

std::unique_ptr<base::BaseAccountingProvider> client_of(const AccountingSettings& settings)
{
    if (settings.provider == IFIRMA)
        return std::make_unique<ifirma::IFirmaProvider>(settings.username, settings.key);
    if (settings.provider == INFAKT)
        return std::make_unique<infakt::InFaktProvider>(settings.key, config::infakt_base_url());
    // Offered or not in this build: the client itself refuses a build without an application key.
    if (settings.provider == WFIRMA)
        return std::make_unique<wfirma::WFirmaProvider>(settings.username, settings.key,
                                                        settings.secret, config::wfirma_app_key());
    throw errors::InvalidValue(QStringLiteral("Nieobsługiwany system księgowy: ") +
                               settings.provider);
}

} // namespace

const QList<ProviderInfo>& PROVIDERS()
{
    static const QList<ProviderInfo> providers = {
        {IFIRMA, QStringLiteral("iFirma"), QString::fromLatin1(ifirma::API_HELP_URL),
         QStringLiteral("Nazwa użytkownika w iFirmie"), QStringLiteral("Klucz API \u201Efaktura\""),
         std::nullopt},
        {INFAKT, QStringLiteral("inFakt"), QString::fromLatin1(infakt::API_HELP_URL), std::nullopt,
         QStringLiteral("Klucz API"), std::nullopt},
        {WFIRMA, QStringLiteral("wFirma"), QString::fromLatin1(wfirma::API_HELP_URL),
         QStringLiteral("Identyfikator firmy (company_id)"),
         QStringLiteral("Klucz dostępu (accessKey)"), QStringLiteral("Klucz tajny (secretKey)")},
    };
    return providers;
}

std::optional<ProviderInfo> provider_info(const QString& code)
{
    for (const ProviderInfo& info : PROVIDERS())
        if (info.code == code)
            return info;
    return std::nullopt;
}

QList<ProviderInfo> available_providers()
{
    const bool wfirma_offered = !config::wfirma_app_key().isEmpty();
    QList<ProviderInfo> offered;
    for (const ProviderInfo& info : PROVIDERS())
        if (info.code != WFIRMA || wfirma_offered)
            offered.append(info);
    return offered;
}

LoadedSettings read_settings()
{
    QSqlQuery query =
        db::exec_query(QStringLiteral("select accounting_provider, accounting_username, "
                                      "accounting_security_key from translator"));
    if (!query.next())
        return {AccountingSettings{DEFAULT_PROVIDER}, {}};
    LoadedSettings loaded;
    AccountingSettings& settings = loaded.settings;
    settings.provider = utils::as_text(query.value(0));
    if (settings.provider.isEmpty())
        settings.provider = DEFAULT_PROVIDER;
    settings.username = utils::as_text(query.value(1));
    const QString packed = packed_key_of(utils::as_text(query.value(2)), loaded.unreadable);
    std::tie(settings.key, settings.secret) = _unpack_key(settings.provider, packed);
    return loaded;
}

AccountingSettings load_settings()
{
    return read_settings().settings;
}

QString save_settings(const AccountingSettings& settings)
{
    QSqlQuery current =
        db::exec_query(QStringLiteral("select accounting_security_key from translator"));
    const std::optional<QString> previous =
        current.next() ? entry_named_by(utils::as_text(current.value(0))) : std::nullopt;

    const QString packed = pycompat::strip(_pack_key(settings));
    std::optional<QString> entry;
    if (packed.isEmpty()) {
        // A key the store holds but cannot give now would be lost for good.
        if (previous)
            if (const credentials::Secret held = credentials::read(*previous); held.failed())
                return unreadable_text(held.reason());
    } else {
        entry = new_entry_name();
        if (const credentials::Outcome written = credentials::write(*entry, packed); !written.ok())
            return unwritable_text(written.reason());
    }

    const QString failure = update_translator(
        QStringLiteral("update translator set accounting_provider=?, accounting_username=?, "
                       "accounting_security_key=?"),
        {db::stored_text(settings.provider), db::stored_text(pycompat::strip(settings.username)),
         db::stored_text(entry ? STORE_TAG + *entry : QString())});
    if (!failure.isEmpty()) {
        if (entry)
            remove_entry(*entry);
        return failure;
    }
    if (previous)
        remove_entry(*previous);
    return {};
}

std::unique_ptr<base::BaseAccountingProvider>
get_provider(const std::optional<AccountingSettings>& settings)
{
    if (settings)
        return client_of(*settings);
    const LoadedSettings loaded = read_settings();
    if (!loaded.unreadable.isEmpty())
        throw errors::InvalidValue(loaded.unreadable);
    return client_of(loaded.settings);
}

QString _pack_key(const AccountingSettings& settings)
{
    if (settings.provider != WFIRMA)
        return settings.key;
    const nlohmann::ordered_json pair = {{"access_key", settings.key.toStdString()},
                                         {"secret_key", settings.secret.toStdString()}};
    return base::json_text(pair, base::NonAscii::Escaped);
}

std::pair<QString, QString> _unpack_key(const QString& provider, const QString& stored)
{
    if (provider != WFIRMA)
        return {stored, {}};
    const std::optional<nlohmann::ordered_json> parsed = client::parse_answer(stored);
    const auto text_of = [&](const char* member) {
        if (!parsed || !parsed->is_object())
            return QString();
        const nlohmann::ordered_json& value = client::member(*parsed, member);
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    };
    return {text_of("access_key"), text_of("secret_key")};
}

} // namespace accounting::registry
