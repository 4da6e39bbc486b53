// The parameter encoder on any template and PAD address.
#include "http/ParameterEncoding.h"
#include "run/PostThread.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = text.find('\n');
    const std::string_view parameters = text.substr(0, split);
    const std::string_view padUrl = split == std::string_view::npos ? "" : text.substr(split + 1);
    try {
        const std::string filled = brevlon::ReplacePadUrl(parameters, padUrl);
        const std::string body = brevlon::EncodeParameters(filled);
        // Each byte becomes at most three, plus brackets and a "/" of the encoder's own.
        if (body.size() > 3 * filled.size() + 3) {
            __builtin_trap();
        }
    } catch (const brevlon::EncodingError&) {
    }
    return 0;
}
