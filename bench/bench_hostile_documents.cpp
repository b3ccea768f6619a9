#include "Main/counting.h"

#include "support/hostiledocuments.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Each hostile document read as the counter reads it, in a process of its
// own: its wall time and its peak resident memory (getrusage of the child),
// beside the notes it ended with. Every one should end within 2 s and
// 300 MB. `--write FOLDER` only writes the documents; `--count FILE` is the
// child, which prints its notes.

namespace {

// A reader that has not ended by then counts as one that never ends.
constexpr auto GIVE_UP = std::chrono::seconds(120);

char* self = nullptr;

QString notes(const QString& path)
{
    try {
        const QString text = counting::extract_text(path);
        return QString::number(counting::count_characters(text)) + QStringLiteral(" znaków");
    } catch (const counting::UnsupportedFormat& error) {
        return counting::error_message(error);
    } catch (const counting::FileAccessError& error) {
        return counting::error_message(error);
    }
}

int count(const char* path)
{
    int argc = 1;
    QCoreApplication app(argc, &self);
    std::puts(notes(QFile::decodeName(path)).toUtf8().constData());
    return 0;
}

void write_all(const QString& folder)
{
    for (const testenv::HostileDocument& document : testenv::hostileDocuments())
        document.write(QDir(folder).filePath(document.name));
}

struct Run {
    double seconds = 0;
    long peakKilobytes = 0;
    bool ended = false;
    QString printed;
};

// The child writes its notes into a pipe; the parent waits for its end and
// kills it when it takes too long.
Run run_child(const QString& path)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const QByteArray file = QFile::encodeName(path);
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        char count[] = "--count";
        char* args[] = {self, count, const_cast<char*>(file.constData()), nullptr};
        execv(self, args);
        _exit(127);
    }
    close(out[1]);
    Run run;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (clock.elapsed() > std::chrono::milliseconds(GIVE_UP).count()) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.ended = WIFEXITED(status);
    run.peakKilobytes = usage.ru_maxrss;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        run.printed += QString::fromUtf8(buffer, qsizetype(got));
    close(out[0]);
    return run;
}

void read_document(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        const Run run = run_child(path);
        state.SetIterationTime(run.seconds);
        state.counters["peak_MB"] = double(run.peakKilobytes) / 1024;
        state.SetLabel(run.ended ? run.printed.trimmed().toStdString()
                                 : "killed after " + std::to_string(GIVE_UP.count()) + " s");
    }
}

} // namespace

int main(int argc, char** argv)
{
    self = argv[0];
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0)
        return count(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        write_all(QFile::decodeName(argv[2]));
        return 0;
    }
    const QTemporaryDir folder;
    write_all(folder.path());
    for (const testenv::HostileDocument& document : testenv::hostileDocuments()) {
        const QString path = folder.filePath(document.name);
        benchmark::RegisterBenchmark(
            document.name.toUtf8().constData(),
            [path](benchmark::State& state) { read_document(state, path); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
