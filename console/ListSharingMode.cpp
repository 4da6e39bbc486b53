#include "ListSharingMode.h"

#include "CheckSitesMode.h"
#include "ConsoleRun.h"
#include "files/WriteFile.h"
#include "http/HttpClient.h"
#include "ini/Settings.h"
#include "ini/SiteList.h"
#include "ini/SiteListFile.h"
#include "sites/CheckRecord.h"
#include "sites/ListSharing.h"
#include "text/Integer.h"
#include "text/Text.h"

#include <ctime>
#include <iostream>

namespace brevlon::console {

int ExportSites(const Options& options) {
    const std::optional<SiteList> loaded = ListWithSites(options);
    if (!loaded) {
        return 2;
    }
    const SiteList& list = *loaded;
    const std::vector<int> rows = RowsOf(options, list);
    std::vector<SiteEntry> entries;
    for (int row : rows) {
        entries.push_back(EntryOf(list, row));
    }
    try {
        WriteWholeFile(options.Export,
                       SiteListText(entries, {"Brevlon site list exported on " +
                                              LocalDate(std::time(nullptr)) + ": " +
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
    HttpClient client(ConnectionOptions(options));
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
