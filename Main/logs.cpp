/*
 * Routes log records to a shared list of handlers and reports uncaught exceptions with the place
 * they were thrown from. A Logger looks up level and handlers in the one Tree at each call, copies
 * them under its lock and writes after releasing it; each handler then serialises its own output.
 * Separately, the throw wrapper at the end stores the call stack of each throw in a small ring.
 * When an uncaught exception is reported, its chain is rethrown link by link to find the matching
 * stack, and the result goes to the log first and to the callback after.
 */
#include "Main/logs.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <optional>
#include <typeinfo>

// Every throw of the program's own code goes through here: the executables are
// linked with --wrap=__cxa_throw (Main/CMakeLists.txt), so that a trace can say
// where an exception arose after the stack has been unwound.
extern "C" [[noreturn]] void __real___cxa_throw(void* object, std::type_info* type,
                                                void (*destroy)(void*));
// With --wrap the linker sends the linked objects' calls of __cxa_throw here and binds the __real_
// name to the C++ runtime's function. Both signatures therefore have to match the runtime's.
extern "C" [[noreturn]] void __wrap___cxa_throw(void* object, std::type_info* type,
                                                void (*destroy)(void*));

namespace logs {

namespace {

// The state all loggers share; every access to the other members holds `mutex`. It is not
// recursive, so no handler or hook may be called with it held.
struct Tree {
    std::mutex mutex;
    std::vector<std::shared_ptr<Handler>> handlers;
    std::optional<Level> level; // unset until setup_logging: the root's WARNING applies
    ExceptionHook hook;
};

Tree& tree()
{
    static Tree instance;
    return instance;
}

// The dot keeps out names that merely begin alike: if LOGGER_NAME were "app", "app.db" would
// belong and "apple" would not.
bool in_program_tree(const QString& name)
{
    return name == QLatin1String(LOGGER_NAME) || name.startsWith(QLatin1String(LOGGER_NAME) + u'.');
}

// Fills %s and %d in order and turns %% into %: "%d%%" with "7" gives "7%". Without arguments the
// message stays untouched, %% included. Placeholders left over stay as written, surplus arguments
// are dropped, and inserted text is not scanned again.
QString interpolate(const QString& message, std::initializer_list<QString> args)
{
    if (args.size() == 0)
        return message;
    QString out;
    out.reserve(message.size() + 32);
    auto next = args.begin();
    for (qsizetype i = 0; i < message.size(); ++i) {
        const QChar c = message[i];
        if (c == u'%' && i + 1 < message.size()) {
            const QChar conversion = message[i + 1];
            if (conversion == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if ((conversion == u's' || conversion == u'd') && next != args.end()) {
                out += *next++;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// What Python's last-resort handler does for records nobody else handles.
void last_resort(const Record& record)
{
    // Holds whatever set_level chose: even at Debug, lower records are dropped here.
    if (record.level < Level::Warning)
        return;
    QString text = record.message;
    if (!record.trace.isEmpty())
        text += u'\n' + record.trace;
    std::fputs((text + u'\n').toUtf8().constData(), stderr);
}

// Gives the name back unchanged when it is not a mangled one. The runtime allocates the result
// with malloc, hence std::free as the deleter.
QString demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : name);
}

// Appends one "kind: text" line per exception, innermost cause first: an error B wrapping A gives
// A's line, then B's.
void append_trace(QString& out, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::nested_exception& nested) {
        // A nested_exception created outside a handler holds no pointer, and there is nothing to
        // descend into.
        if (nested.nested_ptr())
            append_trace(out, nested.nested_ptr());
    } catch (...) {
    }
    if (!out.isEmpty())
        out += u'\n';
    QString text;
    // Rethrown a second time because the handler above sees only the nested part, not what(). For
    // a type outside std::exception the text stays empty.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    out += exception_kind(error) + QStringLiteral(": ") + text;
}

constexpr int MAX_FRAMES = 64;

// Fixed in size: a throw must not allocate, or it could end in another one.
struct ThrowStack {
    // Only compared, never dereferenced: the exception may be long gone while its slot remains.
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    std::array<void*, MAX_FRAMES> frames{};
    int depth = 0;
};

// The stacks of the latest throws, keyed by the thrown object: an exception may
// be reported on another thread than the one that threw it.
struct ThrowStacks {
    std::mutex mutex;
    std::array<ThrowStack, 32> latest;
    std::size_t next = 0;

    // Overwrites the oldest slot: `next` is the one to fill, so after 32 throws the first is lost.
    // The frames are copied into the fixed array, without allocating.
    void record(const void* object, const std::type_info* type, void* const* frames, int depth)
    {
        const std::lock_guard lock(mutex);
        ThrowStack& slot = latest[next];
        next = (next + 1) % latest.size();
        slot.object = object;
        slot.type = type;
        slot.depth = std::min(depth, MAX_FRAMES);
        std::copy_n(frames, slot.depth, slot.frames.begin());
    }

    // Empty unless the object was thrown as this type by a recorded throw.
    std::vector<void*> find(const void* object, const std::type_info& type)
    {
        const std::lock_guard lock(mutex);
        // Newest first: a freed exception's address is soon taken by another.
        for (std::size_t age = 1; age <= latest.size(); ++age) {
            // Adding the size before subtracting keeps the unsigned index from wrapping: with next
            // = 0, age 1 gives slot 31, the latest. Address and type must both match, as another
            // exception may since have used the address.
            const ThrowStack& stack = latest[(next + latest.size() - age) % latest.size()];
            if (stack.object == object && stack.type && *stack.type == type)
                return {stack.frames.begin(), stack.frames.begin() + stack.depth};
        }
        return {};
    }
};

ThrowStacks& throw_stacks()
{
    static ThrowStacks instance;
    return instance;
}

constexpr char CALL_CHAIN_HEADING[] = "Traceback (most recent call first):";

// "  module(function+0x1c)", or the offset in the module when it exports no name.
QString frame_line(void* frame)
{
    Dl_info info{};
    // A frame holds the return address, which after a call that never returns
    // (a throw) is already the next function's.
    if (dladdr(static_cast<char*>(frame) - 1, &info) == 0 || !info.dli_fname)
        return QStringLiteral("  ?? [0x%1]").arg(reinterpret_cast<quintptr>(frame), 0, 16);
    const bool named = info.dli_sname && info.dli_saddr;
    // The offset counts from the function's start if it has a name, otherwise from the module's
    // load address: a frame at 0x101c in a function at 0x1000 gives +0x1c.
    const auto base = reinterpret_cast<quintptr>(named ? info.dli_saddr : info.dli_fbase);
    const QString offset =
        QStringLiteral("+0x%1").arg(reinterpret_cast<quintptr>(frame) - base, 0, 16);
    return QStringLiteral("  ") + QString::fromLocal8Bit(info.dli_fname) + u'(' +
           (named ? demangle(info.dli_sname) : QString()) + offset + u')';
}

// Relies on rethrow_exception raising the same object, not a copy, so that its address equals the
// one recorded at the throw. Exceptions outside std::exception give no stack.
std::vector<void*> stack_of(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // The thrown object is the most derived one.
        return throw_stacks().find(dynamic_cast<const void*>(&e), typeid(e));
    } catch (...) {
    }
    return {};
}

// Where the deepest exception of the chain that was seen thrown arose.
std::vector<void*> deepest_stack(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::nested_exception& nested) {
        // The inner cause wins, as it is nearest to the origin; if its stack is no longer in the
        // ring, this exception's own is used.
        if (nested.nested_ptr())
            if (auto frames = deepest_stack(nested.nested_ptr()); !frames.empty())
                return frames;
    } catch (...) {
    }
    return stack_of(error);
}

// The exception's trace with the chain of calls of its throw under it.
QString uncaught_trace(std::exception_ptr error)
{
    QString trace = exception_trace(error);
    const std::vector<void*> frames = deepest_stack(error);
    if (frames.empty())
        return trace;
    trace += u'\n' + QLatin1String(CALL_CHAIN_HEADING);
    for (void* frame : frames)
        trace += u'\n' + frame_line(frame);
    return trace;
}

} // namespace

QString level_name(Level level)
{
    switch (level) {
    case Level::Debug:
        return QStringLiteral("DEBUG");
    case Level::Info:
        return QStringLiteral("INFO");
    case Level::Warning:
        return QStringLiteral("WARNING");
    case Level::Error:
        return QStringLiteral("ERROR");
    case Level::Critical:
        return QStringLiteral("CRITICAL");
    }
    // Reached only by a value that is none of the enumerators.
    return QStringLiteral("NOTSET");
}

QString format_record(const Record& record)
{
    QString line = record.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + u' ' +
                   level_name(record.level) + u' ' + record.name + QStringLiteral(": ") +
                   record.message;
    if (!record.trace.isEmpty())
        line += u'\n' + record.trace;
    return line;
}

// The lock covers the whole write, so records from several threads do not mix within one handler.
// The `closed` test matters because Logger::log works on a copied list and may still arrive after
// shutdown; without it the file handler would open its file again.
void Handler::handle(const Record& record)
{
    const std::lock_guard lock(mutex);
    if (!closed)
        write(format_record(record) + u'\n');
}

void Handler::close()
{
    const std::lock_guard lock(mutex);
    closed = true;
    release();
}

void StreamHandler::write(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

// A failed open is not reported here; write tries again with each record.
RotatingFileHandler::RotatingFileHandler(QString path_, qint64 maxBytes_, int backupCount_)
    : path(std::move(path_))
    , maxBytes(maxBytes_)
    , backupCount(backupCount_)
{
    open();
}

// Called only while the file is closed, as setFileName requires.
bool RotatingFileHandler::open()
{
    file.setFileName(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void RotatingFileHandler::release()
{
    file.close();
}

void RotatingFileHandler::rotate()
{
    file.close();
    // Runs from the highest number down so that no backup is overwritten before it has moved: with
    // backupCount 3, .2 becomes .3, then .1 becomes .2, and the current file becomes .1.
    // QFile::rename does not replace an existing file, hence each remove before it.
    for (int i = backupCount - 1; i >= 1; --i) {
        const QString from = path + u'.' + QString::number(i);
        const QString to = path + u'.' + QString::number(i + 1);
        if (QFileInfo::exists(from)) {
            QFile::remove(to);
            QFile::rename(from, to);
        }
    }
    const QString first = path + QStringLiteral(".1");
    QFile::remove(first);
    QFile::rename(path, first);
    open();
}

void RotatingFileHandler::write(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (!file.isOpen() && !open()) {
        std::fprintf(stderr, "--- Logging error ---\n%s\n", qPrintable(file.errorString()));
        return;
    }
    // Tested before writing, so the record goes whole into the new file: at a limit of 100, a file
    // of 90 bytes rotates for a record of 10. A limit of 0 or less turns rotation off.
    if (maxBytes > 0 && file.size() + bytes.size() >= maxBytes)
        rotate();
    // Also catches a reopening that failed in rotate. The failure goes to stderr, since logging it
    // would lead back to this handler.
    if (file.write(bytes) != bytes.size() || !file.flush())
        std::fprintf(stderr, "--- Logging error ---\n%s\n", qPrintable(file.errorString()));
}

void Logger::debug(const QString& message, std::initializer_list<QString> args) const
{
    log(Level::Debug, message, args);
}

void Logger::info(const QString& message, std::initializer_list<QString> args) const
{
    log(Level::Info, message, args);
}

void Logger::warning(const QString& message, std::initializer_list<QString> args) const
{
    log(Level::Warning, message, args);
}

void Logger::error(const QString& message, std::initializer_list<QString> args) const
{
    log(Level::Error, message, args);
}

void Logger::critical(const QString& message, std::initializer_list<QString> args) const
{
    log(Level::Critical, message, args);
}

// The trace names the chain of exceptions only; the call stack is added for uncaught ones, in
// handle_exception.
void Logger::exception(Level level, const QString& message, std::initializer_list<QString> args,
                       std::exception_ptr error) const
{
    log(level, message, args, exception_trace(error));
}

// The shared pointers copied here keep the handlers alive while they write, even if another thread
// removes them. Records below the threshold return before their text is built.
void Logger::log(Level level, const QString& message, std::initializer_list<QString> args,
                 const QString& trace) const
{
    std::vector<std::shared_ptr<Handler>> targets;
    Level threshold = Level::Warning;
    {
        auto& t = tree();
        const std::lock_guard lock(t.mutex);
        threshold = t.level.value_or(Level::Warning);
        if (in_program_tree(loggerName))
            targets = t.handlers;
    }
    if (level < threshold)
        return;
    const Record record{QDateTime::currentDateTime(), level, loggerName, interpolate(message, args),
                        trace};
    // Either the logger's name lies outside the program's tree or no handler is installed.
    if (targets.empty()) {
        last_resort(record);
        return;
    }
    for (const auto& handler : targets)
        handler->handle(record);
}

QString exception_kind(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return demangle(typeid(e).name());
    } catch (...) {
        // Inside catch (...) only the runtime knows the type: a thrown int gives "int". It returns
        // null for an exception that is not a C++ one.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? demangle(type->name()) : QStringLiteral("unknown");
    }
}

QString exception_trace(std::exception_ptr error)
{
    if (!error)
        return {};
    QString out;
    append_trace(out, error);
    return out;
}

Logger setup_logging(const QString& log_path, bool console)
{
    // Comes first so that a second call does not double every line, and so that the old file is
    // closed before the new handler opens its own.
    shutdown_logging();
    std::vector<std::shared_ptr<Handler>> created;
    created.push_back(std::make_shared<RotatingFileHandler>(log_path, MAX_LOG_BYTES, LOG_BACKUPS));
    if (console)
        created.push_back(std::make_shared<StreamHandler>());
    auto& t = tree();
    const std::lock_guard lock(t.mutex);
    t.level = Level::Info;
    for (auto& handler : created) {
        // Marks the handler for shutdown_logging, which leaves unmarked ones in place.
        handler->own = true;
        t.handlers.push_back(std::move(handler));
    }
    return Logger(QString::fromLatin1(LOGGER_NAME));
}

// Takes out the handlers marked `own` and leaves the level and the hook as they are.
void shutdown_logging()
{
    std::vector<std::shared_ptr<Handler>> removed;
    {
        auto& t = tree();
        const std::lock_guard lock(t.mutex);
        auto& list = t.handlers;
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->own) {
                removed.push_back(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Closed outside the tree's lock: close waits for a write in progress, and other loggers
    // should not wait with it.
    for (const auto& handler : removed)
        handler->close();
}

void set_level(Level level)
{
    auto& t = tree();
    const std::lock_guard lock(t.mutex);
    t.level = level;
}

// A handler added twice gets each record twice.
void add_handler(std::shared_ptr<Handler> handler)
{
    auto& t = tree();
    const std::lock_guard lock(t.mutex);
    t.handlers.push_back(std::move(handler));
}

// Drops every entry for this handler but does not close it.
void remove_handler(const std::shared_ptr<Handler>& handler)
{
    auto& t = tree();
    const std::lock_guard lock(t.mutex);
    std::erase(t.handlers, handler);
}

std::vector<std::shared_ptr<Handler>> handlers()
{
    auto& t = tree();
    const std::lock_guard lock(t.mutex);
    return t.handlers;
}

// Logs before calling `on_error`, so the record exists even if the callback fails. Whatever the
// callback throws is logged and goes no further.
void handle_exception(std::exception_ptr error, const ErrorCallback& on_error)
{
    const Logger root(QString::fromLatin1(LOGGER_NAME));
    const QString trace = uncaught_trace(error);
    root.log(Level::Critical, QStringLiteral("Nieobsłużony wyjątek"), {}, trace);
    if (!on_error)
        return;
    ExceptionInfo info{exception_kind(error), {}, trace};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        info.message = QString::fromUtf8(e.what());
    } catch (...) {
    }
    try {
        on_error(info);
    } catch (...) {
        root.exception(Level::Error, QStringLiteral("Nie udało się powiadomić o błędzie"), {},
                       std::current_exception());
    }
}

// Replaces any earlier hook and returns the same function, so the caller can also invoke it
// directly.
ExceptionHook install_excepthook(ErrorCallback on_error)
{
    ExceptionHook hook = [on_error = std::move(on_error)](std::exception_ptr error) {
        handle_exception(error, on_error);
    };
    auto& t = tree();
    const std::lock_guard lock(t.mutex);
    t.hook = hook;
    return hook;
}

void report_uncaught(std::exception_ptr error)
{
    ExceptionHook hook;
    {
        auto& t = tree();
        const std::lock_guard lock(t.mutex);
        // Copied out so that it runs unlocked: the hook logs, and Logger::log takes this same
        // mutex.
        hook = t.hook;
    }
    if (hook)
        hook(error);
    else
        handle_exception(error, {});
}

} // namespace logs

extern "C" void __wrap___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*))
{
    // Two more than a ThrowStack holds, to make up for the frames skipped below.
    std::array<void*, logs::MAX_FRAMES + 2> frames;
    const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
    // From the thrower on: before it come this frame and, under a sanitizer,
    // that of its backtrace.
    void* const thrower = __builtin_return_address(0);
    const auto first = std::find(frames.begin(), frames.begin() + count, thrower);
    // For frames of wrapper, thrower, main the thrower is at 1, so one is skipped. If its address
    // is not found, only this function's frame is dropped.
    const int skipped = first == frames.begin() + count ? 1 : int(first - frames.begin());
    if (count > skipped)
        logs::throw_stacks().record(object, type, frames.data() + skipped, count - skipped);
    // Must come last, as it starts the unwinding and does not return.
    __real___cxa_throw(object, type, destroy);
}
