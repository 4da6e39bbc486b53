// Submission throughput and memory against the local site simulator:
//   1. 1,000 submissions, 40 ms latency per answer, 10 workers at a time, each finished worker
//      replaced by a new one: wall time against the ideal (100 rounds x 40 ms) and CPU time per
//      submission;
//   2. ten workers at once each receiving a 60 MB answer: peak memory of the process;
//   2b. 1,000 form sites (a GET of the form page and a POST of its form on one kept-alive
//      connection), 40 ms latency, 10 at a time, side by side with 1,000 plain sites: wall time
//      against the ideal (100 rounds x 2 x 40 ms) and CPU per submission against plain sites;
//      and the CPU time to read a 100 KB form page;
//   3. the cost of one https submission on loopback, one after the other: with the process's
//      shared TLS context (trust store loaded once, sessions resumed) against a context made
//      for each submission, and plain http as the floor.
#include "FormPage.h"
#include "SiteFarm.h"
#include "forms/HtmlPage.h"
#include "http/HttpClient.h"
#include "http/TlsContext.h"
#include "run/PostThread.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace {

using namespace brevlon;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakMemoryKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs `count` submissions to `path`, `parallel` at a time; returns the successes. With
// `form`, `path` is the form page of each site.
int RunSubmissions(const SiteFarm& farm, const std::filesystem::path& results,
                   const std::string& path, int count, int parallel, bool form = false) {
    PlainMainThreadQueue queue;
    int next = 1;
    int active = 0;
    int successes = 0;
    std::function<void()> start = [&] {
        const int row = next++;
        auto* worker =
            new TPostThread(queue, row, farm.Url("/site/" + std::to_string(row) + path),
                            "http://www.example.com/pad.xml", "padurl=<%padurl%>&submit=Submit",
                            (results / (std::to_string(row) + ".html")).string(), SiteFarm::Marker,
                            false, "", 0, 17500, 60000);
        if (form) {
            worker->FormUrl = worker->SubmitUrl;
            worker->SubmitUrl.clear();
        }
        worker->FreeOnTerminate = true;
        worker->OnTerminate = [&](TThread& t) {
            --active;
            successes += static_cast<TPostThread&>(t).Success ? 1 : 0;
            if (next <= count) {
                start();
            }
        };
        ++active;
        worker->Resume();
    };
    while (next <= count && active < parallel) {
        start();
    }
    while (active > 0) {
        queue.WaitForMessages(std::chrono::milliseconds(100));
        queue.ProcessMessages();
    }
    return successes;
}

// Wall and CPU time of one POST to `url`, averaged over `count`, one after the other. With
// `freshContext` every POST gets a TLS context of its own, as if none were shared.
void TimeSerialPosts(const char* label, const std::string& url, int count, bool freshContext,
                     const std::shared_ptr<TlsContext>& trust) {
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    int ok = 0;
    for (int i = 0; i < count; ++i) {
        HttpOptions options;
        options.Tls = freshContext ? std::make_shared<TlsContext>(trust->ExtraCaFile()) : trust;
        HttpClient client(options);
        std::string answer;
        client.Post(url, "padurl=http://www.example.com/pad.xml",
                    [&](std::string_view piece) { answer.append(piece); });
        ok += answer.find(SiteFarm::Marker) != std::string::npos ? 1 : 0;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    std::printf("  %-34s %8.0f us wall, %8.0f us CPU per POST (%d/%d accepted)\n", label,
                wall / count * 1e6, cpu / count * 1e6, ok, count);
}

} // namespace

int main() {
    const auto results = std::filesystem::temp_directory_path() / "brevlon-bench-results";
    std::filesystem::create_directories(results);

    {
        SiteFarm::Options options;
        options.Latency = std::chrono::milliseconds(40);
        SiteFarm farm(options);
        farm.Start();
        const double cpu0 = CpuSeconds();
        const auto t0 = Clock::now();
        const int ok = RunSubmissions(farm, results, "/accept", 1000, 10);
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = CpuSeconds() - cpu0; // includes the simulator's share
        std::printf("1000 submissions, 40 ms latency, 10 workers: %d succeeded\n", ok);
        std::printf("  wall %.3f s, ideal 4.000 s, ratio %.3f\n", wall, wall / 4.0);
        std::printf("  CPU %.1f us per submission (client and simulator together)\n",
                    cpu / 1000 * 1e6);
        std::printf("  most requests answered at once: %d\n", farm.MaxConcurrent());
    }
    {
        SiteFarm::Options options;
        options.Latency = std::chrono::milliseconds(40);
        SiteFarm farm(options);
        farm.Start();
        std::printf("1000 form sites against 1000 plain sites, 40 ms latency, 10 workers "
                    "(CPU: client and simulator together):\n");
        double plainCpu = 0;
        for (const bool form : {false, true}) {
            const double cpu0 = CpuSeconds();
            const auto t0 = Clock::now();
            const int ok =
                RunSubmissions(farm, results, form ? "/form/token" : "/accept", 1000, 10, form);
            const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
            const double cpu = CpuSeconds() - cpu0;
            const double ideal = form ? 8.0 : 4.0;
            std::printf("  %-6s %4d succeeded, wall %.3f s, ideal %.3f s, ratio %.3f, CPU %.1f us "
                        "per submission",
                        form ? "form" : "plain", ok, wall, ideal, wall / ideal, cpu / 1000 * 1e6);
            if (form) {
                std::printf(" (%.2f x plain)", cpu / plainCpu);
            }
            std::printf("\n");
            plainCpu = cpu;
        }
    }
    {
        const std::string page = bench::HundredKbFormPage();
        constexpr int rounds = 200;
        const double cpu0 = CpuSeconds();
        std::size_t forms = 0;
        for (int i = 0; i < rounds; ++i) {
            forms += ReadHtmlPage(page, "text/html", "http://s.example/add").Forms.size();
        }
        const double cpu = CpuSeconds() - cpu0;
        std::printf("reading a %zu KB form page: %.3f ms CPU (%zu forms)\n", page.size() / 1024,
                    cpu / rounds * 1e3, forms / rounds);
    }
    {
        SiteFarm farm(SiteFarm::Options{});
        farm.Start();
        const long before = PeakMemoryKb();
        const auto t0 = Clock::now();
        const int ok = RunSubmissions(farm, results, "/huge?mb=60", 10, 10);
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("10 workers x 60 MiB answers: %d succeeded in %.2f s\n", ok, wall);
        std::printf("  peak resident memory %ld MiB (before: %ld MiB)\n", PeakMemoryKb() / 1024,
                    before / 1024);
    }
    {
        SiteFarm::Options options;
        options.Tls = true;
        SiteFarm farm(options);
        farm.Start();
        const auto ca = results / "farm-ca.pem";
        std::ofstream(ca) << farm.CaCertificate();
        const auto trust = std::make_shared<TlsContext>(ca);
        constexpr int count = 300;
        std::printf("%d POSTs one after the other, no latency (client and simulator together):\n",
                    count);
        TimeSerialPosts("http", farm.Url("/accept"), count, false, trust);
        TimeSerialPosts("https, shared context", farm.TlsUrl("/accept"), count, false, trust);
        TimeSerialPosts("https, a context per submission", farm.TlsUrl("/accept"), count, true,
                        trust);
    }
    std::filesystem::remove_all(results);
    return 0;
}
