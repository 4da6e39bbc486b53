#include "ListSharingMode.h"

#include "CheckSitesMode.h"
#include "ConsoleRun.h"
#include "http/HttpClient.h"
#include "ini/Settings.h"
#include "ini/SiteList.h"
#include "ini/SiteListFile.h"
#include "sites/ListSharing.h"
#include "text/Integer.h"
#include "text/Text.h"

#include <ctime>
#include <iostream>

namespace brevlon::console {

namespace {

std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

} // namespace

int ExportSites(const Options& options) {
    const SiteList list = SiteList::Load(options.Sites);
    if (list.SiteCount() == 0) {
        std::cerr << "brevlon-submit: the site list " << options.Sites.string()
                  << " has no sites\n";
        return 2;
    }
    std::vector<int> rows;
    if (options.Rows.empty()) {
        for (int row = 1; row <= list.SiteCount(); ++row) {
            rows.push_back(row);
        }
    } else {
        rows = ParseRows(options.Rows, list.SiteCount());
    }
    std::vector<SiteEntry> entries;
    for (int row : rows) {
        entries.push_back(EntryOf(list, row));
    }
    try {
        WriteWholeFile(options.Export,
                       SiteListText(entries, {"Brevlon site list exported on " + Today() + ": " +
                                              std::to_string(entries.size()) + " sites"}));
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: the list was not exported: " << e.what() << "\n";
        return 2;
    }
    std::cout << "Exported " << entries.size() << " sites to " << options.Export.string() << "\n";
    return 0;
}

int ImportSites(const Options& options) {
    const Settings settings = Settings::Read(Paths().Settings);
    if (!TrustCertificates(options, settings)) {
        return 2;
    }
    HttpOptions http;
    http.ReadTimeout = std::chrono::seconds(options.Timeout);
    http.TotalTimeout = 4 * http.ReadTimeout;
    if (!options.ProxyServer.empty()) {
        http.ProxyServer = options.ProxyServer;
        http.ProxyPort = StrToIntDef(options.ProxyPort, 0);
    }
    HttpClient client(http);
    try {
        const std::filesystem::path list =
            options.DryRun ? options.Sites : WritableSiteList(Paths(), options.Sites);
        std::filesystem::path scratch = list;
        scratch += ".import";
        const SiteList theirs = ReadOtherList(options.Import, client, scratch);
        const ImportPlan plan = PlanImport(SiteList::Load(list), theirs);
        const int ours = SiteList::Load(list).SiteCount();
        std::cout << "New: " << plan.New.size() << ", changed: " << plan.Changed.size()
                  << ", same: " << plan.Same << "\n";
        for (std::size_t i = 0; i < plan.New.size(); ++i) {
            std::cout << "new\t" << VisibleControls(plan.New[i].Url) << "\t"
                      << (options.DryRun ? "would be site " : "site ")
                      << ours + 1 + static_cast<int>(i) << "\n";
        }
        std::vector<std::pair<int, SiteEntry>> replaced;
        for (const ImportPlan::Change& change : plan.Changed) {
            std::cout << "changed\tsite " << change.Row << "\t" << VisibleControls(change.Ours.Url)
                      << (options.Update ? (options.DryRun ? "\twould be replaced" : "\treplaced")
                                         : "\tleft as it is (--update replaces it)")
                      << "\n";
            for (const std::string& difference : change.Differences) {
                std::cout << "\t" << VisibleControls(difference) << "\n";
            }
            if (options.Update) {
                replaced.emplace_back(change.Row, change.Theirs);
            }
        }
        if (options.DryRun) {
            std::cout << "Nothing was written (--dry-run)\n";
            return 0;
        }
        if (plan.New.empty() && replaced.empty()) {
            std::cout << "Nothing to add to " << list.string() << "\n";
            return 0;
        }
        MergeSites(list, replaced, plan.New);
        std::cout << "Merged into " << list.string() << " (the list as it was: " << list.string()
                  << ".bak)\n";
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: nothing was imported: " << e.what() << "\n";
        return 2;
    }
    return 0;
}

} // namespace brevlon::console
