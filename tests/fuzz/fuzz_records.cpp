// Run records and reports as whoever can write the runs folder leaves them: the CSV reader
// round-trips through the writer, the duplicate guard reads any record without overflow or
// crash, and the exported web page carries no "<" of the data unescaped.
#include "run/RunHistory.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("brevlon-fuzz-records-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "runs");
        return dir;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    using namespace brevlon;

    // Every field the reader gives back is written and read back the same.
    const auto rows = ParseCsv(text);
    std::string again;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            again += (i > 0 ? "," : "") + CsvField(row[i]);
        }
        again += "\r\n";
    }
    if (ParseCsv(again) != rows) {
        __builtin_trap();
    }

    // The guard over a record with this text (after a record's heading, so that its rows are
    // read): any dates, any sizes.
    const auto runs = Folder() / "runs";
    {
        std::ofstream record(runs / "fuzzed.csv", std::ios::binary | std::ios::trunc);
        record << "Nr,Site,Submission,Result file,PAD address,Time,Details\r\n" << text;
    }
    (void)AcceptedWithin(runs, "http://a.example/pad.xml", 36500);

    // The exported page: no "<" from the data stands unescaped. Each field of the data begins
    // with a "<" and a mark no page of ours holds.
    const std::string mark = "<zq";
    std::vector<ReportRow> report;
    for (const auto& row : rows) {
        ReportRow r;
        r.Row = static_cast<int>(report.size()) + 1;
        r.Site = mark + (!row.empty() ? row[0] : "");
        r.Status = mark + (row.size() > 1 ? row[1] : "");
        r.Detail = mark + (row.size() > 2 ? row[2] : "");
        r.ResultFile = mark + (row.size() > 3 ? row[3] : "");
        report.push_back(std::move(r));
    }
    const auto page = Folder() / "report.html";
    WriteHtmlReport(page, mark + text, report);
    std::ifstream in(page, std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (html.find(mark) != std::string::npos) {
        __builtin_trap();
    }
    return 0;
}
