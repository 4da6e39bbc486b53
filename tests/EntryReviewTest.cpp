// What an entry from elsewhere contacts, and which of its hosts are flagged.
#include "sites/EntryReview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevlon {
namespace {

// Only Url and Submit are set, so Form and Listing stay empty and the review prints no line for
// them.
SiteEntry Plain(const std::string& url, const std::string& submit) {
    SiteEntry entry;
    entry.Url = url;
    entry.Submit = submit;
    entry.Parameters = "p=<%padurl%>";
    return entry;
}

// Lines gives one "field: host" line for each address the entry sets, with any flags in
// parentheses. Flagged is true only when at least one line carries flags.
TEST(EntryReview, EveryHostIsShownWithItsFlags) {
    SiteEntry bank = Plain("http://tidy-downloads.example/", "");
    // The cookies below include one for bank.localhost, so this form is flagged for that as well
    // as for loopback and leaving its url's site.
    bank.Form = "http://bank.localhost/profile";
    SiteEntry listed = Plain("http://www.files.example/", "https://files.example/add");
    listed.Listing = "http://search.files.example/?q=<%pad:Program_Info/Program_Name%>";
    const std::vector<StoredCookie> cookies = {
        {"session", "s3cret", "bank.localhost", "/", true, false},
        {"id", "1", "tracker.example", "/", false, false}};
    const struct {
        const char* name;
        SiteEntry entry;
        std::vector<std::string> lines;
    } cases[] = {
        {"a site of its own",
         listed,
         {"url: www.files.example", "submit: files.example", "listing: search.files.example"}},
        {"a loopback address behind a harmless url",
         Plain("http://harmless.example/", "http://127.0.0.2/admin/apply.cgi"),
         {"url: harmless.example",
          "submit: 127.0.0.2 (loopback, IP address, another site than its url)"}},
        {"user information before @ is not the host",
         Plain("http://harmless.example/", "http://harmless.example@127.0.0.2/"),
         {"url: harmless.example",
          "submit: 127.0.0.2 (loopback, IP address, another site than its url)"}},
        {"the cookies file's login to another site",
         bank,
         {"url: tidy-downloads.example",
          "form: bank.localhost (loopback, another site than its url, the cookies file holds "
          "cookies for it)"}},
        {"numbers as a resolver reads them",
         Plain("http://2130706433/", "http://0x7f.1/x"),
         {"url: 2130706433 (loopback, IP address)",
          "submit: 0x7f.1 (loopback, IP address, another site than its url)"}},
        {"private ranges, IPv6 included",
         Plain("http://10.1.2.3/", "http://[fd00::1]/x"),
         {"url: 10.1.2.3 (private address, IP address)",
          "submit: fd00::1 (private address, IP address, another site than its url)"}},
        {"a public address is still an address",
         Plain("http://93.184.216.34/", "http://[::ffff:192.168.1.1]/"),
         {"url: 93.184.216.34 (IP address)",
          "submit: ::ffff:192.168.1.1 (private address, IP address, another site than its "
          "url)"}},
        {"a direction override is shown, not obeyed",
         Plain("http://evil\xE2\x80\xAEmoc.example/", "http://evil\xE2\x80\xAEmoc.example/\x1b"),
         {"url: evil\\u202emoc.example", "submit: evil\\u202emoc.example"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EntryReview review = ReviewEntry(c.entry, cookies);
        EXPECT_EQ(review.Lines(), c.lines);
        // The expected flag comes from the expected lines: a line holding " (" has flags. Here
        // only the first and last cases have none.
        const bool flagged = std::any_of(c.lines.begin(), c.lines.end(), [](const auto& line) {
            return line.find(" (") != std::string::npos;
        });
        EXPECT_EQ(review.Flagged(), flagged);
    }
}

// Learning: a public name whose redirect or link leads to this machine or a private network is
// flagged; learning such a host itself is not a turn.
TEST(EntryReview, LearningFlagsATurnFromAPublicNameToAPrivateAddress) {
    // The url's host is a public name, while submit is a private address that a redirect or link
    // could lead to. Form stays on the same name.
    SiteEntry learned = Plain("http://downloads.example/", "http://192.168.0.10/add");
    learned.Form = "http://downloads.example/submit";
    // FlagsText lists only the flagged hosts, and learning does not add "another site than its
    // url".
    EXPECT_EQ(PrivateTurns(learned, "https://downloads.example/").FlagsText(),
              "submit: 192.168.0.10 (private address, IP address)");
    // Learning started at the private address itself, so reaching it is not a turn.
    EXPECT_FALSE(PrivateTurns(learned, "http://192.168.0.10/").Flagged());
    // Both hosts are public names, so nothing is flagged even though submit leads to another site.
    EXPECT_FALSE(
        PrivateTurns(Plain("http://a.example/", "http://b.example/add"), "http://a.example/")
            .Flagged());
}

} // namespace
} // namespace brevlon
