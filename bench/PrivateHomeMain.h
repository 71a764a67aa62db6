#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// The main of a bench whose engine runs keep settings, registry and temporary files: all of them stay in a
// private folder.
inline int RunInPrivateHome(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
