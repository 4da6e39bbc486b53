// Whole runs from the command line, without a display, side by side with curl sending the same
// POSTs to the same simulator (HTTP/1.0, one connection per site, 10 at a time: `curl -0 -Z
// --parallel-max 10`), curl saving each answer to a file of its own as Brevlon keeps them, and
// curl throwing them away. The programs take turns, the first of them changing every round, and
// each round starts once the connections of the one before have left TIME_WAIT, so that every
// program meets the same machine; the simulator runs in this process, and its CPU time is
// counted apart. Peak memory and context switches are the program's own, from wait4. Each
// comparison prints the per-round ratios' minimum, median and maximum.
//   console_run_bench [rounds] [sites] [parts] [slow sites]
//   (defaults: 5 rounds, 10,000 sites, parts 123, at 40 ms the smaller of the sites and 1,000)
// 1. Throughput at 0 ms latency: wall time, CPU and context switches per submission,
//    brevlon-submit against curl.
// 2. The same at 40 ms latency over http and https (the simulator's CA trusted with --cafile),
//    1,000 sites unless told.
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
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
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
    long Switches = 0;   // context switches, voluntary and not, of the program's threads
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
    m.Switches = usage.ru_nvcsw + usage.ru_nivcsw;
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

// A site list of `count` sites that all accept, at `url(path)`; and curl's config for the same,
// each answer to a file of its own in `answers`, and beside it (".null" added to its name) with
// every answer thrown away.
void WriteSites(const fs::path& file, const fs::path& curlConfig, const fs::path& answers,
                int count, const std::function<std::string(int, const std::string&)>& url) {
    std::ofstream sites(file);
    std::ofstream config(curlConfig);
    std::ofstream null(curlConfig.string() + ".null");
    sites << "[brevlon]\nsites=" << count << "\n";
    for (int i = 1; i <= count; ++i) {
        const std::string s = "site" + std::to_string(i);
        const std::string address = url(i, "/site/" + std::to_string(i) + "/accept");
        sites << s << "url=" << address << "\n"
              << s << "submit=" << address << "\n"
              << s << "parameters=padurl=<%padurl%>&submit=Submit\n"
              << s << "succes=" << brevlon::SiteFarm::Marker << "\n";
        config << "url = \"" << address << "\"\noutput = \""
               << (answers / (std::to_string(i) + ".html")).string() << "\"\n";
        null << "url = \"" << address << "\"\noutput = \"/dev/null\"\n";
    }
}

// The TCP connections to or from `port` in TIME_WAIT, by the kernel's tables.
int TimeWaits(unsigned short port) {
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", port);
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "06" && (local.ends_with(hex) || remote.ends_with(hex))) {
                ++count;
            }
        }
    }
    return count;
}

// Waits (70 s at most) until the last round's connections to `port` have left TIME_WAIT.
void Settle(unsigned short port) {
    const auto start = Clock::now();
    while (TimeWaits(port) > 0 && Clock::now() - start < std::chrono::seconds(70)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

// "min 0.95, median 1.00, max 1.04" of the per-round ratios.
std::string Spread(std::vector<double> ratios) {
    if (ratios.empty()) {
        return "no rounds";
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    const double median = n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    char text[96];
    std::snprintf(text, sizeof text, "min %.2f, median %.2f, max %.2f", ratios.front(), median,
                  ratios.back());
    return text;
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
    std::printf("%-6d %-22s %8.3f %12.0f %12.0f %10.1f %12.3f%s\n", round, program, m.Wall,
                m.Cpu / sites * 1e6, m.FarmCpu / sites * 1e6, m.PeakRssKb / 1024.0,
                static_cast<double>(m.Switches) / sites, m.Status == 0 ? "" : "  (FAILED)");
}

void PrintHeading() {
    std::printf("%-6s %-22s %8s %12s %12s %10s %12s\n", "round", "program", "wall s", "CPU us/post",
                "farm us/post", "RSS MiB", "switch/post");
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it comes: the waits are long
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int sites = argc > 2 ? std::max(10, std::atoi(argv[2])) : 10000;
    const std::string parts = argc > 3 ? argv[3] : "123";
    const int slowSites = argc > 4 ? std::max(10, std::atoi(argv[4])) : std::min(sites, 1000);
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
        return std::vector<std::string>{"curl",
                                        "-s",
                                        "--create-dirs",
                                        "-0",
                                        "-Z",
                                        "--parallel-max",
                                        std::to_string(Workers),
                                        "--data",
                                        Body,
                                        "-K",
                                        config.string()};
    };
    const auto fresh = [&] {
        fs::remove_all(dir / "results");
        fs::remove_all(dir / "runs");
        fs::remove_all(dir / "curl-answers");
    };

    // 1. Throughput with no latency: what each submission costs.
    if (parts.find('1') != std::string::npos) {
        brevlon::SiteFarm::Options options;
        options.Threads = 2;
        brevlon::SiteFarm farm(options);
        farm.Start();
        WriteSites(
            dir / "sites.ini", dir / "curl.cfg", dir / "curl-answers", sites,
            [&](int i, const std::string& path) { return farm.Url(path, farm.SiteHost(i)); });
        std::printf("1. %d sites, 0 ms latency, %d at a time\n", sites, Workers);
        PrintHeading();
        std::vector<double> wallFiles, cpuFiles, wallNull, cpuNull, rssFiles, switches;
        for (int round = 1; round <= rounds; ++round) {
            // Each program in turn, the first one changing every round.
            Measure m, files, null;
            const int programs = haveCurl ? 3 : 1;
            for (int turn = 0; turn < programs; ++turn) {
                Settle(farm.Port());
                switch ((turn + round) % programs) {
                case 0:
                    fresh();
                    m = RunMeasured(ours(dir / "sites.ini"), farm);
                    PrintRow(round, "brevlon-submit", m, sites);
                    break;
                case 1:
                    fresh();
                    files = RunMeasured(curl(dir / "curl.cfg"), farm);
                    PrintRow(round, "curl -Z, answer files", files, sites);
                    break;
                default:
                    null = RunMeasured(curl(dir / "curl.cfg.null"), farm);
                    PrintRow(round, "curl -Z, /dev/null", null, sites);
                    break;
                }
            }
            switches.push_back(static_cast<double>(m.Switches) / sites);
            if (haveCurl) {
                wallFiles.push_back(m.Wall / files.Wall);
                cpuFiles.push_back(m.Cpu / files.Cpu);
                rssFiles.push_back(static_cast<double>(m.PeakRssKb) /
                                   static_cast<double>(files.PeakRssKb));
                wallNull.push_back(m.Wall / null.Wall);
                cpuNull.push_back(m.Cpu / null.Cpu);
            }
        }
        std::printf("   brevlon-submit's context switches per submission: %s\n",
                    Spread(switches).c_str());
        if (haveCurl) {
            std::printf("   brevlon-submit / curl saving answers, %d rounds: wall %s; CPU per "
                        "submission %s; peak memory %s\n",
                        rounds, Spread(wallFiles).c_str(), Spread(cpuFiles).c_str(),
                        Spread(rssFiles).c_str());
            std::printf("   brevlon-submit / curl to /dev/null: wall %s; CPU per submission %s\n",
                        Spread(wallNull).c_str(), Spread(cpuNull).c_str());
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
        const int count = slowSites;
        WriteSites(
            dir / "slow.ini", dir / "slow.cfg", dir / "curl-answers", count,
            [&](int i, const std::string& path) { return farm.Url(path, farm.SiteHost(i)); });
        WriteSites(
            dir / "slow-https.ini", dir / "slow-https.cfg", dir / "curl-answers", count,
            [&](int i, const std::string& path) { return farm.TlsUrl(path, farm.SiteHost(i)); });
        const double ideal = (count / Workers) * 0.040;
        std::printf("\n2. %d sites, 40 ms latency, %d at a time: ideal %.2f s\n", count, Workers,
                    ideal);
        PrintHeading();
        std::vector<double> httpWall, httpsWall, httpsCpu, ideals;
        for (int round = 1; round <= rounds; ++round) {
            // Over http, then over https; within each, the programs swap order every round.
            Measure http, https, c, ct;
            for (int turn = 0; turn < (haveCurl ? 4 : 2); ++turn) {
                Settle(farm.Port());
                Settle(farm.TlsPort());
                const bool oursFirst = round % 2 == 1;
                const bool secure = turn >= 2 || (!haveCurl && turn == 1);
                const bool isOurs = haveCurl ? (turn % 2 == 0) == oursFirst : true;
                fresh();
                if (isOurs && !secure) {
                    http = RunMeasured(ours(dir / "slow.ini"), farm);
                    PrintRow(round, "brevlon-submit http", http, count);
                } else if (isOurs) {
                    https = RunMeasured(ours(dir / "slow-https.ini", {"--cafile", ca}), farm);
                    PrintRow(round, "brevlon-submit https", https, count);
                } else if (!secure) {
                    c = RunMeasured(curl(dir / "slow.cfg"), farm);
                    PrintRow(round, "curl -Z http", c, count);
                } else {
                    std::vector<std::string> tls = curl(dir / "slow-https.cfg");
                    tls.insert(tls.begin() + 1, {"--cacert", ca});
                    ct = RunMeasured(tls, farm);
                    PrintRow(round, "curl -Z https", ct, count);
                }
            }
            ideals.push_back(http.Wall / ideal);
            if (haveCurl) {
                httpWall.push_back(http.Wall / c.Wall);
                httpsWall.push_back(https.Wall / ct.Wall);
                httpsCpu.push_back(https.Cpu / ct.Cpu);
            }
        }
        std::printf("   brevlon-submit http / ideal: %s\n", Spread(ideals).c_str());
        if (haveCurl) {
            std::printf("   brevlon-submit / curl saving answers, %d rounds: http wall %s; https "
                        "wall %s, CPU %s\n",
                        rounds, Spread(httpWall).c_str(), Spread(httpsWall).c_str(),
                        Spread(httpsCpu).c_str());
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
            dir / "first.ini", dir / "first.cfg", dir / "curl-answers", sites,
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
