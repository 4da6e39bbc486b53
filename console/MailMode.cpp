// The author's mailbox from the console.
#include "MailMode.h"

#include "CheckSitesMode.h"
#include "SecretStore.h"
#include "ini/SiteList.h"
#include "mail/MailCheck.h"
#include "run/RunHistory.h"

#include <iostream>

namespace brevlon::console {

// A --cafile given on the command line wins. Otherwise settings.ini's cafile is taken relative to
// the folder holding settings.ini. The password comes from --mail-password-file when one is given,
// else from SecretStorePassword for the account's user.
std::shared_ptr<const MailAccount> MailAccountFor(const Options& options,
                                                  const Settings& settings) {
    std::filesystem::path caFile = options.CaFile;
    if (caFile.empty() && !settings.CaFile.empty()) {
        caFile = Paths().Settings.parent_path() / settings.CaFile;
    }
    auto account = std::make_shared<MailAccount>(MailAccountOf(settings, caFile));
    if (!options.MailPasswordFile.empty()) {
        account->Password = ReadPasswordFile(options.MailPasswordFile);
    } else {
        account->Password = SecretStorePassword(account->User);
    }
    return account;
}

} // namespace brevlon::console

namespace brevlon::console {

namespace {

// A mail server's clock may be a little behind ours.
constexpr std::chrono::minutes ClockSlack{5};

// The sites to look at, each with its domains and the time of its last submission of `padUrl`.
std::vector<MailSite> SitesToRead(const Options& options, const Settings& settings,
                                  const SiteList& list, const std::string& padUrl) {
    // Last submissions come from the runs folder beside the results folder, limited by the
    // settings' ListingDays.
    const std::filesystem::path runsDir = options.Results.parent_path() / "runs";
    const std::map<std::string, WallClock::time_point> submitted =
        LastSubmissions(runsDir, padUrl, settings.ListingDays);
    std::vector<MailSite> sites;
    for (const int row : RowsOf(options, list)) {
        const SiteForm& form = list.FormOf(row);
        MailSite site;
        site.Row = row;
        site.Site = list.Cell(row, ColSite);
        // A site's domains come from its address, its submit address, and its form's Form and
        // MailTo values.
        site.Domains =
            SiteDomains({site.Site, list.Cell(row, ColSubmitUrl), form.Form, form.MailTo});
        // A site with no recorded submission keeps Since empty. Otherwise Since is the submission
        // time less ClockSlack, so a submission at 10:00 looks at mail from 9:55.
        if (const auto last = submitted.find(site.Site); last != submitted.end()) {
            site.Since = last->second - ClockSlack;
        }
        sites.push_back(std::move(site));
    }
    return sites;
}

} // namespace

int CheckMail(const Options& options) {
    const Settings settings = Settings::Read(Paths().Settings);
    const std::optional<SiteList> loaded = ListToCheck(options, settings);
    if (!loaded) {
        return 2;
    }
    std::shared_ptr<const MailAccount> account;
    try {
        // A password file that cannot be taken ends with status 2 before the mailbox is touched.
        account = MailAccountFor(options, settings);
    } catch (const PasswordFileError& e) {
        std::cerr << "brevlon-submit: " << e.what() << "\n";
        return 2;
    }
    // The last run's PAD address serves both to find each site's submissions and to label the
    // recorded outcomes.
    const std::string padUrl = LastPadAddress(options.Results.parent_path() / "runs");
    const std::vector<MailSite> sites = SitesToRead(options, settings, *loaded, padUrl);
    // The inbox is read once, from the earliest Since over all sites. When no site has one, it is
    // read from now.
    std::optional<WallClock::time_point> earliest;
    for (const MailSite& site : sites) {
        if (site.Since && (!earliest || *site.Since < *earliest)) {
            earliest = site.Since;
        }
    }
    std::vector<InboxMessage> inbox;
    try {
        // --timeout is in seconds: with 30, ReadInbox gets 30000 ms and four times that, 120000.
        const int waitMs = options.Timeout * 1000;
        inbox = ReadInbox(*account, earliest.value_or(WallClock::now()), waitMs, 4 * waitMs);
    } catch (const MailboxError& e) {
        std::cerr << "brevlon-submit: the mailbox cannot be read: " << e.what() << "\n";
        return 2;
    }
    std::vector<MailOutcome> outcomes = JudgeMail(sites, inbox);
    bool waits = false;
    for (MailOutcome& outcome : outcomes) {
        // With --confirm, each outcome's link is opened before its line is printed.
        if (options.Confirm) {
            OpenConfirmation(outcome, 17500, options.Timeout * 1000);
        }
        // Any one outcome that waits for the author makes the exit status 1.
        waits = waits || outcome.Waits();
        std::cout << outcome.Row << "\t" << outcome.Site << "\t" << outcome.Line << "\n";
    }
    try {
        // A failure to record mail.tsv is reported but leaves the exit status as it is.
        RecordMailOutcomes(options.Results.parent_path() / "mail.tsv", padUrl, outcomes);
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: " << e.what() << "\n";
    }
    return waits ? 1 : 0;
}

} // namespace brevlon::console
