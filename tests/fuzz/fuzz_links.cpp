// The link reader as the form finder and the listing check use it: any page, in any encoding it
// claims, reads into links (or a PageError) each of one http or https address (the scheme in
// any letter case), without a fragment, none twice, with texts and what its block says beside it
// cut to their lengths; never a crash or a hang.
#include "FuzzInput.h"
#include "forms/HtmlPage.h"
#include "sites/FormFinder.h"
#include "text/Text.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [type, page] =
        brevlon::fuzz::SplitTypedPage(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        std::set<std::string> seen;
        for (const brevlon::PageLink& link :
             brevlon::ReadLinks(page, type, "https://s.example/a/b?c=d", true)) {
            const std::string scheme = brevlon::LowerAscii(link.Address.substr(0, 6));
            if (!(scheme.starts_with("http:") || scheme.starts_with("https:")) ||
                link.Address.find('#') != std::string::npos || !seen.insert(link.Address).second ||
                link.Text.size() > 203 || link.Title.size() > 203 || link.Context.size() > 303) {
                __builtin_trap();
            }
            (void)brevlon::SubmissionScore(link);
        }
    } catch (const brevlon::PageError&) {
    }
    return 0;
}
