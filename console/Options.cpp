// brevlon-submit's command line, read by CLI11; the values are checked here so that every
// mistake is told in the program's own words.
#include "Options.h"

#include "BuildSettings.h"
#include "files/ExecutableDirectory.h"
#include "ini/SiteList.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <iostream>

namespace brevlon::console {

const char* const Usage =
    "usage: brevlon-submit [options] PADURL\n"
    "       brevlon-submit [--proxy HOST:PORT] [--cafile FILE] --check-pad ADDRESS_OR_FILE\n"
    "       brevlon-submit --learn PAGE_URL... [--learn-from FILE] [--success TEXT] [--probe]\n"
    "                      [--add [--replace]] [--threads N] [--sites FILE]\n"
    "       brevlon-submit [--sites FILE] [--results DIR] --success-from ROW=TEXT...\n"
    "       brevlon-submit --check-sites [--rows LIST] [--relearn] [--report FILE] [--sites FILE]\n"
    "       brevlon-submit --check-listings [--rows LIST] [--report FILE] [PADURL]\n"
    "       brevlon-submit --export FILE [--rows LIST] [--sites FILE]\n"
    "       brevlon-submit --import FILE_OR_ADDRESS [--dry-run] [--update] [--sites FILE]\n"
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
    "  --rows LIST         with --check-sites, --check-listings or --export: only these sites\n"
    "                      (such as 1,3-7)\n"
    "  --relearn           with --check-sites: print a new entry for each changed or moved site\n"
    "  --export FILE       write the site list (or --rows of it) to FILE, numbered from 1\n"
    "  --import WHERE      merge the list in a file or at an http(s) address into the list in\n"
    "                      use: its new sites are added, in one save, the list as it was kept\n"
    "                      as sites.ini.bak; a site is the same when the address it posts to\n"
    "                      is (scheme and host in any case, www., default port, final /)\n"
    "  --update            with --import: replace our entries that the other list changes\n"
    "  --dry-run           with --import: say what would be done and write nothing\n"
    "  --no-retry          a site that asks to wait (429, or 503 with Retry-After), or refuses\n"
    "                      the connection, fails at once; without it, it is asked again after\n"
    "                      the time it names (twice at most, 10 minutes of waiting in all), or\n"
    "                      after 2 and 8 s\n"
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

const DataPaths& Paths() {
    static const DataPaths paths = DataPaths::Choose(ExecutableDirectory());
    return paths;
}

namespace {

int ParseNumber(const std::string& option, const std::string& text, int lowest, int highest) {
    int value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last || value < lowest || value > highest) {
        throw UsageError{option + " wants a whole number from " + std::to_string(lowest) + " to " +
                         std::to_string(highest) + ", not '" + text + "'"};
    }
    return value;
}

// The texts of the options as given; the numbers are checked after parsing, in this order.
struct Given {
    std::string Sites;
    std::string Results;
    std::string Threads;
    std::string Timeout;
    std::string StartSite;
    std::string Proxy;
    std::vector<std::string> Positional;
};

} // namespace

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    Given given;
    CLI::App app("brevlon-submit");
    // The help is the program's own text, with the files' layout after it.
    app.set_help_flag();
    bool help = false;
    bool version = false;
    app.add_flag("--help", help);
    app.add_flag("--version", version);
    CLI::Option* sites = app.add_option("--sites", given.Sites);
    CLI::Option* results = app.add_option("--results", given.Results);
    CLI::Option* threads = app.add_option("--threads", given.Threads);
    CLI::Option* timeout = app.add_option("--timeout", given.Timeout);
    CLI::Option* startSite = app.add_option("--start-site", given.StartSite);
    CLI::Option* proxy = app.add_option("--proxy", given.Proxy);
    CLI::Option* cafile = app.add_option("--cafile", options.CaFile);
    CLI::Option* checkPad = app.add_option("--check-pad", options.CheckPad);
    CLI::Option* onlyFailed = app.add_option("--only-failed", options.OnlyFailed);
    app.add_option("--report", options.Report);
    CLI::Option* cookies = app.add_option("--cookies", options.Cookies);
    std::string learnPage;
    CLI::Option* learn = app.add_option("--learn", learnPage);
    CLI::Option* learnFrom = app.add_option("--learn-from", options.LearnFrom);
    CLI::Option* successFrom = app.add_option("--success-from", options.SuccessFrom);
    app.add_flag("--check-sites", options.CheckSites);
    app.add_flag("--check-listings", options.CheckListings);
    app.add_flag("--no-retry", options.NoRetry);
    app.add_flag("--relearn", options.Relearn);
    CLI::Option* rows = app.add_option("--rows", options.Rows);
    CLI::Option* exportTo = app.add_option("--export", options.Export);
    CLI::Option* import = app.add_option("--import", options.Import);
    app.add_flag("--dry-run", options.DryRun);
    app.add_flag("--update", options.Update);
    app.add_option("--success", options.Success);
    app.add_flag("--probe", options.Probe);
    app.add_flag("--add", options.Add);
    app.add_flag("--replace", options.Replace);
    bool noCheck = false;
    app.add_flag("--no-check", noCheck);
    app.add_flag("--submit-anyway", options.SubmitAnyway);
    app.add_flag("--resubmit", options.Resubmit);
    // An option given twice counts as given last.
    for (CLI::Option* option : app.get_options()) {
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    successFrom->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)->expected(1);
    // PADURL, and anything else that is not an option, is taken apart below.
    app.allow_extras();
    // CLI11 reads "--name=" as the option without its value and would take the next argument
    // instead: here it is the option with an empty value, which the checks below refuse or take.
    std::vector<std::string> args;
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
    } catch (const CLI::ArgumentMismatch& e) {
        // "--report: 1 required TEXT missing": the option is named before the colon.
        const std::string what = e.what();
        throw UsageError{what.substr(0, what.find(':')) + " needs a value"};
    } catch (const CLI::ParseError& e) {
        throw UsageError{e.what()};
    }
    if (help) {
        std::cout << Usage << "\n" << Paths().Describe();
        return std::nullopt;
    }
    if (version) {
        std::cout << "brevlon-submit " << ProgramVersion << "\n";
        return std::nullopt;
    }
    for (const std::string& arg : app.remaining()) {
        if (arg.starts_with("-") && arg != "-") {
            throw UsageError{"unknown option " + arg.substr(0, arg.find('='))};
        }
        given.Positional.push_back(arg);
    }
    if (sites->count() > 0) {
        options.Sites = given.Sites;
    }
    if (results->count() > 0) {
        options.Results = given.Results;
    }
    if (threads->count() > 0) {
        options.Threads = ParseNumber("--threads", given.Threads, 1, 10);
    }
    if (timeout->count() > 0) {
        options.Timeout = ParseNumber("--timeout", given.Timeout, 10, 3600);
    }
    if (startSite->count() > 0) {
        options.StartSite = ParseNumber("--start-site", given.StartSite, 1, SiteList::MaxSites);
    }
    if (proxy->count() > 0) {
        const std::string& value = given.Proxy;
        const std::size_t colon = value.rfind(':');
        if (colon == std::string::npos || colon == 0) {
            throw UsageError{"--proxy wants HOST:PORT, not '" + value + "'"};
        }
        options.ProxyServer = value.substr(0, colon);
        options.ProxyPort =
            std::to_string(ParseNumber("--proxy's port", value.substr(colon + 1), 1, 65535));
    }
    options.Check = !noCheck;
    if (checkPad->count() > 0 && options.CheckPad.empty()) {
        throw UsageError{"--check-pad needs an address or a file"};
    }
    if (onlyFailed->count() > 0 && options.OnlyFailed.empty()) {
        throw UsageError{"--only-failed needs a report file"};
    }
    if (cafile->count() > 0 && options.CaFile.empty()) {
        throw UsageError{"--cafile needs a file"};
    }
    if (cookies->count() > 0 && options.Cookies.empty()) {
        throw UsageError{"--cookies needs a file"};
    }
    if (learn->count() > 0 && learnPage.empty()) {
        throw UsageError{"--learn needs the address of a page"};
    }
    if (learnFrom->count() > 0 && options.LearnFrom.empty()) {
        throw UsageError{"--learn-from needs a file"};
    }
    const bool learning = learn->count() > 0 || learnFrom->count() > 0;
    if (options.Replace && !options.Add) {
        throw UsageError{"--replace goes with --add"};
    }
    if (exportTo->count() > 0 && options.Export.empty()) {
        throw UsageError{"--export needs a file"};
    }
    if (import->count() > 0 && options.Import.empty()) {
        throw UsageError{"--import needs a file or an address"};
    }
    if (options.Relearn && !options.CheckSites) {
        throw UsageError{"--relearn goes with --check-sites"};
    }
    if (rows->count() > 0 && !options.CheckSites && !options.CheckListings &&
        options.Export.empty()) {
        throw UsageError{"--rows goes with --check-sites, --check-listings or --export"};
    }
    if ((options.DryRun || options.Update) && options.Import.empty()) {
        throw UsageError{"--dry-run and --update go with --import"};
    }
    if (!options.Export.empty() || !options.Import.empty()) {
        if (learning || options.CheckSites || !options.SuccessFrom.empty() ||
            !options.CheckPad.empty() || (!options.Export.empty() && !options.Import.empty())) {
            throw UsageError{"--export and --import go alone"};
        }
        if (!given.Positional.empty()) {
            throw UsageError{"--export and --import submit nothing; '" + given.Positional.front() +
                             "' is too many"};
        }
        return options;
    }
    if (rows->count() > 0 && options.Rows.empty()) {
        throw UsageError{"--rows needs a list such as 1,3-7"};
    }
    if (options.CheckListings) {
        if (learning || options.CheckSites || !options.SuccessFrom.empty() ||
            !options.CheckPad.empty()) {
            throw UsageError{"--check-listings goes alone"};
        }
        if (given.Positional.size() > 1) {
            throw UsageError{"one PADURL only; '" + given.Positional[1] + "' is one too many"};
        }
        if (!given.Positional.empty()) {
            options.PadUrl = given.Positional.front();
        }
        return options;
    }
    if (options.CheckSites) {
        if (learning || !options.SuccessFrom.empty() || !options.CheckPad.empty()) {
            throw UsageError{"--check-sites goes alone"};
        }
        if (!given.Positional.empty()) {
            throw UsageError{"--check-sites submits nothing; '" + given.Positional.front() +
                             "' is too many"};
        }
        return options;
    }
    if ((options.Probe || options.Add || !options.Success.empty()) && !learning) {
        throw UsageError{"--probe, --add and --success go with --learn"};
    }
    if (learning) {
        // The addresses after --learn's first are read as PADURLs would be.
        if (learn->count() > 0) {
            options.Learn.push_back(learnPage);
        }
        options.Learn.insert(options.Learn.end(), given.Positional.begin(), given.Positional.end());
        if (learn->count() == 0 && !given.Positional.empty()) {
            throw UsageError{"--learn-from submits nothing; '" + given.Positional.front() +
                             "' is too many"};
        }
        if (!options.SuccessFrom.empty()) {
            throw UsageError{"--success-from goes alone, after a run"};
        }
        return options;
    }
    if (!options.SuccessFrom.empty()) {
        for (const std::string& pair : options.SuccessFrom) {
            const std::size_t equals = pair.find('=');
            if (equals == std::string::npos || equals == 0) {
                throw UsageError{"--success-from wants ROW=TEXT, not '" + pair + "'"};
            }
            ParseNumber("--success-from's row", pair.substr(0, equals), 1, SiteList::MaxSites);
        }
        if (!given.Positional.empty()) {
            throw UsageError{"--success-from submits nothing; '" + given.Positional.front() +
                             "' is too many"};
        }
        return options;
    }
    if (given.Positional.size() > 1) {
        throw UsageError{"one PADURL only; '" + given.Positional[1] + "' is one too many"};
    }
    const bool havePadUrl = !given.Positional.empty();
    if (havePadUrl) {
        options.PadUrl = given.Positional.front();
    }
    if (!options.CheckPad.empty()) {
        if (havePadUrl) {
            throw UsageError{"--check-pad submits nothing; '" + options.PadUrl + "' is too many"};
        }
        return options;
    }
    if (!havePadUrl || options.PadUrl.empty()) {
        throw UsageError{"the PAD file's address (PADURL) is missing"};
    }
    return options;
}

} // namespace brevlon::console
