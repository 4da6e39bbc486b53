// Where the program's files live: the layout chosen for the program's folder and the user's
// environment.
#include "files/DataPaths.h"

#include "Sandbox.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace brevlon {
namespace {

// Choose picks Portable only when the program's folder both holds sites.ini and can be written; in
// every other case it picks Installed, with settings and results under the user's folders and the
// list from the user's own sites.ini if there is one, otherwise from the shipped one.
TEST(DataPaths, TheLayoutFollowsTheFolderAndTheEnvironment) {
    test::Sandbox box;
    // The shipped list and Shared are expected in opt/share/brevlon, next to opt/bin, so Choose
    // finds them from the program's folder alone.
    const auto program = box.Dir() / "opt" / "bin";
    const auto shared = box.Dir() / "opt" / "share" / "brevlon";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(shared);
    // Kept as strings because the lookup below hands out c_str() pointers into the case's map, and
    // these values fill that map.
    const std::string home = (box.Dir() / "home").string();
    const std::string config = (box.Dir() / "config").string();
    const std::string data = (box.Dir() / "data").string();
    struct Case {
        const char* name;
        bool sitesBeside; // the program's folder holds sites.ini
        bool writable;    // the program's folder can be written
        bool userSites;   // the user has a sites.ini of their own
        // The variables Choose reads through the lookup passed to it; a name missing here reads as
        // nullptr.
        std::map<std::string, std::string> env;
        DataPaths::Layout layout;
        std::string settings, sites, results;
    };
    const std::string p = program.string();
    // Where an installed program's files go by default, and its shipped list.
    const std::string userSettings = home + "/.config/brevlon/settings.ini";
    const std::string userResults = home + "/.local/share/brevlon/results";
    const std::string shippedSites = shared.string() + "/sites.ini";
    const Case cases[] = {
        {"portable",
         true,
         true,
         false,
         {{"HOME", home}},
         DataPaths::Layout::Portable,
         p + "/settings.ini",
         p + "/sites.ini",
         p + "/results"},
        {"read-only folder",
         true,
         false,
         false,
         {{"HOME", home}},
         DataPaths::Layout::Installed,
         userSettings,
         shippedSites,
         userResults},
        {"writable, no sites.ini",
         false,
         true,
         false,
         {{"HOME", home}},
         DataPaths::Layout::Installed,
         userSettings,
         shippedSites,
         userResults},
        {"the user's own list",
         true,
         false,
         true,
         {{"HOME", home}},
         DataPaths::Layout::Installed,
         userSettings,
         home + "/.config/brevlon/sites.ini",
         userResults},
        {"XDG folders set",
         true,
         false,
         false,
         {{"HOME", home}, {"XDG_CONFIG_HOME", config}, {"XDG_DATA_HOME", data}},
         DataPaths::Layout::Installed,
         config + "/brevlon/settings.ini",
         shippedSites,
         data + "/brevlon/results"},
        {"relative XDG folders are ignored",
         true,
         false,
         false,
         {{"HOME", home}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_DATA_HOME", "rel"}},
         DataPaths::Layout::Installed,
         userSettings,
         shippedSites,
         userResults},
    };
    // Every case starts with no sites.ini beside the program and no home folder, so files written
    // for one case cannot sway the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(program / "sites.ini");
        std::filesystem::remove_all(box.Dir() / "home");
        if (c.sitesBeside) {
            box.Write("opt/bin/sites.ini", "[brevlon]\nsites=0\n");
        }
        if (c.userSites) {
            std::filesystem::create_directories(box.Dir() / "home" / ".config" / "brevlon");
            box.Write("home/.config/brevlon/sites.ini", "[brevlon]\nsites=0\n");
        }
        // The writability check ignores its path and returns the case's flag, so a read-only
        // folder is tried without changing any real permission.
        const DataPaths paths = DataPaths::Choose(
            program,
            [&](const char* name) -> const char* {
                const auto found = c.env.find(name);
                // The pointer points into c.env, which outlives the call to Choose.
                return found == c.env.end() ? nullptr : found->second.c_str();
            },
            [&](const std::filesystem::path&) { return c.writable; });
        EXPECT_EQ(paths.Kind, c.layout);
        EXPECT_EQ(paths.Settings.string(), c.settings);
        EXPECT_EQ(paths.Sites.string(), c.sites);
        EXPECT_EQ(paths.Results.string(), c.results);
        // Runs sits beside Results in every layout: p + "/results" gives p + "/runs".
        EXPECT_EQ(paths.Runs, paths.Results.parent_path() / "runs");
        // Shared is the program's folder when Portable and the shared folder when Installed.
        EXPECT_EQ(paths.Shared, c.layout == DataPaths::Layout::Portable ? program : shared);
    }
}

// MakeFolders makes results and runs along with any missing parents (a and b here). It fails with
// a runtime_error naming the reason when a parent is an ordinary file.
TEST(DataPaths, FoldersAreMadeOrTheReasonIsGiven) {
    test::Sandbox box;
    DataPaths paths = DataPaths::Portable(box.Dir() / "a" / "b");
    paths.MakeFolders();
    EXPECT_TRUE(std::filesystem::is_directory(box.Dir() / "a" / "b" / "results"));
    EXPECT_TRUE(std::filesystem::is_directory(box.Dir() / "a" / "b" / "runs"));
    // A plain file where the second layout needs a folder, so results under file/x cannot be made.
    box.Write("file", "");
    paths = DataPaths::Portable(box.Dir() / "file" / "x");
    try {
        paths.MakeFolders();
        // Reached only if MakeFolders returned without throwing.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be made: "), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace brevlon
