// Benchmarks of the foundation: loading a large site list and encoding a typical form.
#include "BenchSiteList.h"
#include "FormPage.h"
#include "forms/HtmlPage.h"
#include "http/ParameterEncoding.h"
#include "ini/SiteList.h"
#include "pad/PadFile.h"
#include "run/RunHistory.h"
#include "run/SubmissionRun.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

// Generated files, removed when the benchmark program ends.
struct GeneratedFiles {
    std::map<int, std::filesystem::path> paths;
    ~GeneratedFiles() {
        for (const auto& [count, path] : paths) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    }
};

// A site list of `count` sites with realistic key lengths, written once per size.
std::filesystem::path SiteFile(int count) {
    static GeneratedFiles files;
    auto& path = files.paths[count];
    if (path.empty()) {
        path = std::filesystem::temp_directory_path() /
               ("brevlon-bench-sites-" + std::to_string(count) + ".ini");
        bench::WriteSiteList(path, count);
    }
    return path;
}

void BM_LoadSiteList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto path = SiteFile(count);
    for (auto _ : state) {
        brevlon::SiteList list = brevlon::SiteList::Load(path);
        benchmark::DoNotOptimize(list);
        if (list.SiteCount() != count) {
            state.SkipWithError("wrong site count");
        }
    }
    state.SetComplexityN(count);
    state.counters["sites/s"] = benchmark::Counter(static_cast<double>(count),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoadSiteList)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_EncodeParameters(benchmark::State& state) {
    const std::string filled =
        "padurl=http://www.author.example/downloads/my app/brevlon_pad.xml&email=author@"
        "example.com&name=My App+Co&category=Utilities&agree=yes&submit=Submit PAD";
    for (auto _ : state) {
        benchmark::DoNotOptimize(brevlon::EncodeParameters(filled));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * filled.size()));
}
BENCHMARK(BM_EncodeParameters);

// The PAD check of a typical PAD file of about 10 KB (the test's clean file, its descriptions
// grown), after the rules are compiled; the first check in a process also compiles them.
void BM_CheckPadFile(benchmark::State& state) {
    std::ifstream in(BREVLON_TESTS_DIR "/pad/clean-3.11.xml", std::ios::binary);
    std::string pad{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string description = "A sample tool for the tests &amp; nothing else.";
    std::string longer;
    while (longer.size() + description.size() < 1900) {
        longer += description + " ";
    }
    pad.replace(pad.find(description), description.size(), longer);
    while (pad.size() < 10 * 1024) {
        pad.insert(pad.find("</XML_DIZ_INFO>"), "  <!-- " + std::string(200, '-') + " -->\n");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(brevlon::CheckPadFile(pad, "http://tools.example.com/pad.xml"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pad.size()));
}
BENCHMARK(BM_CheckPadFile)->Unit(benchmark::kMicrosecond);

// The history read before a run: `records` records of 10,000 rows each in the window, for the
// PAD address being submitted (arg 1 = 1) or for earlier releases' addresses (0), against none.
void BM_AcceptedWithin(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const bool same = state.range(1) == 1;
    const auto dir = std::filesystem::temp_directory_path() / "brevlon-bench-history";
    std::filesystem::remove_all(dir);
    const auto now = brevlon::WallClock::now();
    for (int r = 0; r < records; ++r) {
        const std::string pad = same ? "http://tools.example.com/pad.xml"
                                     : "http://tools.example.com/pad-" + std::to_string(r) + ".xml";
        brevlon::RunRecord record(dir, pad, now - std::chrono::minutes(10 * (r + 1)));
        for (int row = 1; row <= 10000; ++row) {
            record.Add(row, "http://site" + std::to_string(row) + ".example/",
                       row % 3 == 0 ? brevlon::StatusFailed : brevlon::StatusSucceeded, "",
                       "HTTP 200, 1234 bytes", now - std::chrono::minutes(10 * (r + 1)));
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            brevlon::AcceptedWithin(dir, "http://tools.example.com/pad.xml", 7, now));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AcceptedWithin)
    ->Args({0, 0})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Unit(benchmark::kMillisecond);

// A run's record as its rows end: each line handed to the system at once, which is what a
// killed run needs to keep the rows it finished (arg 1), against the same lines left in the
// stream's buffer until it fills (arg 0). No fsync either way.
void BM_RecordLines(benchmark::State& state) {
    const bool eachLine = state.range(0) == 1;
    const auto dir = std::filesystem::temp_directory_path() / "brevlon-bench-record";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string site = "http://www.download-site-1.example/";
    const std::string pad = "http://tools.example.com/pad.xml";
    int row = 0;
    if (eachLine) {
        brevlon::RunRecord record(dir, pad);
        for (auto _ : state) {
            record.Add(++row, site, brevlon::StatusSucceeded, "", "HTTP 200, 1234 bytes");
        }
    } else {
        std::ofstream out(dir / "buffered.csv", std::ios::binary);
        for (auto _ : state) {
            out << ++row << "," << brevlon::CsvField(site) << "," << brevlon::StatusSucceeded
                << ",," << brevlon::CsvField(pad) << ","
                << brevlon::LocalTimeText(brevlon::WallClock::now()) << ","
                << brevlon::CsvField("HTTP 200, 1234 bytes") << "\r\n";
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RecordLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

// The form reader on a 100 KB page: what every row of the form road pays once.
void BM_ReadFormPage(benchmark::State& state) {
    const std::string page = bench::HundredKbFormPage();
    for (auto _ : state) {
        auto read = brevlon::ReadHtmlPage(page, "text/html", "http://s.example/add");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadFormPage)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
