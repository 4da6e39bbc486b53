// The author's mailbox against real servers on loopback: dovecot for IMAP, aiosmtpd for SMTP.
// brevlon-submit runs as a user runs it, from a folder of its own (its settings, list and
// records beside it).
#include "MailServers.h"
#include "Sandbox.h"
#include "SiteFarm.h"
#include "Spawn.h"

#include <gtest/gtest.h>

#include <chrono>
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

    // Runs the program (or, without `program`, the command) with `args`; its exit status.
    int Run(std::vector<std::string> args, bool program = true) {
        if (program) {
            args.insert(args.begin(), (box_.Dir() / "brevlon-submit").string());
        }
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

TEST_F(MailTest, TheConsoleReadsThePasswordFromTheDesktopsSecretStore) {
    // A desktop session of its own: a D-Bus session bus and an unlocked keyring, the password
    // filed there as the window files it; the console is given no password file.
    Sites("site1url=http://mail.localhost/\nsite1mailto=submit@mail.localhost\n", 1);
    // Every file of the session (the keyring's too) stays in the test's folder: the bus
    // starts the secret service with the environment it was given.
    box_.Write("session.sh",
               "printf unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null\n"
               "for i in $(seq 100); do\n"
               "  dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
               "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |\n"
               "    grep -q true && break\n"
               "  sleep 0.05\n"
               "done\n"
               "\"$1\" author < password || exit 3\n"
               "exec ./brevlon-submit --no-check --report report.csv \"$2\"\n");
    for (const char* folder : {"home", "run"}) {
        std::filesystem::create_directories(box_.Dir() / folder);
    }
    ::chmod((box_.Dir() / "run").c_str(), 0700);
    const std::string home = (box_.Dir() / "home").string();
    const std::size_t before = servers->Received().size();
    const int status =
        Run({"env", "HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
             "XDG_CACHE_HOME=" + home + "/cache", "XDG_CONFIG_HOME=" + home + "/config",
             "XDG_RUNTIME_DIR=" + (box_.Dir() / "run").string(), "dbus-run-session", "--", "sh",
             "session.sh", BREVLON_STORE_SECRET_PATH, farm->Url("/pad.xml")},
            false);
    const std::string out = Out() + box_.Read("report.csv");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(servers->Received().size(), before + 1) << out;
    EXPECT_EQ(out.find(test::MailServers::Password), std::string::npos);
}

// A message as a site's mailer writes it.
std::string Mail(const std::string& from, const std::string& subject, const std::string& body) {
    return "From: " + from + "\r\nTo: author@brevlon.localhost\r\nSubject: " + subject +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
}

class MailCheckTest : public MailTest {
protected:
    // Five sites submitted today (a form site each, site 4's answer not taken for a success;
    // site 2 by mail), then their mail.
    void SetUp() override {
        MailTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const std::string port = std::to_string(farm->Port());
        const auto web = [&](int n, const char* path) {
            const std::string s = "site" + std::to_string(n);
            const std::string host = "http://" + s + ".localhost:" + port;
            return s + "url=" + host + "/\n" + s + "submit=" + host + path + "\n" + s +
                   "parameters=url=<%padurl%>\n" + s + "succes=" + SiteFarm::Marker + "\n";
        };
        Sites(web(1, "/accept") + "site2url=http://site2.localhost:" + port +
                  "/\nsite2mailto=pads@site2.localhost\n" + web(3, "/accept") + web(4, "/reject") +
                  web(5, "/accept"),
              5);
        ASSERT_EQ(Run({"--mail-password-file", password_.string(), farm->Url("/pad.xml")}), 1)
            << Out();
        const auto now = std::chrono::system_clock::now();
        const std::string site1 = "http://site1.localhost:" + port;
        tag_ = std::to_string(farm->Port()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        servers->Deliver(tag_ + "-old",
                         Mail("noreply@site1.localhost", "Please confirm",
                              "Confirm: " + site1 + "/accept?confirm=old\r\n"),
                         now - std::chrono::hours(72));
        servers->Deliver(tag_ + "-1",
                         Mail("Site One <noreply@site1.localhost>",
                              "Please confirm your submission",
                              "Click to confirm your program:\r\n" + site1 +
                                  "/accept?confirm=abc\r\n\r\nTo unsubscribe: " + site1 +
                                  "/accept?unsubscribe=1\r\n"),
                         now);
        servers->Deliver(tag_ + "-2",
                         Mail("info@site2.localhost", "Your PAD file",
                              "Thank you, your program was accepted.\r\n"),
                         now);
        servers->Deliver(
            tag_ + "-3",
            Mail("noreply@site3.localhost", "Verify your e-mail",
                 "Verify here: http://elsewhere.localhost:" + port + "/accept?confirm=evil\r\n"),
            now);
        servers->Deliver(
            tag_ + "-5",
            Mail("robot@site4.localhost", "Activate your listing",
                 "Activate: http://site4.localhost:" + port + "/accept?confirm=four\r\n"),
            now);
        servers->Deliver(tag_ + "-4",
                         Mail("news@unrelated.example", "Confirm your newsletter",
                              "http://unrelated.example/confirm\r\n"),
                         now);
        farm->ClearRequests();
    }

    // The requests the farm received that carry `text`.
    int Requested(const std::string& text) const {
        int n = 0;
        for (const SiteFarm::Request& request : farm->Requests()) {
            n += request.Raw.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    std::string tag_;
};

TEST_F(MailCheckTest, EachSiteGetsOneLineAndTheInboxStaysAsItWas) {
    const std::string mailbox = servers->Mailbox();
    const std::string sites = box_.Read("sites.ini");
    EXPECT_EQ(Run({"--check-mail", "--mail-password-file", password_.string()}), 1) << Out();
    const std::string port = std::to_string(farm->Port());
    const std::string out = Out();
    EXPECT_NE(
        out.find("\tConfirmation link: http://site1.localhost:" + port + "/accept?confirm=abc\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("2\thttp://site2.localhost:" + port +
                       "/\tReply: Thank you, your program was accepted.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("3\thttp://site3.localhost:" + port +
                       "/\tNot opened: the link leaves the site (elsewhere.localhost)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("4\thttp://site4.localhost:" + port +
                       "/\tConfirmation link: http://site4.localhost:" + port +
                       "/accept?confirm=four\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("5\thttp://site5.localhost:" + port + "/\tNo mail\n"), std::string::npos)
        << out;
    EXPECT_EQ(Requested("confirm="), 0) << "nothing is opened without --confirm";

    // With --confirm the link is opened once, on its site; the others never.
    EXPECT_EQ(Run({"--check-mail", "--confirm", "--mail-password-file", password_.string()}), 1)
        << Out();
    EXPECT_NE(Out().find("\tConfirmed: http://site1.localhost:" + port +
                         "/accept?confirm=abc (HTTP 200, "),
              std::string::npos)
        << Out();
    EXPECT_EQ(Requested("GET /accept?confirm=abc "), 1);
    EXPECT_EQ(Requested("unsubscribe"), 0);
    EXPECT_EQ(Requested("confirm=evil"), 0);
    EXPECT_EQ(Requested("confirm=old"), 0);
    EXPECT_EQ(Requested("POST"), 0);

    // Nothing in the INBOX changed: no message, no flag (dovecot logs every change a client
    // makes); the outcomes are in mail.tsv, not in the list.
    EXPECT_EQ(servers->Mailbox(), mailbox);
    const std::string changes = servers->Changes();
    for (const char* change : {"flag_change", "expunge", "copy", "delete", "save"}) {
        EXPECT_EQ(changes.find(std::string("imap(author)") + change), std::string::npos) << change;
        EXPECT_EQ(changes.find(std::string(": ") + change + ":"), std::string::npos) << changes;
    }
    EXPECT_EQ(box_.Read("sites.ini"), sites);
    EXPECT_NE(box_.Read("mail.tsv").find("\tConfirmed: http://site1.localhost:"),
              std::string::npos);

    // Site 4's answer was not taken for an acceptance, its confirmation is: the next run
    // leaves it out with the sites that accepted.
    EXPECT_EQ(Run({"--mail-password-file", password_.string(), farm->Url("/pad.xml")}), 0) << Out();
    EXPECT_NE(Out().find("Skipping 5 sites that accepted"), std::string::npos) << Out();
    EXPECT_EQ(Out().find(test::MailServers::Password), std::string::npos);
    EXPECT_EQ(WrittenFiles().find(test::MailServers::Password), std::string::npos);
}

TEST_F(MailCheckTest, AMailboxThatCannotBeReadGivesExitTwoWithTheReason) {
    box_.Write("password", "not-the-password\n");
    EXPECT_EQ(Run({"--check-mail", "--mail-password-file", password_.string()}), 2) << Out();
    EXPECT_NE(Out().find("the server refused the login"), std::string::npos) << Out();
    EXPECT_EQ(Out().find("not-the-password"), std::string::npos);

    // A certificate from a CA the author does not trust.
    box_.Write("password", std::string(test::MailServers::Password) + "\n");
    box_.Write("other-ca.pem", TestCertificates::Make().CaCertificate);
    box_.Write("settings.ini",
               "[Brevlon]\nimap=imaps://127.0.0.1:" + std::to_string(servers->ImapPort()) +
                   "\nmailuser=author\ncafile=other-ca.pem\n");
    EXPECT_EQ(Run({"--check-mail", "--mail-password-file", password_.string()}), 2) << Out();
    EXPECT_NE(Out().find("the server's certificate is not trusted"), std::string::npos) << Out();

    // No server at all.
    box_.Write("settings.ini", "[Brevlon]\nimap=imaps://127.0.0.1:9\nmailuser=author\n");
    EXPECT_EQ(Run({"--check-mail", "--mail-password-file", password_.string()}), 2) << Out();
    EXPECT_NE(Out().find("no server at 127.0.0.1:9"), std::string::npos) << Out();
}

} // namespace
} // namespace brevlon
