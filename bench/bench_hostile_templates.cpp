#include "Main/jinja/environment.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/template.h"

#include "tests/jinja/hostile.h"

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Each template of tests/jinja/hostile.h rendered in a child process of its
// own: how long it took, the child's peak resident memory and how it ended.
// Each must end within 2 s and 300 MB. A child that runs for a minute is
// killed, and one that maps 4 GB fails, so that an engine without budgets
// can be measured too.

namespace {

constexpr double MAX_SECONDS = 2;
constexpr long MAX_RESIDENT_MB = 300;
constexpr auto GIVE_UP_AFTER = std::chrono::seconds(60);
constexpr rlim_t ADDRESS_SPACE = rlim_t(4) << 30;

struct Outcome {
    double seconds = 0;
    long residentMb = 0;
    std::string ending;
};

// Runs in the child: the render, then what ended it and its time, written
// to `pipe` as "seconds ending".
[[noreturn]] void renderInChild(const jinjahostile::Hostile& hostile, int pipe)
{
    const rlimit limit{ADDRESS_SPACE, ADDRESS_SPACE};
    setrlimit(RLIMIT_AS, &limit);
    std::string ending;
    QElapsedTimer timer;
    timer.start();
    try {
        const jinja::Environment env;
        env.fromString(QString::fromUtf8(hostile.source), QStringLiteral("wrogi.txt"))->render();
        ending = "rendered";
    } catch (const jinja::TemplateError& error) {
        ending = error.what();
    } catch (const std::exception& error) {
        ending = std::string("exception: ") + error.what();
    }
    const std::string report = std::to_string(double(timer.nsecsElapsed()) / 1e9) + ' ' + ending;
    [[maybe_unused]] const ssize_t written = write(pipe, report.data(), report.size());
    _exit(0);
}

Outcome measure(const jinjahostile::Hostile& hostile)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {0, 0, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        renderInChild(hostile, fds[1]);
    }
    close(fds[1]);
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() - started > GIVE_UP_AFTER) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Outcome outcome;
    outcome.residentMb = usage.ru_maxrss / 1024;
    std::string report(4096, '\0');
    const ssize_t got = read(fds[0], report.data(), report.size());
    close(fds[0]);
    if (got <= 0) {
        outcome.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        outcome.ending = WIFSIGNALED(status)
                             ? std::string("killed by signal ") + std::to_string(WTERMSIG(status))
                             : "no report";
        return outcome;
    }
    report.resize(std::size_t(got));
    const std::size_t space = report.find(' ');
    outcome.seconds = std::stod(report.substr(0, space));
    outcome.ending = report.substr(space + 1);
    return outcome;
}

} // namespace

int main()
{
    int over = 0;
    std::printf("%-18s %9s %8s  %s\n", "template", "seconds", "peak MB", "ending");
    for (const jinjahostile::Hostile& hostile : jinjahostile::TEMPLATES) {
        const Outcome outcome = measure(hostile);
        const bool within = outcome.seconds <= MAX_SECONDS && outcome.residentMb <= MAX_RESIDENT_MB;
        over += within ? 0 : 1;
        std::printf("%-18s %9.3f %8ld  %s%s\n", hostile.name, outcome.seconds, outcome.residentMb,
                    within ? "" : "OVER: ", outcome.ending.substr(0, 110).c_str());
        std::fflush(stdout);
    }
    std::printf("%d of %zu over %.0f s or %ld MB\n", over, std::size(jinjahostile::TEMPLATES),
                MAX_SECONDS, MAX_RESIDENT_MB);
    return over == 0 ? 0 : 1;
}
