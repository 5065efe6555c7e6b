#pragma once

#include <QByteArray>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

// The main of a benchmark program: a Qt application that sweeps no network, then the benchmarks,
// shown by `display` when given (else as --benchmark_format says).
inline int kvoBenchMain(int argc, char** argv, benchmark::BenchmarkReporter* display = nullptr) {
    qputenv("KVO_LAN_SCAN_HOSTS", QByteArray());
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(display);
    benchmark::Shutdown();
    return 0;
}
