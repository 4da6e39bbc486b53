// The site list the benchmarks load: `count` sites with key lengths as a list grown from real
// sites has them, CR LF line ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

inline void WriteSiteList(const std::filesystem::path& path, int count) {
    std::ofstream out(path, std::ios::binary);
    out << "[brevlon]\r\nsites=" << count << "\r\n";
    for (int i = 1; i <= count; ++i) {
        const std::string s = "site" + std::to_string(i);
        out << s << "url=http://www.download-site-" << i << ".example/\r\n"
            << s << "submit=http://www.download-site-" << i << ".example/cgi-bin/submit_pad.cgi\r\n"
            << s << "parameters=padurl=<%padurl%>&email=author@example.com&category="
            << "Utilities&agree=yes&submit=Submit PAD\r\n"
            << s << "succes=Thank you for your submission\r\n";
    }
}

} // namespace bench
