// The author's mail servers for the tests, as real programs on loopback ports: Debian's dovecot
// (IMAP over TLS) with a configuration of its own in the test's folder, and an aiosmtpd server
// (STARTTLS and AUTH required) that keeps what it receives. Both take their certificate from a
// CA made as the simulator makes its own. Started once for a test suite.
#pragma once

#include "Sandbox.h"
#include "Spawn.h"
#include "TestCertificates.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brevlon::test {

// Runs the two mail servers as child processes on loopback ports and stops them when destroyed. A
// server that fails to start does not make the constructor throw: Ready() reports the failure and
// Why() returns both servers' logs. Deliver, Received, Mailbox and Changes read or change the same
// sandbox files the servers use.
class MailServers {
public:
    // The uid that owns the mailbox: dovecot refuses root, and no account has this one.
    static constexpr int MailUid = 64123;
    static constexpr const char* User = "author";
    static constexpr const char* Password = "pw-Kq7#vX2z-mailbox";
    // The only recipients the SMTP server takes; any other gets "550 Relay access denied".
    explicit MailServers(std::vector<std::string> recipients) {
        ::chmod(box_.Dir().c_str(), 0755); // dovecot's own users must reach its files
        // One CA signs the server certificate, so clients that trust CaFile() accept both servers.
        const TestCertificates certs = TestCertificates::Make();
        box_.Write("ca.pem", certs.CaCertificate);
        box_.Write("cert.pem", certs.ServerCertificate);
        // The key is made readable by its owner only before either server is started.
        const auto key = box_.Write("key.pem", certs.ServerKey);
        ::chmod(key.c_str(), 0600);
        // FreePort closes its probe listener before returning, so another process could take the
        // port in between; that shows up as Ready() being false.
        imapPort_ = FreePort();
        smtpPort_ = FreePort();
        // Both ports must already be set here, because StartDovecot writes imapPort_ into
        // dovecot's configuration.
        StartDovecot();
        std::vector<std::string> args = {"/usr/bin/python3",
                                         std::string(BREVLON_PEERS_DIR) + "/smtp-server.py",
                                         std::to_string(smtpPort_),
                                         Path("cert.pem"),
                                         Path("key.pem"),
                                         User,
                                         Password,
                                         Path("smtp")};
        // The recipients go after the fixed arguments, so they are the tail of the script's
        // argument list.
        args.insert(args.end(), recipients.begin(), recipients.end());
        SpawnOptions options;
        options.Stdout = Path("smtp.out");
        smtpPid_ = Spawn(args, options);
        // The && short-circuits: the SMTP port is waited for only if IMAP came up, and each wait
        // lasts up to 15 s.
        ready_ = WaitListening(imapPort_) && WaitListening(smtpPort_);
    }
    // Only servers whose pid is positive are signalled, and each one is reaped so no zombie is
    // left behind.
    ~MailServers() {
        for (const pid_t pid : {dovecotPid_, smtpPid_}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                int status = 0;
                ::waitpid(pid, &status, 0);
            }
        }
    }
    // A copy would signal and wait on the same pids a second time when it was destroyed.
    MailServers(const MailServers&) = delete;
    MailServers& operator=(const MailServers&) = delete;

    bool Ready() const { return ready_; }
    std::string Why() const { return box_.Read("dovecot.log") + box_.Read("smtp.out"); }
    unsigned short ImapPort() const { return imapPort_; }
    unsigned short SmtpPort() const { return smtpPort_; }
    std::string CaFile() const { return Path("ca.pem"); }
    std::string Path(const std::string& name) const { return (box_.Dir() / name).string(); }

    // The messages the SMTP server received, in order, each as its JSON record.
    std::vector<std::string> Received() const {
        std::vector<std::string> all;
        // Counting starts at 1.json and stops at the first missing number, so any files after a
        // gap are not returned.
        for (int n = 1;
             std::filesystem::exists(box_.Dir() / "smtp/received" / (std::to_string(n) + ".json"));
             ++n) {
            all.push_back(box_.Read("smtp/received/" + std::to_string(n) + ".json"));
        }
        return all;
    }

    // Puts `message` in the INBOX as a delivery would, arrived at `arrived`.
    void Deliver(const std::string& name, const std::string& message,
                 std::chrono::system_clock::time_point arrived) const {
        const auto mail = box_.Dir() / "mail" / User / "Maildir";
        // The message is written under tmp and only then renamed into cur, so the mailbox never
        // holds a half-written file; the literal "author" in the path matches User.
        const auto tmp = box_.Write("mail/author/Maildir/tmp/" + name, message);
        const auto when = std::chrono::system_clock::to_time_t(arrived);
        // The access and modification times are both set to `arrived`; for example, now minus 72
        // hours gives a message that is three days old.
        const timeval times[2] = {{when, 0}, {when, 0}};
        ::utimes(tmp.c_str(), times);
        // If chown fails, the message stays in tmp and never reaches the INBOX, and no error is
        // reported.
        if (::chown(tmp.c_str(), MailUid, MailUid) != 0) {
            return;
        }
        // The ":2," suffix is a maildir info part with no flags, so "x-1" arrives as cur/x-1:2,
        // with no flags set.
        std::filesystem::rename(tmp, mail / "cur" / (name + ":2,"));
    }

    // The INBOX as files: their names carry the flags, their sizes the messages.
    std::string Mailbox() const {
        std::vector<std::string> names;
        // Each line reads like "cur/x-1:2, 137", which is the folder, the file name and the size
        // in bytes.
        for (const char* part : {"new", "cur"}) {
            for (const auto& entry : std::filesystem::directory_iterator(box_.Dir() / "mail" /
                                                                         User / "Maildir" / part)) {
                names.push_back(std::string(part) + "/" + entry.path().filename().string() + " " +
                                std::to_string(entry.file_size()));
            }
        }
        // Sorting removes any dependence on directory order, so two calls give equal text when
        // nothing has changed.
        std::sort(names.begin(), names.end());
        std::string all;
        for (const auto& n : names) {
            all += n + "\n";
        }
        return all;
    }
    // What dovecot logged of changes made by a client (saves, flags, expunges, copies).
    std::string Changes() const { return box_.Read("dovecot.log"); }

private:
    void StartDovecot() {
        const std::string dir = box_.Dir().string();
        // The same number is used as both uid and gid in the chown command and the userdb.
        const std::string uid = std::to_string(MailUid);
        for (const char* sub : {"new", "cur", "tmp"}) {
            std::filesystem::create_directories(box_.Dir() / "mail" / User / "Maildir" / sub);
        }
        std::filesystem::create_directories(box_.Dir() / "run");
        std::filesystem::create_directories(box_.Dir() / "state");
        const auto users = box_.Write("users", std::string(User) + ":{PLAIN}" + Password + "\n");
        ::chmod(users.c_str(), 0640);
        ::system(("chgrp dovecot '" + users.string() + "' && chown -R " + uid + ":" + uid + " '" +
                  dir + "/mail'")
                     .c_str());
        // instance_name includes the port so that each instance has its own name. The plain imap
        // listener is disabled with port 0, so only imaps listens, on imapPort_. The valid uid
        // range is just MailUid, and mail_log writes the client changes that Changes() returns
        // into dovecot.log.
        box_.Write("dovecot.conf",
                   "base_dir = " + dir + "/run\nstate_dir = " + dir + "/state\nlog_path = " + dir +
                       "/dovecot.log\ninstance_name = brevlon-test-" + std::to_string(imapPort_) +
                       "\nprotocols = imap\nlisten = 127.0.0.1\nssl = required\nssl_cert = <" +
                       dir + "/cert.pem\nssl_key = <" + dir +
                       "/key.pem\ndisable_plaintext_auth = yes\n"
                       "default_internal_user = dovecot\ndefault_login_user = dovenull\n"
                       "passdb {\n  driver = passwd-file\n  args = username_format=%n " +
                       dir + "/users\n}\nuserdb {\n  driver = static\n  args = uid=" + uid +
                       " gid=" + uid + " home=" + dir + "/mail/%n\n}\nfirst_valid_uid = " + uid +
                       "\nlast_valid_uid = " + uid + "\nmail_location = maildir:" + dir +
                       "/mail/%n/Maildir\nmail_plugins = $mail_plugins notify mail_log\n"
                       "plugin {\n  mail_log_events = save delete undelete expunge copy "
                       "mailbox_delete mailbox_rename flag_change\n}\n"
                       "service imap-login {\n  inet_listener imap {\n    port = 0\n  }\n"
                       "  inet_listener imaps {\n    address = 127.0.0.1\n    port = " +
                       std::to_string(imapPort_) + "\n    ssl = yes\n  }\n}\n");
        SpawnOptions options;
        options.Stdout = Path("dovecot.out");
        // With -F dovecot stays in the foreground, so the spawned pid is the one the destructor
        // signals.
        dovecotPid_ = Spawn({"dovecot", "-c", Path("dovecot.conf"), "-F"}, options);
    }

    // Binding port 0 lets the system choose a free port; the acceptor is closed when the function
    // returns.
    static unsigned short FreePort() {
        boost::asio::io_context context;
        boost::asio::ip::tcp::acceptor probe(context,
                                             {boost::asio::ip::make_address("127.0.0.1"), 0});
        return probe.local_endpoint().port();
    }

    // Each attempt uses a fresh io_context and socket, with 50 ms between attempts.
    static bool WaitListening(unsigned short port) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < limit) {
            boost::asio::io_context context;
            boost::asio::ip::tcp::socket socket(context);
            boost::system::error_code ec;
            socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
            if (!ec) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // box_ is declared first, so it exists before the constructor body uses it and is destroyed
    // after the destructor has stopped the servers.
    Sandbox box_;
    unsigned short imapPort_ = 0;
    unsigned short smtpPort_ = 0;
    // The pids stay -1 until a spawn sets them; the destructor skips any that are not positive.
    pid_t dovecotPid_ = -1;
    pid_t smtpPid_ = -1;
    bool ready_ = false;
};

} // namespace brevlon::test
