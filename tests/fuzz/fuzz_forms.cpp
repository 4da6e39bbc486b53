// The form reader: any page, in any encoding it claims, must read into forms (or a PageError)
// and their data must encode, and its links must read and score, never a crash or a hang.
#include "FuzzInput.h"
#include "forms/FormData.h"
#include "forms/HtmlPage.h"
#include "sites/FormFinder.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [type, page] =
        brevlon::fuzz::SplitTypedPage(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const brevlon::HtmlPage read = brevlon::ReadHtmlPage(page, type, "http://s.example/a/b?c");
        for (const brevlon::HtmlForm& form : read.Forms) {
            brevlon::FormFields fields = brevlon::DataSet(form);
            brevlon::ApplyPairs(fields, brevlon::TemplatePairs("padurl=<%padurl%>&x=%41+b"));
            (void)brevlon::EncodeForm(form, fields, "B");
            (void)brevlon::NeedsPerson(form);
        }
        (void)brevlon::RefusalReason(page, type);
        for (const brevlon::PageLink& link :
             brevlon::ReadLinks(page, type, "http://s.example/a/")) {
            (void)brevlon::SubmissionScore(link);
        }
    } catch (const brevlon::PageError&) {
    }
    return 0;
}
