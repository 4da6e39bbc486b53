// Whether a site lists the program, against the simulator's search pages, which echo every
// query; and the record that keeps when each site was first seen listing a version.
#include "sites/ListingCheck.h"

#include "Sandbox.h"
#include "SiteFarm.h"
#include "http/HttpClient.h"
#include "sites/CheckRecord.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(links[7].Context, links[99'999].Context);
    EXPECT_EQ(links[7].Context.size(), 303u); // 300 bytes and "..."
    const std::vector<EchoPage> others{
        {ReadLinks(page(word, "More"), "text/html", "http://d.example/s", true), word}};
    const ListingResult result = JudgeListing(links, others, Program("Tidy Notes", "2.4"));
    EXPECT_EQ(result.State, ListingState::Current);
    EXPECT_EQ(result.Link, "http://d.example/tidy");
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
