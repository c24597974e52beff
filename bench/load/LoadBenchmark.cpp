// Times reading a CSV file: TCsv::Load alone, TCsv::Load with a progress hook
// as the window passes it, and TCsv::Load + BuildDataSet. Every run is a
// process of its own, so each peak memory figure (VmHWM) belongs to one run.
//
//   bench_load FILE [RUNS]      prints medians of RUNS runs (default 5)
//   bench_load --once MODE FILE one run: "<load s> <build s> <load cpu s> <build cpu s> <VmHWM kB>"
//
// Besides the wall-clock time, the process's CPU time over the same span is
// shown: on a shared machine it tells how much of the wait was the reading.
#include "ProcessFigures.h"
#include "data/BuildDataSet.h"
#include "read/TCsv.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point from, TClock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

int RunOnce(const std::string& mode, const char* file)
{
    const double cpuStart = CpuSeconds();
    const auto start = TClock::now();
    TCsv csv;
    bool loaded = false;
    if (mode == "progress") {
        // A progress hook that lets 64 KiB pass between two calls.
        loaded = static_cast<bool>(csv.Load(file, [](std::uint64_t, std::uint64_t) { return std::size_t{1} << 16; }));
    } else {
        loaded = static_cast<bool>(csv.Load(file));
    }
    const auto afterLoad = TClock::now();
    const double cpuAfterLoad = CpuSeconds();
    TDataSet dataSet;
    TReadAccount account;  // as the windows and the command ask for it
    if (mode == "build")
        BuildDataSet(csv, TNumberFormat(), dataSet, &account);
    const auto afterBuild = TClock::now();
    const double cpuAfterBuild = CpuSeconds();
    if (!loaded || csv.GetRowCount() == 0) {
        std::cerr << "bench_load: nothing read from " << file << "\n";
        return 1;
    }
    if (mode == "build" && dataSet.PersonCount() + 1 != csv.GetRowCount()) {
        std::cerr << "bench_load: BuildDataSet gave " << dataSet.PersonCount() << " persons\n";
        return 1;
    }
    std::printf("%.6f %.6f %.6f %.6f %ld\n", Seconds(start, afterLoad), Seconds(afterLoad, afterBuild),
                cpuAfterLoad - cpuStart, cpuAfterBuild - cpuAfterLoad, PeakResidentKb());
    return 0;
}

struct TRun {
    double load = 0;
    double build = 0;
    double loadCpu = 0;
    double buildCpu = 0;
    long peakKb = 0;
};

TRun RunChild(const std::string& mode, const std::string& file)
{
    int out[2];
    if (::pipe(out) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = "/proc/self/exe";
    std::vector<char*> argv = {self.data(), const_cast<char*>("--once"), const_cast<char*>(mode.c_str()),
                               const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    TRun run;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%lf %lf %lf %lf %ld", &run.load, &run.build, &run.loadCpu, &run.buildCpu,
                    &run.peakKb) != 5) {
        std::cerr << "bench_load: a " << mode << " run failed\n";
        std::exit(1);
    }
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0)
        return RunOnce(argv[2], argv[3]);
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: bench_load FILE [RUNS]\n";
        return 2;
    }
    const std::string file = argv[1];
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    const double megabytes = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    std::printf("file: %s, %.1f MB; median of %d runs, each in a process of its own\n", file.c_str(), megabytes, runs);
    std::printf("%-22s %9s %9s %10s %12s %9s\n", "", "seconds", "MB/s", "peak MB", "peak / file", "cpu s");

    RunChild("load", file);  // brings the file into the page cache
    for (const std::string mode : {"load", "progress", "build"}) {
        std::vector<double> loads, totals, loadCpus, totalCpus;
        std::vector<long> peaks;
        for (int i = 0; i < runs; ++i) {
            const TRun run = RunChild(mode, file);
            loads.push_back(run.load);
            totals.push_back(run.load + run.build);
            loadCpus.push_back(run.loadCpu);
            totalCpus.push_back(run.loadCpu + run.buildCpu);
            peaks.push_back(run.peakKb);
        }
        const double peak = static_cast<double>(Median(peaks)) * 1024 / 1e6;
        const auto row = [&](const char* name, double seconds, double cpu) {
            std::printf("%-22s %9.3f %9.0f %10.1f %12.2f %9.3f\n", name, seconds, megabytes / seconds, peak,
                        peak / megabytes, cpu);
        };
        if (mode == "load") {
            row("TCsv::Load", Median(loads), Median(loadCpus));
        } else if (mode == "progress") {
            row("TCsv::Load, progress hook", Median(loads), Median(loadCpus));
        } else {
            row("Load + BuildDataSet", Median(totals), Median(totalCpus));
            std::printf("%-22s %9.3f  (the load part of these runs: %.3f s)\n", "  of which BuildDataSet",
                        Median(totals) - Median(loads), Median(loads));
        }
    }
    return 0;
}
