// Loading a large site list as the programs do at start, each time in a fresh process, so that
// the figures are those a user meets: wall and CPU time per site, and the process's peak memory
// (the list's text, what is read from it and the table, with the program's own baseline apart).
//   site_list_load_bench [sites] [rounds]     (defaults: 100,000 sites, 5 rounds)
//   site_list_load_bench --load FILE          loads FILE once and ends (the measured child)
#include "BenchSiteList.h"
#include "ini/SiteList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Measure {
    double WallMs = 0;
    double CpuMs = 0;
    long PeakKb = 0;
};

Measure RunChild(const std::string& self, const std::string& file) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(self.c_str(), self.c_str(), "--load", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.WallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    m.CpuMs = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)) /
              1e3;
    m.PeakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        m.WallMs = -1;
    }
    return m;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--load") {
        if (std::string(argv[2]) == "-") {
            return 0; // the baseline: the same process, loading nothing
        }
        const brevlon::SiteList list = brevlon::SiteList::Load(argv[2]);
        return list.SiteCount() > 0 ? 0 : 1;
    }
    const int sites = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const auto self = std::filesystem::canonical("/proc/self/exe").string();
    const auto file = std::filesystem::temp_directory_path() / "brevlon-load-bench.ini";
    bench::WriteSiteList(file, sites);
    std::printf("%d sites, %.1f MiB of list, each load in a fresh process\n", sites,
                static_cast<double>(std::filesystem::file_size(file)) / (1024 * 1024));
    std::printf("%-6s %12s %12s %14s %14s\n", "round", "wall ms", "CPU ms", "CPU us/site",
                "peak MiB");
    std::vector<double> cpu;
    std::vector<double> peak;
    for (int round = 1; round <= rounds; ++round) {
        const Measure base = RunChild(self, "-");
        const Measure load = RunChild(self, file.string());
        if (load.WallMs < 0) {
            std::printf("%-6d failed\n", round);
            continue;
        }
        const double cpuMs = load.CpuMs - base.CpuMs;
        const double peakMiB = static_cast<double>(load.PeakKb - base.PeakKb) / 1024.0;
        std::printf("%-6d %12.1f %12.1f %14.2f %14.1f\n", round, load.WallMs - base.WallMs, cpuMs,
                    cpuMs * 1000 / sites, peakMiB);
        cpu.push_back(cpuMs);
        peak.push_back(peakMiB);
    }
    std::filesystem::remove(file);
    if (cpu.empty()) {
        return 1;
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(peak.begin(), peak.end());
    std::printf("median: %.2f us of CPU per site, %.1f MiB above the empty process\n",
                cpu[cpu.size() / 2] * 1000 / sites, peak[peak.size() / 2]);
    return 0;
}
