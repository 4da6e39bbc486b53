// The PAD check on whatever a PAD address serves, up to 1 MB: no crash, no hang, and the memory
// and time of a file's size (the fuzzer's rss and time limits catch what grows beyond).
#include "pad/PadFile.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const brevlon::PadCheck check = brevlon::CheckPadFile(text, "http://h.example/pad.xml");
    for (const brevlon::PadFinding& finding : check.Findings) {
        (void)finding.Line();
    }
    return 0;
}
