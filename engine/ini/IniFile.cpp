// Windows-style INI files: parsing, indexing, and saving through a temporary file.
#include "ini/IniFile.h"

#include "files/ReadFile.h"
#include "text/Text.h"
#include "text/TextEncoding.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace brevlon {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A value wrapped in one pair of matching quotes loses them, as the platform's reader does.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

void RequireSingleLine(std::string_view text, const char* what) {
    if (text.find_first_of("\r\n", 0) != std::string_view::npos ||
        text.find('\0') != std::string_view::npos) {
        throw std::invalid_argument(std::string("INI ") + what + " cannot hold a line break");
    }
}

// What one line of the file is. Lines are read as the platform reads them: a "[" line without
// its "]" is no header, ";" starts a comment, a line without "=" or with an empty name is none
// of the section's keys.
struct IniLine {
    enum Kind { Blank, Header, Key, Other } Type = Blank;
    std::string_view Name;  // the section's or the key's, trimmed
    std::string_view Value; // the key's, trimmed and unquoted
};

IniLine ReadLine(std::string_view raw) {
    const std::string_view line = Trim(raw);
    if (line.empty()) {
        return {};
    }
    if (line.front() == '[') {
        const std::size_t close = line.rfind(']');
        if (close == std::string_view::npos) {
            return {IniLine::Other, {}, {}};
        }
        return {IniLine::Header, Trim(line.substr(1, close - 1)), {}};
    }
    if (line.front() == ';') {
        return {IniLine::Other, {}, {}};
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return {IniLine::Other, {}, {}};
    }
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) {
        return {IniLine::Other, {}, {}};
    }
    return {IniLine::Key, key, Unquote(Trim(line.substr(eq + 1)))};
}

void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// `text` as valid UTF-8, for a UTF-16 file: a byte that starts no valid sequence stands for the
// Latin-1 character of that value; what UTF-16 cannot hold (a surrogate, a value above
// U+10FFFF) becomes U+FFFD, as a reader of the file would take it.
std::string MendedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachUtf8Character(text, [&out](std::uint32_t c) {
        AppendUtf8(out, (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF ? 0xFFFD : c);
    });
    return out;
}

} // namespace

std::string IniFile::Decode(std::string bytes, Encoding& encoding) {
    const std::string_view view(bytes);
    if (view.starts_with("\xEF\xBB\xBF")) {
        encoding = Encoding::Utf8Bom;
        return bytes.substr(3);
    }
    if (view.starts_with("\xFF\xFE")) {
        encoding = Encoding::Utf16Le;
        return ToUtf8(view.substr(2), "utf-16le");
    }
    if (view.starts_with("\xFE\xFF")) {
        encoding = Encoding::Utf16Be;
        return ToUtf8(view.substr(2), "utf-16be");
    }
    encoding = Encoding::Bytes;
    return bytes;
}

std::string IniFile::Encode(const std::string& text) const {
    switch (encoding_) {
    case Encoding::Utf8Bom:
        return "\xEF\xBB\xBF" + text;
    case Encoding::Utf16Le:
        return "\xFF\xFE" + FromUtf8(MendedUtf8(text), "utf-16le");
    case Encoding::Utf16Be:
        return "\xFE\xFF" + FromUtf8(MendedUtf8(text), "utf-16be");
    case Encoding::Bytes:
        break;
    }
    return text;
}

bool IniFile::KeepsExactly(std::string_view line) const {
    if (encoding_ != Encoding::Utf16Le && encoding_ != Encoding::Utf16Be) {
        return true;
    }
    return MendedUtf8(line) == line;
}

std::size_t IniFile::NameHash::operator()(std::string_view name) const {
    std::size_t h = 14695981039346656037ULL; // FNV-1a over the lower-cased bytes
    for (char c : name) {
        h = (h ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ULL;
    }
    return h;
}

bool IniFile::NameEqual::operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

IniFile::IniFile(std::filesystem::path path)
    : path_(std::move(path)) {
    Load(Decode(ReadKeptFile(path_), encoding_));
}

void IniFile::Load(std::string text) {
    text_ = std::move(text);
    lines_.clear();
    sections_.clear();
    sectionIndex_.clear();

    const std::string_view all(text_);
    std::size_t firstBreak = all.find('\n');
    if (firstBreak != std::string_view::npos && firstBreak > 0 && all[firstBreak - 1] == '\r') {
        lineEnd_ = "\r\n";
    }
    ForEachLine(all, [&](std::string_view line) { lines_.push_back(line); });

    Section* current = nullptr;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const IniLine line = ReadLine(lines_[i]);
        if (line.Type == IniLine::Blank) {
            continue;
        }
        if (line.Type == IniLine::Header) {
            sections_.push_back(Section{i, i, {}});
            current = &sections_.back();
            sectionIndex_.try_emplace(line.Name, sections_.size() - 1);
            continue;
        }
        if (current == nullptr) {
            continue; // lines before the first section belong to none
        }
        current->LastLine = i;
        if (line.Type == IniLine::Key) {
            current->Keys.try_emplace(line.Name, Key{i, line.Value});
        }
    }
}

IniFile::ScanResult IniFile::ScanSection(
    const std::filesystem::path& path, std::string_view section,
    const std::function<void(std::string_view name, std::string_view value)>& visit) {
    // Only the first section of the name counts, as for the reads.
    enum { Before, Inside, After } where = Before;
    const auto take = [&](std::string_view raw) {
        if (where == After) {
            return;
        }
        const IniLine line = ReadLine(raw);
        if (line.Type == IniLine::Header) {
            if (where == Inside) {
                where = After;
            } else if (NameEqual{}(line.Name, section)) {
                where = Inside;
            }
        } else if (line.Type == IniLine::Key && where == Inside) {
            visit(line.Name, line.Value.substr(0, MaxValueLength));
        }
    };
    const auto result = [&] {
        return where == Before ? ScanResult::NoSection : ScanResult::Scanned;
    };

    // Read in pieces, a line at a time, so that the file's text is never held whole beside
    // what is made of it.
    try {
        RegularFileReader file(path, std::numeric_limits<std::size_t>::max());
        std::string_view piece = file.Next();
        // The byte-order mark is in the first piece (a regular file gives its first 64 KiB at
        // once). UTF-16 is decoded whole, as the reads decode it; such files are small.
        if (piece.starts_with("\xFF\xFE") || piece.starts_with("\xFE\xFF")) {
            std::string bytes;
            for (; !piece.empty(); piece = file.Next()) {
                bytes.append(piece);
            }
            Encoding ignored;
            const std::string text = Decode(std::move(bytes), ignored);
            ForEachLine(text, take);
            return text.empty() ? ScanResult::Empty : result();
        }
        if (piece.starts_with("\xEF\xBB\xBF")) {
            piece.remove_prefix(3);
        }
        std::string pending(piece);
        bool any = !pending.empty(); // the file holds some text
        for (bool end = false; !end;) {
            piece = file.Next();
            end = piece.empty();
            pending.append(piece);
            any = any || !pending.empty();
            // Whole lines now; the unfinished last one waits for the next piece, or the end.
            const std::size_t upTo = end ? pending.size() : pending.rfind('\n') + 1;
            ForEachLine(std::string_view(pending).substr(0, upTo), take);
            pending.erase(0, upTo);
        }
        return any ? result() : ScanResult::Empty;
    } catch (const ReadFileError&) {
        return ScanResult::Empty; // missing, no regular file, or unreadable: read as empty
    }
}

const IniFile::Key* IniFile::Find(std::string_view section, std::string_view key) const {
    auto s = sectionIndex_.find(section);
    if (s == sectionIndex_.end()) {
        return nullptr;
    }
    const auto& keys = sections_[s->second].Keys;
    auto k = keys.find(key);
    return k == keys.end() ? nullptr : &k->second;
}

bool IniFile::HasSection(std::string_view section) const {
    return sectionIndex_.contains(section);
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    return Find(section, key) != nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    const Key* found = Find(section, key);
    std::string_view result = found != nullptr ? found->Value : defaultValue;
    return std::string(result.substr(0, MaxValueLength));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const {
    const Key* found = Find(section, key);
    if (found == nullptr) {
        return defaultValue;
    }
    return ParseIniInteger(found->Value.substr(0, MaxValueLength)).value_or(defaultValue);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    RequireSingleLine(section, "section names");
    RequireSingleLine(key, "keys");
    RequireSingleLine(value, "values");
    if (section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
        Trim(key).empty() || Trim(key).front() == ';' || Trim(key).front() == '[') {
        throw std::invalid_argument("INI section or key name not writable: " + std::string(key));
    }

    // Where the new line goes: in place of the key's line, after the section's last line, or
    // in a new section at the end.
    std::size_t replace = lines_.size();
    std::size_t insertAfter = lines_.size();
    std::string_view keyText = key;
    if (auto s = sectionIndex_.find(section); s != sectionIndex_.end()) {
        const Section& sec = sections_[s->second];
        if (auto k = sec.Keys.find(key); k != sec.Keys.end()) {
            replace = k->second.Line;
            const std::string_view old = lines_[replace];
            keyText = Trim(old.substr(0, old.find('=')));
        } else {
            insertAfter = sec.LastLine;
        }
    }

    std::string text;
    text.reserve(text_.size() + section.size() + key.size() + value.size() + 16);
    auto emit = [&](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        text.append(a).append(b).append(c).append(lineEnd_);
    };
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i == replace) {
            emit(keyText, "=", value);
            continue;
        }
        emit(lines_[i]);
        if (i == insertAfter) {
            emit(key, "=", value);
        }
    }
    if (replace == lines_.size() && insertAfter == lines_.size()) {
        if (!lines_.empty() && !Trim(lines_.back()).empty()) {
            emit("");
        }
        emit("[", section, "]");
        emit(key, "=", value);
    }

    Save(Encode(text));
    Load(std::move(text));
}

void IniFile::EditSection(
    std::string_view section,
    const std::function<std::optional<std::string>(std::string_view line)>& edit,
    const std::vector<std::string>& append) {
    for (const std::string& line : append) {
        RequireSingleLine(line, "lines");
    }
    const NameEqual same;
    std::size_t appendAfter = lines_.size();
    if (auto s = sectionIndex_.find(section); s != sectionIndex_.end()) {
        appendAfter = sections_[s->second].LastLine;
    }
    std::string text;
    text.reserve(text_.size() + 256 * append.size());
    const auto emit = [&](std::string_view line) { text.append(line).append(lineEnd_); };
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const IniLine line = ReadLine(lines_[i]);
        if (line.Type == IniLine::Header) {
            inSection = same(line.Name, section);
            emit(lines_[i]);
        } else if (!inSection) {
            emit(lines_[i]);
        } else if (const std::optional<std::string> kept = edit(lines_[i])) {
            RequireSingleLine(*kept, "lines");
            emit(*kept);
        }
        if (i == appendAfter) {
            for (const std::string& added : append) {
                emit(added);
            }
        }
    }
    if (appendAfter == lines_.size() && !append.empty()) {
        if (!lines_.empty() && !Trim(lines_.back()).empty()) {
            emit("");
        }
        emit("[" + std::string(section) + "]");
        for (const std::string& added : append) {
            emit(added);
        }
    }
    Save(Encode(text));
    Load(std::move(text));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

namespace {

// The file a save replaces: `path` itself, or the file its chain of links ends at (a relative
// link read from its own folder), so that a list kept elsewhere and linked stays linked.
std::filesystem::path SavedFile(const std::filesystem::path& path) {
    std::filesystem::path file = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec)) || ec) {
            break;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(file, ec);
        if (ec) {
            break;
        }
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    return file;
}

} // namespace

// Writes the whole file to a temporary file in the same folder and renames it over the old
// one, so that a crash or a full disk never leaves a torn file behind. A link is saved through:
// the file it names is replaced.
void IniFile::Save(const std::string& text) const {
    const std::string error = "Unable to write to " + path_.string();
    const std::filesystem::path file = SavedFile(path_);

    struct stat old {};
    bool exists = ::stat(file.c_str(), &old) == 0;
    if (exists && ::access(file.c_str(), W_OK) != 0) {
        throw IniWriteError(error);
    }

    std::filesystem::path dir = file.parent_path();
    std::string tmpl = (dir.empty() ? std::filesystem::path(".") : dir).string() + "/." +
                       file.filename().string() + ".XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        throw IniWriteError(error);
    }
    bool ok = ::fchmod(fd, exists ? (old.st_mode & 07777) : 0644) == 0;
    const char* p = text.data();
    std::size_t left = text.size();
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        if (ok) {
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(tmpl.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(tmpl.c_str());
        throw IniWriteError(error);
    }
}

} // namespace brevlon
