// brevlon-submit: announces a PAD address to every site of a site list from the command line,
// with the same checks, statuses, result files and concurrency as the window's run.
#include "CheckListingsMode.h"
#include "CheckSitesMode.h"
#include "ConsoleRun.h"
#include "LearnMode.h"
#include "ListSharingMode.h"
#include "MailMode.h"
#include "MarkAcceptedMode.h"
#include "Options.h"
#include "PadCheckMode.h"
#include "SuccessTextMode.h"
#include "ini/SiteListFile.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
    using namespace brevlon::console;
    // A file-size limit (ulimit -f) then fails the write with an error that is reported, instead
    // of ending the program with no report.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        const auto options = ParseOptions(argc, argv);
        if (!options) {
            return 0;
        }
        // What a save killed half-way left beside the list goes before the list is read.
        brevlon::RemoveSaveLeftovers(options->Sites);
        if (!options->Learn.empty() || !options->LearnFrom.empty()) {
            return Learn(*options);
        }
        if (!options->Export.empty()) {
            return ExportSites(*options);
        }
        if (!options->Import.empty()) {
            return ImportSites(*options);
        }
        if (options->CheckListings) {
            return CheckListings(*options);
        }
        if (options->CheckMail) {
            return CheckMail(*options);
        }
        if (options->CheckSites) {
            return CheckSites(*options);
        }
        if (!options->MarkAccepted.empty()) {
            return MarkAccepted(*options);
        }
        if (!options->SuccessFrom.empty()) {
            return SetSuccessTexts(*options);
        }
        return options->CheckPad.empty() ? Run(*options) : CheckPadOnly(*options);
    } catch (const UsageError& e) {
        std::cerr << "brevlon-submit: " << e.Message << "\n\n" << Usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "brevlon-submit: " << e.what() << "\n";
        return 2;
    }
}
