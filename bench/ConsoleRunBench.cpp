// A whole run from the command line, without a display: brevlon-submit posting to 1,000
// simulator sites that answer after 40 ms, 10 at a time. Reports the wall time against the ideal
// (100 rounds x 40 ms), CPU time per submission and peak memory, and, side by side in the same
// run, the same 1,000 POSTs over https (the simulator's CA trusted with --cafile), and sent by
// `xargs -P 10 curl` as the baseline.
//   console_run_bench [rounds]   (each round runs both, alternating)
#include "SiteFarm.h"
#include "Spawn.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Sites = 1000;
constexpr int Workers = 10;
constexpr int LatencyMs = 40;

struct Measure {
    double Wall = 0;    // seconds
    double Cpu = 0;     // seconds, user + system, of the process and its children
    long PeakRssKb = 0; // the largest single process
    int Status = -1;
};

// Runs a program with its output dropped and measures it through wait4.
Measure RunMeasured(std::vector<std::string> args) {
    brevlon::test::SpawnOptions quiet;
    quiet.Stderr = "/dev/null";
    Measure m;
    const auto start = Clock::now();
    const pid_t pid = brevlon::test::Spawn(std::move(args), quiet);
    if (pid <= 0) {
        return m;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.Wall = std::chrono::duration<double>(Clock::now() - start).count();
    m.Cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.PeakRssKb = usage.ru_maxrss;
    m.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe").parent_path();
    const std::filesystem::path submit = self / "brevlon-submit";
    const auto dir = std::filesystem::temp_directory_path() / "brevlon-console-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);

    brevlon::SiteFarm::Options options;
    options.Latency = std::chrono::milliseconds(LatencyMs);
    options.Tls = true;
    options.Threads = 2;
    brevlon::SiteFarm farm(options);
    farm.Start();
    const std::string ca = (dir / "ca.pem").string();
    std::ofstream(ca) << farm.CaCertificate();

    const std::string padUrl = "http://www.example.com/pad.xml";
    {
        std::ofstream sites(dir / "sites.ini");
        std::ofstream tlsSites(dir / "https-sites.ini");
        std::ofstream urls(dir / "urls.txt");
        sites << "[brevlon]\nsites=" << Sites << "\n";
        tlsSites << "[brevlon]\nsites=" << Sites << "\n";
        for (int i = 1; i <= Sites; ++i) {
            const std::string s = "site" + std::to_string(i);
            const std::string path = "/site/" + std::to_string(i) + "/accept";
            for (const auto& [out, url] :
                 {std::pair{&sites, farm.Url(path)}, std::pair{&tlsSites, farm.TlsUrl(path)}}) {
                *out << s << "url=" << url << "\n"
                     << s << "submit=" << url << "\n"
                     << s << "parameters=padurl=<%padurl%>&submit=Submit\n"
                     << s << "succes=" << brevlon::SiteFarm::Marker << "\n";
            }
            urls << farm.Url(path) << "\n";
        }
    }
    const bool haveCurl = std::system("command -v curl >/dev/null 2>&1") == 0;
    const double ideal = (Sites / Workers) * LatencyMs / 1000.0;

    std::printf("%d sites, %d ms latency, %d at a time: ideal %.2f s\n", Sites, LatencyMs, Workers,
                ideal);
    std::printf("%-6s %-16s %8s %8s %14s %12s\n", "round", "program", "wall s", "x ideal",
                "CPU us/post", "peak RSS MiB");
    for (int round = 1; round <= rounds; ++round) {
        std::filesystem::remove_all(dir / "results");
        const Measure ours = RunMeasured({submit.string(), "--sites", (dir / "sites.ini").string(),
                                          "--results", (dir / "results").string(), "--threads",
                                          std::to_string(Workers), "--no-check", padUrl});
        std::printf("%-6d %-16s %8.3f %8.3f %14.0f %12.1f%s\n", round, "brevlon-submit", ours.Wall,
                    ours.Wall / ideal, ours.Cpu / Sites * 1e6, ours.PeakRssKb / 1024.0,
                    ours.Status == 0 ? "" : "  (FAILED)");
        std::filesystem::remove_all(dir / "results");
        const Measure tls =
            RunMeasured({submit.string(), "--sites", (dir / "https-sites.ini").string(),
                         "--results", (dir / "results").string(), "--threads",
                         std::to_string(Workers), "--cafile", ca, "--no-check", padUrl});
        std::printf("%-6d %-16s %8.3f %8.3f %14.0f %12.1f%s\n", round, "  ... over https", tls.Wall,
                    tls.Wall / ideal, tls.Cpu / Sites * 1e6, tls.PeakRssKb / 1024.0,
                    tls.Status == 0 ? "" : "  (FAILED)");
        std::printf("       https / http wall time: %.3f\n", tls.Wall / ours.Wall);
        if (!haveCurl) {
            std::printf("       curl is not installed: no baseline\n");
            continue;
        }
        const Measure curl = RunMeasured(
            {"xargs", "-a", (dir / "urls.txt").string(), "-P", std::to_string(Workers), "-n", "1",
             "curl", "-s", "-o", "/dev/null", "--data", "padurl=" + padUrl + "&submit=Submit"});
        std::printf("%-6d %-16s %8.3f %8.3f %14.0f %12.1f%s\n", round, "xargs curl", curl.Wall,
                    curl.Wall / ideal, curl.Cpu / Sites * 1e6, curl.PeakRssKb / 1024.0,
                    curl.Status == 0 ? "" : "  (FAILED)");
        std::printf("       brevlon-submit / curl wall time: %.3f\n", ours.Wall / curl.Wall);
    }
    farm.Stop();
    std::filesystem::remove_all(dir);
    return 0;
}
