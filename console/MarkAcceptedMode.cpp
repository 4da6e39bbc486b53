// The marks go into a record of their own in the runs folder, with the PAD version that the last
// run of that address announced, so that a later release is still submitted.
#include "MarkAcceptedMode.h"

#include "CheckListingsMode.h"
#include "CheckSitesMode.h"
#include "run/RunHistory.h"

#include <iostream>

namespace brevlon::console {

int MarkAccepted(const Options& options) {
    const auto list = ListWithSites(options);
    if (!list) {
        return 2;
    }
    const std::vector<int> rows =
        ParseRows(options.MarkAccepted, list->SiteCount(), "--mark-accepted");
    const std::filesystem::path runsDir = options.Results.parent_path() / "runs";
    const std::string padUrl = PadUrlOrLastRun(options, runsDir);
    if (padUrl.empty()) {
        return 2;
    }
    std::vector<MarkedRow> marked;
    for (int row : rows) {
        marked.push_back({row, list->Cell(row, ColSite)});
    }
    const std::string version = LastPadVersion(runsDir, padUrl);
    const std::filesystem::path record = RecordMarkedAccepted(runsDir, padUrl, version, marked);
    for (const MarkedRow& row : marked) {
        std::cout << row.Row << " " << row.Site << ": " << DetailMarkedAccepted << "\n";
    }
    std::cout << marked.size() << " sites marked as having accepted " << padUrl
              << (version.empty() ? "" : " " + version) << ", in " << record.string() << "\n";
    return 0;
}

} // namespace brevlon::console
