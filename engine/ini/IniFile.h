// Windows-style INI files: the reader and writer behind "sites.ini" and "settings.ini".
#pragma once

#include "text/Integer.h" // ParseIniInteger, the rule of INI integers

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brevlon {

// Raised when the file cannot be saved; the message is what the user reads.
class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One INI file, read and indexed once when opened. Section and key names match without regard
// to ASCII case; the first matching section, and in it the first matching key, wins. Every
// write saves the whole file at once, keeping all lines it does not change. A file that starts
// with a byte-order mark (UTF-8, or UTF-16 either way round, as Windows editors save them) is
// read as UTF-8 text and saved back in its own encoding; any other file is taken byte for byte.
class IniFile {
public:
    // Values are cut to this many characters when read.
    static constexpr std::size_t MaxValueLength = 2047;

    // A missing or unreadable file reads as empty: every read gives its default.
    explicit IniFile(std::filesystem::path path);
    // Views into the file's text make copies and moves unsafe; open the file again instead.
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;

    // Whether `line` saved in the file's encoding reads back byte for byte: in a UTF-16 file,
    // bytes that are not UTF-8 text (Latin-1, say) would come back as other bytes.
    bool KeepsExactly(std::string_view line) const;

    // The file holds some text; the file holds the section; the section holds the key.
    bool Empty() const { return lines_.empty(); }
    bool HasSection(std::string_view section) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    // How ScanSection found the file.
    enum class ScanResult {
        Empty,     // missing, unreadable or empty, as Empty() tells
        NoSection, // no section of that name
        Scanned,   // the section's keys were visited
    };
    // Reads the file at `path` and calls `visit(name, value)` for each key of the first section
    // named `section`, in the file's order, building no index: for files too large to index
    // cheaply, read once. Names and values are as the reads find them; a name written twice is
    // visited twice, and the reads would take the first.
    static ScanResult
    ScanSection(const std::filesystem::path& path, std::string_view section,
                const std::function<void(std::string_view name, std::string_view value)>& visit);

    // Replaces the key's value in place, or adds the key at the end of its section, creating
    // the section and the file when missing. Raises IniWriteError ("Unable to write to " +
    // path) when the file cannot be saved; the file on disk is then left as it was.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

    // Rewrites every section named `section` in one save, whole or not at all: `edit(line)`
    // answers each of their lines (not the headers) with the text that takes its place, or
    // nothing to drop it; the `append` lines go after the first such section's last line (in a
    // new section at the end when there is none). Other lines stay as they are. Raises
    // IniWriteError as WriteString does, std::invalid_argument for a line break in a new line.
    void EditSection(std::string_view section,
                     const std::function<std::optional<std::string>(std::string_view line)>& edit,
                     const std::vector<std::string>& append);

private:
    // Names match without regard to ASCII case; both work on views into text_.
    struct NameHash {
        std::size_t operator()(std::string_view name) const;
    };
    struct NameEqual {
        bool operator()(std::string_view a, std::string_view b) const;
    };
    using NameMap = std::unordered_map<std::string_view, std::size_t, NameHash, NameEqual>;

    struct Key {
        std::size_t Line; // index into lines_
        std::string_view Value;
    };
    struct Section {
        std::size_t HeaderLine;
        std::size_t LastLine; // last non-blank line that belongs to the section
        std::unordered_map<std::string_view, Key, NameHash, NameEqual> Keys;
    };

    // Takes `text` as the file's content and indexes it.
    void Load(std::string text);
    std::string Encode(const std::string& text) const;
    const Key* Find(std::string_view section, std::string_view key) const;
    void Save(const std::string& text) const;

    // How the file is stored; its text is held as UTF-8 whatever it is.
    enum class Encoding { Bytes, Utf8Bom, Utf16Le, Utf16Be };
    // The file's bytes as text, noting how they were stored in `encoding`; Encode goes back.
    static std::string Decode(std::string bytes, Encoding& encoding);

    std::filesystem::path path_;
    Encoding encoding_ = Encoding::Bytes;
    std::string text_; // the whole file; every view below points into it
    std::vector<std::string_view> lines_;
    std::string lineEnd_ = "\n";
    std::vector<Section> sections_;
    NameMap sectionIndex_; // name -> index into sections_, first section of a name only
};

} // namespace brevlon
