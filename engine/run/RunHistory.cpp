// Run records: writing them as a run goes, reading them back.
#include "run/RunHistory.h"

#include "files/ReadFile.h"
#include "run/SubmissionRun.h"
#include "text/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace brevlon {

namespace {

std::tm LocalTm(WallClock::time_point when) {
    const std::time_t t = WallClock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string Format(WallClock::time_point when, const char* format) {
    const std::tm tm = LocalTm(when);
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, format, &tm));
}

} // namespace

std::string LocalTimeText(WallClock::time_point when) {
    return Format(when, "%Y-%m-%d %H:%M:%S");
}

bool ParseLocalTime(const std::string& text, WallClock::time_point& when) {
    std::tm tm{};
    char end = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &end) != 6) {
        return false;
    }
    // A date outside these years is no record's (and would overflow the clock's range).
    if (tm.tm_year < 1970 || tm.tm_year > 2200 || tm.tm_mon < 1 || tm.tm_mon > 12 ||
        tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60 ||
        tm.tm_hour < 0 || tm.tm_min < 0 || tm.tm_sec < 0) {
        return false;
    }
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) {
        return false;
    }
    when = WallClock::from_time_t(t);
    return true;
}

RunRecord::RunRecord(const std::filesystem::path& runsDir, std::string padUrl,
                     WallClock::time_point start, std::string version)
    : padUrl_(std::move(padUrl))
    , version_(std::move(version)) {
    std::error_code ec;
    std::filesystem::create_directories(runsDir, ec);
    if (ec) {
        throw std::runtime_error("The runs folder \"" + runsDir.string() +
                                 "\" cannot be made: " + ec.message());
    }
    // Named by the start time; a second run within the same second gets a number.
    const std::string stamp = Format(start, "%Y-%m-%d_%H-%M-%S");
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? stamp : stamp + "_" + std::to_string(n);
        file_ = runsDir / (name + ".csv");
        pages_ = runsDir / name;
        if (!std::filesystem::exists(file_) && std::filesystem::create_directory(pages_, ec)) {
            break;
        }
        if (ec || n > 1000) {
            throw std::runtime_error("The run's record cannot be made in \"" + runsDir.string() +
                                     "\": " + (ec ? ec.message() : "too many runs this second"));
        }
    }
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    try {
        if (fd_ < 0) {
            throw std::runtime_error("The run's record \"" + file_.string() +
                                     "\" cannot be made: " + std::strerror(errno));
        }
        Append(std::string(RecordHeader) + "\r\n");
    } catch (const std::exception&) {
        // A record without even its heading is none: nothing of it stays.
        std::filesystem::remove(file_, ec);
        std::filesystem::remove(pages_, ec);
        throw;
    }
}

RunRecord::~RunRecord() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void RunRecord::Append(std::string_view bytes) {
    if (fd_ < 0) {
        throw std::runtime_error("The run's record \"" + file_.string() + "\" is torn");
    }
    int error = 0;
    for (std::string_view left = bytes; !left.empty() && error == 0;) {
        const ssize_t n = ::write(fd_, left.data(), left.size());
        if (n > 0) {
            left.remove_prefix(static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            error = n == 0 ? ENOSPC : errno;
        }
    }
    if (error == 0) {
        whole_ += bytes.size();
        return;
    }
    // The part of the line that went out goes again (cutting a file takes no room), and the
    // record takes a name that says it is torn (renaming takes none either).
    std::string what = "The run's record \"" + file_.string() + "\" could not be written (" +
                       std::strerror(error) + ")";
    const bool cut = ::ftruncate(fd_, static_cast<off_t>(whole_)) == 0;
    ::close(std::exchange(fd_, -1));
    std::filesystem::path torn = file_;
    torn.replace_extension(".torn.csv");
    if (cut && ::rename(file_.c_str(), torn.c_str()) == 0) {
        file_ = torn;
        what += ": the rows before are kept in \"" + torn.string() + "\"";
    } else {
        what += ": it could not be marked as torn either, and is not whole";
    }
    throw std::runtime_error(what);
}

namespace {

// The answer kept once: a second name (a hard link) for the result file, which the next run
// replaces by a new file rather than rewriting, so the record's name keeps this run's page.
// Across file systems, a copy. False when the file is not there.
bool KeepOnce(const std::filesystem::path& file, const std::filesystem::path& name) {
    if (file.empty()) {
        return false;
    }
    // The record's folder is new, so the name is free unless the row is recorded again (a row
    // completed by hand); only then is the earlier name removed.
    std::error_code ec;
    std::filesystem::create_hard_link(file, name, ec);
    if (ec == std::errc::file_exists) {
        std::filesystem::remove(name, ec);
        std::filesystem::create_hard_link(file, name, ec);
    }
    if (!ec) {
        return true;
    }
    return std::filesystem::copy_file(file, name, std::filesystem::copy_options::overwrite_existing,
                                      ec);
}

} // namespace

std::filesystem::path RunRecord::PageCopy(int row) const {
    return pages_ / (std::to_string(row) + ".html");
}

void RunRecord::Add(int row, const std::string& site, const std::string& status,
                    const std::filesystem::path& resultFile, const std::string& detail,
                    WallClock::time_point when, bool copied) {
    std::string kept;
    if (status == StatusSucceeded || status == StatusFailed || status == StatusNeedsYou) {
        const auto copy = PageCopy(row);
        std::error_code ec;
        if (copied) {
            if (std::filesystem::is_regular_file(copy, ec)) {
                kept = copy.string();
            }
        } else if (KeepOnce(resultFile, copy)) {
            kept = copy.string();
            auto address = resultFile;
            address.replace_extension(".url");
            auto addressCopy = copy;
            KeepOnce(address, addressCopy.replace_extension(".url"));
        }
    }
    Append(std::to_string(row) + "," + CsvField(site) + "," + CsvField(status) + "," +
           CsvField(kept) + "," + CsvField(padUrl_) + "," + LocalTimeText(when) + "," +
           CsvField(detail) + "," + CsvField(version_) + "\r\n");
}

namespace {

// The fields of a record line that say whether it is an acceptance: number, site, status,
// result file, PAD address and time, as views into the line or into what the CSV reader made
// of it. The details after them are not read.
using RecordLine = std::array<std::string_view, 6>;

// Reads those fields straight from the line, quoted ones too. False when one holds a doubled
// quote (the CSV reader takes such a line) or the line has no seventh field.
bool SplitRecordLine(std::string_view line, RecordLine& fields, std::string_view* rest = nullptr) {
    for (std::string_view& field : fields) {
        if (line.starts_with('"')) {
            const std::size_t close = line.find('"', 1);
            if (close == std::string_view::npos || line.substr(close + 1).starts_with('"')) {
                return false;
            }
            field = line.substr(1, close - 1);
            line.remove_prefix(close + 1);
            if (!line.starts_with(',')) {
                return false;
            }
            line.remove_prefix(1);
        } else {
            const std::size_t comma = line.find(',');
            if (comma == std::string_view::npos) {
                return false;
            }
            field = line.substr(0, comma);
            line.remove_prefix(comma + 1);
        }
    }
    if (rest != nullptr) {
        *rest = line;
    }
    return true;
}

// The statuses of record rows whose site accepted the PAD address (RecordedAcceptance).
constexpr std::array<std::string_view, 1> AcceptedStatuses{StatusSucceeded};

// A cheap first test of a record line: whether it holds one of those statuses anywhere.
bool MayHoldAcceptance(std::string_view line) {
    return std::any_of(AcceptedStatuses.begin(), AcceptedStatuses.end(),
                       [&](std::string_view status) { return line.find(status) != line.npos; });
}

struct Acceptance {
    WallClock::time_point When;
    std::string Day; // "YYYY-MM-DD"
};

// The version field at the end of a record line whose first six fields were read, `rest` being
// what follows them (the details, then the version). Versions hold no comma or quote, so the
// text after the last comma is the version; a quoted one is read by the CSV reader.
std::string VersionAfter(std::string_view rest, std::string_view line) {
    if (rest.ends_with('\r')) {
        rest.remove_suffix(1);
        line.remove_suffix(1);
    }
    if (rest.ends_with('"')) {
        const auto fields = ParseCsv(std::string(line));
        return fields.size() == 1 && fields[0].size() >= 8 ? fields[0][7] : std::string();
    }
    const std::size_t comma = rest.rfind(',');
    return comma == std::string_view::npos ? std::string() : std::string(rest.substr(comma + 1));
}

// Lets the table of sites be searched by a view, without a string made for each line.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

using LatestBySite =
    std::unordered_map<std::string, std::map<std::string, Acceptance>, TextHash, std::equal_to<>>;

// Whether a record line's status is one that `anySubmission` counts: a success, or with it
// anything that was sent (a failure, a row a person completes).
bool Counted(std::string_view status, bool anySubmission) {
    return RecordedAcceptance(status) ||
           (anySubmission && (status == StatusFailed || status == StatusNeedsYou));
}

// Each site's latest counted line of each version in the records of `runsDir` for `padUrl`
// within `days` days.
LatestBySite LatestWithin(const std::filesystem::path& runsDir, const std::string& padUrl, int days,
                          WallClock::time_point now, std::vector<std::string>* skipped,
                          bool anySubmission) {
    LatestBySite latest;
    std::error_code ec;
    if (days <= 0 || !std::filesystem::is_directory(runsDir, ec)) {
        return latest;
    }
    const auto since = now - std::chrono::hours(24) * days;
    std::string lastText;
    WallClock::time_point lastWhen;
    bool lastValid = false;
    std::string lastDay;
    for (const auto& entry : std::filesystem::directory_iterator(runsDir, ec)) {
        if (entry.path().extension() != ".csv") {
            continue;
        }
        // A record is named by its start ("2026-12-15_10-30-00[_n].csv"): one started more
        // than a day before the window (a run may go on for hours) is not read at all, so that
        // the history costs in proportion to the window, not to every run ever made.
        const std::string name = entry.path().stem().string();
        if (name.size() >= 19 && name[10] == '_') {
            std::string stamp = name.substr(0, 19);
            stamp[10] = ' ';
            stamp[13] = ':';
            stamp[16] = ':';
            WallClock::time_point started;
            if (ParseLocalTime(stamp, started) && started < since - std::chrono::hours(24)) {
                continue;
            }
        }
        std::string text;
        try {
            text = ReadRegularFile(entry.path(), MaxRecordBytes);
        } catch (const ReadFileError& e) {
            if (skipped != nullptr) {
                skipped->push_back(e.what());
            }
            continue;
        }
        // Line by line, each line looked at only when it names the PAD address and a success:
        // the rows of a record are single lines, and most rows of most records are neither.
        std::size_t lineEnd = text.find('\n');
        const auto header = ParseCsv(text.substr(0, lineEnd));
        if (header.empty() || header[0].size() < 7 || header[0][4] != "PAD address") {
            continue;
        }
        // Records made before versions were kept name none: their acceptances count for all.
        const bool versioned = header[0].size() >= 8 && header[0][7] == "Version";
        for (std::size_t at = lineEnd; at != std::string::npos && at < text.size(); at = lineEnd) {
            lineEnd = text.find('\n', at + 1);
            // A last line without its end is one the writer did not finish: it is not read.
            if (lineEnd == std::string::npos) {
                break;
            }
            const std::string_view line = std::string_view(text).substr(at + 1, lineEnd - at - 1);
            if (line.find(padUrl) == std::string_view::npos ||
                (!MayHoldAcceptance(line) &&
                 (!anySubmission || (line.find(StatusFailed) == std::string_view::npos &&
                                     line.find(StatusNeedsYou) == std::string_view::npos)))) {
                continue;
            }
            RecordLine fields;
            std::string_view rest;
            std::string version;
            std::vector<std::vector<std::string>> quoted; // owns the fields of a quoted line
            if (!SplitRecordLine(line, fields, &rest)) {
                quoted = ParseCsv(std::string(line));
                if (quoted.size() != 1 || quoted[0].size() < 7) {
                    continue;
                }
                std::copy_n(quoted[0].begin(), fields.size(), fields.begin());
                if (versioned && quoted[0].size() >= 8) {
                    version = quoted[0][7];
                }
            } else if (versioned) {
                version = VersionAfter(rest, line);
            }
            if (fields[4] != padUrl || !Counted(fields[2], anySubmission)) {
                continue;
            }
            // The rows of a run share few times: the last one read is reused, as its
            // conversion to a point in time is the slow part.
            if (fields[5] != lastText) {
                lastText = fields[5];
                lastValid = ParseLocalTime(lastText, lastWhen);
                lastDay = Format(lastWhen, "%Y-%m-%d");
            }
            const WallClock::time_point when = lastWhen;
            if (!lastValid || when < since || when > now) {
                continue;
            }
            auto site = latest.find(fields[1]);
            if (site == latest.end()) {
                site = latest.emplace(std::string(fields[1]), std::map<std::string, Acceptance>())
                           .first;
            }
            auto found = site->second.find(version);
            if (found == site->second.end()) {
                site->second.emplace(std::move(version), Acceptance{when, lastDay});
            } else if (when > found->second.When) {
                found->second = {when, lastDay};
            }
        }
    }
    return latest;
}

// The sites that mail.tsv beside `runsDir` says were confirmed (their confirmation link opened)
// for `padUrl` within the window, as acceptances that name no version.
void AddConfirmations(const std::filesystem::path& runsDir, const std::string& padUrl,
                      WallClock::time_point since, WallClock::time_point now,
                      LatestBySite& latest) {
    std::string text;
    try {
        text = ReadRegularFile(runsDir.parent_path() / "mail.tsv", MaxRecordBytes);
    } catch (const ReadFileError&) {
        return;
    }
    std::size_t from = text.find('\n'); // past the heading
    while (from != std::string::npos && from + 1 < text.size()) {
        const std::size_t end = text.find('\n', from + 1);
        if (end == std::string::npos) {
            break; // a line not finished
        }
        std::vector<std::string> cells;
        std::string_view line = std::string_view(text).substr(from + 1, end - from - 1);
        for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
            cells.emplace_back(line.substr(0, tab));
            line.remove_prefix(tab + 1);
        }
        cells.emplace_back(line);
        from = end;
        WallClock::time_point when;
        if (cells.size() < 5 || cells[3] != padUrl || !cells[4].starts_with("Confirmed: ") ||
            !ParseLocalTime(cells[0], when) || when < since || when > now) {
            continue;
        }
        auto& versions = latest[cells[2]];
        auto found = versions.find("");
        if (found == versions.end() || when > found->second.When) {
            versions[""] = {when, Format(when, "%Y-%m-%d")};
        }
    }
}

} // namespace

SiteAcceptances AcceptancesWithin(const std::filesystem::path& runsDir, const std::string& padUrl,
                                  int days, WallClock::time_point now,
                                  std::vector<std::string>* skipped) {
    LatestBySite latest = LatestWithin(runsDir, padUrl, days, now, skipped, false);
    if (days > 0) {
        AddConfirmations(runsDir, padUrl, now - std::chrono::hours(24) * days, now, latest);
    }
    SiteAcceptances accepted;
    for (auto& [site, versions] : latest) {
        auto& byVersion = accepted[site];
        for (auto& [version, acceptance] : versions) {
            byVersion.emplace(version, std::move(acceptance.Day));
        }
    }
    return accepted;
}

std::map<std::string, WallClock::time_point> LastSubmissions(const std::filesystem::path& runsDir,
                                                             const std::string& padUrl, int days,
                                                             WallClock::time_point now) {
    std::map<std::string, WallClock::time_point> last;
    for (const auto& [site, versions] : LatestWithin(runsDir, padUrl, days, now, nullptr, true)) {
        for (const auto& [version, submission] : versions) {
            auto& when = last[site];
            when = std::max(when, submission.When);
        }
    }
    return last;
}

bool RecordedAcceptance(std::string_view status) {
    return std::find(AcceptedStatuses.begin(), AcceptedStatuses.end(), status) !=
           AcceptedStatuses.end();
}

namespace {

// The records of `runsDir`, newest first: they are named by their start.
std::vector<std::filesystem::path> RecordsNewestFirst(const std::filesystem::path& runsDir) {
    std::error_code ec;
    std::vector<std::filesystem::path> records;
    for (const auto& entry : std::filesystem::directory_iterator(runsDir, ec)) {
        if (entry.path().extension() == ".csv") {
            records.push_back(entry.path());
        }
    }
    std::sort(records.begin(), records.end(), std::greater<>());
    return records;
}

// A record's lines, its heading first: none when it cannot be read or is no record. A last line
// without its line end is one the writer did not finish: it is left out.
std::vector<std::vector<std::string>> RecordLines(const std::filesystem::path& record) {
    std::string text;
    try {
        text = ReadRegularFile(record, MaxRecordBytes);
    } catch (const ReadFileError&) {
        return {};
    }
    text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    auto lines = ParseCsv(text);
    if (lines.empty() || lines[0].size() < 7 || lines[0][4] != "PAD address") {
        return {};
    }
    return lines;
}

} // namespace

std::map<int, RecordedOutcome> LastOutcomes(const std::filesystem::path& runsDir, int records) {
    std::map<int, RecordedOutcome> outcomes;
    std::string padUrl;
    for (const auto& record : RecordsNewestFirst(runsDir)) {
        if (records-- <= 0) {
            break;
        }
        const auto lines = RecordLines(record);
        std::map<int, RecordedOutcome> found;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto& f = lines[i];
            if (f.size() < 7 || (!padUrl.empty() && f[4] != padUrl)) {
                continue;
            }
            if (padUrl.empty()) {
                padUrl = f[4];
            }
            int row = 0;
            const auto [end, error] = std::from_chars(f[0].data(), f[0].data() + f[0].size(), row);
            const bool finished = f[2] == StatusSucceeded || f[2] == StatusFailed ||
                                  f[2] == StatusNeedsYou || f[2] == StatusNotSubmitted;
            // A row recorded twice in a run (completed by hand later) ends as its last line.
            if (error == std::errc() && end == f[0].data() + f[0].size() && row > 0 && finished) {
                found[row] = {f[1], f[2], f[6]};
            }
        }
        outcomes.merge(found); // the rows a newer record gave stay as it gave them
    }
    return outcomes;
}

std::string LastPadVersion(const std::filesystem::path& runsDir, const std::string& padUrl) {
    for (const auto& record : RecordsNewestFirst(runsDir)) {
        const auto lines = RecordLines(record);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].size() >= 5 && lines[i][4] == padUrl) {
                return lines[i].size() >= 8 ? lines[i][7] : std::string();
            }
        }
    }
    return {};
}

std::filesystem::path RecordMarkedAccepted(const std::filesystem::path& runsDir,
                                           const std::string& padUrl, const std::string& version,
                                           const std::vector<MarkedRow>& rows) {
    RunRecord record(runsDir, padUrl, WallClock::now(), version);
    for (const MarkedRow& row : rows) {
        record.Add(row.Row, row.Site, StatusSucceeded, {}, DetailMarkedAccepted);
    }
    return record.File();
}

std::string LastPadAddress(const std::filesystem::path& runsDir) {
    const auto records = RecordsNewestFirst(runsDir);
    for (const auto& record : records) {
        // Its heading and first row are at its start: the rest of a long record is not read.
        std::string text(64 * 1024, '\0');
        std::ifstream in(record, std::ios::binary);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        const auto lines = ParseCsv(text);
        if (lines.size() < 2 || lines[0].size() < 5 || lines[0][4] != "PAD address") {
            continue;
        }
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].size() >= 5 && !lines[i][4].empty()) {
                return lines[i][4];
            }
        }
    }
    return {};
}

std::map<std::string, std::string> AcceptedVersion(const SiteAcceptances& acceptances,
                                                   const std::string& version) {
    std::map<std::string, std::string> accepted;
    for (const auto& [site, versions] : acceptances) {
        std::string latest;
        for (const auto& [acceptedVersion, day] : versions) {
            if (version.empty() || acceptedVersion.empty() || acceptedVersion == version) {
                latest = std::max(latest, day);
            }
        }
        if (!latest.empty()) {
            accepted.emplace(site, latest);
        }
    }
    return accepted;
}

std::map<std::string, std::string> AcceptedWithin(const std::filesystem::path& runsDir,
                                                  const std::string& padUrl, int days,
                                                  WallClock::time_point now,
                                                  std::vector<std::string>* skipped,
                                                  const std::string& version) {
    return AcceptedVersion(AcceptancesWithin(runsDir, padUrl, days, now, skipped), version);
}

namespace {

void Check(const std::ofstream& out, const std::filesystem::path& file) {
    if (!out) {
        throw std::runtime_error("The report \"" + file.string() + "\" cannot be written");
    }
}

// A path as a link's address: each byte outside the unreserved set and "/" percent-encoded.
std::string LinkTo(const std::filesystem::path& target) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : target.generic_string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return target.is_absolute() ? "file://" + out : out;
}

} // namespace

void WriteCsvReport(const std::filesystem::path& file, const std::vector<ReportRow>& rows) {
    const bool listings =
        std::any_of(rows.begin(), rows.end(), [](const ReportRow& r) { return !r.Listed.empty(); });
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "Nr,Site,Submission,Result file,Details" << (listings ? ",Listed,Listing" : "")
        << "\r\n";
    for (const ReportRow& r : rows) {
        out << r.Row << "," << ReportField(r.Site) << "," << ReportField(r.Status) << ","
            << ReportField(r.ResultFile) << "," << ReportField(r.Detail);
        if (listings) {
            out << "," << ReportField(r.Listed) << "," << ReportField(r.Listing);
        }
        out << "\r\n";
    }
    out.flush();
    Check(out, file);
}

void WriteHtmlReport(const std::filesystem::path& file, const std::string& padUrl,
                     const std::vector<ReportRow>& rows, WallClock::time_point when) {
    int succeeded = 0;
    int failed = 0;
    for (const ReportRow& r : rows) {
        succeeded += r.Status == StatusSucceeded ? 1 : 0;
        failed += r.Status == StatusFailed ? 1 : 0;
    }
    const bool listings =
        std::any_of(rows.begin(), rows.end(), [](const ReportRow& r) { return !r.Listed.empty(); });
    const auto folder = std::filesystem::absolute(file).parent_path();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Submission report</title>"
           "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
           "td,th{border:1px solid #bbb;padding:2px 6px;text-align:left}"
           ".ok{color:#1b7f2a}.failed{color:#b01c1c}.not{color:#6a6a6a}</style></head><body>\n"
        << "<h1>Submission report</h1>\n<p>PAD address: " << HtmlEscaped(padUrl)
        << "<br>Time: " << LocalTimeText(when) << "<br>" << rows.size() << " sites: " << succeeded
        << " succeeded, " << failed << " failed, "
        << rows.size() - static_cast<std::size_t>(succeeded + failed) << " not submitted</p>\n"
        << "<table>\n<tr><th>Nr</th><th>Site</th><th>Submission</th><th>Details</th>"
           "<th>Result</th>"
        << (listings ? "<th>Listed</th>" : "") << "</tr>\n";
    for (const ReportRow& r : rows) {
        const char* style = r.Status == StatusSucceeded ? "ok"
                            : r.Status == StatusFailed  ? "failed"
                                                        : "not";
        out << "<tr><td>" << r.Row << "</td><td>" << HtmlEscaped(r.Site) << "</td><td class=\""
            << style << "\">" << HtmlEscaped(r.Status) << "</td><td>" << HtmlEscaped(r.Detail)
            << "</td><td>";
        if (!r.ResultFile.empty()) {
            std::error_code ec;
            const auto target = std::filesystem::absolute(r.ResultFile);
            auto relative = std::filesystem::relative(target, folder, ec);
            out << "<a href=\"" << HtmlEscaped(LinkTo(ec || relative.empty() ? target : relative))
                << "\">result page</a>";
        }
        if (listings) {
            out << "</td><td>";
            if (!r.Listing.empty()) {
                out << "<a href=\"" << HtmlEscaped(r.Listing) << "\">" << HtmlEscaped(r.Listed)
                    << "</a>";
            } else {
                out << HtmlEscaped(r.Listed);
            }
        }
        out << "</td></tr>\n";
    }
    out << "</table>\n</body></html>\n";
    out.flush();
    Check(out, file);
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

namespace {

bool FormulaStart(std::string_view text) {
    return !text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos;
}

} // namespace

std::string ReportField(const std::string& text) {
    return CsvField(FormulaStart(text) ? "'" + text : text);
}

std::string ReportFieldText(std::string field) {
    if (field.starts_with('\'') && FormulaStart(std::string_view(field).substr(1))) {
        field.erase(0, 1);
    }
    return field;
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    bool any = false; // the current line has begun
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        any = true;
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            any = false;
        } else {
            field += c;
        }
    }
    if (any) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace brevlon
