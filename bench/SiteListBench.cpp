// Building and keeping a site list, from the command line against the simulator at 40 ms
// latency, 10 sites at a time, each measure against its ideal: the requests the simulator
// received × the latency / 10 (what ten connections that each wait the latency per request
// cannot beat).
//   site_list_bench [rounds] [learned] [checked]   (defaults: 3 rounds, 200 sites, 1,000 sites)
// 1. Learning: `--learn-from` a file of home pages two links from their forms (three pages read
//    per site).
// 2. Checking: `--check-sites` on a list of form sites (one page read per site), and the same
//    list's run (the form page and the POST per site) beside it.
// 3. Listings: `--check-listings` on the same list, each site's search page read for the
//    program's name and for a word that cannot exist (two pages per site, and the PAD file).
#include "SiteFarm.h"
#include "Spawn.h"

#include <algorithm>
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

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Workers = 10;
constexpr std::chrono::milliseconds Latency{40};

struct Measure {
    double Wall = 0;
    double Cpu = 0;
    std::size_t Requests = 0;
    int Status = -1;
};

Measure RunMeasured(std::vector<std::string> args, brevlon::SiteFarm& farm) {
    brevlon::test::SpawnOptions quiet;
    quiet.Stdout = "/dev/null";
    quiet.Stderr = "/dev/null";
    farm.ClearRequests();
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
    m.Requests = farm.Requests().size();
    m.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m;
}

double Ideal(const Measure& m) {
    return static_cast<double>(m.Requests) * std::chrono::duration<double>(Latency).count() /
           Workers;
}

void Summary(const char* what, std::vector<double> ratios) {
    if (ratios.empty()) {
        return;
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("   %s / ideal: min %.2f, median %.2f, max %.2f\n", what, ratios.front(),
                ratios[ratios.size() / 2], ratios.back());
}

void Row(int round, const char* what, const Measure& m) {
    std::printf("%-6d %-16s %8.3f %8.3f %9zu %8.3f %7.2f%s\n", round, what, m.Wall, Ideal(m),
                m.Requests, m.Cpu, m.Wall / Ideal(m), m.Status <= 1 ? "" : "  (FAILED)");
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int learned = argc > 2 ? std::max(10, std::atoi(argv[2])) : 200;
    const int checked = argc > 3 ? std::max(10, std::atoi(argv[3])) : 1000;
    const fs::path self = fs::canonical("/proc/self/exe").parent_path();
    const std::string submit = (self / "brevlon-submit").string();
    const auto dir = fs::temp_directory_path() / "brevlon-site-list-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);

    brevlon::SiteFarm::Options options;
    options.Threads = 2;
    options.Latency = Latency;
    brevlon::SiteFarm farm(options);
    farm.Start();

    {
        std::ofstream addresses(dir / "addresses.txt");
        for (int i = 1; i <= learned; ++i) {
            addresses << farm.Url("/site/" + std::to_string(i) + "/form/home/", farm.SiteHost(i))
                      << "\n";
        }
        std::ofstream sites(dir / "sites.ini");
        sites << "[brevlon]\nsites=" << checked << "\n";
        for (int i = 1; i <= checked; ++i) {
            const std::string s = "site" + std::to_string(i);
            const std::string form =
                farm.Url("/site/" + std::to_string(i) + "/form/fields", farm.SiteHost(i));
            sites << s << "url=" << form << "\n"
                  << s << "form=" << form << "\n"
                  << s << "submit=\n"
                  << s << "parameters=padurl=<%padurl%>&program_name=<%pad:Program_Info/"
                  << "Program_Name%>&version=<%pad:Program_Info/Program_Version%>&email=<%pad:"
                  << "Company_Info/Contact_Info/Contact_Email%>\n"
                  << s << "succes=" << brevlon::SiteFarm::Marker << "\n"
                  << s << "listing="
                  << farm.Url("/site/" + std::to_string(i) + "/form/search", farm.SiteHost(i))
                  << "?q=<%pad:Program_Info/Program_Name%>&shows=current\n";
        }
    }
    const std::string results = (dir / "results").string();
    const std::string threads = std::to_string(Workers);

    std::printf("%d sites learned and %d checked, %lld ms latency, %d at a time\n", learned,
                checked, static_cast<long long>(Latency.count()), Workers);
    std::printf("%-6s %-16s %8s %8s %9s %8s %7s\n", "round", "measure", "wall s", "ideal s",
                "requests", "CPU s", "ratio");
    std::vector<double> learnRatios;
    std::vector<double> checkRatios;
    std::vector<double> runRatios;
    std::vector<double> checkToRun;
    std::vector<double> listingRatios;
    for (int round = 1; round <= rounds; ++round) {
        const Measure learn =
            RunMeasured({submit, "--sites", (dir / "none.ini").string(), "--learn-from",
                         (dir / "addresses.txt").string(), "--threads", threads},
                        farm);
        Row(round, "learn", learn);
        learnRatios.push_back(learn.Wall / Ideal(learn));
        // The check and the run alternate which goes first.
        const auto check = [&] {
            return RunMeasured({submit, "--sites", (dir / "sites.ini").string(), "--results",
                                results, "--check-sites", "--threads", threads},
                               farm);
        };
        const auto run = [&] {
            fs::remove_all(dir / "results");
            fs::remove_all(dir / "runs");
            return RunMeasured({submit, "--sites", (dir / "sites.ini").string(), "--results",
                                results, "--threads", threads, "--no-check", "--resubmit",
                                farm.Url("/pad.xml")},
                               farm);
        };
        Measure c;
        Measure r;
        if (round % 2 == 1) {
            c = check();
            r = run();
        } else {
            r = run();
            c = check();
        }
        Row(round, "check-sites", c);
        Row(round, "run (same list)", r);
        checkRatios.push_back(c.Wall / Ideal(c));
        runRatios.push_back(r.Wall / Ideal(r));
        checkToRun.push_back(c.Wall / r.Wall);
        const Measure listings =
            RunMeasured({submit, "--sites", (dir / "sites.ini").string(), "--results", results,
                         "--check-listings", "--threads", threads, farm.Url("/pad.xml")},
                        farm);
        Row(round, "check-listings", listings);
        listingRatios.push_back(listings.Wall / Ideal(listings));
    }
    Summary("learning", learnRatios);
    Summary("checking", checkRatios);
    Summary("the run", runRatios);
    Summary("listings", listingRatios);
    std::sort(checkToRun.begin(), checkToRun.end());
    std::printf("   checking / the run's wall time: median %.2f\n",
                checkToRun[checkToRun.size() / 2]);
    fs::remove_all(dir);
    return 0;
}
