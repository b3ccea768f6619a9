#pragma once

// The set-up every benchmark over a main window shares: an offscreen
// desktop-sized screen, a data folder of its own filled by the benchmark,
// and the window the benchmarks read through `window`.
#include "Main/config.h"
#include "Main/logs.h"
#include "Main/main.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace bench {

inline main_::MyMainWindow* window = nullptr;

// A 1920×1080 screen: on the offscreen platform's own 800-pixel screen the
// lists find no room to stretch into (run with QT_QPA_PLATFORM=offscreen to
// measure that case).
inline bool write_screen(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, )"
                      R"("height": 1080, "logicalDpi": 96, "dpr": 1}]})") > 0 &&
           file.flush();
}

// Runs the registered benchmarks over a main window on the database that
// `fill` writes; `shown` runs once the window is shown maximised.
inline int run_on_main_window(int argc, char** argv,
                              const std::function<void(const QString&)>& fill,
                              const std::function<void(main_::MyMainWindow&)>& shown = {})
{
    QTemporaryDir data;
    const QString screen = data.filePath(QStringLiteral("screen.json"));
    if (!write_screen(screen))
        return 1;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.toLocal8Bit());
    QApplication app(argc, argv);
    qputenv("ZEQ_DATA_DIR", data.path().toLocal8Bit());
    config::ensure_data_dir();
    fill(config::db_path());

    main_::MyMainWindow mainWindow;
    mainWindow.showMaximized();
    if (shown)
        shown(mainWindow);
    QApplication::processEvents();
    window = &mainWindow;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    window = nullptr;
    mainWindow.closeConnection();
    logs::shutdown_logging();
    return 0;
}

} // namespace bench
