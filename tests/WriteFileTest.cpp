// A file written whole: never seen in part under its name, and an earlier file that a record
// holds under a second name is replaced, not rewritten.
#include "files/WriteFile.h"

#include "Sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace brevlon {
namespace {

// Lists the folder's own entries, without recursing, sorted so that comparisons do not depend on
// directory iteration order.
std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each case runs under both replace modes, ten runs in all, each in a fresh sandbox; `before`
// prepares the folder and the remaining fields state what must hold afterwards.
TEST(WholeFileWriter, TheNameHoldsTheOldFileOrTheWholeNewOne) {
    const struct {
        const char* what;
        std::function<void(const test::Sandbox&)> before; // what the folder holds
        bool commit;
        bool fails;                          // Commit raises
        std::vector<std::string> names;      // the folder's names afterwards
        std::optional<std::string> answer;   // what 1.html holds afterwards
        std::optional<std::string> recorded; // what the record's second name holds
    } cases[] = {
        {"a fresh name",
         [](const test::Sandbox&) {},
         true,
         false,
         {"1.html"},
         "new page",
         std::nullopt},
        {"an earlier answer that a record holds too",
         [](const test::Sandbox& box) {
             box.Write("1.html", "old page");
             // kept.html now shares 1.html's inode, so a writer that rewrote 1.html in place would
             // change kept.html too; the case expects kept.html to stay "old page".
             std::filesystem::create_hard_link(box.Dir() / "1.html", box.Dir() / "kept.html");
         },
         true,
         false,
         {"1.html", "kept.html"},
         "new page",
         "old page"},
        {"a killed run's half-written file beside it",
         [](const test::Sandbox& box) {
             box.Write("1.html", "old page");
             // A leftover .part file from an earlier run; renaming over it removes it, while
             // unlinking mode may leave it (see the erase below).
             box.Write("1.html.part", "half a");
         },
         true,
         false,
         {"1.html"},
         "new page",
         std::nullopt},
        {"a writer that ends before its file is complete",
         [](const test::Sandbox& box) { box.Write("1.html", "old page"); },
         false,
         false,
         {"1.html"},
         "old page",
         std::nullopt},
        {"a name taken by a folder",
         [](const test::Sandbox& box) {
             // 1.html is a non-empty folder, so Commit must throw and end with "Is a directory";
             // there is no page to read afterwards.
             std::filesystem::create_directories(box.Dir() / "1.html" / "in the way");
         },
         true,
         true,
         {"1.html"},
         std::nullopt,
         std::nullopt},
    };
    for (const auto replace :
         {WholeFileWriter::Replace::Atomically, WholeFileWriter::Replace::Unlinking})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (replace == WholeFileWriter::Replace::Atomically
                                                    ? ", atomically"
                                                    : ", unlinking"));
            test::Sandbox box;
            c.before(box);
            const auto file = box.Dir() / "1.html";
            std::error_code ec;
            // The error_code overload returns false for a path that is not there instead of
            // throwing.
            const bool wasFile = std::filesystem::is_regular_file(file, ec);
            const std::string was = wasFile ? box.Read("1.html") : "";
            std::string error;
            {
                // The writer's destructor runs at the closing brace, before the folder is
                // inspected; in the uncommitted case it must leave "old page" in place.
                WholeFileWriter out(file, replace);
                out.Write("new ");
                out.Write("page");
                // Until it is complete, nothing of it stands under any name.
                EXPECT_EQ(std::filesystem::is_regular_file(file, ec), wasFile);
                if (wasFile) {
                    EXPECT_EQ(box.Read("1.html"), was);
                }
                if (c.commit) {
                    try {
                        out.Commit();
                    } catch (const std::exception& e) {
                        error = e.what();
                    }
                }
            }
            if (!c.fails) {
                EXPECT_EQ(error, "");
            } else {
                EXPECT_TRUE(error.starts_with("Cannot write file \"" + file.string() + "\": "))
                    << error;
                EXPECT_TRUE(error.ends_with("Is a directory")) << error;
            }
            // A killed run's ".part" goes when it is renamed over; unlinking leaves it to the
            // next run's clean-up.
            std::vector<std::string> names = Names(box.Dir());
            if (replace == WholeFileWriter::Replace::Unlinking) {
                std::erase(names, "1.html.part");
            }
            EXPECT_EQ(names, c.names);
            if (c.answer) {
                EXPECT_EQ(box.Read("1.html"), *c.answer);
            }
            if (c.recorded) {
                EXPECT_EQ(box.Read("kept.html"), *c.recorded);
            }
            // One link after commit proves 1.html is a new inode; in the hard-link case the old
            // inode had two links, and rewriting it in place would leave it at two.
            if (c.answer && c.commit) {
                struct stat info {};
                ASSERT_EQ(::stat(file.c_str(), &info), 0);
                EXPECT_EQ(info.st_nlink, 1u);
            }
        }
}

// A second name given at commit holds the writer's bytes, whatever becomes of the first name;
// an earlier file under it goes, and nothing is named before the commit.
TEST(WholeFileWriter, ASecondNameHoldsTheSameBytes) {
    // The second name is given before writing, still holds the earlier copy until Commit, and
    // afterwards names the same file as page.html.
    for (const auto replace :
         {WholeFileWriter::Replace::Unlinking, WholeFileWriter::Replace::Atomically}) {
        test::Sandbox box;
        std::filesystem::create_directories(box.Dir() / "copies");
        box.Write("page.html", "old");
        box.Write("copies/1.html", "an earlier copy");
        {
            WholeFileWriter out(box.Dir() / "page.html", replace);
            out.AlsoAs(box.Dir() / "copies/1.html");
            out.Write("new");
            EXPECT_EQ(box.Read("copies/1.html"), "an earlier copy");
            out.Commit();
        }
        EXPECT_TRUE(
            std::filesystem::equivalent(box.Dir() / "page.html", box.Dir() / "copies/1.html"));
        // Replacing page.html with a new file leaves copies/1.html holding "new", which shows the
        // first write was a replacement tied to the inode, not to the name.
        WriteWholeFile(box.Dir() / "page.html", "newer");
        EXPECT_EQ(box.Read("copies/1.html"), "new");
        // No temporary file is left behind in the second name's folder.
        EXPECT_EQ(Names(box.Dir() / "copies"), std::vector<std::string>{"1.html"});
    }
}

TEST(WholeFileWriter, NoFolderNoFile) {
    test::Sandbox box;
    const auto file = box.Dir() / "gone" / "1.html";
    // The parent folder "gone" does not exist, so Open must throw "Cannot create file" with the
    // system's reason and must not create the folder.
    WholeFileWriter out(file);
    try {
        out.Open();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + file.string() + "\": No such file or directory");
    }
    EXPECT_FALSE(std::filesystem::exists(box.Dir() / "gone"));
}

} // namespace
} // namespace brevlon
