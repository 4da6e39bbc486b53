// The road before a run, one for both front ends: the settings, the site list, the trusted
// certificates, the results folder, the proxy test and the address check, the PAD check, and
// the guard against submitting again to sites that accepted the same PAD address lately.
#pragma once

#include "checks/ConnectionChecks.h"
#include "files/DataPaths.h"
#include "ini/Settings.h"
#include "ini/SiteList.h"
#include "run/RunHistory.h"
#include "run/SubmissionRun.h"

#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brevlon {

// The steps, in the order a front end walks them (each front end says what went wrong in its
// own way, and stops there):
//   Trust, MakeFolders, CheckConnection, CheckPad (when PadCheckWanted), FillIn, ReadCookies,
//   RecentAcceptances (a run of the whole list or of chosen rows; not a site being tried).
// The settings and the site list are given: the console reads them for the run, the window
// has them already.
class BeforeRun {
public:
    // `folders` are where the run writes (results, runs); `sites` the list of the run, read
    // at each step (the window reloads it in place).
    BeforeRun(MainThreadQueue& mainThread, const Settings& settings, DataPaths folders,
              const SiteList& sites);

    const Settings& Setup() const { return settings_; }
    const DataPaths& Folders() const { return folders_; }
    DataPaths& Folders() { return folders_; }
    ProxyTest& Proxy() { return *proxy_; }

    // Starts reading the runs' records for `padUrl` on a thread of its own, so that a long
    // history delays nothing; RecentAcceptances takes what it read.
    void ReadHistoryAside(const std::string& padUrl);

    // Makes https trust the certificates of `caFile`, else of settings.ini's cafile (beside
    // settings.ini), once. Raises TlsSetupError when that file cannot be used.
    void Trust(const std::filesystem::path& caFile = {});
    // The certificates file Trust reads: `caFile`, else `settings`' cafile beside
    // `settingsFile`; empty when neither names one.
    static std::filesystem::path TrustedFile(const std::filesystem::path& caFile,
                                             const Settings& settings,
                                             const std::filesystem::path& settingsFile);

    // The folders the run writes to, made and tried now: one that cannot be made or written
    // raises with the reason, before anything is sent.
    void MakeFolders() const;

    struct Connection {
        std::string ProxyPort;      // the port as typed: a text that is no integer raises
        bool CheckAddress = true;   // off: the PAD address is taken as it is
        std::string AlsoParameters; // a template beyond the list's whose PAD fields are wanted
        const std::atomic<bool>* Cancel = nullptr; // set: the checks under way give up
    };
    // The proxy test (when the run goes through the proxy), the sample address and the
    // address check of `inputs`, the PAD file fetched in the same request when the address is
    // checked or the entries fill in PAD fields. The first that fails is returned.
    std::optional<CheckFailure> CheckConnection(const RunInputs& inputs,
                                                const Connection& connection);

    // Whether the PAD file is checked before a run ("padcheck" of settings.ini).
    bool PadCheckWanted() const { return settings_.PadCheck; }
    // The PAD check of the file CheckConnection fetched.
    PadCheck CheckPad(const std::string& padUrl) const;

    // What the run sends that the fetched file gives: its program's name and version, and the
    // values of the PAD fields the entries (and `alsoParameters`) name; null Pad when none do.
    void FillIn(RunInputs& inputs, const std::string& alsoParameters = {}) const;

    // The user's cookies that the run sends, from `cookies`. Raises std::runtime_error naming
    // the file when it exists and cannot be read.
    static void ReadCookies(RunInputs& inputs, const std::filesystem::path& cookies);

    // The sites of the run that accepted this PAD address (and version) within skipdays.
    struct Recent {
        std::map<int, std::string> Skip;     // row -> "Accepted on <date>"
        int InRun = 0;                       // the sites of the run
        std::vector<std::string> PassedOver; // why run records were passed over
    };
    Recent RecentAcceptances(const RunInputs& inputs);

private:
    bool UsesPadFields(const std::string& alsoParameters) const;

    Settings settings_;
    DataPaths folders_;
    const SiteList& sites_;
    std::unique_ptr<ProxyTest> proxy_;
    bool trusted_ = false;
    FetchedPad fetched_;
    struct History {
        SiteAcceptances Accepted;
        std::vector<std::string> Skipped;
    };
    std::future<History> history_;
    std::string historyPadUrl_;
};

} // namespace brevlon
