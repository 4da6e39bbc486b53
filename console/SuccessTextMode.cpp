// Each text is checked against the row's kept answer (it must hold it) and the row's form page
// (it must not, or every answer would count as a success) before anything is written.
#include "SuccessTextMode.h"

#include "ConsoleRun.h"
#include "files/ReadFile.h"
#include "forms/FormData.h"
#include "forms/SuccessMatch.h"
#include "http/CookiesFile.h"
#include "http/HttpClient.h"
#include "ini/Settings.h"
#include "ini/SiteList.h"
#include "ini/SiteListFile.h"
#include "sites/SuccessText.h"
#include "text/Integer.h"

#include <ctime>
#include <iostream>

namespace brevlon::console {

namespace {

// Why `text` cannot be row `row`'s success text; empty when it can.
std::string Refusal(const Options& options, const SiteList& sites, int row,
                    const std::string& text) {
    // Rows count from 1, so a row past SiteCount names no site.
    if (row > sites.SiteCount()) {
        return "the list has no site " + std::to_string(row);
    }
    const auto answerFile = options.Results / (std::to_string(row) + ".html");
    std::string answer;
    try {
        // The answer is the file kept for this row in the results folder, read with a cap of 64
        // MiB.
        answer = ReadRegularFile(answerFile, 64 * 1024 * 1024);
    } catch (const std::exception& e) {
        return "its answer cannot be read: " + std::string(e.what());
    }
    std::optional<std::string> formPage;
    // The form page is fetched only when the row names one, with the logged-in user's cookies so a
    // page behind a login is seen as the user sees it; otherwise formPage stays empty.
    if (const std::string& form = sites.FormOf(row).Form; !form.empty()) {
        try {
            HttpClient client(ConnectionOptions(options));
            for (const StoredCookie& cookie :
                 ReadCookiesFile(options.Cookies, std::time(nullptr))) {
                client.Cookies().Put(cookie);
            }
            formPage = SendForPage(client, {"GET", form, "", ""}, "");
        } catch (const std::exception& e) {
            return "its form page could not be read to check the text: " + std::string(e.what());
        }
    }
    const std::string why = SuccessTextRefusal(text, answer, formPage);
    // A refusal saying the answer does not hold the text gets the answer file's path appended, so
    // the user can open it and pick a better text.
    return why.empty() || why.find("does not hold") == std::string::npos
               ? why
               : why + "; its answer is " + answerFile.string();
}

} // namespace

int SetSuccessTexts(const Options& options) {
    const Settings settings = Settings::Read(Paths().Settings);
    if (!TrustCertificates(options, settings)) {
        return 2;
    }
    std::vector<std::pair<int, std::string>> texts;
    for (const std::string& pair : options.SuccessFrom) {
        // Each entry is ROW=TEXT; a row that is no number becomes 0, and the text is passed
        // through StoredSuccessText before it is checked.
        const std::size_t equals = pair.find('=');
        texts.emplace_back(StrToIntDef(pair.substr(0, equals), 0),
                           StoredSuccessText(pair.substr(equals + 1)));
    }
    try {
        // Every text is checked before any is written, so one refusal leaves the list unchanged;
        // all refusals are reported, not just the first.
        const std::filesystem::path list = WritableSiteList(Paths(), options.Sites);
        const SiteList sites = SiteList::Load(list);
        bool refused = false;
        for (const auto& [row, text] : texts) {
            if (const std::string why = Refusal(options, sites, row, text); !why.empty()) {
                std::cerr << "brevlon-submit: site " << row << ": " << why << "\n";
                refused = true;
            }
        }
        if (refused) {
            std::cerr << "brevlon-submit: nothing was written to " << list.string() << "\n";
            return 1;
        }
        brevlon::SetSuccessTexts(list, texts);
        for (const auto& [row, text] : texts) {
            std::cout << "Site " << row << "'s success text is now \"" << text << "\" ("
                      << list.string() << ")\n";
        }
    } catch (const std::exception& e) {
        // A list that cannot be found, read or written ends here with status 2.
        std::cerr << "brevlon-submit: " << e.what() << "\n";
        return 2;
    }
    return 0;
}

} // namespace brevlon::console
