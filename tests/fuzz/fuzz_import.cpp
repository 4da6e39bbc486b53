// Importing a list from a stranger on any bytes: what it would merge, the hosts each entry
// contacts as they are shown, and the merge itself into a list of ours, which must keep our
// sites as they were and read back every site it took.
#include "http/CookieJar.h"
#include "http/HttpClient.h"
#include "ini/SiteList.h"
#include "ini/SiteListFile.h"
#include "sites/EntryReview.h"
#include "sites/ListSharing.h"

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Ours: two sites, as a plain list or (when the input's first byte is odd) as UTF-16.
std::string OurList(bool utf16) {
    const std::string text = "; mine\r\n[brevlon]\r\nsites=2\r\n"
                             "site1url=http://a.example/\r\nsite1submit=http://a.example/s\r\n"
                             "site1parameters=p=<%padurl%>\r\nsite1succes=Thanks a lot\r\n"
                             "site2url=http://b.example/\r\nsite2form=http://b.example/f\r\n"
                             "site2parameters=p=<%padurl%>\r\nsite2succes=Thanks a lot\r\n";
    if (!utf16) {
        return text;
    }
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

bool SameEntry(const brevlon::SiteEntry& a, const brevlon::SiteEntry& b) {
    return a.Url == b.Url && a.Submit == b.Submit && a.Parameters == b.Parameters &&
           a.Success == b.Success && a.Form == b.Form && a.Confirm == b.Confirm &&
           a.Assist == b.Assist && a.Listing == b.Listing;
}

// A shown host holds no control byte and no direction override.
void CheckShown(const std::string& line) {
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            __builtin_trap();
        }
    }
    if (line.find("\xE2\x80\xAE") != std::string::npos) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevlon;
    static const std::string dir =
        std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
        "/brevlon-fuzz-import-" + std::to_string(::getpid());
    static const bool made = [] { return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST; }();
    (void)made;
    static HttpClient client{HttpOptions{}};
    const std::string theirsPath = dir + "/theirs.ini";
    const std::string oursPath = dir + "/sites.ini";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    WriteFile(theirsPath, bytes);
    WriteFile(oursPath, OurList(size > 0 && (data[0] & 1) != 0));

    const std::vector<StoredCookie> cookies = {
        {"session", "x", "bank.localhost", "/", true, false}};
    SiteList theirs;
    try {
        theirs = ReadOtherList(theirsPath, client, oursPath);
    } catch (const std::runtime_error&) {
        return 0; // not a list, or no sites in it
    }
    const SiteList before = SiteList::Load(oursPath);
    const ImportPlan plan = PlanImport(before, theirs);
    std::vector<SiteEntry> taken;
    for (const SiteEntry& entry : plan.New) {
        const EntryReview review = ReviewEntry(entry, cookies);
        for (const std::string& line : review.Lines()) {
            CheckShown(line);
        }
        CheckShown(ShownAddress(entry.Url));
        taken.push_back(entry);
    }
    int appended = 0;
    try {
        appended = MergeSites(oursPath, {}, taken);
    } catch (const std::runtime_error&) {
        if (SiteList::Load(oursPath).SiteCount() != before.SiteCount()) {
            __builtin_trap(); // a refused merge changed the list
        }
        return 0;
    }
    const SiteList after = SiteList::Load(oursPath);
    if (after.SiteCount() != before.SiteCount() + appended) {
        __builtin_trap();
    }
    for (int row = 1; row <= before.SiteCount(); ++row) {
        if (!SameEntry(EntryOf(before, row), EntryOf(after, row))) {
            __builtin_trap(); // one of ours changed
        }
    }
    return 0;
}
