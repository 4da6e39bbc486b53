// One line per site: key, date and outcome, separated by tabs (none of them holds a tab or a
// line break: the outcome is made one line, and tabs in it become blanks).
#include "sites/CheckRecord.h"

#include "files/ReadFile.h"
#include "files/WriteFile.h"
#include "http/Url.h"
#include "text/Text.h"

#include <stdexcept>

namespace brevlon {

std::string TsvField(std::string text) {
    text = OneLine(std::move(text));
    for (char& c : text) {
        if (c == '\t') {
            c = ' ';
        }
    }
    return text;
}

std::string SiteKey(const SiteEntry& entry) {
    return NormalizedAddress(entry.Form.empty() ? entry.Submit : entry.Form);
}

std::vector<std::string> SiteKeys(const SiteList& list) {
    std::vector<std::string> keys(1);
    keys.reserve(static_cast<std::size_t>(list.SiteCount()) + 1);
    for (int row = 1; row <= list.SiteCount(); ++row) {
        keys.push_back(SiteKey(EntryOf(list, row)));
    }
    return keys;
}

std::string NormalizedAddress(const std::string& address) {
    try {
        const Url url = ParseUrl(address, true);
        std::string host = LowerAscii(url.Host);
        if (host.starts_with("www.")) {
            host.erase(0, 4);
        }
        std::string key = LowerAscii(url.Scheme) + "://" + host;
        if (url.Port != url.DefaultPort()) {
            key += ":" + std::to_string(url.Port);
        }
        std::string target = url.Target;
        if (target.size() > 1 && target.back() == '/') {
            target.pop_back();
        }
        return key + (target == "/" ? "" : target);
    } catch (const std::exception&) {
        return TsvField(address);
    }
}

std::map<std::string, LastCheck> ReadChecks(const std::filesystem::path& file) {
    std::map<std::string, LastCheck> checks;
    ForEachLine(ReadKeptFile(file), [&checks](std::string_view line) {
        const std::size_t first = line.find('\t');
        const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos) {
            return;
        }
        checks[std::string(line.substr(0, first))] = {
            std::string(line.substr(first + 1, second - first - 1)),
            std::string(line.substr(second + 1))};
    });
    return checks;
}

void WriteChecks(const std::filesystem::path& file,
                 const std::map<std::string, LastCheck>& checks) {
    std::filesystem::create_directories(file.parent_path());
    std::string text;
    for (const auto& [key, check] : checks) {
        text += TsvField(key) + '\t' + TsvField(check.Date) + '\t' + TsvField(check.Line) + '\n';
    }
    WriteWholeFile(file, text);
}

std::string LocalDate(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::filesystem::path ChecksFileFor(const std::filesystem::path& results) {
    return results.parent_path() / "checks.tsv";
}

} // namespace brevlon
