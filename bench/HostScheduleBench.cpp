// One submission at a time per host, at a site's usual latency: 1,000 sites at 40 ms, 10 at a
// time, with no pause between two submissions to one host, run by the run's own controller.
//   host_bench [rounds]   (default 3)
// Side by side, in alternating order: the sites on 100 hosts (ten rows each, one host's rows
// together, as lists that name one company's directories have them) and the same sites each on
// a host of its own, where the host rule never holds a row back. Each against the ideal: the
// 100 rounds of 10 submissions that 10 threads cannot beat (100 x 40 ms).
#include "SiteFarm.h"
#include "ini/SiteList.h"
#include "run/SubmissionRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace brevlon;
using Clock = std::chrono::steady_clock;

constexpr int Sites = 1000;
constexpr int Workers = 10;
constexpr std::chrono::milliseconds Latency{40};

class QuietView : public RunView {
public:
    void StatusChanged(int) override {}
};

// A list of `Sites` sites, `perHost` rows to a host, one host's rows together.
fs::path WriteList(const fs::path& dir, const SiteFarm& farm, int perHost) {
    const fs::path file = dir / ("sites-" + std::to_string(perHost) + ".ini");
    std::ofstream out(file);
    out << "[brevlon]\nsites=" << Sites << "\n";
    for (int i = 1; i <= Sites; ++i) {
        const std::string s = "site" + std::to_string(i);
        const std::string url = farm.Url("/site/" + std::to_string(i) + "/accept",
                                         SiteFarm::SiteHost((i - 1) / perHost + 1));
        out << s << "url=" << url << "\n"
            << s << "submit=" << url << "\n"
            << s << "parameters=padurl=<%padurl%>&submit=Submit\n"
            << s << "succes=" << SiteFarm::Marker << "\n";
    }
    return file;
}

struct Measure {
    double Wall = 0;
    int Succeeded = 0;
};

Measure Run(const fs::path& list, const fs::path& results) {
    SiteList sites = SiteList::Load(list);
    QuietView view;
    PlainMainThreadQueue queue;
    SubmissionRun run(sites, view, queue);
    RunInputs inputs;
    inputs.PadUrl = "http://www.example.com/pad.xml";
    inputs.Threads = Workers;
    inputs.ResultsDir = results;
    inputs.HostDelay = std::chrono::milliseconds::zero();
    const auto start = Clock::now();
    run.Start(inputs);
    while (run.Running()) {
        queue.WaitForMessages(std::chrono::milliseconds(100));
        queue.ProcessMessages();
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(), run.SuccessCount};
}

void Summary(const char* what, std::vector<double> ratios) {
    std::sort(ratios.begin(), ratios.end());
    std::printf("   %s / ideal: min %.3f, median %.3f, max %.3f\n", what, ratios.front(),
                ratios[ratios.size() / 2], ratios.back());
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const auto dir = fs::temp_directory_path() / "brevlon-host-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    SiteFarm::Options options;
    options.Threads = 2;
    options.Latency = Latency;
    SiteFarm farm(options);
    farm.Start();
    const fs::path shared = WriteList(dir, farm, 10);
    const fs::path own = WriteList(dir, farm, 1);
    const double ideal =
        static_cast<double>(Sites / Workers) * std::chrono::duration<double>(Latency).count();

    std::printf("%d sites, %lld ms latency, %d at a time, no pause per host: ideal %.2f s\n", Sites,
                static_cast<long long>(Latency.count()), Workers, ideal);
    std::printf("%-6s %-22s %8s %10s %7s\n", "round", "sites on", "wall s", "succeeded", "ratio");
    std::vector<double> sharedRatios;
    std::vector<double> ownRatios;
    for (int round = 1; round <= rounds; ++round) {
        // The order swaps every round, so that neither always runs on a warmer machine.
        for (int turn = 0; turn < 2; ++turn) {
            const bool sharedTurn = (turn == 0) == (round % 2 == 1);
            fs::remove_all(dir / "results");
            const Measure m = Run(sharedTurn ? shared : own, dir / "results");
            std::printf("%-6d %-22s %8.3f %10d %7.3f\n", round,
                        sharedTurn ? "100 hosts" : "1,000 hosts (own)", m.Wall, m.Succeeded,
                        m.Wall / ideal);
            (sharedTurn ? sharedRatios : ownRatios).push_back(m.Wall / ideal);
        }
    }
    Summary("100 hosts", sharedRatios);
    Summary("1,000 hosts", ownRatios);
    farm.Stop();
    fs::remove_all(dir);
    return 0;
}
