// Finding a site's submission form from its home page, against the simulator's download sites.
#include "sites/FormFinder.h"

#include "SiteFarm.h"
#include "http/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>

namespace brevlon {
namespace {

// Each test gets its own SiteFarm object, started in the constructor before the test body runs, so
// every Find and every read of Requests() below goes to a simulator built for that test alone.
class FormFinderTest : public ::testing::Test {
protected:
    FormFinderTest()
        : farm_(SiteFarm::Options{}) {
        farm_.Start();
    }

    // Find makes a new HttpClient with default options on each call and resolves the path against
    // the farm's address. maxPages defaults to MaxPagesPerSite, the same cap a run uses, and
    // SaysWhyNoPageFitted passes 2 to see the finder stop early.
    FoundForm Find(const std::string& path, int maxPages = MaxPagesPerSite) {
        HttpClient client{HttpOptions{}};
        return FindSubmissionForm(client, farm_.Url(path), maxPages);
    }

    // Every request the simulator saw: nothing may be posted while looking.
    void ExpectOnlyGets() const {
        // Checks every request the farm has logged, not only those of the last Find, so call it
        // after all the finds in a test.
        for (const auto& r : farm_.Requests()) {
            // rfind("GET ", 0) can only match at position 0, so it returns 0 just when the raw
            // request begins with "GET ". A POST or any other method fails here, and the first 80
            // bytes printed show the offending request line.
            EXPECT_EQ(r.Raw.rfind("GET ", 0), 0u) << r.Raw.substr(0, 80);
            // No request may mention pad.xml, so looking for a form never fetches or sends a PAD
            // address.
            EXPECT_EQ(r.Raw.find("pad.xml"), std::string::npos);
        }
    }

    SiteFarm farm_;
};

TEST_F(FormFinderTest, AHomePageLeadsToTheFormTwoLinksAway) {
    // The home page's form is a search form, so the finder has to follow links to reach the
    // submission form.
    const FoundForm found = Find("/form/home/");
    // Why is printed only when no site was found, so a failure shows the finder's own reason.
    ASSERT_TRUE(found.Site.has_value()) << found.Why;
    EXPECT_EQ(found.Site->Form, farm_.Url("/form/home/submit-pad"));
    // The home page's search, to tell later whether the site lists the program.
    EXPECT_EQ(found.Site->Listing,
              farm_.Url("/form/search?shows=current&q=<%pad:Program_Info/Program_Name%>"));
    // Parameters is the template proposed for the form: its PAD address field bound to the
    // <%padurl%> placeholder.
    EXPECT_EQ(found.Site->Parameters, "padurl=<%padurl%>");
    // PathText joins the titles of the pages followed, home page first and form page last, with a
    // separator between them.
    EXPECT_EQ(PathText(found.Path),
              "Tidy Downloads \xE2\x86\x92 Developers \xE2\x86\x92 Submit PAD");
    // The home page, the developers' page (its title names software authors: read before
    // "Submit a review") and the form; links that name nothing are not followed.
    EXPECT_EQ(found.Fetched, 3);
    ExpectOnlyGets();
    // The top, review and ads links are on the home page but are never reached once the form turns
    // up on the third fetch. None of their paths may appear in any logged request.
    for (const auto& r : farm_.Requests()) {
        for (const char* unread : {"/form/home/top", "/form/home/review", "/form/home/ads"}) {
            EXPECT_EQ(r.Raw.find(unread), std::string::npos) << unread;
        }
    }
}

TEST_F(FormFinderTest, SaysWhyNoPageFitted) {
    // Path is the page to start from, MaxPages the cap passed to the finder, and Why the exact
    // reason expected when no form is found.
    struct Case {
        const char* Path;
        int MaxPages;
        const char* Why;
    } cases[] = {
        {"/form/plain/", MaxPagesPerSite,
         "no form for a PAD address on the page (no form), and no link to a submission page "
         "among its 3 links"},
        {"/form/home/", 2,
         "no form for a PAD address on 2 pages of the site; checked: /form/home/ (the page's "
         "form is a search form), /form/home/developers (no form) (stopped after 2 pages)"},
    };
    // Both cases run on the same farm. The expected fetch count follows from each case. The plain
    // page is the only page fetched (1), because none of its 3 links is a candidate. The home page
    // search stops at the cap of 2: the home page with its search form, then the developers page
    // with no form.
    for (const Case& c : cases) {
        const FoundForm found = Find(c.Path, c.MaxPages);
        EXPECT_FALSE(found.Site.has_value()) << c.Path;
        EXPECT_EQ(found.Why, c.Why) << c.Path;
        EXPECT_EQ(found.Fetched, c.MaxPages == 2 ? 2 : 1) << c.Path;
    }
    // Runs once after both cases because it scans every request the farm logged in this test.
    ExpectOnlyGets();
}

// A site whose pages each take most of a read time-out to answer is learned within a few
// time-outs, not one by one for all its pages (20 pages, 12 s before).
TEST_F(FormFinderTest, ASlowSiteIsLearnedWithinAFewTimeouts) {
    // A 1 s read time-out with a 4 s total, against pages the simulator answers after 600 ms each.
    HttpOptions options;
    options.ReadTimeout = std::chrono::seconds(1);
    options.TotalTimeout = 4 * options.ReadTimeout;
    // A client of its own, because Find always uses default options.
    HttpClient client{options};
    const FoundForm found =
        FindSubmissionForm(client, farm_.Url("/form/many/0?n=3&delay=600"), MaxPagesPerSite);
    EXPECT_FALSE(found.Site.has_value());
    EXPECT_GE(found.Fetched, 1);
    // The count is only bounded: how many 600 ms pages fit depends on timing. Staying below
    // MaxPagesPerSite shows the finder gave up before visiting every page.
    EXPECT_LT(found.Fetched, MaxPagesPerSite);
    // The note names 2 s, less than TotalTimeout's 4 s, so the finder's own time limit for the
    // site ends the search here, not the client's total time-out.
    EXPECT_NE(found.Why.find(" (stopped after 2 s: the site's pages came too slowly)"),
              std::string::npos)
        << found.Why;
}

TEST(FormFinder, LinksAreScoredByWhatTheyName) {
    // Address, Text and Title are the first three parts of the link passed to SubmissionScore. The
    // fourth part is always empty in these cases.
    struct Case {
        const char* Address;
        const char* Text;
        bool Candidate;
        // Title defaults to empty, so most cases give only an address and a text. The "Add your
        // program" case gives only a title.
        const char* Title = "";
    } cases[] = {
        {"http://d.example/submit.php", "", true},
        {"http://d.example/x", "Submit PAD", true},
        {"http://d.example/x", "", true, "Add your program"},
        {"http://d.example/x", "For developers", true},
        {"http://d.example/authors/add-software", "", true},
        {"http://d.example/top", "Top programs", false},
        {"http://d.example/contact", "Contact us", false},
        {"http://d.example/addons", "Addons", false}, // a word, not a piece of one
        // Sites in other languages, their capitals folded.
        {"http://d.example/x", "Software eintragen", true},
        {"http://d.example/x", "Programm anmelden", true},
        {"http://d.example/x", "Proposer un logiciel", true},
        {"http://d.example/x", "Soumettre un logiciel", true},
        {"http://d.example/x",
         "A\xc3\xb1"
         "adir programa",
         true},
        {"http://d.example/x", "Inviare un programma", true},
        {"http://d.example/x",
         "\xd0\x94\xd0\xbe\xd0\xb1\xd0\xb0\xd0\xb2\xd0\xb8\xd1\x82\xd1\x8c "
         "\xd0\xbf\xd1\x80\xd0\xbe\xd0\xb3\xd1\x80\xd0\xb0\xd0\xbc\xd0\xbc\xd1\x83",
         true}, // Добавить программу
        {"http://d.example/x", "Dodaj program", true},
        {"http://d.example/x", "Impressum", false},
        {"http://d.example/x", "Nous contacter", false},
    };
    // A link is a candidate exactly when its score is above zero. The cases cover a matching
    // address alone (submit.php, add-software), a matching text alone, a matching title alone, and
    // texts in other languages that must or must not count.
    for (const Case& c : cases) {
        EXPECT_EQ(SubmissionScore({c.Address, c.Text, c.Title, ""}) > 0, c.Candidate)
            << c.Address << c.Text;
    }
    // Both links are candidates, but the PAD link must outscore the review link, so their order on
    // a page does not decide which is followed first.
    EXPECT_GT(SubmissionScore({"http://d.example/x", "Submit PAD", "", ""}),
              SubmissionScore({"http://d.example/x", "Submit a review", "", ""}));
}

TEST(FormFinder, LinksAreResolvedOnceEach) {
    // The base element moves relative links into /dir/. The page also carries two links to the
    // same target, a mail link, a script link, a same-page fragment and an area element.
    const std::string page =
        "<base href=\"http://d.example/dir/\"><a href=\"a#top\"><img alt=\"Add\"></a>"
        "<a href=\"a\">Add software</a><a href=\"mailto:x@d.example\">Mail</a>"
        "<a href=\"javascript:void(0)\">Run</a><a href=\"#here\">Here</a>"
        "<area href=\"/map\" alt=\"Map\">";
    const std::vector<PageLink> links = ReadLinks(page, "text/html", "http://d.example/");
    // Only two links survive: the mailto:, javascript: and bare "#here" links are dropped, and
    // "a#top" and "a" count as one link.
    ASSERT_EQ(links.size(), 2u);
    // Once its fragment is dropped, "a#top" resolves to the same address as "a". The first
    // occurrence is kept, and its text comes from the image's alt, not the later link's "Add
    // software".
    EXPECT_EQ(links[0].Address, "http://d.example/dir/a");
    EXPECT_EQ(links[0].Text, "Add");
    // An area's href is a link too. "/map" starts at the root, so it resolves against the base's
    // host and loses the base's /dir/ path.
    EXPECT_EQ(links[1].Address, "http://d.example/map");
}

// Which forms are a site's search for a program's name.
TEST(SearchListing, OnlyAGetFormWithOneSearchField) {
    struct Case {
        // listing is the search address SearchListing must return, or an empty string when the
        // form is not taken for a search.
        const char* form;
        const char* listing;
    };
    // Worked example, second case. Action "find?old=1" resolves against /dir/page to /dir/find and
    // its query is dropped. The hidden field t with "a b" is kept as t=a%20b. The one visible
    // field k gets the program-name placeholder. A POST form, a form with two text fields and an
    // email-only form are not listings. Search words in other languages, in a field name or a
    // placeholder, are recognised.
    const Case cases[] = {
        {"<form action=\"/\"><input name=\"s\"><button>Search</button></form>",
         "http://d.example/?s=<%pad:Program_Info/Program_Name%>"},
        {"<form action=\"find?old=1\"><input type=hidden name=\"t\" value=\"a b\"><label>"
         "Keywords <input name=\"k\"></label></form>",
         "http://d.example/dir/find?t=a%20b&k=<%pad:Program_Info/Program_Name%>"},
        {"<form action=\"find\" method=\"post\"><input name=\"q\"></form>", ""},
        {"<form action=\"find\"><input name=\"q\"><input name=\"where\"></form>", ""},
        {"<form action=\"news\"><input type=\"email\" name=\"email\"></form>", ""},
        // Search fields named in other languages.
        {"<form action=\"suche\"><input name=\"begriff\"></form>",
         "http://d.example/dir/suche?begriff=<%pad:Program_Info/Program_Name%>"},
        {"<form action=\"/recherche\"><input name=\"mot\"></form>",
         "http://d.example/recherche?mot=<%pad:Program_Info/Program_Name%>"},
        {"<form action=\"/\"><input name=\"text\" placeholder=\"Suche\"></form>",
         "http://d.example/?text=<%pad:Program_Info/Program_Name%>"},
    };
    for (const Case& c : cases) {
        // Each form is wrapped in html and body and read as if served from /dir/page, so relative
        // actions land under /dir/ and rooted ones at the host's root.
        const HtmlPage page = ReadHtmlPage(std::string("<html><body>") + c.form + "</body></html>",
                                           "text/html", "http://d.example/dir/page");
        EXPECT_EQ(SearchListing(page), c.listing) << c.form;
    }
}

} // namespace
} // namespace brevlon
