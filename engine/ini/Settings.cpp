// Reading and writing "settings.ini".
#include "ini/Settings.h"

#include "BuildSettings.h"
#include "ini/IniFile.h"

#include <algorithm>

namespace brevlon {

// Each key is looked up in the first section named "Brevlon", in any letter case; a value out of
// range is reset to its default, not clamped.
Settings Settings::Read(const std::filesystem::path& file) {
    const IniFile ini(file);
    Settings s;
    s.ConnectMethod = ini.ReadInteger(Section, "connectmethod", 0);
    if (s.ConnectMethod < 0 || s.ConnectMethod > 1) {
        s.ConnectMethod = 0;
    }
    s.Threads = ini.ReadInteger(Section, "threads", 3);
    if (s.Threads <= 0 || s.Threads > 10) {
        s.Threads = 3;
    }
    s.Timeout = ini.ReadInteger(Section, "timeout", 30);
    // For example, 25 is kept, while 7 (below 10) or 33 (33 % 5 is 3) become 30.
    if (s.Timeout < 10 || s.Timeout > 3600 || s.Timeout % 5 != 0) {
        s.Timeout = 30;
    }
    s.Proxy = ini.ReadString(Section, "proxy", "");
    s.Port = ini.ReadString(Section, "port", "");
    s.ProxyTestPage = ini.ReadString(Section, "proxytesturl", "");
    // A key written with an empty value counts as unset, so the build-time page is used.
    if (s.ProxyTestPage.empty()) {
        s.ProxyTestPage = DefaultProxyTestPage;
    }
    s.CaFile = ini.ReadString(Section, "cafile", "");
    s.PadCheck = ini.ReadInteger(Section, "padcheck", 1) != 0;
    // A negative count is clamped to 0, which skips none, instead of being reset to 7.
    s.SkipDays = std::max(0, ini.ReadInteger(Section, "skipdays", 7));
    s.ListingDays = ini.ReadInteger(Section, "listingdays", 30);
    if (s.ListingDays < 1) {
        s.ListingDays = 30;
    }
    s.HostDelay = ini.ReadInteger(Section, "hostdelay", 1);
    if (s.HostDelay < 0 || s.HostDelay > 60) {
        s.HostDelay = 1;
    }
    s.WindowLeft = ini.ReadInteger(Section, "windowleft", 0);
    s.WindowTop = ini.ReadInteger(Section, "windowtop", 0);
    // A negative width or height becomes 0, which means no window place is kept.
    s.WindowWidth = std::max(0, ini.ReadInteger(Section, "windowwidth", 0));
    s.WindowHeight = std::max(0, ini.ReadInteger(Section, "windowheight", 0));
    s.PadUrl = ini.ReadString(Section, "padurl", "");
    s.Smtp = ini.ReadString(Section, "smtp", "");
    s.Imap = ini.ReadString(Section, "imap", "");
    s.MailUser = ini.ReadString(Section, "mailuser", "");
    s.MailFrom = ini.ReadString(Section, "mailfrom", "");
    return s;
}

// Each write below saves the whole file and indexes it again, so every key costs one save.
void Settings::Write(const std::filesystem::path& file) const {
    IniFile ini(file);
    ini.WriteInteger(Section, "connectmethod", ConnectMethod);
    ini.WriteString(Section, "proxy", Proxy);
    ini.WriteString(Section, "port", Port);
    // Without a kept size these four keys are not written, so a place saved earlier stays in the
    // file.
    if (WindowWidth > 0 && WindowHeight > 0) {
        ini.WriteInteger(Section, "windowleft", WindowLeft);
        ini.WriteInteger(Section, "windowtop", WindowTop);
        ini.WriteInteger(Section, "windowwidth", WindowWidth);
        ini.WriteInteger(Section, "windowheight", WindowHeight);
    }
    // An empty address writes nothing, so the last saved one stays.
    if (!PadUrl.empty()) {
        ini.WriteString(Section, "padurl", PadUrl);
    }
}

} // namespace brevlon
