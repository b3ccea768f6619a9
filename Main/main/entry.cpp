// The program's entry: single instance, self-check, start.
#include "Main/main/entry.h"

#include "Main/config.h"
#include "Main/counting.h"
#include "Main/credentials.h"
#include "Main/db.h"
#include "Main/fsutil.h"
#include "Main/gui/messages.h"
#include "Main/gui/ui_language.h"
#include "Main/logs.h"
#include "Main/main.h"
#include "Main/ui_scale.h"
#include "Main/ui_theme.h"

#include "Main/gui/wiklor_rc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSqlDatabase>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace main_ {

namespace {

const logs::Logger logger(QStringLiteral("Main.main"));

void print_line(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// In the self-check every box is printed and counted as a problem. The list
// is shared: a box of an error that escapes the check still finds it.
class ProblemRecorder : public messages::Service {
public:
    explicit ProblemRecorder(std::shared_ptr<QStringList> problems)
        : problems(std::move(problems))
    {
    }

    QMessageBox::StandardButton show(messages::Kind, QWidget*, const QString& title,
                                     const QString& text) override
    {
        *problems << text;
        print_line(title + QStringLiteral(": ") + text);
        return QMessageBox::Ok;
    }

private:
    std::shared_ptr<QStringList> problems;
};

bool has_switch(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

// The error of writing a page into a new file of `folder`; 0 when written.
int probe_write(const QString& folder)
{
    const QByteArray probe = QFile::encodeName(
        fsutil::temporary_name_for(QDir(folder).filePath(QStringLiteral(".zapis"))));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return errno;
    const QByteArray page(4096, '\0');
    const ssize_t written = ::write(fd, page.constData(), size_t(page.size()));
    const int error = written < 0 ? errno : written < page.size() ? ENOSPC : 0;
    ::close(fd);
    ::unlink(probe.constData());
    return error;
}

// Why nothing can be written in `folder`, found in the nearest folder of its
// path that exists; empty when nothing stands in the way.
QString write_problem(const QString& folder)
{
    QFileInfo existing(folder);
    while (!existing.exists() && !existing.isRoot())
        existing = QFileInfo(existing.absolutePath());
    const QString path = existing.absoluteFilePath();
    if (!existing.isDir())
        return QStringLiteral("Ścieżka %1 prowadzi do pliku, a nie do folderu.").arg(path);
    int error = probe_write(path);
    // A write that failed on a full disk has freed its space again, so the
    // probe may fit where the folder's files did not.
    constexpr qint64 NEEDED_SPACE = 1 << 20;
    if (error == 0 && QStorageInfo(path).bytesAvailable() < NEEDED_SPACE)
        error = ENOSPC;
    switch (error) {
    case 0:
        return {};
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("Brak miejsca na dysku w folderze %1.").arg(path);
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("Brak uprawnień do zapisu w folderze %1.").arg(path);
    default:
        return QStringLiteral("Nie można zapisać w folderze %1 (%2).")
            .arg(path, QString::fromLocal8Bit(std::strerror(error)));
    }
}

// Runs one step of preparing the data folder; a failure is shown in one box
// naming the folder and its cause.
bool prepared(void (*step)())
{
    QString failure;
    try {
        step();
        return true;
    } catch (const fsutil::IoError& e) {
        failure = e.message();
    } catch (const db::DatabaseError&) {
        failure = QStringLiteral("Nie można utworzyć bazy danych %1.").arg(config::db_path());
    }
    const QString cause = write_problem(config::templates_dir());
    const QString text = QStringLiteral("Nie można przygotować folderu danych programu %1. %2")
                             .arg(config::data_dir(), cause.isEmpty() ? failure : cause);
    // The log is not open yet: this reaches the standard error stream.
    logger.error(text);
    messages::critical(nullptr, QStringLiteral("Błąd"), text);
    return false;
}

void check_main_window(QStringList& problems)
{
    if (!prepared(&config::create_data_dir) || !prepared([] { config::prepare_data_dir(); }))
        return;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        problems << QStringLiteral("Brak sterownika Qt SQLite (wtyczka sqldrivers)");
    if (!QFileInfo(QDir(config::templates_dir()).filePath(QStringLiteral("faktura.txt"))).isFile())
        problems << QStringLiteral("Brak szablonów wydruków");

    MyMainWindow window;
    window.show();
    QCoreApplication::processEvents();
    window.close();
    window.closeConnection();
    logs::shutdown_logging();
}

} // namespace

InstanceLock acquire_instance_lock()
{
    InstanceLock result;
    result.path = QDir(config::data_dir()).filePath(QStringLiteral("zeq.lock"));
    auto lock = std::make_unique<QLockFile>(result.path);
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

void rename_when_released(const QString& source, const QString& target, int attempts, double delay)
{
    fsutil::rename_when_released(source, target, attempts, delay);
}

int smoke_test(int, char** argv)
{
    const auto found = std::make_shared<QStringList>();
    messages::install(std::make_unique<ProblemRecorder>(found));
    QStringList& problems = *found;
    // A check on a machine without a screen, as an installer runs it.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    {
        // Without a folder of its own the check would run on the user's data.
        QTemporaryDir folder;
        if (folder.isValid()) {
            qputenv("ZEQ_DATA_DIR", folder.path().toUtf8());
            int appArgc = 1;
            char* appArgv[] = {argv[0], nullptr};
            Application app(appArgc, appArgv);
            check_main_window(problems);
        } else {
            problems << QStringLiteral("Nie można utworzyć folderu tymczasowego w %1: %2")
                            .arg(QDir::tempPath(), folder.errorString());
        }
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
    if (!prepared(&config::create_data_dir))
        return 1;
    const InstanceLock instance = acquire_instance_lock();
    if (!instance.lock) {
        messages::critical(nullptr, QStringLiteral("Błąd"), lock_refused_text(instance));
        return 1;
    }
    if (!prepared([] { config::prepare_data_dir(); }))
        return 1;

    MyMainWindow window;
    if (window.failed())
        return 1;
    window.start();
    return QCoreApplication::exec();
}

int main(int argc, char** argv)
{
    // A damaged document makes libgsf complain; the log keeps that, a
    // terminal that started the program stays quiet.
    counting::set_library_message_sink([](const QString& message) {
        static const logs::Logger library(QStringLiteral("Main.counting"));
        library.debug(message);
    });
    if (has_switch(argc, argv, "--smoke-test"))
        return smoke_test(argc, argv);
    ui_scale::apply_scale();
    Application app(argc, argv);
    // Only the program itself reaches the user's password store; the
    // self-check above works on a folder of its own and keeps off it.
    credentials::install(credentials::system_store());
    return launch();
}

} // namespace main_
