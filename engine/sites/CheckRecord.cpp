// One line per site: key, date and outcome, separated by tabs (none of them holds a tab or a
// line break: the outcome is made one line, and tabs in it become blanks).
#include "sites/CheckRecord.h"

#include "files/FileLock.h"
#include "files/ReadFile.h"
#include "files/WriteFile.h"
#include "text/Text.h"

#include <stdexcept>

namespace brevlon {

// Once OneLine has run, each remaining tab becomes a blank, so no field can add a column to the
// record's line.
std::string TsvField(std::string text) {
    text = OneLine(std::move(text));
    for (char& c : text) {
        if (c == '\t') {
            c = ' ';
        }
    }
    return text;
}

std::vector<std::string> SiteKeys(const SiteList& list) {
    // Slot 0 is an empty key for the headings row, so keys[row] lines up with the list's rows:
    // three sites give four entries.
    std::vector<std::string> keys(1);
    keys.reserve(static_cast<std::size_t>(list.SiteCount()) + 1);
    for (int row = 1; row <= list.SiteCount(); ++row) {
        keys.push_back(SiteKey(EntryOf(list, row)));
    }
    return keys;
}

std::map<std::string, LastCheck> ReadChecks(const std::filesystem::path& file) {
    std::map<std::string, LastCheck> checks;
    ForEachLine(ReadKeptFile(file), [&checks](std::string_view line) {
        // A line with fewer than two tabs is skipped. The key runs up to the first tab, the date
        // sits between the first and second, and the outcome is the rest of the line. When a key
        // appears twice, the later line wins.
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
    // Creating the folder first lets the very first write into a new data folder succeed.
    std::filesystem::create_directories(file.parent_path());
    std::string text;
    for (const auto& [key, check] : checks) {
        // The map is ordered, so the file's lines come out sorted by key.
        text += TsvField(key) + '\t' + TsvField(check.Date) + '\t' + TsvField(check.Line) + '\n';
    }
    WriteWholeFile(file, text);
}

void MergeChecks(const std::filesystem::path& file,
                 const std::map<std::string, LastCheck>& checks) {
    std::filesystem::create_directories(file.parent_path());
    // The lock is held across the read and the write, so a merge by another program between them
    // cannot be lost. A key checked now replaces its older check, and other keys stay as they are.
    const FileLock lock(file);
    std::map<std::string, LastCheck> record = ReadChecks(file);
    for (const auto& [key, check] : checks) {
        record[key] = check;
    }
    WriteChecks(file, record);
}

std::string LocalDate(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    // The buffer holds the ten characters of YYYY-MM-DD plus the terminator.
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::filesystem::path ChecksFileFor(const std::filesystem::path& results) {
    // The record sits in the same folder as the results file.
    return results.parent_path() / "checks.tsv";
}

} // namespace brevlon
