#include "files/WriteFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace brevlon {

void WriteWholeFile(const std::filesystem::path& file, const std::string& text) {
    const std::filesystem::path temp = file.string() + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (out) {
            std::error_code ec;
            std::filesystem::rename(temp, file, ec);
            if (!ec) {
                return;
            }
        }
    }
    const std::string error =
        "Cannot write file \"" + file.string() + "\": " + std::strerror(errno);
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw std::runtime_error(error);
}

} // namespace brevlon
