// The author's mailbox against real servers on loopback: dovecot for IMAP, aiosmtpd for SMTP.
// brevlon-submit runs as a user runs it, from a folder of its own (its settings, list and
// records beside it).
#include "MailServers.h"
#include "Sandbox.h"
#include "SiteFarm.h"
#include "Spawn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace brevlon {
namespace {

// Started once for the suite: the servers take a few hundred milliseconds to come up.
test::MailServers* servers = nullptr;
SiteFarm* farm = nullptr;

class MailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        servers = new test::MailServers({"submit@mail.localhost", "pads@site2.localhost"});
        SiteFarm::Options options;
        farm = new SiteFarm(options);
        farm->Start();
    }
    static void TearDownTestSuite() {
        delete servers;
        delete farm;
        servers = nullptr;
        farm = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(servers->Ready()) << servers->Why();
        // A portable layout: the program beside its own sites.ini and settings.ini.
        std::filesystem::copy_file(BREVLON_SUBMIT_PATH, box_.Dir() / "brevlon-submit");
        Settings("");
        password_ = box_.Write("password", std::string(test::MailServers::Password) + "\n");
        ::chmod(password_.c_str(), 0600);
    }

    void Settings(const std::string& extra) {
        box_.Write("settings.ini",
                   "[Brevlon]\nsmtp=smtp://127.0.0.1:" + std::to_string(servers->SmtpPort()) +
                       "\nimap=imaps://127.0.0.1:" + std::to_string(servers->ImapPort()) +
                       "\nmailuser=author\nmailfrom=author@brevlon.localhost\ncafile=" +
                       servers->CaFile() + "\nhostdelay=0\n" + extra);
    }

    void Sites(const std::string& keys, int count) {
        box_.Write("sites.ini", "[brevlon]\nsites=" + std::to_string(count) + "\n" + keys);
    }

    // Runs the program with `args`; its exit status.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), (box_.Dir() / "brevlon-submit").string());
        test::SpawnOptions options;
        options.Stdout = (box_.Dir() / "stdout").string();
        options.Stderr = (box_.Dir() / "stderr").string();
        options.Dir = box_.Dir().string();
        return test::WaitExit(test::Spawn(args, options));
    }
    std::string Out() const { return box_.Read("stdout") + box_.Read("stderr"); }

    // Every file the program wrote (its own copy, the list and the password file aside).
    std::string WrittenFiles() const {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(box_.Dir())) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name != "brevlon-submit" && name != "password") {
                all += box_.Read(std::filesystem::relative(entry.path(), box_.Dir()).string());
            }
        }
        return all;
    }

    test::Sandbox box_;
    std::filesystem::path password_;
};

TEST_F(MailTest, AMailSiteReceivesOneMessageWithThePadAddressOverTlsWithAuth) {
    const std::string pad = farm->Url("/pad.xml");
    Sites("site1url=http://mail.localhost/\nsite1mailto=submit@mail.localhost\n"
          "site2url=http://other.localhost/\nsite2mailto=nobody@other.localhost\n"
          "site3url=http://three.localhost/\nsite3mailto=pads@site2.localhost\n"
          "site3mailsubject=Hi\rBcc: all@elsewhere.example\n",
          3);
    const std::size_t before = servers->Received().size();
    const int status =
        Run({"--mail-password-file", password_.string(), "--report", "report.csv", pad});
    const std::string out = Out() + box_.Read("report.csv");
    EXPECT_EQ(status, 1) << out;
    // Row 1: accepted by the server, its answer in the detail.
    EXPECT_NE(out.find("sent to submit@mail.localhost: 250 2.0.0 Ok: queued as"), std::string::npos)
        << out;
    // Row 2: the server refuses the recipient; row 3's header line break is refused unsent.
    EXPECT_NE(out.find("550 Relay access denied"), std::string::npos) << out;
    EXPECT_NE(out.find("site3mailsubject holds a line break"), std::string::npos) << out;
    const std::vector<std::string> received = servers->Received();
    ASSERT_EQ(received.size(), before + 1) << out;
    const std::string& message = received.back();
    EXPECT_NE(message.find("\"tls\": true"), std::string::npos) << message;
    EXPECT_NE(message.find("\"authenticated\": true"), std::string::npos) << message;
    EXPECT_NE(message.find("\"to\": [\"submit@mail.localhost\"]"), std::string::npos) << message;
    EXPECT_NE(message.find(pad), std::string::npos) << message;
    EXPECT_NE(message.find("Subject: PAD submission: Demo Program"), std::string::npos) << message;
    // The password is in no file the program wrote and in none of its output.
    EXPECT_EQ(out.find(test::MailServers::Password), std::string::npos);
    EXPECT_EQ(WrittenFiles().find(test::MailServers::Password), std::string::npos);
}

TEST_F(MailTest, APasswordFileOthersCanReadIsRefused) {
    Sites("site1url=http://mail.localhost/\nsite1mailto=submit@mail.localhost\n", 1);
    ::chmod(password_.c_str(), 0644);
    const std::size_t before = servers->Received().size();
    EXPECT_EQ(
        Run({"--no-check", "--mail-password-file", password_.string(), farm->Url("/pad.xml")}), 2);
    EXPECT_NE(Out().find("readable by its owner only"), std::string::npos) << Out();
    EXPECT_EQ(servers->Received().size(), before);
}

TEST_F(MailTest, AWrongPasswordFailsTheRowSayingSo) {
    Sites("site1url=http://mail.localhost/\nsite1mailto=submit@mail.localhost\n", 1);
    box_.Write("password", "not-the-password\n");
    const std::size_t before = servers->Received().size();
    EXPECT_EQ(
        Run({"--no-check", "--mail-password-file", password_.string(), farm->Url("/pad.xml")}), 1);
    EXPECT_NE(Out().find("Submit Failed"), std::string::npos) << Out();
    EXPECT_NE(Out().find("the server refused the login"), std::string::npos) << Out();
    EXPECT_EQ(servers->Received().size(), before);
}

} // namespace
} // namespace brevlon
