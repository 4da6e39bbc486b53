// The INI reader and writer on any bytes: a site list or settings file as a careless editor or a
// broken disk leaves it.
#include "ini/IniFile.h"
#include "ini/SiteList.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // In memory where there is a memory file system: every write is saved through the disk.
    static const std::string path =
        std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/brevlon-fuzz-ini-" +
        std::to_string(::getpid()) + ".ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const brevlon::SiteList sites = brevlon::SiteList::Load(path);
    for (int row = 0; row < sites.RowCount(); ++row) {
        (void)sites.Cell(row, brevlon::ColSubmitUrl);
    }
    brevlon::IniFile ini(path);
    (void)ini.ReadString("Brevlon", "proxy", "");
    (void)ini.ReadInteger("brevlon", "sites", 0);
    ini.WriteString("Brevlon", "port", "8080");
    ini.WriteInteger("Brevlon", "connectmethod", 1);
    const brevlon::IniFile again(path);
    if (again.ReadString("Brevlon", "port", "") != "8080" ||
        again.ReadInteger("Brevlon", "connectmethod", 0) != 1) {
        __builtin_trap(); // a write that does not read back
    }
    return 0;
}
