// The program's entry: single instance, self-check, start.
#include "Main/main.h"

#include "Main/config.h"
#include "Main/fsutil.h"
#include "Main/http.h"
#include "Main/messages.h"
#include "Main/ui_language.h"
#include "Main/ui_scale.h"
#include "Main/ui_theme.h"

#include "Main/gui/wiklor_rc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace main_ {

namespace {

// Chooses between a normal start and a self-check, and keeps a second copy from running on the
// same data folder. main looks for the switch before it creates the Application; smoke_test then
// builds its own one on a temporary folder, opens and closes the main window once and turns the
// collected problems into the exit code. Otherwise launch takes the lock file, prepares the folder
// and runs the event loop. The lock belongs to a local of launch, so it is released when that
// function returns.
void print_line(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// In the self-check every box is printed and counted as a problem.
class ProblemRecorder : public messages::Service {
public:
    explicit ProblemRecorder(QStringList& problems)
        : problems(problems)
    {
    }

    // Answers Ok at once for each kind of message, so the self-check never waits for a user.
    QMessageBox::StandardButton show(messages::Kind, QWidget*, const QString& title,
                                     const QString& text) override
    {
        problems << text;
        print_line(title + QStringLiteral(": ") + text);
        return QMessageBox::Ok;
    }

private:
    QStringList& problems;
};

// Needs no QApplication. The comparison is exact, so "--smoke-test=1" would not match, and the
// program name in argv[0] is skipped.
bool has_switch(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

void check_main_window(QStringList& problems)
{
    config::ensure_data_dir();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        problems << QStringLiteral("Brak sterownika Qt SQLite (wtyczka sqldrivers)");
    if (!QFileInfo(QDir(config::templates_dir()).filePath(QStringLiteral("faktura.txt"))).isFile())
        problems << QStringLiteral("Brak szablonów wydruków");

    MyMainWindow window;
    window.show();
    // No event loop runs in the self-check, so the events queued by show() are handled here before
    // the window closes.
    QCoreApplication::processEvents();
    window.close();
    window.closeConnection();
    logs::shutdown_logging();
}

} // namespace

// An exception must not travel through Qt's event loop, so it is logged here and the event counts
// as not handled; the program keeps running.
bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        logs::report_uncaught(std::current_exception());
        return false;
    }
}

InstanceLock acquire_instance_lock()
{
    InstanceLock result;
    result.path = QDir(config::data_dir()).filePath(QStringLiteral("zeq.lock"));
    auto lock = std::make_unique<QLockFile>(result.path);
    // Zero turns off expiry by age, because a session may hold the lock for hours.
    lock->setStaleLockTime(0);
    if (lock->tryLock(100))
        result.lock = std::move(lock);
    else
        result.error = lock->error();
    return result;
}

QString lock_refused_text(const InstanceLock& refused)
{
    if (refused.error == QLockFile::LockFailedError)
        return QStringLiteral("Program już jest uruchomiony!");
    return QStringLiteral("Nie można utworzyć pliku blokady ") + refused.path +
           QStringLiteral(". Sprawdź, czy folder danych jest dostępny do zapisu.");
}

// Retries only while the source exists and the target does not, the sign of a file still held by
// someone; other failures throw at once. With 5 attempts and a delay of 0.2 it sleeps at most four
// times for 200 ms, then throws. attempts must be at least 1.
void rename_when_released(const QString& source, const QString& target, int attempts, double delay)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QFile file(source);
        if (file.rename(target))
            return;
        const bool held = file.error() == QFileDevice::RenameError && QFileInfo::exists(source) &&
                          !QFileInfo::exists(target);
        if (!held || attempt == attempts - 1)
            throw fsutil::IoError(QStringLiteral("Nie można zmienić nazwy pliku ") + source +
                                  QStringLiteral(" na ") + target + QStringLiteral(": ") +
                                  file.errorString());
        QThread::msleep(static_cast<unsigned long>(delay * 1000));
    }
}

int smoke_test(int, char** argv)
{
    QStringList problems;
    messages::install(std::make_unique<ProblemRecorder>(problems));
    {
        // Declared before the Application so that it is destroyed after it, and the folder
        // outlives the window's work.
        QTemporaryDir folder;
        qputenv("ZEQ_DATA_DIR", folder.path().toUtf8());
        int appArgc = 1;
        // Only the program name is passed on, so Qt does not see the switch.
        char* appArgv[] = {argv[0], nullptr};
        Application app(appArgc, appArgv);
        check_main_window(problems);
    }
    for (const QString& problem : problems)
        print_line(QStringLiteral("BŁĄD: ") + problem);
    print_line(QStringLiteral("Test paczki: ") +
               (problems.isEmpty() ? QStringLiteral("OK") : QStringLiteral("BŁĄD")));
    return problems.isEmpty() ? 0 : 1;
}

int launch()
{
    ui_language::apply_polish();
    ui_theme::apply_scheme();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.png")));

    // The lock comes before anything is put into the folder, so that two
    // quick starts never both import or create the database.
    config::create_data_dir();
    const InstanceLock instance = acquire_instance_lock();
    if (!instance.lock) {
        messages::critical(nullptr, QStringLiteral("Błąd"), lock_refused_text(instance));
        return 1;
    }
    // Needs the lock: from here on this process alone fills the folder.
    config::prepare_data_dir();

    MyMainWindow window;
    if (window.failed())
        return 1;
    window.start();
    return QCoreApplication::exec();
}

int main(int argc, char** argv)
{
    if (has_switch(argc, argv, "--smoke-test"))
        return smoke_test(argc, argv);
    http::global_init();
    ui_scale::apply_scale();
    Application app(argc, argv);
    return launch();
}

} // namespace main_
