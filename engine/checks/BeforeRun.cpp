// The steps before a run; the front ends call them in the order the header gives and tell the
// user what went wrong.
#include "BeforeRun.h"

#include "http/CookiesFile.h"
#include "http/TlsContext.h"
#include "pad/PadValues.h"

#include <algorithm>
#include <ctime>

namespace brevlon {

// The settings are copied, but the site list is kept by reference: it must outlive this object,
// and every step sees the window's reloads. The proxy test is built here with the settings' test
// page.
BeforeRun::BeforeRun(MainThreadQueue& mainThread, const Settings& settings, DataPaths folders,
                     const SiteList& sites)
    : settings_(settings)
    , folders_(std::move(folders))
    , sites_(sites)
    , proxy_(std::make_unique<ProxyTest>(mainThread, settings.ProxyTestPage)) {}

// The address is remembered so RecentAcceptances uses this read only for the same PAD URL. The
// thread gets copies of the folder, address and days, not members. Assigning a new std::async
// future over a pending one waits for the earlier read to finish.
void BeforeRun::ReadHistoryAside(const std::string& padUrl) {
    historyPadUrl_ = padUrl;
    history_ =
        std::async(std::launch::async, [runs = folders_.Runs, padUrl, days = settings_.SkipDays] {
            History read;
            read.Accepted = AcceptancesWithin(runs, padUrl, days, WallClock::now(), &read.Skipped);
            return read;
        });
}

// trusted_ is set only after TrustExtraCertificates returns, so a raise leaves it false and a
// later call tries again.
void BeforeRun::Trust(const std::filesystem::path& caFile) {
    if (trusted_) {
        return;
    }
    TrustExtraCertificates(TrustedFile(caFile, settings_, folders_.Settings));
    trusted_ = true;
}

// An explicit caFile wins even when settings.ini names one. With caFile empty, CaFile "ca.pem" and
// settingsFile "/x/settings.ini", the result is "/x/ca.pem".
std::filesystem::path BeforeRun::TrustedFile(const std::filesystem::path& caFile,
                                             const Settings& settings,
                                             const std::filesystem::path& settingsFile) {
    if (caFile.empty() && !settings.CaFile.empty()) {
        return settingsFile.parent_path() / settings.CaFile;
    }
    return caFile;
}

void BeforeRun::MakeFolders() const {
    SubmissionRun::PrepareResultsFolder(folders_.Results);
    folders_.MakeFolders();
}

bool BeforeRun::UsesPadFields(const std::string& alsoParameters) const {
    return brevlon::UsesPadFields(sites_) || brevlon::UsesPadFields(alsoParameters);
}

std::optional<CheckFailure> BeforeRun::CheckConnection(const RunInputs& inputs,
                                                       const Connection& connection) {
    // Cleared on every call so a file fetched by an earlier check is never reused for another
    // address.
    fetched_ = FetchedPad{};
    PadCheckOptions check;
    check.Cancel = connection.Cancel;
    // Entries that fill in PAD fields need the file itself, checked or not; the address check
    // fetches it anyway, in the same request: its program version tells a new release from the
    // last one.
    const bool padFields = UsesPadFields(connection.AlsoParameters);
    if (connection.CheckAddress || padFields) {
        fetched_.FetchWith(check);
    }
    // 1 means through the proxy and 0 direct, the two values CheckBeforeRun and PadUrlExists
    // accept.
    const int method = inputs.UseProxy ? 1 : 0;
    if (auto failure =
            CheckBeforeRun(*proxy_, inputs.PadUrl, inputs.ProxyServer, connection.ProxyPort, method,
                           check, connection.CheckAddress)) {
        return failure;
    }
    if (!connection.CheckAddress && padFields) {
        // Without the address check the file is fetched once, for its fields alone.
        PadUrlExists(inputs.PadUrl, inputs.ProxyServer, connection.ProxyPort, method, check);
    }
    return std::nullopt;
}

PadCheck BeforeRun::CheckPad(const std::string& padUrl) const {
    return fetched_.Check(padUrl);
}

void BeforeRun::FillIn(RunInputs& inputs, const std::string& alsoParameters) const {
    FetchedPad::Program program = fetched_.NamedProgram();
    inputs.PadVersion = std::move(program.Version);
    inputs.PadProgram = std::move(program.Name);
    if (UsesPadFields(alsoParameters)) {
        std::vector<std::string> templates = PlaceholderTemplates(sites_);
        templates.push_back(alsoParameters);
        inputs.Pad = PadValuesFor(templates, inputs.PadUrl, fetched_);
    }
}

void BeforeRun::ReadCookies(RunInputs& inputs, const std::filesystem::path& cookies) {
    inputs.Cookies = std::make_shared<const std::vector<StoredCookie>>(
        ReadCookiesFile(cookies, std::time(nullptr)));
}

BeforeRun::Recent BeforeRun::RecentAcceptances(const RunInputs& inputs) {
    History read;
    // get() waits for the background read if it is still going and leaves the future invalid, so a
    // second call reads the records from disk again.
    if (history_.valid() && historyPadUrl_ == inputs.PadUrl) {
        read = history_.get();
    } else {
        read.Accepted = AcceptancesWithin(folders_.Runs, inputs.PadUrl, settings_.SkipDays,
                                          WallClock::now(), &read.Skipped);
    }
    Recent recent;
    recent.PassedOver = std::move(read.Skipped);
    std::vector<int> inRun = inputs.Rows;
    // No chosen rows means StartSite through the last site. The clamp keeps the start within
    // 1..max(count, 1): StartSite 0 with 5 sites gives rows 1 to 5, and with no sites the loop
    // adds nothing.
    if (inRun.empty()) {
        for (int row = std::clamp(inputs.StartSite, 1, std::max(sites_.SiteCount(), 1));
             row <= sites_.SiteCount(); ++row) {
            inRun.push_back(row);
        }
    }
    recent.InRun = static_cast<int>(inRun.size());
    // Acceptances are narrowed to this PAD version; each row whose site cell is among them is
    // marked with its date.
    const auto accepted = AcceptedVersion(read.Accepted, inputs.PadVersion);
    if (accepted.empty()) {
        return recent;
    }
    for (const int row : inRun) {
        if (const auto found = accepted.find(sites_.Cell(row, ColSite)); found != accepted.end()) {
            recent.Skip[row] = "Accepted on " + found->second;
        }
    }
    return recent;
}

} // namespace brevlon
