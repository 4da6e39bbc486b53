// Whole runs from the command line, without a display, side by side with curl sending the same
// POSTs to the same simulator (HTTP/1.0, one connection per site, 10 at a time: `curl -0 -Z
// --parallel-max 10`). Each measure alternates the two programs round by round, so both meet the
// same machine; the simulator runs in this process, and its CPU time is counted apart.
//   console_run_bench [rounds] [sites] [parts]   (defaults: 5 rounds, 10,000 sites, parts 123)
// 1. Throughput at 0 ms latency: wall time and CPU per submission, brevlon-submit against curl.
// 2. The same at 40 ms latency over http and https (the simulator's CA trusted with --cafile).
// 3. Start to the first submission: a run with no history against one with 20 earlier records
//    of as many rows each, all in the skip window and naming the same PAD address; with the
//    address check before the run, as usual, and without it.
// Without curl, or with a curl too old for -Z, the comparisons are skipped with a note.
#include "SiteFarm.h"
#include "Spawn.h"
#include "run/RunHistory.h"
#include "run/SubmissionRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Workers = 10;
const std::string PadUrl = "http://www.example.com/pad.xml";
const std::string Body = "padurl=" + PadUrl + "&submit=Submit";

double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// This process's CPU so far: the simulator's threads, as the rest of it waits.
double OwnCpu() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

struct Measure {
    double Wall = 0;     // seconds
    double Cpu = 0;      // seconds, user + system, of the program (and its children)
    double FarmCpu = 0;  // seconds of the simulator's CPU meanwhile
    double FirstMs = -1; // start to the first request the simulator received
    long PeakRssKb = 0;  // the largest single process
    int Status = -1;
};

// Runs a program with its output dropped and measures it through wait4.
Measure RunMeasured(std::vector<std::string> args, brevlon::SiteFarm& farm) {
    brevlon::test::SpawnOptions quiet;
    quiet.Stderr = "/dev/null";
    farm.ClearRequests();
    Measure m;
    const double farmBefore = OwnCpu();
    const auto start = Clock::now();
    const pid_t pid = brevlon::test::Spawn(std::move(args), quiet);
    if (pid <= 0) {
        return m;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.Wall = std::chrono::duration<double>(Clock::now() - start).count();
    m.FarmCpu = OwnCpu() - farmBefore;
    m.Cpu = CpuSeconds(usage);
    m.PeakRssKb = usage.ru_maxrss;
    m.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The first submission: a POST (the address check before it is a GET).
    std::optional<Clock::time_point> first;
    for (const auto& request : farm.Requests()) {
        if (request.Raw.starts_with("POST ") && (!first || request.Received < *first)) {
            first = request.Received;
        }
    }
    if (first) {
        m.FirstMs = std::chrono::duration<double, std::milli>(*first - start).count();
    }
    return m;
}

// A site list of `count` sites that all accept, at `url(path)`; and curl's config for the same.
void WriteSites(const fs::path& file, const fs::path& curlConfig, int count,
                const std::function<std::string(int, const std::string&)>& url) {
    std::ofstream sites(file);
    std::ofstream config(curlConfig);
    sites << "[brevlon]\nsites=" << count << "\n";
    for (int i = 1; i <= count; ++i) {
        const std::string s = "site" + std::to_string(i);
        const std::string address = url(i, "/site/" + std::to_string(i) + "/accept");
        sites << s << "url=" << address << "\n"
              << s << "submit=" << address << "\n"
              << s << "parameters=padurl=<%padurl%>&submit=Submit\n"
              << s << "succes=" << brevlon::SiteFarm::Marker << "\n";
        config << "url = \"" << address << "\"\noutput = \"/dev/null\"\n";
    }
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintRow(int round, const char* program, const Measure& m, int sites) {
    std::printf("%-6d %-22s %8.3f %12.0f %12.0f %10.1f%s\n", round, program, m.Wall,
                m.Cpu / sites * 1e6, m.FarmCpu / sites * 1e6, m.PeakRssKb / 1024.0,
                m.Status == 0 ? "" : "  (FAILED)");
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int sites = argc > 2 ? std::max(10, std::atoi(argv[2])) : 10000;
    const std::string parts = argc > 3 ? argv[3] : "123";
    const fs::path self = fs::canonical("/proc/self/exe").parent_path();
    const std::string submit = (self / "brevlon-submit").string();
    const auto dir = fs::temp_directory_path() / "brevlon-console-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string results = (dir / "results").string();
    const bool haveCurl = std::system("curl -Z --parallel-max 1 --version >/dev/null 2>&1") == 0;
    if (!haveCurl) {
        std::printf("curl with -Z is not installed: the runs are measured without a baseline\n");
    }
    const auto ours = [&](const fs::path& list, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {
            submit,  "--sites",   list.string(),           "--results",
            results, "--threads", std::to_string(Workers), "--no-check"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(PadUrl);
        return args;
    };
    const auto curl = [&](const fs::path& config) {
        return std::vector<std::string>{
            "curl",   "-s", "-0", "-Z",           "--parallel-max", std::to_string(Workers),
            "--data", Body, "-K", config.string()};
    };
    const auto fresh = [&] {
        fs::remove_all(dir / "results");
        fs::remove_all(dir / "runs");
    };

    // 1. Throughput with no latency: what each submission costs.
    if (parts.find('1') != std::string::npos) {
        brevlon::SiteFarm::Options options;
        options.Threads = 2;
        brevlon::SiteFarm farm(options);
        farm.Start();
        WriteSites(dir / "sites.ini", dir / "curl.cfg", sites, [&](int i, const std::string& path) {
            return farm.Url(path, farm.SiteHost(i));
        });
        std::printf("1. %d sites, 0 ms latency, %d at a time\n", sites, Workers);
        std::printf("%-6s %-22s %8s %12s %12s %10s\n", "round", "program", "wall s", "CPU us/post",
                    "farm us/post", "RSS MiB");
        std::vector<double> wallRatio;
        std::vector<double> cpuRatio;
        for (int round = 1; round <= rounds; ++round) {
            fresh();
            const Measure m = RunMeasured(ours(dir / "sites.ini"), farm);
            PrintRow(round, "brevlon-submit", m, sites);
            if (!haveCurl) {
                continue;
            }
            const Measure c = RunMeasured(curl(dir / "curl.cfg"), farm);
            PrintRow(round, "curl -Z", c, sites);
            wallRatio.push_back(m.Wall / c.Wall);
            cpuRatio.push_back(m.Cpu / c.Cpu);
        }
        if (haveCurl) {
            std::printf("   brevlon-submit / curl, median of %d rounds: wall %.2f, CPU per "
                        "submission %.2f\n",
                        rounds, Median(wallRatio), Median(cpuRatio));
        }
        farm.Stop();
    }

    // 2. With a site's usual latency, over http and https.
    if (parts.find('2') != std::string::npos) {
        brevlon::SiteFarm::Options options;
        options.Latency = std::chrono::milliseconds(40);
        options.Tls = true;
        options.Threads = 2;
        brevlon::SiteFarm farm(options);
        farm.Start();
        const std::string ca = (dir / "ca.pem").string();
        std::ofstream(ca) << farm.CaCertificate();
        const int count = std::min(sites, 1000);
        WriteSites(dir / "slow.ini", dir / "slow.cfg", count, [&](int i, const std::string& path) {
            return farm.Url(path, farm.SiteHost(i));
        });
        WriteSites(
            dir / "slow-https.ini", dir / "slow-https.cfg", count,
            [&](int i, const std::string& path) { return farm.TlsUrl(path, farm.SiteHost(i)); });
        const double ideal = (count / Workers) * 0.040;
        std::printf("\n2. %d sites, 40 ms latency, %d at a time: ideal %.2f s\n", count, Workers,
                    ideal);
        std::printf("%-6s %-22s %8s %12s %12s %10s\n", "round", "program", "wall s", "CPU us/post",
                    "farm us/post", "RSS MiB");
        for (int round = 1; round <= std::min(rounds, 2); ++round) {
            fresh();
            const Measure http = RunMeasured(ours(dir / "slow.ini"), farm);
            PrintRow(round, "brevlon-submit http", http, count);
            fresh();
            const Measure https = RunMeasured(ours(dir / "slow-https.ini", {"--cafile", ca}), farm);
            PrintRow(round, "brevlon-submit https", https, count);
            if (!haveCurl) {
                continue;
            }
            const Measure c = RunMeasured(curl(dir / "slow.cfg"), farm);
            PrintRow(round, "curl -Z http", c, count);
            std::vector<std::string> tls = curl(dir / "slow-https.cfg");
            tls.insert(tls.begin() + 1, {"--cacert", ca});
            const Measure ct = RunMeasured(tls, farm);
            PrintRow(round, "curl -Z https", ct, count);
            std::printf("       wall against curl: http %.2f, https %.2f\n", http.Wall / c.Wall,
                        https.Wall / ct.Wall);
        }
        farm.Stop();
    }

    // 3. Start to the first submission, with and without a history to read first.
    if (parts.find('3') != std::string::npos) {
        brevlon::SiteFarm::Options options;
        options.Threads = 2;
        brevlon::SiteFarm farm(options);
        farm.Start();
        WriteSites(
            dir / "first.ini", dir / "first.cfg", sites,
            [&](int i, const std::string& path) { return farm.Url(path, farm.SiteHost(i)); });
        const fs::path history = dir / "history";
        const std::string padUrl = farm.Url("/pad.xml");
        const auto now = brevlon::WallClock::now();
        for (int r = 0; r < 20; ++r) {
            // Earlier runs of the same PAD address, to sites the list no longer holds: every
            // line is read, and none keeps a site from this run.
            const auto when = now - std::chrono::hours(6 * (r + 1));
            brevlon::RunRecord record(history, padUrl, when);
            for (int row = 1; row <= sites; ++row) {
                record.Add(row, "http://gone" + std::to_string(row) + ".example/",
                           row % 3 == 0 ? brevlon::StatusFailed : brevlon::StatusSucceeded, "",
                           "HTTP 200, 1234 bytes", when);
            }
        }
        // The run as it usually starts, with the address check (of the simulator's PAD file),
        // and without it.
        const auto run = [&](bool check) {
            std::vector<std::string> args = {submit, "--sites", (dir / "first.ini").string()};
            for (const std::string& more : {std::string("--results"), results,
                                            std::string("--threads"), std::to_string(Workers)}) {
                args.push_back(more);
            }
            if (!check) {
                args.push_back("--no-check");
            }
            args.push_back(padUrl);
            return args;
        };
        std::printf("\n3. start to the first submission, %d sites\n", sites);
        std::printf("%-6s %-30s %12s\n", "round", "history", "first ms");
        for (const bool check : {false, true}) {
            std::vector<double> none;
            std::vector<double> twenty;
            const std::string how = check ? ", address checked" : ", no check";
            for (int round = 1; round <= rounds; ++round) {
                fresh();
                const Measure a = RunMeasured(run(check), farm);
                std::printf("%-6d %-30s %12.1f%s\n", round, ("none" + how).c_str(), a.FirstMs,
                            a.Status == 0 ? "" : "  (FAILED)");
                fresh();
                fs::copy(history, dir / "runs", fs::copy_options::recursive);
                const Measure b = RunMeasured(run(check), farm);
                std::printf("%-6d %-30s %12.1f%s\n", round, ("20 records" + how).c_str(), b.FirstMs,
                            b.Status == 0 ? "" : "  (FAILED)");
                none.push_back(a.FirstMs);
                twenty.push_back(b.FirstMs);
            }
            std::printf("   with 20 records / with none%s, medians: %.2f\n", how.c_str(),
                        Median(twenty) / Median(none));
        }
        farm.Stop();
    }
    fs::remove_all(dir);
    return 0;
}
