// Writing the site list and the check records when things go wrong: a list that did not load,
// two writers at once, a save that fails or is killed, a list kept behind a link, bytes its
// encoding cannot hold.
#include "Sandbox.h"
#include "files/FileLock.h"
#include "ini/SiteList.h"
#include "ini/SiteListFile.h"
#include "sites/CheckRecord.h"
#include "sites/ListingCheck.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace brevlon {
namespace {

using test::Sandbox;

SiteEntry Entry(const std::string& host, const std::string& parameters = "p=<%padurl%>") {
    SiteEntry entry;
    entry.Url = "http://" + host + "/";
    entry.Submit = "http://" + host + "/add";
    entry.Parameters = parameters;
    entry.Success = "Thanks a lot";
    return entry;
}

std::string Keys(int n, const std::string& host) {
    const std::string s = "site" + std::to_string(n);
    return s + "url=http://" + host + "/\n" + s + "submit=http://" + host + "/add\n" + s +
           "parameters=p=<%padurl%>\n" + s + "succes=Thanks a lot\n";
}

// Runs `work` in a child process; its exit status (0 when `work` returned true).
template <typename Work>
pid_t InChild(Work work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        bool ok = false;
        try {
            ok = work();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    return pid;
}

int ExitOf(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The list's lock, held by another process until Release.
class HeldElsewhere {
public:
    explicit HeldElsewhere(const std::filesystem::path& list) {
        if (::pipe(held_) != 0 || ::pipe(release_) != 0) {
            throw std::runtime_error("no pipe");
        }
        holder_ = InChild([&] {
            const FileLock lock(list);
            char c = 'x';
            (void)!::write(held_[1], &c, 1);
            return ::read(release_[0], &c, 1) == 1;
        });
        char c = 0;
        if (::read(held_[0], &c, 1) != 1) {
            throw std::runtime_error("the lock was not taken");
        }
    }
    ~HeldElsewhere() {
        Release();
        for (const int fd : {held_[0], held_[1], release_[0], release_[1]}) {
            ::close(fd);
        }
    }
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

    // Lets the lock go; the holder's exit status (0: it held the lock to the end).
    int Release() {
        if (holder_ < 0) {
            return 0;
        }
        const char c = 'x';
        (void)!::write(release_[1], &c, 1);
        return ExitOf(std::exchange(holder_, -1));
    }

private:
    int held_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t holder_ = -1;
};

// A list whose count is no number (a comment after it), or that lacks its count or section,
// did not load: no writer puts its sites over the user's, and the file stays byte for byte.
TEST(ListWriting, WritersRefuseAListThatDidNotLoad) {
    std::string many;
    for (int n = 1; n <= 28; ++n) {
        many += Keys(n, "s" + std::to_string(n) + ".example");
    }
    const struct {
        const char* name;
        std::string text;
        std::string reason;
    } cases[] = {
        {"a comment after the count", "[brevlon]\nsites=28 ; my 28 sites\n" + many,
         "sites.ini has no valid sites count (sites=28 ; my 28 sites)"},
        {"no count", "[brevlon]\n" + many, "sites.ini has no sites count"},
        {"no section", "[other]\nsites=28\n" + many, "sites.ini has no [brevlon] section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        const auto list = box.Write("sites.ini", c.text);
        for (int writer = 0; writer < 2; ++writer) {
            try {
                if (writer == 0) {
                    AppendSites(list, {Entry("new1.example"), Entry("new2.example")});
                } else {
                    MergeSites(list, {}, {Entry("new1.example"), Entry("new2.example")});
                }
                ADD_FAILURE() << "written by writer " << writer;
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            }
            EXPECT_EQ(box.Read("sites.ini"), c.text);
            EXPECT_FALSE(std::filesystem::exists(box.Dir() / "sites.ini.bak"));
        }
    }
    // A list not there yet, or one that says it has no sites, is one to add to.
    Sandbox box;
    EXPECT_EQ(AppendSite(box.Dir() / "sites.ini", Entry("a.example")), 1);
    const auto empty = box.Write("empty.ini", "[brevlon]\nsites=0\n");
    EXPECT_EQ(AppendSite(empty, Entry("a.example")), 1);
}

// A merge whose save fails (here: the file-size limit, as a full disk) leaves the list and its
// earlier .bak as they were.
TEST(ListWriting, AFailedMergeKeepsTheEarlierBackup) {
    Sandbox box;
    const std::string text = "[brevlon]\nsites=1\n" + Keys(1, "a.example");
    const auto list = box.Write("sites.ini", text);
    box.Write("sites.ini.bak", "the list of last week\n");
    std::vector<SiteEntry> many;
    for (int n = 0; n < 200; ++n) {
        many.push_back(Entry("n" + std::to_string(n) + ".example"));
    }
    const pid_t child = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{text.size() + 16, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            MergeSites(list, {}, many);
        } catch (const std::exception&) {
            return true;
        }
        return false;
    });
    ASSERT_EQ(ExitOf(child), 0) << "the merge did not fail";
    EXPECT_EQ(box.Read("sites.ini"), text);
    EXPECT_EQ(box.Read("sites.ini.bak"), "the list of last week\n");
    // Nothing of the attempt is left beside it.
    for (const auto& file : std::filesystem::directory_iterator(box.Dir())) {
        EXPECT_TRUE(file.path().filename() == "sites.ini" ||
                    file.path().filename() == "sites.ini.bak" ||
                    file.path().filename() == "sites.ini.lock")
            << file.path();
    }
    // A merge that succeeds keeps the list as it was.
    EXPECT_EQ(MergeSites(list, {}, {Entry("b.example")}), 1);
    EXPECT_EQ(box.Read("sites.ini.bak"), text);
}

// Two programs merging into one list at the same time: every site of both is there.
TEST(ListWriting, TwoWritersAtOnceLoseNoSite) {
    Sandbox box;
    const auto list = box.Write("sites.ini", "[brevlon]\nsites=1\n" + Keys(1, "mine.example"));
    const auto writer = [&](const std::string& who) {
        return InChild([&] {
            for (int round = 0; round < 20; ++round) {
                std::vector<SiteEntry> entries;
                for (int n = 0; n < 5; ++n) {
                    entries.push_back(
                        Entry(who + std::to_string(round) + "-" + std::to_string(n) + ".example"));
                }
                MergeSites(list, {}, entries);
            }
            return true;
        });
    };
    const pid_t a = writer("a");
    const pid_t b = writer("b");
    EXPECT_EQ(ExitOf(a), 0);
    EXPECT_EQ(ExitOf(b), 0);
    EXPECT_EQ(SiteList::Load(list).SiteCount(), 201);
}

// While another program holds the list's lock, a writer waits; past its wait it says the list
// is busy.
TEST(ListWriting, AListHeldElsewhereIsBusy) {
    Sandbox box;
    const auto list = box.Write("sites.ini", "[brevlon]\nsites=0\n");
    HeldElsewhere holder(list);
    try {
        const FileLock lock(list, std::chrono::milliseconds(100));
        ADD_FAILURE() << "locked twice";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("sites.ini is busy"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(FileLock::TryTake(list));
    EXPECT_EQ(holder.Release(), 0);
    EXPECT_EQ(AppendSite(list, Entry("a.example")), 1);
}

// A list that is a link to a file elsewhere stays a link: the file it names is written.
TEST(ListWriting, ALinkedListIsWrittenThroughTheLink) {
    Sandbox box;
    std::filesystem::create_directory(box.Dir() / "kept");
    box.Write("kept/my-sites.ini", "[brevlon]\nsites=1\n" + Keys(1, "a.example"));
    std::filesystem::create_symlink("kept/my-sites.ini", box.Dir() / "sites.ini");
    const auto list = box.Dir() / "sites.ini";
    EXPECT_EQ(AppendSite(list, Entry("b.example")), 2);
    MergeSites(list, {}, {Entry("c.example")});
    ASSERT_TRUE(std::filesystem::is_symlink(list));
    EXPECT_EQ(SiteList::Load(box.Dir() / "kept/my-sites.ini").SiteCount(), 3);
}

// What a killed save left beside the list goes at the next start; other files stay, and so
// does everything while another program is changing the list.
TEST(ListWriting, LeftoversOfAKilledSaveAreRemoved) {
    Sandbox box;
    const auto list = box.Write("sites.ini", "[brevlon]\nsites=0\n");
    const std::vector<std::string> leftovers = {".sites.ini.Ab12Cd", ".sites.ini.bak.x9Y8z7",
                                                ".sites.ini.import.QQ11rr"};
    const std::vector<std::string> kept = {".sites.ini.keep", ".other.ini.Ab12Cd", "notes.txt",
                                           ".sites.ini.Ab12Cde"};
    for (const std::string& name : leftovers) {
        box.Write(name, "half a list");
    }
    for (const std::string& name : kept) {
        box.Write(name, "mine");
    }
    {
        HeldElsewhere holder(list);
        RemoveSaveLeftovers(list);
        EXPECT_EQ(holder.Release(), 0);
        for (const std::string& name : leftovers) {
            EXPECT_TRUE(std::filesystem::exists(box.Dir() / name)) << name;
        }
    }
    RemoveSaveLeftovers(list);
    for (const std::string& name : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(box.Dir() / name)) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(box.Dir() / name)) << name;
    }
}

// Latin-1 bytes from a plain list cannot be kept by a UTF-16 list: the merge is refused, naming
// the key, and the list stays as it was; UTF-8 text merges and reads back the same.
TEST(ListWriting, BytesAUtf16ListCannotHoldAreRefused) {
    Sandbox box;
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("[brevlon]\r\nsites=1\r\n") + Keys(1, "a.example")) {
        utf16 += std::string{c, '\0'};
    }
    const auto list = box.Write("sites.ini", utf16);
    try {
        MergeSites(list, {}, {Entry("b.example", "name=Caf\xE9&p=<%padurl%>")});
        ADD_FAILURE() << "merged";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("site2parameters holds bytes that are not UTF-8"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(box.Read("sites.ini"), utf16);
    MergeSites(list, {}, {Entry("b.example", "name=Caf\xC3\xA9&p=<%padurl%>")});
    const SiteList read = SiteList::Load(list);
    ASSERT_EQ(read.SiteCount(), 2);
    EXPECT_EQ(read.Cell(2, ColParameters), "name=Caf\xC3\xA9&p=<%padurl%>");
}

// The window's checks, kept after a console check of other sites was kept meanwhile: both stay.
TEST(ListWriting, ChecksAndListingsKeptMeanwhileStay) {
    Sandbox box;
    const auto checks = box.Dir() / "checks.tsv";
    MergeChecks(checks, {{"http://a.example/add", {"2026-12-01", "OK"}}});
    MergeChecks(checks, {{"http://b.example/add", {"2026-12-02", "Gone"}}});
    const auto read = ReadChecks(checks);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.at("http://a.example/add").Line, "OK");
    EXPECT_EQ(read.at("http://b.example/add").Line, "Gone");

    const auto listings = box.Dir() / "listings.tsv";
    ListingRecord elsewhere;
    elsewhere[{"a", "2.0"}] = {"2026-12-01", "2026-12-01", "Listed", "http://a.example/p"};
    MergeListings(listings, elsewhere, {"a"});
    // Ours read before that check: b checked now, and a's history as we had it (none) left.
    ListingRecord ours;
    ours[{"b", "2.0"}] = {"", "2026-12-03", "Not listed yet", ""};
    ours[{"a", "1.0"}] = {"2026-11-01", "2026-11-01", "Listed", ""};
    MergeListings(listings, ours, {"b"});
    const ListingRecord merged = ReadListings(listings);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged.at({"a", "2.0"}).FirstListed, "2026-12-01");
    EXPECT_EQ(merged.at({"b", "2.0"}).Outcome, "Not listed yet");
}

} // namespace
} // namespace brevlon
