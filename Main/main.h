#pragma once

#include "Main/logs.h"

#include <QApplication>
#include <QDate>
#include <QLockFile>
#include <QMainWindow>
#include <QSqlDatabase>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class Ui_MainWindow;

namespace upgrade {
class UpdateManager;
}

// The program's main window and entry. (The namespace cannot be called
// "main": that name belongs to the program's entry function.)
namespace main_ {

QString WELCOME_TEXT();
QString DOWNLOAD_URL();

class MyMainWindow : public QMainWindow {
    Q_OBJECT

public:
    MyMainWindow();
    ~MyMainWindow() override;

    void start();
    void checkBackup();
    bool askYesNo(const QString& text);
    void check_for_update();
    void initUpdateManager();
    void welcomeFirstRun();
    void check_year_change();

    void initDefaults();
    void initLogger();
    void closeLogger();

    // Each writes the text to the log and shows it in a box without a parent;
    // an empty text does nothing.
    void logError(const QString& message);
    void logSuccess(const QString& message);
    void logWarning(const QString& message);

    void exit();
    void openHelp();
    void sigint_handler();

    void newConnectionSQLite();
    void newDBConnection();
    void closeConnection();

    // True when the database could not be opened: the window is unusable and
    // the program must end.
    bool failed() const { return connectionFailed; }

    QApplication* app = nullptr;
    QString db_path;
    QString templates_dir;
    Ui_MainWindow* ui = nullptr;
    std::vector<std::unique_ptr<QWidget>> cust_ui_list;
    std::vector<std::unique_ptr<QWidget>> trans_ui_list;
    bool closed = false;

    QString statsType;
    QString statsPeriod;
    int statsDays = 0;
    double tax_expenses = 0;
    QWidget* old_canvas = nullptr;

    // Mirrors of the translator row, kept exactly as the database gives them.
    QVariant limit;
    QVariant output_format;
    QVariant default_translation_type;
    QVariant default_currency;
    QVariant default_tax;
    QVariant version;
    QVariant default_payment_type;

    std::unique_ptr<upgrade::UpdateManager> update_manager;

    logs::Logger logger{QStringLiteral("Main.main")};
    std::optional<QSqlDatabase> db;

private:
    bool connectionFailed = false;
};

// Whether the reminder asks for a backup today: the last one is at least the
// chosen period old. An empty `last_backup` is never due (it is first set).
bool backup_due(const QString& last_backup, const QString& backup_freq, const QDate& today);

// The next register number of `year`: one above the highest used in it.
qint64 next_register_number(int year);

// The instance lock "zeq.lock" of the data folder, or why it was refused.
struct InstanceLock {
    std::unique_ptr<QLockFile> lock; // held while it lives; none when refused
    QLockFile::LockError error = QLockFile::NoError;
    QString path;
};
InstanceLock acquire_instance_lock();

// The program's text when the lock is refused.
QString lock_refused_text(const InstanceLock& refused);

// Renames `source` to `target`, retrying while the file is held by another
// process; the last failure is thrown as fsutil::IoError.
void rename_when_released(const QString& source, const QString& target, int attempts = 20,
                          double delay = 0.25);

// Routes every exception that escapes an event handler to the program's hook.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

int smoke_test(int argc, char** argv);
// What main does once the application object exists: the data folder, the
// instance lock, the main window and the event loop.
int launch();
int main(int argc, char** argv);

} // namespace main_
