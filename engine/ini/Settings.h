// The user's connection choices and run limits, kept in "settings.ini" between starts.
#pragma once

#include <filesystem>
#include <string>

namespace brevlon {

struct Settings {
    static constexpr const char* Section = "Brevlon";

    int ConnectMethod = 0; // 0 direct, 1 through the proxy
    int Threads = 3;       // 1 to 10
    int Timeout = 30;      // seconds: 10 to 3600, a multiple of 5
    std::string Proxy;
    std::string Port; // as typed; not necessarily a number
    // The page fetched through a proxy to test it: "proxytesturl" when set (read only),
    // otherwise the page chosen at build time.
    std::string ProxyTestPage;
    // "cafile" (read only): a PEM file of certificates to trust besides the system's, for a
    // company's inspecting proxy; a relative path is taken from the program's folder. Empty:
    // the system's trust store alone.
    std::string CaFile;
    // "padcheck" (read only): check the PAD file itself before a run; 0 turns it off (the
    // address check stays).
    bool PadCheck = true;
    // Sites that accepted the same PAD address within this many days are skipped (read only;
    // 0 skips none).
    int SkipDays = 7;
    // "hostdelay" (read only): seconds between the end of one submission to a host and the
    // start of the next one to it, 0 to 60.
    int HostDelay = 1;
    // "listingdays" (read only): days after which a site that accepted a submission and does
    // not list it is taken to have refused it.
    int ListingDays = 30;
    // The main window's place and size when it was last closed ("windowleft", "windowtop",
    // "windowwidth", "windowheight"); a width or height of 0 means none is kept.
    int WindowLeft = 0;
    int WindowTop = 0;
    int WindowWidth = 0;
    int WindowHeight = 0;
    // "padurl": the PAD address of the last run started from the window, shown at the next
    // start; empty when there is none.
    std::string PadUrl;
    // The author's mail servers and login (read only): "smtp" (smtps://HOST:PORT, or
    // smtp://HOST:PORT with STARTTLS), "imap" (imaps://HOST:PORT), "mailuser" (the login name)
    // and "mailfrom" (the sender; empty: the PAD file's contact address). The password is never
    // kept here: it lives in the desktop's secret store or a file only its owner reads.
    std::string Smtp;
    std::string Imap;
    std::string MailUser;
    std::string MailFrom;

    // A missing file, key or a value out of range gives that value's default.
    static Settings Read(const std::filesystem::path& file);

    // Writes "connectmethod", "proxy" and "port", in that order, then the window's place and
    // size when there is one, then "padurl" when there is one; "threads" and "timeout" are only
    // ever edited by hand. The first write that fails raises IniWriteError and the rest are
    // skipped.
    void Write(const std::filesystem::path& file) const;
};

} // namespace brevlon
