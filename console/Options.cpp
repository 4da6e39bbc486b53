// brevlon-submit's command line: CLI11 reads it and makes its checks (ranges, modes that go
// alone, options that go with others); every mistake is told in the program's own words.
#include "Options.h"

#include "BuildSettings.h"
#include "files/ExecutableDirectory.h"
#include "ini/SiteList.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <iostream>

namespace brevlon::console {

// The help text printed by --help, followed by the data paths. The ranges it states (1 to 10
// threads, 10 to 3600 s) are enforced separately by the checks in AddOptions and the reads in
// ParseOptions, so a changed range must change in all three places.
const char* const Usage =
    "usage: brevlon-submit [options] PADURL\n"
    "       brevlon-submit [--proxy HOST:PORT] [--cafile FILE] --check-pad ADDRESS_OR_FILE\n"
    "       brevlon-submit --learn PAGE_URL... [--learn-from FILE] [--success TEXT] [--probe]\n"
    "                      [--add [--replace]] [--threads N] [--sites FILE]\n"
    "       brevlon-submit [--sites FILE] [--results DIR] --success-from ROW=TEXT...\n"
    "       brevlon-submit --check-sites [--rows LIST] [--relearn] [--report FILE] [--sites FILE]\n"
    "       brevlon-submit --check-listings [--rows LIST] [--report FILE] [PADURL]\n"
    "       brevlon-submit --check-mail [--confirm] [--rows LIST] [--mail-password-file FILE]\n"
    "       brevlon-submit --export FILE [--rows LIST] [--sites FILE]\n"
    "       brevlon-submit --import FILE_OR_ADDRESS [--dry-run] [--update] [--accept-flagged]\n"
    "                      [--sites FILE]\n"
    "       brevlon-submit --mark-accepted ROWS [--sites FILE] [--results DIR] [PADURL]\n"
    "\n"
    "Announces PADURL to every site of the site list, several sites at a time. Before that it\n"
    "checks that PADURL answers and that the PAD file is one the sites will take; an error in\n"
    "the file stops the run.\n"
    "\n"
    "  --sites FILE        site list (default: see Files below)\n"
    "  --results DIR       folder for the answer pages (default: see Files below); the runs'\n"
    "                      records go to runs/ beside it\n"
    "  --threads N         sites submitted at the same time, 1 to 10 (default 3)\n"
    "  --timeout SECONDS   limit for each wait for a site's answer, 10 to 3600 (default 30)\n"
    "  --start-site N      first site to submit to (default 1)\n"
    "  --proxy HOST:PORT   connect through this HTTP proxy (default: direct)\n"
    "  --cafile FILE       also trust the certificates of this PEM file for https (default:\n"
    "                      cafile of settings.ini, else the system's trust store alone)\n"
    "  --no-check          do not check PADURL (that it answers, and the PAD file) first\n"
    "  --submit-anyway     submit even when the PAD check finds errors\n"
    "  --check-pad WHERE   only check the PAD file at an http(s) address or in a local file;\n"
    "                      one finding per line (error: or warning:, the field, the words);\n"
    "                      exit 0 no error, 1 errors, 2 the file cannot be read or fetched\n"
    "  --report FILE       write a CSV report: Nr, Site, Submission, Result file, Details\n"
    "  --only-failed FILE  submit only to the sites that the earlier report FILE does not\n"
    "                      mark as succeeded\n"
    "  --cookies FILE      send the cookies of this Netscape-format file (curl's, a browser\n"
    "                      export's) to their sites, so that forms behind a login can be\n"
    "                      submitted (default: cookies.txt in the data folder; read only)\n"
    "  --learn PAGE_URL... read each page and print a site entry for its site's submission\n"
    "                      form: the page's own form, else the one its links on the same site\n"
    "                      lead to (20 pages at most); --threads sites at a time, a summary\n"
    "                      after several; nothing is submitted\n"
    "  --learn-from FILE   with --learn, or alone: the pages to learn, one per line (blank\n"
    "                      lines and # comments skipped)\n"
    "  --success TEXT      with --learn: the text the site's answer holds on success\n"
    "  --probe             with --learn: send the form once, empty, to see the site's answer\n"
    "                      (a success text found in it is refused)\n"
    "  --add               with --learn: append the entries to the site list in one save and\n"
    "                      say where (after several, not those that need a person); an entry\n"
    "                      for the same form page or submit address is refused\n"
    "  --replace           with --add: put the entry in place of that earlier entry\n"
    "  --success-from ROW=TEXT\n"
    "                      set site ROW's success text to TEXT (8 characters at least), which\n"
    "                      its answer kept in the results folder must hold and its form page\n"
    "                      must not; every text is checked before the list is written\n"
    "  --check-sites       look at each site as a run would, up to the step before sending,\n"
    "                      and post nothing: OK, Form changed, Moved, Gone, Needs a person now,\n"
    "                      No form, Success text on the form page, or the error; a line per\n"
    "                      site and the totals; exit 0 when all are OK, 1 otherwise\n"
    "  --check-listings    whether each site with a listing page lists the program of PADURL\n"
    "                      (else of the last run's PAD address): a line per site (Listed,\n"
    "                      Listed, older version, Not listed yet, Not listed: probably\n"
    "                      refused, Not submitted here) and the totals; posts nothing; exit 0\n"
    "                      when every site that accepted this version lists it, 1 otherwise\n"
    "  --check-mail        read the INBOX of settings.ini's imap= without changing it: for each\n"
    "                      site, what it mailed since its last submission (Confirmation link,\n"
    "                      Confirmed, Not opened, Reply, or No mail); exit 0 when nothing waits\n"
    "                      for you, 1 otherwise, 2 when the mailbox cannot be read\n"
    "  --confirm           with --check-mail: open each confirmation link on its site's own\n"
    "                      domain (a GET, once)\n"
    "  --rows LIST         with a run, --check-sites, --check-listings, --check-mail or\n"
    "                      --export: only these sites (such as 1,3-7)\n"
    "  --mark-accepted ROWS\n"
    "                      record that the sites of ROWS (such as 3,5-7) accepted PADURL (else\n"
    "                      the last run's PAD address), as their mail or listing says: later\n"
    "                      runs skip them and --check-listings counts them; posts nothing\n"
    "  --relearn           with --check-sites: print a new entry for each changed or moved site\n"
    "  --export FILE       write the site list (or --rows of it) to FILE, numbered from 1\n"
    "  --import WHERE      merge the list in a file or at an http(s) address into the list in\n"
    "                      use: its new sites are added, in one save, the list as it was kept\n"
    "                      as sites.ini.bak; a site is the same when the address it posts to\n"
    "                      is (scheme and host in any case, www., default port, final /)\n"
    "  --update            with --import: replace our entries that the other list changes\n"
    "  --dry-run           with --import: say what would be done and write nothing\n"
    "  --accept-flagged    with --import or --learn --add: take the entries flagged for a\n"
    "                      second look too (a host on this machine or a private network, an\n"
    "                      IP address, another site than the entry's url, a host the cookies\n"
    "                      file holds cookies for); without it they are shown and left out\n"
    "  --no-retry          a site that asks to wait (429, or 503 with Retry-After), or refuses\n"
    "                      the connection, fails at once; without it, it is asked again after\n"
    "                      the time it names (twice at most, 10 minutes of waiting in all), or\n"
    "                      after 2 and 8 s\n"
    "  --mail-password-file FILE\n"
    "                      the password of settings.ini's mailuser, for the sites that take\n"
    "                      submissions by e-mail and --check-mail; refused unless only its\n"
    "                      owner can read FILE\n"
    "  --resubmit          also submit to the sites that accepted PADURL within the last\n"
    "                      skipdays days (settings.ini, default 7), which are otherwise\n"
    "                      skipped\n"
    "  --help              show this help\n"
    "  --version           show the version\n"
    "\n"
    "Exit status: 0 every submitted site succeeded, 1 some failed or need you, 2 bad usage, no "
    "sites or a\n"
    "failed check; stopped by a signal: 128 + its number (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP).\n"
    "The first Ctrl-C, SIGTERM or SIGHUP lets running submissions finish; a second one quits at\n"
    "once (the report, if any, marks the unfinished sites).\n"
    "Every run leaves a record in the runs folder beside the results folder: a CSV file named by\n"
    "its start time, written as the run goes, and a copy of its answer pages.\n";

// The paths are chosen once, from the executable's directory, on the first call and kept for the
// program's life. A function-local static is initialised only once, even when several threads call
// it.
const DataPaths& Paths() {
    static const DataPaths paths = DataPaths::Choose(ExecutableDirectory());
    return paths;
}

namespace {

// The value of a whole number within [lowest, highest], or nothing.
std::optional<int> WholeNumber(const std::string& text, int lowest, int highest) {
    // from_chars reads base-10 digits with an optional leading minus, but no plus sign or spaces.
    // The text is refused when it is empty, not a number, too big for int, has anything after the
    // digits, or lies outside the bounds. For example, "12x" leaves end short of last, and "0"
    // threads is below 1.
    int value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

// The words for a refused number, e.g. "--threads wants a whole number from 1 to 10, not '11'".
std::string WantsWholeNumber(const std::string& what, const std::string& text, int lowest,
                             int highest) {
    return what + " wants a whole number from " + std::to_string(lowest) + " to " +
           std::to_string(highest) + ", not '" + text + "'";
}

// The checks, each failing with the whole of the text the user reads. (CLI11 puts the option's
// name before it; OwnWords takes that off again.)
CLI::Validator Whole(const std::string& what, int lowest, int highest) {
    // An empty string from the lambda tells CLI11 the value passes; any other string is the whole
    // error text.
    return CLI::Validator(
        [=](std::string& text) {
            return WholeNumber(text, lowest, highest)
                       ? std::string()
                       : WantsWholeNumber(what, text, lowest, highest);
        },
        "");
}

// Only an empty value is refused, such as the one ParseOptions makes of "--name=". `why` is the
// entire message.
CLI::Validator NotEmpty(const std::string& why) {
    return CLI::Validator([=](std::string& text) { return text.empty() ? why : std::string(); },
                          "");
}

// HOST:PORT
CLI::Validator ProxyAddress() {
    return CLI::Validator(
        [](std::string& value) {
            // rfind takes the last colon, so only the text after it is the port: "proxy:8080"
            // gives port "8080", while ":8080" and "proxy" are refused.
            const std::size_t colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0) {
                return "--proxy wants HOST:PORT, not '" + value + "'";
            }
            const std::string port = value.substr(colon + 1);
            return WholeNumber(port, 1, 65535) ? std::string()
                                               : WantsWholeNumber("--proxy's port", port, 1, 65535);
        },
        "");
}

// ROW=TEXT
CLI::Validator SuccessPair() {
    return CLI::Validator(
        [](std::string& pair) {
            // The first '=' splits the row from the text, so the text itself may hold '='. Only
            // the row is checked here, against 1 to SiteList::MaxSites; "abc=x" and "=x" are
            // refused.
            const std::size_t equals = pair.find('=');
            if (equals == std::string::npos || equals == 0) {
                return "--success-from wants ROW=TEXT, not '" + pair + "'";
            }
            const std::string row = pair.substr(0, equals);
            return WholeNumber(row, 1, SiteList::MaxSites)
                       ? std::string()
                       : WantsWholeNumber("--success-from's row", row, 1, SiteList::MaxSites);
        },
        "");
}

// The texts of the options as given, and what is read from them after parsing.
struct Given {
    // The numbers are kept as text so that ParseOptions reads them after their checks, and an
    // absent option leaves the Options default in place.
    std::string Threads;
    std::string Timeout;
    std::string StartSite;
    std::string Proxy;
    // The first page after --learn. Any further pages arrive as positional words.
    std::string LearnPage;
    bool NoCheck = false;
    bool Help = false;
    bool Version = false;
    // Every word that is not an option: the PAD address, or more pages to learn.
    std::vector<std::string> Positional;
    // Kept so TakePositional can ask whether --learn or --learn-from was given at all.
    CLI::Option* Learn = nullptr;
    CLI::Option* LearnFrom = nullptr;
};

// The modes that go alone and the words for them: of two modes given together, the first here
// speaks for both.
const std::pair<const char*, const char*> AloneModes[] = {
    {"--export", "--export and --import go alone"},
    {"--import", "--export and --import go alone"},
    {"--check-listings", "--check-listings goes alone"},
    {"--check-sites", "--check-sites goes alone"},
    {"--check-mail", "--check-mail goes alone"},
    {"--success-from", "--success-from goes alone, after a run"},
    {"--mark-accepted", "--mark-accepted goes alone"},
    {"--start-site", "--rows and --start-site do not go together"},
    {"--only-failed", "--rows and --only-failed do not go together"},
    {"--rows", "--rows goes with a run, --check-sites, --check-listings, --check-mail or --export"},
};

// The options that go with others, by the option (or group) CLI11 names.
const std::pair<const char*, const char*> GoesWith[] = {
    {"--replace", "--replace goes with --add"},
    {"--relearn", "--relearn goes with --check-sites"},
    {"--confirm", "--confirm goes with --check-mail"},
    {"--dry-run", "--dry-run and --update go with --import"},
    {"--update", "--dry-run and --update go with --import"},
    {"[Option Group: learn's choices]", "--probe, --add and --success go with --learn"},
};

// The modes, and the options that go with them.
void AddModes(CLI::App& app, Options& options, Given& given) {
    // Each mode's option is kept so the exclusions below can name it.
    CLI::Option* exportTo =
        app.add_option("--export", options.Export)->check(NotEmpty("--export needs a file"));
    CLI::Option* import = app.add_option("--import", options.Import)
                              ->check(NotEmpty("--import needs a file or an address"));
    CLI::Option* checkListings = app.add_flag("--check-listings", options.CheckListings);
    CLI::Option* checkSites = app.add_flag("--check-sites", options.CheckSites);
    CLI::Option* checkMail = app.add_flag("--check-mail", options.CheckMail);
    CLI::Option* rows = app.add_option("--rows", options.Rows)
                            ->check(NotEmpty("--rows needs a list such as 1,3-7"));
    CLI::Option* markAccepted =
        app.add_option("--mark-accepted", options.MarkAccepted)
            ->check(NotEmpty("--mark-accepted needs a list of rows such as 3,5-7"));
    // --success-from may be given many times, one ROW=TEXT each, and all are kept. This overrides
    // the TakeLast default that AddOptions sets before calling here.
    CLI::Option* successFrom = app.add_option("--success-from", options.SuccessFrom)
                                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                                   ->expected(1)
                                   ->check(SuccessPair());
    // --learn and --learn-from share a group so that learn's choices can need either one.
    auto* learning = app.add_option_group("learning");
    given.Learn = learning->add_option("--learn", given.LearnPage)
                      ->check(NotEmpty("--learn needs the address of a page"));
    given.LearnFrom = learning->add_option("--learn-from", options.LearnFrom)
                          ->check(NotEmpty("--learn-from needs a file"));
    CLI::Option* checkPad = app.add_option("--check-pad", options.CheckPad)
                                ->check(NotEmpty("--check-pad needs an address or a file"));
    // Each mode that goes alone excludes the modes after it; --learn and --check-pad may go
    // together (the pages are learned).
    const std::vector<CLI::Option*> modes = {
        exportTo,    import,       checkListings, checkSites,      checkMail,
        successFrom, markAccepted, given.Learn,   given.LearnFrom, checkPad};
    // The outer loop stops at --learn, so only the modes before it exclude others, each one
    // excluding every mode after it. --learn, --learn-from and --check-pad do not exclude one
    // another here; the earlier modes still exclude them.
    for (std::size_t alone = 0; modes[alone] != given.Learn; ++alone) {
        for (std::size_t other = alone + 1; other < modes.size(); ++other) {
            modes[alone]->excludes(modes[other]);
        }
    }
    // --rows goes with a run and the modes that check or export some sites.
    for (CLI::Option* other :
         {import, successFrom, markAccepted, given.Learn, given.LearnFrom, checkPad,
          app.get_option("--start-site"), app.get_option("--only-failed")}) {
        // --start-site and --only-failed are looked up by name, so AddOptions must add them before
        // calling AddModes.
        rows->excludes(other);
    }
    // --add, --probe and --success need some option of the learning group. The RequiresError for
    // them names the group, and GoesWith turns that name into words.
    CLI::App* choices = app.add_option_group("learn's choices")->needs(learning);
    CLI::Option* add = choices->add_flag("--add", options.Add);
    choices->add_flag("--probe", options.Probe);
    choices->add_option("--success", options.Success);
    app.add_flag("--replace", options.Replace)->needs(add);
    app.add_flag("--relearn", options.Relearn)->needs(checkSites);
    app.add_flag("--confirm", options.Confirm)->needs(checkMail);
    app.add_flag("--dry-run", options.DryRun)->needs(import);
    app.add_flag("--update", options.Update)->needs(import);
    // With --import or with --add; of no use elsewhere, and harmless there.
    app.add_flag("--accept-flagged", options.AcceptFlagged);
}

// Order matters here: the TakeLast default must be set before the options that take it are added,
// and --start-site and --only-failed must exist before AddModes looks them up.
void AddOptions(CLI::App& app, Options& options, Given& given) {
    // The help is the program's own text, with the files' layout after it.
    app.set_help_flag();
    // An option given twice counts as given last.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // --help and --version are plain flags, acted on after parsing, so the program prints its own
    // text.
    app.add_flag("--help", given.Help);
    app.add_flag("--version", given.Version);
    app.add_option("--sites", options.Sites);
    app.add_option("--results", options.Results);
    // Kept as text; ParseOptions turns the value into a number once this check has passed.
    app.add_option("--threads", given.Threads)->check(Whole("--threads", 1, 10));
    app.add_option("--timeout", given.Timeout)->check(Whole("--timeout", 10, 3600));
    app.add_option("--start-site", given.StartSite)
        ->check(Whole("--start-site", 1, SiteList::MaxSites));
    app.add_option("--proxy", given.Proxy)->check(ProxyAddress());
    app.add_option("--cafile", options.CaFile)->check(NotEmpty("--cafile needs a file"));
    app.add_option("--only-failed", options.OnlyFailed)
        ->check(NotEmpty("--only-failed needs a report file"));
    app.add_option("--report", options.Report);
    app.add_option("--cookies", options.Cookies)->check(NotEmpty("--cookies needs a file"));
    app.add_flag("--no-retry", options.NoRetry);
    app.add_flag("--no-check", given.NoCheck);
    app.add_flag("--submit-anyway", options.SubmitAnyway);
    app.add_flag("--resubmit", options.Resubmit);
    app.add_option("--mail-password-file", options.MailPasswordFile)
        ->check(NotEmpty("--mail-password-file needs a file"));
    AddModes(app, options, given);
    // Takes every word that is not an option; TakePositional decides what they mean.
    app.add_option("PADURL", given.Positional)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// The words CLI11 names an error with, in the program's own.
std::string OwnWords(const CLI::ParseError& error, const std::string& words, CLI::App& app) {
    // Each known CLI11 error kind is matched by dynamic_cast and its message rewritten. Anything
    // unrecognised, or an unmatched excludes or requires message, falls back to `words`.
    const std::string what = error.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        // "--report: 1 required TEXT missing": the option is named before the colon.
        return what.substr(0, what.find(':')) + " needs a value";
    }
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
        return what.substr(what.find(": ") + 2); // the check's own words after the name
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        // remaining() holds the unknown arguments. Only the first is named, cut before any '=', so
        // "--colour=red" is told as "--colour".
        const std::vector<std::string> extras = app.remaining();
        if (!extras.empty()) {
            return "unknown option " + extras.front().substr(0, extras.front().find('='));
        }
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
        // The message reads "A excludes B"; skipping ten characters (" excludes ") leaves B.
        // AloneModes is searched in its own order, so the earlier entry speaks for both: --rows
        // with --start-site gives "--rows and --start-site do not go together".
        const std::string first = what.substr(0, what.find(" excludes "));
        const std::string second = what.substr(first.size() + 10);
        for (const auto& [mode, text] : AloneModes) {
            if (first == mode || second == mode) {
                return text;
            }
        }
    }
    if (dynamic_cast<const CLI::RequiresError*>(&error) != nullptr) {
        for (const auto& [option, text] : GoesWith) {
            // A requires message starts with the option or group name, e.g. "--replace requires
            // --add", which selects GoesWith's text.
            if (what.starts_with(std::string(option) + " requires ")) {
                return text;
            }
        }
    }
    return words;
}

// The words for a mode that takes no positional word, naming the first one given.
UsageError TooMany(const std::string& mode, const std::string& word) {
    return UsageError{mode + " submits nothing; '" + word + "' is too many"};
}

UsageError OnePadUrlOnly(const std::string& word) {
    return UsageError{"one PADURL only; '" + word + "' is one too many"};
}

// The words that are not options, by mode: the pages to learn, the PAD address, or too many.
Options TakePositional(Options options, const Given& given) {
    // The mode tests run in a fixed order, and only the first that matches decides. A mode that
    // takes no words refuses the first word it gets.
    const std::vector<std::string>& words = given.Positional;
    if (!options.Export.empty() || !options.Import.empty()) {
        if (!words.empty()) {
            throw UsageError{"--export and --import submit nothing; '" + words.front() +
                             "' is too many"};
        }
        return options;
    }
    // --check-listings and --mark-accepted take at most one PAD address. With none, PadUrl stays
    // empty.
    if (options.CheckListings || !options.MarkAccepted.empty()) {
        if (words.size() > 1) {
            throw OnePadUrlOnly(words[1]);
        }
        options.PadUrl = words.empty() ? "" : words.front();
        return options;
    }
    if (options.CheckSites || options.CheckMail || !options.SuccessFrom.empty()) {
        if (!words.empty()) {
            throw TooMany(options.CheckSites  ? "--check-sites"
                          : options.CheckMail ? "--check-mail"
                                              : "--success-from",
                          words.front());
        }
        return options;
    }
    // With --learn, its page comes first and every positional word follows as another page to
    // learn. --learn-from alone takes no words.
    if (given.Learn->count() > 0 || given.LearnFrom->count() > 0) {
        if (given.Learn->count() == 0 && !words.empty()) {
            throw TooMany("--learn-from", words.front());
        }
        // The addresses after --learn's first are read as PADURLs would be.
        if (given.Learn->count() > 0) {
            options.Learn.push_back(given.LearnPage);
        }
        options.Learn.insert(options.Learn.end(), words.begin(), words.end());
        return options;
    }
    // Past the learning modes, a second word is refused before --check-pad is looked at, so
    // --check-pad with two words names the second as one too many.
    if (words.size() > 1) {
        throw OnePadUrlOnly(words[1]);
    }
    if (!options.CheckPad.empty()) {
        if (!words.empty()) {
            throw TooMany("--check-pad", words.front());
        }
        return options;
    }
    // A run needs a PAD address that is not empty; an empty word is told as missing.
    if (words.empty() || words.front().empty()) {
        throw UsageError{"the PAD file's address (PADURL) is missing"};
    }
    options.PadUrl = words.front();
    return options;
}

} // namespace

// Returns nothing after --help or --version, and the parsed options otherwise. Every usage mistake
// is thrown as a UsageError in the program's own words.
std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    Given given;
    CLI::App app("brevlon-submit");
    AddOptions(app, options, given);
    // CLI11 reads "--name=" as the option without its value and would take the next argument
    // instead: here it is the option with an empty value, which the checks refuse or take.
    std::vector<std::string> args;
    // Arguments are gathered from last to first, because CLI11 reads a vector from its back. A
    // "--name=" becomes "--name" plus an empty string; the empty string is pushed first so that,
    // read back to front, it follows the name. The size test leaves "--=" as it is.
    for (int i = argc - 1; i >= 1; --i) {
        std::string arg = argv[i];
        if (arg.starts_with("--") && arg.size() > 3 && arg.back() == '=') {
            arg.pop_back();
            args.emplace_back();
        }
        args.push_back(std::move(arg));
    }
    try {
        app.parse(args); // CLI11 takes them last first
    } catch (const CLI::ParseError& e) {
        throw UsageError{OwnWords(e, e.what(), app)};
    }
    // --help wins over --version when both are given, and neither goes on to check the positional
    // words.
    if (given.Help) {
        std::cout << Usage << "\n" << Paths().Describe();
        return std::nullopt;
    }
    if (given.Version) {
        std::cout << "brevlon-submit " << ProgramVersion << "\n";
        return std::nullopt;
    }
    // An absent option leaves its text empty, so WholeNumber gives nothing and the default stays.
    // A given option has already passed the same check, so value_or only covers absence.
    options.Threads = WholeNumber(given.Threads, 1, 10).value_or(options.Threads);
    options.Timeout = WholeNumber(given.Timeout, 10, 3600).value_or(options.Timeout);
    options.StartSite =
        WholeNumber(given.StartSite, 1, SiteList::MaxSites).value_or(options.StartSite);
    // The checked proxy is split at its last colon, e.g. "proxy:3128" into server "proxy" and port
    // "3128".
    if (!given.Proxy.empty()) {
        const std::size_t colon = given.Proxy.rfind(':');
        options.ProxyServer = given.Proxy.substr(0, colon);
        options.ProxyPort = given.Proxy.substr(colon + 1);
    }
    // Check is --no-check turned round: true unless --no-check was given.
    options.Check = !given.NoCheck;
    return TakePositional(std::move(options), given);
}

} // namespace brevlon::console
