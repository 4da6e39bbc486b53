// Whether a site lists the program, against the simulator's search pages, which echo every
// query; and the record that keeps when each site was first seen listing a version.
#include "sites/ListingCheck.h"

#include "Sandbox.h"
#include "SiteFarm.h"
#include "http/HttpClient.h"
#include "sites/CheckRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace brevlon {
namespace {

PadValues Program(const std::string& name, const std::string& version) {
    PadValues values;
    values.PadUrl = "http://author.example/pad.xml";
    values.Fields[ProgramNameField] = name;
    values.Fields[ProgramVersionField] = version;
    return values;
}

TEST(ListingAddress, FillsEachValueAsAQueryValue) {
    EXPECT_EQ(ListingAddress("http://d.example/s?q=<%pad:Program_Info/Program_Name%>&x=a b",
                             Program("Tidy & Notes=2", "1.0")),
              "http://d.example/s?q=Tidy%20%26%20Notes%3D2&x=a b");
    EXPECT_THROW(
        ListingAddress("http://d.example/s?q=<%pad:Program_Info/Nothing%>", Program("Tidy", "1.0")),
        PlaceholderError);
}

TEST(ListingCheck, ToldFromPagesThatOnlyEchoTheQuery) {
    SiteFarm farm(SiteFarm::Options{});
    farm.Start();
    const std::string search = "/form/search?q=<%pad:Program_Info/Program_Name%>&shows=";
    struct Case {
        std::string listing;
        PadValues program;
        ListingState state;
        std::string version; // the older version shown
    };
    const Case cases[] = {
        {farm.Url(search + "current"), Program("Demo Program", "1.0"), ListingState::Current, ""},
        {farm.Url(search + "current"), Program("demo program", "1.0"), ListingState::Current, ""},
        {farm.Url(search + "older"), Program("Demo Program", "1.0"), ListingState::Older, "0.9"},
        {farm.Url(search + "current"), Program("Demo Program", "2.0"), ListingState::Older, "1.0"},
        // "RSS feed for 'Demo Program'" and "Search the web for Demo Program" are no listing.
        {farm.Url(search + "none"), Program("Demo Program", "1.0"), ListingState::NotListed, ""},
        // A part of the name is not the name.
        {farm.Url(search + "current"), Program("Demo Prog", "1.0"), ListingState::NotListed, ""},
        // A page that does not depend on the name is read once, all its links counting.
        {farm.Url("/form/search?q=Demo+Program&shows=current"), Program("Demo Program", "1.0"),
         ListingState::Current, ""},
        {farm.Url("/error/404?q=<%pad:Program_Info/Program_Name%>"), Program("Demo Program", "1.0"),
         ListingState::Error, ""},
    };
    for (const Case& c : cases) {
        HttpClient client{HttpOptions{}};
        const ListingResult result = CheckListing(client, c.listing, c.program, UnlikelyWord());
        EXPECT_EQ(result.State, c.state) << c.listing << " " << result.Error;
        EXPECT_EQ(result.Version, c.version) << c.listing;
        if (c.state == ListingState::Current || c.state == ListingState::Older) {
            EXPECT_EQ(result.Link, farm.Url("/form/program/demo-program")) << c.listing;
        }
    }
}

// A listing of a hundred thousand links in one block, most of them echoes of the query, is read
// in moments: each block's text is read once for all its links, and echoes are looked up, not
// compared one by one (minutes before, past the test's time-out).
TEST(ListingCheck, AListingOfAHundredThousandLinksIsJudgedWhole) {
    const auto page = [](const std::string& echoed, const std::string& last) {
        std::string html = "<html><body><div>";
        for (int i = 0; i < 50'000; ++i) {
            html += "<a href=/p" + std::to_string(i) + ">T " + std::to_string(i) + "</a>";
            html += "<a href=/e" + std::to_string(i) + ">" + echoed + "</a>";
        }
        return html + "</div><p><a href=/tidy>" + last + "</a> 2.4</p></body></html>";
    };
    const std::string word = UnlikelyWord();
    const std::vector<PageLink> links =
        ReadLinks(page("Tidy Notes", "Tidy Notes"), "text/html", "http://d.example/s", true);
    ASSERT_EQ(links.size(), 100'001u);
    EXPECT_EQ(links[0].Text, "T 0");
    EXPECT_EQ(links[99'998].Text, "T 49999");
    EXPECT_EQ(links[100'000].Context, "2.4");
    const std::vector<EchoPage> others{
        {ReadLinks(page(word, "More"), "text/html", "http://d.example/s", true), word}};
    const ListingResult result = JudgeListing(links, others, Program("Tidy Notes", "2.4"));
    EXPECT_EQ(result.State, ListingState::Current);
    EXPECT_EQ(result.Link, "http://d.example/tidy");
}

// Listings that only seem to list the program, and listings that do. Each page is made for its
// query: "%q" is the query as typed, "%s" with "-" for blanks, "%u" with "_", "%p" with "+",
// "%n" a number that changes with each page.
TEST(ListingCheck, EchoesInAnyDisguiseAreNoListing) {
    struct Case {
        const char* name;
        const char* page;
        ListingState state;
        const char* version = ""; // the older version shown
    };
    const Case cases[] = {
        {"the query as a tag link", "<p><a href=/tag/%s>%q</a></p>", ListingState::NotListed},
        {"blanks as underscores", "<p><a href=/find/%u.html>%q</a></p>", ListingState::NotListed},
        {"a session number in each link",
         "<p><a href=\"/s?q=%p&amp;sid=%n\">%q</a> <a href=\"/tag/%s?t=%n\">%q</a></p>",
         ListingState::NotListed},
        {"people also search", "<p>Also searched: <a href=/s?q=%p+free>%q free</a></p>",
         ListingState::NotListed},
        {"a page made for any query, without a version",
         "<h1><a href=/program/%n>%q</a></h1><p>Download %q now</p>", ListingState::NotListed},
        {"another program's version beside it",
         "<p><a href=/tidy>Tidy Notes</a> <a href=/other>Other Tool</a> 2.4</p>",
         ListingState::NotListed},
        {"its own older version beside another's",
         "<p><a href=/tidy>Tidy Notes</a> 1.0 <a href=/other>Other Tool</a> 2.4</p>",
         ListingState::Older, "1.0"},
        {"its version beside it", "<ul><li><a href=/tidy>Tidy Notes</a> 2.4 - notes</li></ul>",
         ListingState::Current},
        {"its version in the next cell of its row",
         "<table><tr><td><a href=/tidy>Tidy Notes</a></td>\n   <td>\n   2.4</td></tr>"
         "<tr><td><a href=/o>Other Tool</a></td><td>2.3</td></tr></table>",
         ListingState::Current},
        {"its version under its heading",
         "<div><h3><a href=/tidy>Tidy Notes</a></h3><span>Version 2.3</span></div>"
         "<div><h3><a href=/o>Other Tool</a></h3><span>2.4</span></div>",
         ListingState::Older, "2.3"},
        // An older link first, then the current one: the listing is current, with no version.
        {"an older listing before the current one",
         "<ul><li><a href=/old>Tidy Notes</a> 1.0</li><li><a href=/tidy>Tidy Notes</a> 2.4</li>"
         "</ul>",
         ListingState::Current},
        {"no version, with the program's own page",
         "<p><a href=/tidy>Tidy Notes</a> <a href=\"http://www.tidy.example/notes/\">Home</a></p>",
         ListingState::Listed},
    };
    const auto made = [](std::string page, const std::string& query, int number) {
        const auto spelt = [&](char blank) {
            std::string text = query;
            std::replace(text.begin(), text.end(), ' ', blank);
            return text;
        };
        const std::pair<std::string, std::string> forms[] = {{"%q", query},
                                                             {"%s", spelt('-')},
                                                             {"%u", spelt('_')},
                                                             {"%p", spelt('+')},
                                                             {"%n", std::to_string(number)}};
        for (const auto& [mark, text] : forms) {
            for (std::size_t at = page.find(mark); at != std::string::npos;
                 at = page.find(mark, at + text.size())) {
                page.replace(at, mark.size(), text);
            }
        }
        return "<html><body>" + page + "</body></html>";
    };
    PadValues program = Program("Tidy Notes", "2.4");
    program.Fields[PadPageFields[0]] = "https://tidy.example/notes";
    for (const Case& c : cases) {
        const auto links = [&](const std::string& query, int number) {
            return ReadLinks(made(c.page, query, number), "text/html", "http://d.example/s", true);
        };
        const std::vector<EchoPage> others{{links("qbcdfgh", 2), "qbcdfgh"},
                                           {links("zhgfdcbq", 3), "zhgfdcbq"}};
        const ListingResult result = JudgeListing(links("Tidy Notes", 1), others, program);
        EXPECT_EQ(result.State, c.state) << c.name;
        EXPECT_EQ(result.Version, c.version) << c.name;
    }
}

TEST(ListingRecord, KeepsEachSitesVersionsAcrossWrites) {
    test::Sandbox box;
    const auto file = ListingsFileFor(box.Dir() / "results");
    ListingRecord record;
    record[{"http://d.example/form", "1.0"}] = {"2026-12-01", "2026-12-03", "Listed\tnow", "l"};
    record[{"http://d.example/form", "1.1"}] = {"", "2026-12-03", "Not listed yet", ""};
    WriteListings(file, record);
    const ListingRecord read = ReadListings(file);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.at({"http://d.example/form", "1.0"}).FirstListed, "2026-12-01");
    EXPECT_EQ(read.at({"http://d.example/form", "1.0"}).Outcome, "Listed now");
    EXPECT_EQ(read.at({"http://d.example/form", "1.1"}).FirstListed, "");
    EXPECT_EQ(DaysBetween("2026-12-15", "2027-01-24"), 40);
    EXPECT_EQ(DaysBetween("2026-03-28", "2026-03-30"), 2);
    EXPECT_EQ(DaysBetween("soon", "2026-03-30"), 0);
}

// A first day of listing that no later check confirms is taken back by the next check that
// finds no listing (a listing faked once is not "since" for good); one seen again is kept, and
// so is a first day kept by an earlier version of the record. An error changes neither.
TEST(ListingRecord, AFirstListedDayIsKeptOnlyOnceConfirmed) {
    test::Sandbox box;
    const auto file = ListingsFileFor(box.Dir() / "results");
    ListingResult listed;
    listed.State = ListingState::Current;
    listed.Link = "http://d.example/tidy";
    ListingResult none;
    none.State = ListingState::NotListed;
    ListingResult failed;
    failed.State = ListingState::Error;
    failed.Error = "HTTP/1.1 500";
    const struct {
        const ListingResult& result;
        const char* day;
        const char* first; // the first day listed after the check
    } checks[] = {
        {listed, "2026-12-01", "2026-12-01"},
        {failed, "2026-12-02", "2026-12-01"},
        {none, "2026-12-03", ""},
        {listed, "2026-12-04", "2026-12-04"},
        {listed, "2026-12-05", "2026-12-04"},
        {none, "2026-12-06", "2026-12-04"},
    };
    for (const auto& check : checks) {
        // Each check reads the record the last one wrote, as separate runs do.
        ListingRecord record = ReadListings(file);
        RecordListing(record, "http://d.example/add", "2.4", check.result, "2026-11-30", check.day,
                      30);
        WriteListings(file, record);
        EXPECT_EQ(ReadListings(file).at({"http://d.example/add", "2.4"}).FirstListed, check.first)
            << check.day;
    }
    box.Write("listings.tsv", "http://d.example/add\t2.4\t2026-12-01\t2026-12-01\tListed\t\n");
    ListingRecord kept = ReadListings(file);
    RecordListing(kept, "http://d.example/add", "2.4", none, "", "2026-12-02", 30);
    EXPECT_EQ(kept.at({"http://d.example/add", "2.4"}).FirstListed, "2026-12-01");
}

// The program's own records read whatever is in their place: nothing there, or something that is
// not a file, reads as no record (a FIFO must not hold the window's start); a last line without
// its newline counts; a record of many lines is read whole.
TEST(KeptRecords, ReadWhateverIsInTheirPlace) {
    std::string many;
    for (int i = 0; i < 3000; ++i) {
        many += "http://s" + std::to_string(i) + ".example/add\t2026-12-0" +
                std::to_string(1 + i % 9) + "\tOK\n";
    }
    const struct {
        const char* name;
        std::function<void(const test::Sandbox&, const std::filesystem::path&)> make;
        std::size_t checks;
        std::size_t listings;
    } cases[] = {
        {"missing", [](const test::Sandbox&, const std::filesystem::path&) {}, 0, 0},
        {"a FIFO",
         [](const test::Sandbox&, const std::filesystem::path& f) {
             ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
         },
         0, 0},
        {"a folder",
         [](const test::Sandbox&, const std::filesystem::path& f) {
             std::filesystem::create_directory(f);
         },
         0, 0},
        {"a last line without its newline, a short line skipped",
         [](const test::Sandbox& box, const std::filesystem::path& f) {
             box.Write(f.filename().string(), "http://a.example/add\t2026-12-01\tOK\nshort\n"
                                              "http://b.example/add\t1.0\t\t2026-12-02\tNo\t");
         },
         2, 1},
        {"3,000 lines, longer than one piece read",
         [&many](const test::Sandbox& box, const std::filesystem::path& f) {
             box.Write(f.filename().string(), many);
         },
         3000, 0},
    };
    for (const auto& c : cases) {
        test::Sandbox box;
        const auto checks = ChecksFileFor(box.Dir() / "results");
        const auto listings = ListingsFileFor(box.Dir() / "results");
        c.make(box, checks);
        c.make(box, listings);
        EXPECT_EQ(ReadChecks(checks).size(), c.checks) << c.name;
        EXPECT_EQ(ReadListings(listings).size(), c.listings) << c.name;
    }
    test::Sandbox box;
    const auto read = ReadChecks(box.Write("checks.tsv", many));
    EXPECT_EQ(read.at("http://s2999.example/add").Date, "2026-12-03");
    EXPECT_EQ(read.at("http://s2999.example/add").Line, "OK");
}

// An exported report says which sites list the program, with the listing's address.
TEST(ListingRecord, ReportsGainTheListedColumn) {
    test::Sandbox box;
    const SiteList sites = SiteList::Load(box.Write(
        "sites.ini", "[brevlon]\nsites=3\nsite1submit=http://a.example/add\n"
                     "site2submit=http://b.example/add\nsite3submit=http://c.example/add\n"));
    ListingRecord record;
    record[{"http://a.example/add", "1.0"}] = {
        "2026-12-01", "2026-12-05", "Listed (current) since 2026-12-01: http://a/l", "http://a/l"};
    record[{"http://b.example/add", "1.0"}] = {
        "", "2026-12-05", "Not listed yet (submitted 2026-12-04, 1 day ago)", ""};
    WriteListings(ListingsFileFor(box.Dir() / "results"), record);
    std::vector<ReportRow> rows = {{1, "a", "Submit Succesfull", "", "ok"},
                                   {2, "b", "Submit Succesfull", "", "ok"},
                                   {3, "c", "Submit Failed", "", "no"}};
    AddListings(rows, sites, box.Dir() / "results");
    WriteCsvReport(box.Dir() / "report.csv", rows);
    EXPECT_EQ(box.Read("report.csv"), "Nr,Site,Submission,Result file,Details,Listed,Listing\r\n"
                                      "1,a,Submit Succesfull,,ok,yes (2026-12-01),http://a/l\r\n"
                                      "2,b,Submit Succesfull,,ok,not yet (2026-12-05),\r\n"
                                      "3,c,Submit Failed,,no,,\r\n");
}

} // namespace
} // namespace brevlon
