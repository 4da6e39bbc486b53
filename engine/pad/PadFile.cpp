// The PAD check: pugixml reads the file (no entities expanded, no DTD followed), the published
// field table judges each field.
#include "pad/PadFile.h"

#include "http/Url.h"
#include "pad/PadFieldsTable.h"
#include "text/Text.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <unordered_map>
#include <unordered_set>

namespace brevlon {

namespace {

constexpr std::string_view Root = "XML_DIZ_INFO";

enum class Need { Optional, Often, Required };

// One row of the field table; the rules are compiled once.
struct FieldRule {
    std::string Path;  // below XML_DIZ_INFO
    std::string Title; // "Company name"
    std::string Pattern311;
    std::string Pattern40;
    std::optional<boost::regex> Rule311; // none: not in that version, or no constraint
    std::optional<boost::regex> Rule40;
    Need Required = Need::Optional;
};

std::optional<boost::regex> Compile(const std::string& pattern) {
    if (pattern.empty() || pattern.front() != '^') {
        return std::nullopt; // "(not in 3.11)", "(none: no constraint)", "*** Not applicable ***"
    }
    // Perl's own meaning: "^" and "\Z" at the ends of the whole value, "." not a line break.
    return boost::regex(pattern,
                        boost::regex::perl | boost::regex::no_mod_m | boost::regex::no_mod_s);
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> cells;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) {
            return cells;
        }
        start = tab + 1;
    }
}

const std::vector<FieldRule>& Rules() {
    static const std::vector<FieldRule> rules = [] {
        std::vector<FieldRule> out;
        std::string_view text = PadFieldsTsv;
        const std::string prefix = std::string(Root) + "/";
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            const auto cells = SplitTabs(line);
            if (line.starts_with("#") || cells.size() < 6 || !cells[0].starts_with(prefix)) {
                continue; // comments and the heading
            }
            FieldRule rule;
            rule.Path = cells[0].substr(prefix.size());
            rule.Title = cells[1];
            rule.Pattern311 = cells[2];
            rule.Pattern40 = cells[3];
            rule.Rule311 = Compile(rule.Pattern311);
            rule.Rule40 = Compile(rule.Pattern40);
            rule.Required = cells[5] == "required"         ? Need::Required
                            : cells[5] == "often-required" ? Need::Often
                                                           : Need::Optional;
            out.push_back(std::move(rule));
        }
        return out;
    }();
    return rules;
}

// The rules' character ranges are Latin-1: a value is judged as Latin-1 text. A character
// beyond Latin-1 becomes a control byte that only the open classes ([^<...]) accept; a byte
// that is no UTF-8 (a Windows-1252 file read as UTF-8) stands for itself.
std::string ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    ForEachUtf8Character(
        utf8, [&](std::uint32_t c) { out += c <= 0xFF ? static_cast<char>(c) : '\x1A'; });
    return out;
}

std::string_view TrimSpace(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Line and column (from 1) of `offset` in `text`.
std::string Where(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t line =
        static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t column =
        offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

bool IsNameByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' ||
           c == ':' || c == '-' || c == '.' || u >= 0x80;
}

// The offset of the first "&" outside markup that starts no character or entity reference (the
// commonest way a PAD file stops being XML), or npos. pugixml itself lets such a "&" through.
std::size_t BareAmpersand(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t next = text.find_first_of("<&", i);
        if (next == std::string_view::npos) {
            return std::string_view::npos;
        }
        i = next;
        if (text[i] == '<') {
            // Skip what may hold a "&" of its own: comments, CDATA, instructions, the DTD.
            const std::string_view rest = text.substr(i);
            std::size_t end = std::string_view::npos;
            if (rest.starts_with("<!--")) {
                end = text.find("-->", i + 4);
                end = end == std::string_view::npos ? end : end + 3;
            } else if (rest.starts_with("<![CDATA[")) {
                end = text.find("]]>", i + 9);
                end = end == std::string_view::npos ? end : end + 3;
            } else if (rest.starts_with("<?")) {
                end = text.find("?>", i + 2);
                end = end == std::string_view::npos ? end : end + 2;
            } else if (rest.starts_with("<!")) {
                const std::size_t bracket = text.find_first_of("[>", i);
                const std::size_t close = bracket != std::string_view::npos && text[bracket] == '['
                                              ? text.find("]", bracket)
                                              : bracket;
                end = close == std::string_view::npos ? close : text.find('>', close);
                end = end == std::string_view::npos ? end : end + 1;
            } else {
                end = i + 1; // a tag: its attribute values are text too
            }
            if (end == std::string_view::npos) {
                return std::string_view::npos; // left to the parser to report
            }
            i = end;
            continue;
        }
        std::size_t k = i + 1;
        if (k < text.size() && text[k] == '#') {
            ++k;
            const bool hex = k < text.size() && (text[k] == 'x' || text[k] == 'X');
            k += hex ? 1 : 0;
            const std::size_t digits = k;
            while (k < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[k]))
                                           : std::isdigit(static_cast<unsigned char>(text[k])))) {
                ++k;
            }
            if (k == digits || k >= text.size() || text[k] != ';') {
                return i;
            }
        } else {
            const std::size_t name = k;
            while (k < text.size() && IsNameByte(text[k])) {
                ++k;
            }
            if (k == name || k >= text.size() || text[k] != ';') {
                return i;
            }
        }
        i = k + 1;
    }
    return std::string_view::npos;
}

// An address compared the way the web compares them: scheme and host without regard to case,
// a port that is the scheme's default the same as none; everything else exactly.
std::string Comparable(std::string_view address) {
    const std::size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::string(address);
    }
    const std::string scheme = LowerAscii(address.substr(0, schemeEnd));
    const std::string_view rest = address.substr(schemeEnd + 3);
    const std::size_t slash = rest.find('/');
    const HostPart host = SplitHostPart(rest.substr(0, slash));
    std::string port(host.Port);
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) {
        port.clear();
    }
    std::string out = scheme + "://";
    out += host.Bracketed ? "[" + LowerAscii(host.Host) + "]" : LowerAscii(host.Host);
    if (!port.empty()) {
        out += ":" + port;
    }
    if (slash != std::string_view::npos) {
        out += rest.substr(slash);
    }
    return out;
}

// The alternatives of a pattern's group "A|B|C" (escapes taken out), in order; `empty` says
// whether one of them is empty.
std::vector<std::string> Alternatives(std::string_view group, bool& empty) {
    std::vector<std::string> words;
    std::string word;
    empty = false;
    const auto end = [&] {
        if (word.empty() || word == ",") {
            empty |= word.empty();
        } else {
            words.push_back(word);
        }
        word.clear();
    };
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (group[i] == '\\' && i + 1 < group.size()) {
            word += group[++i];
        } else if (group[i] == '|') {
            end();
        } else {
            word += group[i];
        }
    }
    end();
    return words;
}

// "A, B, C": every one of them, so that the value wanted can be found among them.
std::string Listed(const std::vector<std::string>& words) {
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i) {
        list += (i == 0 ? "" : ", ") + words[i];
    }
    return list;
}

// The demand of the other shapes of pattern in the published rules, in words; empty for a shape
// not known here.
std::string RuleInWords(const std::string& pattern) {
    static const boost::regex list(R"(^\^\(+\(([^()]+)\)(\[, \]\*\)|,\))\+\\Z$)");
    static const boost::regex commaInGroup(R"(^\^\(([^()]+\|,)\)\+\\Z$)");
    static const boost::regex optionalChoice(R"(^\^\(([^()]+)\)(\?)?\\Z$)");
    static const boost::regex address(
        R"(^\^\(*\(?((?:http|https|ftp)(?:\|(?:http|https|ftp))*)\)?:\\/\\/\.\{\d+,(\d+)\}(?:\\\.\(([a-z|]+)\))?(\)?\?|\|\))?\\Z$)");
    static const boost::regex digits(R"(^\^\[0-9(\.?)\]\{(\d+),(\d+)\}\\Z$)");
    boost::smatch m;
    if (pattern == R"(^[YyNn]\Z)") {
        return "must be Y or N";
    }
    if (pattern.find(R"(\@)") != std::string::npos) {
        return "must be an e-mail address";
    }
    if (pattern.find("(19|20|21)[0-9]{2}") != std::string::npos) {
        return "must be a year, such as 2026";
    }
    if (pattern.find("(0[1-9]|1[0-2])") != std::string::npos) {
        return "must be a month, 01 to 12";
    }
    if (pattern.find("(0[1-9]|[12][0-9]|3[01])") != std::string::npos) {
        return "must be a day of the month, 01 to 31";
    }
    if (pattern.find(R"([0-9#*()-\/_] *){7,40})") != std::string::npos) {
        return "must be a telephone number of 7 to 40 digits";
    }
    if (boost::regex_match(pattern, m, list) || boost::regex_match(pattern, m, commaInGroup)) {
        bool empty = false;
        return "must be a list, separated by commas, of: " +
               Listed(Alternatives(m[1].str(), empty));
    }
    if (boost::regex_match(pattern, m, address)) {
        bool none = false;
        const std::vector<std::string> schemes = Alternatives(m[1].str(), none);
        std::string words = "must be a web address (";
        for (std::size_t i = 0; i < schemes.size(); ++i) {
            words += (i == 0 ? "" : i + 1 == schemes.size() ? " or " : ", ") + schemes[i] + "://";
        }
        words += ") of at most " + m[2].str() + " characters";
        if (m[3].matched) {
            const std::vector<std::string> endings = Alternatives(m[3].str(), none);
            std::vector<std::string> dotted;
            for (const std::string& ending : endings) {
                dotted.push_back("." + ending);
            }
            words += ", ending in " + Listed(dotted);
        }
        return m[4].matched ? words + ", or empty" : words;
    }
    if (boost::regex_match(pattern, m, optionalChoice)) {
        bool empty = false;
        const std::vector<std::string> words = Alternatives(m[1].str(), empty);
        return "must be one of " + Listed(words) + (empty || m[2].matched ? ", or empty" : "");
    }
    if (boost::regex_match(pattern, m, digits)) {
        return "must be " + m[2].str() + " to " + m[3].str() +
               (m[1].str().empty() ? " digits" : " digits and dots");
    }
    return {};
}

// The rule's demand in plain words, for the common shapes of pattern; a general sentence for
// the rest.
std::string Describe(const std::string& pattern, const std::string& latin1Value,
                     const FieldRule& rule, const char* version) {
    static const boost::regex choice(R"(^\^\(([A-Za-z0-9 ]+(\|[A-Za-z0-9 ]+)+)\)\\Z$)");
    static const boost::regex sized(R"(^\^(\[[^\]]+\])\{(\d+),(\d+)\}\\Z$)");
    boost::smatch m;
    if (boost::regex_match(pattern, m, choice)) {
        bool empty = false;
        return "not one of " + Listed(Alternatives(m[1].str(), empty));
    }
    if (boost::regex_match(pattern, m, sized)) {
        const std::size_t low = std::stoul(m[2].str());
        const std::size_t high = std::stoul(m[3].str());
        if (latin1Value.size() < low || latin1Value.size() > high) {
            return (low == 0 ? "must be at most " + m[3].str()
                             : "must be " + m[2].str() + " to " + m[3].str()) +
                   " characters (it has " + std::to_string(latin1Value.size()) + ")";
        }
        return m[1].str().starts_with("[^") ? "holds a character not allowed here (\"<\" or a tab)"
                                            : "holds a character not allowed here";
    }
    if (std::string words = RuleInWords(pattern); !words.empty()) {
        return words;
    }
    return std::string("is not written as PAD ") + version + " asks for " + rule.Title;
}

// The file's elements: path below the root -> (the element's own text, its name as written).
struct Element {
    std::string Value;
    std::string Path; // as written
};

// How many element tags `text` opens, counted as '<' followed by a name's first character.
std::size_t ElementTags(std::string_view text) {
    std::size_t tags = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos && at + 1 < text.size();
         at = text.find('<', at + 1)) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        tags += std::isalpha(next) || next == '_' || next == ':' || next >= 0x80 ? 1 : 0;
    }
    return tags;
}

// The paths below the root that the check reads: the fields of the rules and the program's
// name, version and maker.
const std::unordered_set<std::string>& WantedLowerPaths() {
    static const std::unordered_set<std::string> wanted = [] {
        std::unordered_set<std::string> paths;
        for (const FieldRule& rule : Rules()) {
            paths.insert(LowerAscii(rule.Path));
        }
        for (const char* path :
             {"Program_Info/Program_Name", "Program_Info/Program_Version",
              "Company_Info/Company_Name", "MASTER_PAD_VERSION_INFO/MASTER_PAD_VERSION"}) {
            paths.insert(LowerAscii(path));
        }
        return paths;
    }();
    return wanted;
}

// Collects the elements at the wanted paths, by the path as written and by its lower case. The
// walk is iterative and shares one path buffer, so that a hostile file (long names, many
// children, deep nesting) costs time in proportion to its size and no memory beyond the
// elements kept: no path longer than the longest wanted one, or deeper than any field goes, is
// followed.
void Collect(pugi::xml_node root, std::map<std::string, Element>& exact,
             std::unordered_map<std::string, std::string>& byLowerPath) {
    constexpr std::size_t MaxDepth = 16;
    const auto& wanted = WantedLowerPaths();
    std::size_t longest = 0;
    for (const std::string& path : wanted) {
        longest = std::max(longest, path.size());
    }
    std::string path;  // the current element's path as written
    std::string lower; // and in lower case
    // Each level: the next child to visit, and where the path stood at that level.
    struct Level {
        pugi::xml_node Next;
        std::size_t PathLength;
    };
    std::vector<Level> levels{{root.first_child(), 0}};
    while (!levels.empty()) {
        Level& level = levels.back();
        const pugi::xml_node node = level.Next;
        if (!node) {
            levels.pop_back();
            continue;
        }
        level.Next = node.next_sibling();
        if (node.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name = node.name();
        const std::size_t start = level.PathLength;
        const std::size_t length = start + (start > 0 ? 1 : 0) + name.size();
        if (length > longest) {
            continue; // neither it nor anything below it is read
        }
        path.resize(start);
        lower.resize(start);
        if (start > 0) {
            path += '/';
            lower += '/';
        }
        path += name;
        lower += LowerAscii(name);
        if (wanted.contains(lower)) {
            exact.try_emplace(path, Element{node.text().get(), path});
            byLowerPath.try_emplace(lower, path);
        }
        if (levels.size() < MaxDepth) {
            levels.push_back({node.first_child(), length});
        }
    }
}

std::string LastName(std::string_view path) {
    return std::string(path.substr(path.rfind('/') + 1));
}

// Why `text` cannot be read as a PAD file at all (too large, too many elements, not
// well-formed, another root), or nothing, with `document` holding it.
std::optional<std::string> Unreadable(std::string_view text, pugi::xml_document& document) {
    if (text.size() > MaxPadBytes) {
        return "the file is larger than 4 MiB; no PAD file is that large";
    }
    // Each element costs the parser some 64 bytes: a file of tiny elements would take hundreds
    // of megabytes to hold. A PAD file has a few hundred.
    if (ElementTags(text) > MaxPadElements) {
        return "the file holds more than " + std::to_string(MaxPadElements) +
               " elements; no PAD file has that many";
    }
    if (const std::size_t at = BareAmpersand(text); at != std::string_view::npos) {
        return "not well-formed XML: a bare \"&\" at " + Where(text, at) + " (write it as &amp;)";
    }
    // The default parse reads no DTD and expands only XML's own five entities and character
    // references: nothing can grow the file or reach outside it.
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        return std::string("not well-formed XML: ") + parsed.description() + " at " +
               Where(text, static_cast<std::size_t>(parsed.offset));
    }
    const pugi::xml_node root = document.document_element();
    if (root.name() != Root) {
        return std::string("the root element is <") + root.name() +
               ">, not <XML_DIZ_INFO>: this is not a PAD file";
    }
    return std::nullopt;
}

// The file's elements as Collect found them.
struct Elements {
    std::map<std::string, Element> Exact;
    std::unordered_map<std::string, std::string> ByLowerPath;
};

// The findings of one field's rule; `declared` is the file's MASTER_PAD_VERSION.
void CheckField(const FieldRule& rule, const Elements& elements, const std::string& declared,
                std::vector<PadFinding>& findings) {
    auto add = [&](PadLevel level, std::string message) {
        findings.push_back({level, rule.Path, std::move(message)});
    };
    const auto found = elements.Exact.find(rule.Path);
    if (found == elements.Exact.end()) {
        if (const auto other = elements.ByLowerPath.find(LowerAscii(rule.Path));
            other != elements.ByLowerPath.end()) {
            add(PadLevel::Warning,
                "written as " + other->second + "; sites look for the name in this letter case");
        }
        if (rule.Required == Need::Required) {
            add(PadLevel::Error, "missing");
        } else if (rule.Required == Need::Often) {
            add(PadLevel::Warning, "missing; many download sites ask for it");
        }
        return;
    }
    const std::string& raw = found->second.Value;
    const std::string trimmed(TrimSpace(raw));
    if (trimmed.empty()) {
        if (rule.Required == Need::Required) {
            add(PadLevel::Error, "empty");
        } else if (rule.Required == Need::Often) {
            add(PadLevel::Warning, "empty; many download sites ask for it");
        }
        return;
    }
    if (trimmed != raw) {
        add(PadLevel::Warning, "has blanks or line breaks around its value");
    }
    const std::size_t open = trimmed.find("{{");
    if ((open != std::string::npos && trimmed.find("}}", open) != std::string::npos) ||
        LowerAscii(trimmed) == LowerAscii(LastName(rule.Path))) {
        add(PadLevel::Error, "still holds a placeholder (\"" + trimmed.substr(0, 60) + "\")");
        return;
    }
    const bool version4 = declared.starts_with("4");
    const std::optional<boost::regex>& pattern = version4 ? rule.Rule40 : rule.Rule311;
    if (!pattern) {
        return;
    }
    const std::string latin1 = ToLatin1(trimmed);
    if (boost::regex_search(latin1, *pattern)) {
        return;
    }
    if (!version4 && LowerAscii(trimmed).starts_with("https://") && rule.Rule40 &&
        boost::regex_search(latin1, *rule.Rule40)) {
        add(PadLevel::Warning, "is an https address, which PAD 4.0 allows but this file declares "
                               "PAD " +
                                   (declared.empty() ? std::string("3.x") : declared) +
                                   " (set MASTER_PAD_VERSION to 4.0)");
        return;
    }
    add(PadLevel::Warning, Describe(version4 ? rule.Pattern40 : rule.Pattern311, latin1, rule,
                                    version4 ? "4.0" : "3.11"));
}

} // namespace

std::string PadFinding::Line() const {
    std::string line = Level == PadLevel::Error ? "error: " : "warning: ";
    if (!Field.empty()) {
        line += Field + " ";
    }
    return line + Message;
}

bool PadCheck::HasErrors() const {
    return std::any_of(Findings.begin(), Findings.end(),
                       [](const PadFinding& f) { return f.Level == PadLevel::Error; });
}

PadCheck CheckPadFile(std::string_view text, std::string_view submittedAddress) {
    PadCheck check;
    // The errors first, each kind in the order found.
    auto finish = [&] {
        std::stable_sort(check.Findings.begin(), check.Findings.end(),
                         [](const PadFinding& a, const PadFinding& b) {
                             return a.Level == PadLevel::Error && b.Level != PadLevel::Error;
                         });
        return check;
    };
    pugi::xml_document document;
    if (auto why = Unreadable(text, document)) {
        check.Findings.push_back({PadLevel::Error, "", std::move(*why)});
        return finish();
    }
    Elements elements;
    Collect(document.document_element(), elements.Exact, elements.ByLowerPath);
    auto value = [&](const std::string& path) {
        const auto it = elements.Exact.find(path);
        return it == elements.Exact.end() ? std::string()
                                          : std::string(TrimSpace(it->second.Value));
    };
    check.ProgramName = value("Program_Info/Program_Name");
    check.ProgramVersion = value("Program_Info/Program_Version");
    check.CompanyName = value("Company_Info/Company_Name");
    const std::string declared = value("MASTER_PAD_VERSION_INFO/MASTER_PAD_VERSION");
    for (const FieldRule& rule : Rules()) {
        CheckField(rule, elements, declared, check.Findings);
    }
    const std::string xmlUrl = value("Web_Info/Application_URLs/Application_XML_File_URL");
    if (!submittedAddress.empty() && !xmlUrl.empty() &&
        Comparable(xmlUrl) != Comparable(submittedAddress)) {
        check.Findings.push_back(
            {PadLevel::Error, "Web_Info/Application_URLs/Application_XML_File_URL",
             "names " + xmlUrl + ", but you are submitting " + std::string(submittedAddress)});
    }
    return finish();
}

} // namespace brevlon
