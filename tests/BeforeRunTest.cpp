// The road before a run as both front ends walk it: what the address check fetches, what the
// fetched file fills in, and which rows the guard skips.
#include "checks/BeforeRun.h"

#include "Sandbox.h"
#include "SiteFarm.h"
#include "run/RunHistory.h"

#include <gtest/gtest.h>

#include <string>

namespace brevlon {
namespace {

// Each test gets a fresh sandbox folder, a running site farm, and data paths that all lie inside
// the sandbox.
class BeforeRunTest : public ::testing::Test {
protected:
    BeforeRunTest()
        : farm_(SiteFarm::Options{}) {
        // The farm must be running before Inputs hands out its addresses.
        farm_.Start();
        folders_.Settings = box_.Dir() / "settings.ini";
        folders_.Results = box_.Dir() / "results";
        folders_.Runs = box_.Dir() / "runs";
        folders_.Cookies = box_.Dir() / "cookies.txt";
    }

    // A list of the sites `parameters`, each posting to its own address.
    SiteList List(const std::vector<std::string>& parameters) {
        std::string text = "[brevlon]\nsites=" + std::to_string(parameters.size()) + "\n";
        for (std::size_t i = 1; i <= parameters.size(); ++i) {
            const std::string n = std::to_string(i);
            text += "site" + n + "url=http://s" + n + ".example/\nsite" + n + "submit=http://s" +
                    n + ".example/send\nsite" + n + "parameters=" + parameters[i - 1] + "\nsite" +
                    n + "succes=Thank you\n";
        }
        // The text is written into the sandbox and loaded from that file.
        return SiteList::Load(box_.Write("sites.ini", text));
    }

    RunInputs Inputs() const {
        RunInputs inputs;
        // PadUrl points at the farm's pad file, so its requests can be counted.
        inputs.PadUrl = farm_.Url("/pad.xml");
        return inputs;
    }

    test::Sandbox box_;
    SiteFarm farm_;
    DataPaths folders_;
    PlainMainThreadQueue queue_;
};

TEST_F(BeforeRunTest, ThePadFileIsFetchedOnceWhenCheckedOrWhenEntriesNameItsFields) {
    struct Case {
        std::string parameters;
        bool checkAddress;
        std::size_t requests; // to the PAD address
        bool padValues;
    };
    // Checking the address fetches the file, and so does a parameter naming a pad field. When both
    // apply, it is still fetched only once.
    const std::vector<Case> cases = {
        {"p=<%padurl%>", true, 1, false},
        {"p=<%padurl%>", false, 0, false},
        {"p=<%padurl%>&n=<%pad:Program_Info/Program_Name%>", true, 1, true},
        {"p=<%padurl%>&n=<%pad:Program_Info/Program_Name%>", false, 1, true},
    };
    for (const Case& c : cases) {
        farm_.ClearRequests();
        const SiteList sites = List({c.parameters});
        BeforeRun road(queue_, Settings{}, folders_, sites);
        RunInputs inputs = Inputs();
        // A check that finds nothing wrong returns no failure.
        EXPECT_FALSE(road.CheckConnection(inputs, {"", c.checkAddress, {}, nullptr}))
            << c.parameters;
        road.FillIn(inputs);
        // Requests are counted after FillIn. In the third case, the file fetched by
        // CheckConnection serves FillIn without a second request.
        EXPECT_EQ(farm_.Requests().size(), c.requests) << c.parameters << c.checkAddress;
        // The version tells a new release from the last one whenever the file was fetched.
        EXPECT_EQ(inputs.PadVersion, c.requests > 0 ? "1.0" : "") << c.parameters;
        // Parsed pad values appear only when an entry names a pad field; a bare <%padurl%> needs
        // none.
        ASSERT_EQ(inputs.Pad != nullptr, c.padValues) << c.parameters;
        if (c.padValues) {
            EXPECT_EQ(inputs.Pad->Fields.at("Program_Info/Program_Name"), "Demo Program");
        }
        if (c.checkAddress) {
            // After a successful connection check, CheckPad on the same address reports no errors.
            EXPECT_FALSE(road.CheckPad(inputs.PadUrl).HasErrors()) << c.parameters;
        }
    }
}

TEST_F(BeforeRunTest, APadAddressThatDoesNotAnswerStopsTheRoadWithItsReason) {
    const SiteList sites = List({"p=<%padurl%>"});
    BeforeRun road(queue_, Settings{}, folders_, sites);
    RunInputs inputs = Inputs();
    // The farm's /error/404 address makes the connection check fail.
    inputs.PadUrl = farm_.Url("/error/404");
    const auto failure = road.CheckConnection(inputs, {"", true, {}, nullptr});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Text,
              "The Padurl doesn't seem to exist or you are not connected to the internet!");
    // The user-facing text is fixed, while the reason keeps the status code.
    EXPECT_NE(failure->Reason.find("404"), std::string::npos) << failure->Reason;
    EXPECT_FALSE(failure->Cancelled);
}

TEST_F(BeforeRunTest, TheGuardSkipsTheRowsOfThisRunThatAcceptedLately) {
    const SiteList sites = List({"a=1", "b=2", "c=3", "d=4"});
    const auto now = WallClock::now();
    {
        // A record from a day earlier shows rows 1 and 3 succeeded and row 2 failed. The enclosing
        // block ends its lifetime before any case runs.
        RunRecord earlier(folders_.Runs, farm_.Url("/pad.xml"), now - std::chrono::hours(24));
        earlier.Add(1, "http://s1.example/", StatusSucceeded, "", "", now);
        earlier.Add(2, "http://s2.example/", StatusFailed, "", "", now);
        earlier.Add(3, "http://s3.example/", StatusSucceeded, "", "", now);
    }
    struct Case {
        std::vector<int> rows;
        int startSite;
        bool readAside;
        std::vector<int> skipped;
        int inRun;
    };
    // Starting at site 1 skips rows 1 and 3 and leaves 4 in the run. Starting at site 2 leaves
    // rows 2 to 4, skipping 3. Rows {2, 4} skip none. Rows {4, 3} skip only 3, and reading the
    // history aside changes nothing.
    const std::vector<Case> cases = {
        {{}, 1, false, {1, 3}, 4}, {{}, 1, true, {1, 3}, 4},  {{}, 2, false, {3}, 3},
        {{2, 4}, 1, false, {}, 2}, {{4, 3}, 1, true, {3}, 2},
    };
    for (const Case& c : cases) {
        BeforeRun road(queue_, Settings{}, folders_, sites);
        RunInputs inputs = Inputs();
        inputs.Rows = c.rows;
        inputs.StartSite = c.startSite;
        if (c.readAside) {
            road.ReadHistoryAside(inputs.PadUrl);
        }
        const BeforeRun::Recent recent = road.RecentAcceptances(inputs);
        std::vector<int> skipped;
        for (const auto& [row, detail] : recent.Skip) {
            skipped.push_back(row);
            // Every skip's detail starts with "Accepted on ".
            EXPECT_EQ(detail.rfind("Accepted on ", 0), 0u) << detail;
        }
        EXPECT_EQ(skipped, c.skipped) << c.startSite << " " << c.rows.size();
        EXPECT_EQ(recent.InRun, c.inRun);
        // No case passes over any row.
        EXPECT_TRUE(recent.PassedOver.empty());
    }
}

} // namespace
} // namespace brevlon
