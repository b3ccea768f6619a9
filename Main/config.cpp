/*
 * Resolves the data paths and build-time values, with environment variables taking precedence,
 * keeps the machine-local INI settings, and fills the data folder. The database, templates, log
 * and settings paths are all built on data_dir, so one variable moves them together. At a start,
 * ensure_data_dir works in two halves: create_data_dir makes the folders, then prepare_data_dir
 * copies in the bundled templates, tries to bring over a legacy database and, unless a restore
 * left a copy, calls for the initial one.
 */
#include "Main/config.h"

#include "Main/db.h"
#include "Main/db/backup.h"
#include "Main/default_templates.h"
#include "Main/logs.h"

#include "_build_secrets.h"

#include <QDir>
#include <QFileInfo>

namespace config {

namespace {

const logs::Logger logger(QStringLiteral("Main.config"));
// The printout folder's warning is logged as the preview's, whose save it follows.
const logs::Logger printouts_logger(QStringLiteral("Main.PrintoutPreview"));

// An environment variable counts only when it is set and not empty.
std::optional<QString> env(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

QString join(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

QString program_folder()
{
    // On Linux this link names the running executable, and canonicalPath gives the folder of the
    // file it resolves to.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

// Filled in during static initialisation, so a static object in another source file may still find
// it empty.
const QString BUNDLED_TEMPLATES_DIR = join(program_folder(), QStringLiteral("Main/templates"));

QString data_dir()
{
    // The first variable that is set wins. ZEQ_DATA_DIR is the folder itself, while the others are
    // parents: XDG_DATA_HOME=/x gives /x/ZEQ.
    if (const auto dir = env("ZEQ_DATA_DIR"))
        return *dir;
    if (const auto appData = env("APPDATA"))
        return join(*appData, QLatin1String(APP_DIR_NAME));
    if (const auto xdg = env("XDG_DATA_HOME"))
        return join(*xdg, QLatin1String(APP_DIR_NAME));
    return join(QDir::homePath(), QStringLiteral(".local/share/") + QLatin1String(APP_DIR_NAME));
}

QString db_path()
{
    return join(data_dir(), QStringLiteral("baza_danych_.db"));
}

QString templates_dir()
{
    return join(data_dir(), QStringLiteral("templates"));
}

QString log_path()
{
    return join(data_dir(), QStringLiteral("wiklor.log"));
}

QString local_settings_path()
{
    return join(data_dir(), QStringLiteral("ustawienia.ini"));
}

std::unique_ptr<QSettings> local_settings()
{
    return std::make_unique<QSettings>(local_settings_path(), QSettings::IniFormat);
}

void save_local_setting(const QString& key, const QVariant& value)
{
    const auto settings = local_settings();
    // Read before the change, because a failed write puts it back; an invalid value means the key
    // was absent.
    const QVariant previous = settings->value(key);
    settings->setValue(key, value);
    // Writes now rather than when the object is destroyed, so that status below can tell whether
    // the file took the change.
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        // Qt keeps an unwritten change for every later settings object of
        // the file: it would read as stored and be written with the next one.
        if (previous.isValid())
            settings->setValue(key, previous);
        else
            settings->remove(key);
        throw IoError(QStringLiteral("Nie można zapisać pliku ") + local_settings_path());
    }
}

QString _build_secret(const QString& name)
{
    // The environment overrides the built-in value: ZEQ_WFIRMA_APP_KEY comes before the compiled
    // WFIRMA_APP_KEY. Without either the result is an empty string.
    if (const auto value = env(("ZEQ_" + name).toLatin1().constData()))
        return *value;
    if (name == u"WFIRMA_APP_KEY" && ZEQ_HAS_WFIRMA_APP_KEY)
        return QString::fromUtf8(_build_secrets::WFIRMA_APP_KEY);
    if (name == u"GOOGLE_CLIENT_ID" && ZEQ_HAS_GOOGLE_CLIENT_ID)
        return QString::fromUtf8(_build_secrets::GOOGLE_CLIENT_ID);
    if (name == u"GOOGLE_CLIENT_SECRET" && ZEQ_HAS_GOOGLE_CLIENT_SECRET)
        return QString::fromUtf8(_build_secrets::GOOGLE_CLIENT_SECRET);
    return {};
}

QString last_save_dir()
{
    const QString folder = local_settings()->value(SAVE_DIR_KEY, QString()).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath();
}

void remember_save_dir(const QString& folder)
{
    try {
        save_local_setting(SAVE_DIR_KEY, QDir::toNativeSeparators(folder));
    } catch (const IoError&) {
        printouts_logger.exception(logs::Level::Warning,
                                   QStringLiteral("Nie udało się zapamiętać folderu wydruków %s"),
                                   {folder}, std::current_exception());
    }
}

QString wfirma_app_key()
{
    return _build_secret(QStringLiteral("WFIRMA_APP_KEY"));
}

QString google_client_id()
{
    return _build_secret(QStringLiteral("GOOGLE_CLIENT_ID"));
}

QString google_client_secret()
{
    return _build_secret(QStringLiteral("GOOGLE_CLIENT_SECRET"));
}

std::optional<QString> infakt_base_url()
{
    return env("ZEQ_INFAKT_BASE_URL");
}

QStringList legacy_db_paths()
{
    // The order is the priority: import_legacy_database copies the first of these that is a file.
    QStringList paths{join(data_dir(), QLatin1String(LEGACY_DB_NAME))};
    if (const auto local = env("LOCALAPPDATA")) {
        for (const char* programFiles : {"Program Files (x86)", "Program Files"}) {
            paths << join(*local, QStringLiteral("VirtualStore/") + QLatin1String(programFiles) +
                                      QStringLiteral("/zeq/data/") + QLatin1String(LEGACY_DB_NAME));
        }
    }
    return paths;
}

void import_legacy_database()
{
    const QString target = db_path();
    // exists follows links and is false for a dangling one, so isSymLink is asked too: anything at
    // the path, even a broken link, stops the import.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        return;
    for (const QString& candidate : legacy_db_paths()) {
        if (!QFileInfo(candidate).isFile())
            continue;
        logger.info(QStringLiteral("Kopiowanie bazy starszej wersji %s do %s"),
                    {candidate, target});
        fsutil::copy2(candidate, target);
        return;
    }
}

void create_data_dir()
{
    const QString templates = templates_dir();
    // mkpath also makes the data folder above the templates, and succeeds when both are there
    // already.
    if (!QDir().mkpath(templates))
        throw IoError(QStringLiteral("Nie można utworzyć folderu ") + templates);
}

void prepare_data_dir(const QString& bundledDir)
{
    const QString templates = templates_dir();
    const QDir bundled(bundledDir);
    if (!bundled.exists())
        throw IoError(QStringLiteral("Brak folderu szablonów programu ") + bundledDir);
    const auto entries =
        bundled.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString target = join(templates, entry.fileName());
        // A template already in the folder is not overwritten, so the user's edits survive this
        // copy; a broken link counts as present.
        if (!QFileInfo(target).exists() && !QFileInfo(target).isSymLink())
            fsutil::copy2(entry.filePath(), target);
    }

    default_templates::refresh_unmodified_templates(templates, bundledDir);
    // Has to precede the creation below: once a database stands at db_path, the import returns
    // without copying.
    import_legacy_database();
    // A copy that a restore left is offered to the user before a new
    // database takes the place of the missing one.
    if (!backup::newest_left_copy(db_path()))
        db::create_initial_database(db_path(), false);
}

void ensure_data_dir(const QString& bundledDir)
{
    create_data_dir();
    prepare_data_dir(bundledDir);
}

} // namespace config
