#pragma once

#include "Main/fsutil.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// Where the program's files lie, the preparation of the data folder at each
// start, the machine-local settings and the values fixed at build time.
// Nothing is cached: every path follows the environment at the moment of the
// call, so moving ZEQ_DATA_DIR moves every later path.
namespace config {

using IoError = fsutil::IoError;

inline constexpr const char APP_DIR_NAME[] = "ZEQ";
inline constexpr const char LEGACY_DB_NAME[] = "baza_danych.db";

// The default templates beside the running program (links resolved):
// "Main/templates" in the folder of the executable.
extern const QString BUNDLED_TEMPLATES_DIR;

QString data_dir();
QString db_path();
QString templates_dir();
QString log_path();
QString local_settings_path();

std::unique_ptr<QSettings> local_settings();
// Throws IoError("Nie można zapisać pliku <path>") when the file cannot be written.
void save_local_setting(const QString& key, const QVariant& value);

// The folder of the last saved printout, where the next save dialog starts.
inline constexpr char SAVE_DIR_KEY[] = "wydruki/ostatni_folder";
// The remembered folder while it exists, the home folder otherwise.
QString last_save_dir();
// Remembers `folder`; a settings file that cannot be written is only logged,
// since the printout itself has been saved.
void remember_save_dir(const QString& folder);

QString wfirma_app_key();
QString google_client_id();
QString google_client_secret();
QString _build_secret(const QString& name);
std::optional<QString> infakt_base_url();

QStringList legacy_db_paths();
void import_legacy_database();
// Prepares the data folder at each start; `bundled` is where the default
// templates come from. The two halves let the program take its instance lock
// in the new folder before it touches anything inside it.
void ensure_data_dir(const QString& bundled = BUNDLED_TEMPLATES_DIR);
void create_data_dir();
void prepare_data_dir(const QString& bundled = BUNDLED_TEMPLATES_DIR);

} // namespace config
