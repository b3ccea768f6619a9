#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

class QEvent;
class QObject;

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

// The program log: one logger tree under "Main" whose handlers (a rotating
// UTF-8 file and the console) only the root "Main" carries.
namespace logs {

inline constexpr const char LOGGER_NAME[] = "Main";
inline constexpr qint64 MAX_LOG_BYTES = 1000000;
inline constexpr int LOG_BACKUPS = 3;
inline constexpr const char FORMAT[] = "%(asctime)s %(levelname)s %(name)s: %(message)s";

enum class Level { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

struct Record {
    QDateTime time;
    Level level = Level::Info;
    QString name;
    QString message;
    QString trace; // empty, or the exception's trace written after the line
};

QString level_name(Level level);
// One record as it stands in the file, without the final line end.
QString format_record(const Record& record);

class Handler {
public:
    virtual ~Handler() = default;
    // Writes one whole record under the handler's own lock; a closed
    // handler writes nothing.
    virtual void handle(const Record& record);
    // Under the same lock, so that a record being written finishes first.
    void close();

    bool own = false; // added by setup_logging, so shutdown_logging may remove it

protected:
    virtual void write(const QString& text) = 0;
    // Frees what the handler holds; close() calls it under the lock.
    virtual void release() {}

private:
    std::mutex mutex;
    bool closed = false;
};

class StreamHandler : public Handler {
protected:
    void write(const QString& text) override;
};

class RotatingFileHandler : public Handler {
public:
    RotatingFileHandler(QString path, qint64 maxBytes, int backupCount);

protected:
    void write(const QString& text) override;
    void release() override;

private:
    bool open();
    void rotate();

    QString path;
    qint64 maxBytes;
    int backupCount;
    QFile file;
};

class Logger {
public:
    explicit Logger(QString name)
        : loggerName(std::move(name))
    {
    }

    const QString& name() const { return loggerName; }

    // Each "%s" of the message takes the next argument, as Python's logging does.
    void debug(const QString& message, std::initializer_list<QString> args = {}) const;
    void info(const QString& message, std::initializer_list<QString> args = {}) const;
    void warning(const QString& message, std::initializer_list<QString> args = {}) const;
    void error(const QString& message, std::initializer_list<QString> args = {}) const;
    void critical(const QString& message, std::initializer_list<QString> args = {}) const;

    // A record followed by the trace of the exception being handled.
    void exception(Level level, const QString& message, std::initializer_list<QString> args,
                   std::exception_ptr error) const;

    void log(Level level, const QString& message, std::initializer_list<QString> args,
             const QString& trace = {}) const;

private:
    QString loggerName;
};

// "Kind: text" of an exception, the chain of nested causes first.
QString exception_trace(std::exception_ptr error);
QString exception_kind(std::exception_ptr error);

Logger setup_logging(const QString& log_path, bool console = true);
// Until a level is set the tree passes warnings and worse only.
void set_level(Level level);
void shutdown_logging();

// Handlers on "Main", in the order records reach them.
void add_handler(std::shared_ptr<Handler> handler);
void remove_handler(const std::shared_ptr<Handler>& handler);
std::vector<std::shared_ptr<Handler>> handlers();

struct ExceptionInfo {
    QString kind;
    QString message;
    QString trace;
};
using ErrorCallback = std::function<void(const ExceptionInfo&)>;
using ExceptionHook = std::function<void(std::exception_ptr)>;

// Routes every exception nothing else caught through `handle_exception`
// (the application's event dispatch and the entry call `report_uncaught`).
ExceptionHook install_excepthook(ErrorCallback on_error = {});
// Its record and the callback's trace carry, under the exception's trace, the
// chain of calls where the deepest exception seen thrown arose.
void handle_exception(std::exception_ptr error, const ErrorCallback& on_error);
// Hands an exception to the installed hook; without one it is only logged.
void report_uncaught(std::exception_ptr error);

// An application object of class `Base` (QGuiApplication, QApplication) that
// hands every exception escaping an event handler to report_uncaught, so
// that one thrown in a slot reaches the hook instead of ending the program.
template <class Base> class ReportingApplication : public Base {
public:
    using Base::Base;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return Base::notify(receiver, event);
        } catch (...) {
            report_uncaught(std::current_exception());
            return false;
        }
    }
};

} // namespace logs
