// Filling a site entry's placeholders from the PAD file.
#include "pad/PadValues.h"

#include "text/Text.h"

#include <pugixml.hpp>

namespace brevlon {

namespace {

// The address placeholder is matched whole, while a "<%pad:" or "<%fit:" placeholder runs to the
// first Close after its opening.
constexpr std::string_view AddressPlaceholder = "<%padurl%>";
constexpr std::string_view FieldOpen = "<%pad:";
constexpr std::string_view Close = "%>";

} // namespace

constexpr std::string_view FitOpen = "<%fit:";

// The size check keeps the subtraction below from wrapping. For example, "<%fit:os%>" gives "os",
// and "<%fit:%>" gives an empty kind.
std::string_view FitKindOf(std::string_view value) {
    if (!value.starts_with(FitOpen) || !value.ends_with(Close) ||
        value.size() < FitOpen.size() + Close.size()) {
        return {};
    }
    return value.substr(FitOpen.size(), value.size() - FitOpen.size() - Close.size());
}

std::vector<std::string> FitPaths(std::string_view kind) {
    if (kind == "category") {
        return {"Program_Info/Program_Category_Class"};
    }
    if (kind == "license") {
        return {"Program_Info/Program_Type"};
    }
    if (kind == "os") {
        return {"Program_Info/Program_OS_Support"};
    }
    if (kind == "language") {
        return {"Program_Info/Program_Language"};
    }
    // Languages are the outer loop, so the 13 × 5 = 65 paths start
    // "Program_Descriptions/English/Char_Desc_45", then "…/English/Char_Desc_80".
    if (kind == "desc") {
        std::vector<std::string> paths;
        for (const std::string_view language : DescriptionLanguages) {
            for (const std::string_view size : DescriptionSizes) {
                paths.push_back("Program_Descriptions/" + std::string(language) + "/Char_Desc_" +
                                std::string(size));
            }
        }
        return paths;
    }
    // An unknown kind gives no paths, so its placeholder asks nothing of the PAD file.
    return {};
}

// A lone "<%padurl%>" does not count, since it needs only the address. An unclosed opening does
// count.
bool UsesPadFields(std::string_view parameters) {
    return parameters.find(FieldOpen) != std::string_view::npos ||
           parameters.find(FitOpen) != std::string_view::npos;
}

// All fit fields come before all pad fields, and duplicates are kept. For example,
// "a=<%pad:X%>&b=<%fit:os%>" gives ["Program_Info/Program_OS_Support", "X"]. An opening with no
// Close after it ends that scan.
std::vector<std::string> PlaceholderPaths(std::string_view parameters) {
    std::vector<std::string> paths;
    for (std::size_t at = 0; (at = parameters.find(FitOpen, at)) != std::string_view::npos;) {
        const std::size_t close = parameters.find(Close, at + FitOpen.size());
        if (close == std::string_view::npos) {
            break;
        }
        for (std::string& path :
             FitPaths(parameters.substr(at + FitOpen.size(), close - at - FitOpen.size()))) {
            paths.push_back(std::move(path));
        }
        // Scanning resumes past the Close, so text inside one placeholder is never read as
        // another.
        at = close + Close.size();
    }
    std::size_t at = 0;
    while ((at = parameters.find(FieldOpen, at)) != std::string_view::npos) {
        const std::size_t close = parameters.find(Close, at + FieldOpen.size());
        if (close == std::string_view::npos) {
            break;
        }
        paths.emplace_back(parameters.substr(at + FieldOpen.size(), close - at - FieldOpen.size()));
        at = close + Close.size();
    }
    return paths;
}

std::map<std::string, std::string> ReadPadValues(std::string_view text,
                                                 const std::vector<std::string>& paths) {
    std::map<std::string, std::string> values;
    pugi::xml_document document;
    // No entities are expanded and no DTD is followed: the file is a stranger's.
    if (!document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto)) {
        // A file that does not parse yields no values, so every placeholder that needs it will
        // find its field absent.
        return values;
    }
    const pugi::xml_node root = document.child("XML_DIZ_INFO");
    for (const std::string& path : paths) {
        pugi::xml_node node = root;
        std::size_t start = 0;
        // `start <= path.size()` lets the last segment, which has no slash after it, be taken. For
        // "Program_Info/Program_Type" (25 bytes), the segments end at 12 and 25, then start
        // becomes 26 and the loop stops. A missing child makes `node` null and ends the walk.
        while (node && start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string::npos) {
                end = path.size();
            }
            node = node.child(path.substr(start, end - start).c_str());
            start = end + 1;
        }
        if (node) {
            const std::string value(TrimBlanks(node.text().as_string()));
            // A field that is blank after trimming is stored as absent, so FillPlaceholders
            // reports it as missing.
            if (!value.empty()) {
                values.emplace(path, value);
            }
        }
    }
    return values;
}

std::string FillPlaceholders(std::string_view text, const PadValues& values, bool everyAddress,
                             std::vector<std::pair<std::size_t, std::size_t>>* data) {
    std::string out;
    out.reserve(text.size() + values.PadUrl.size());
    bool addressDone = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find("<%", at);
        if (open == std::string_view::npos) {
            break;
        }
        out.append(text.substr(at, open - at));
        const std::string_view rest = text.substr(open);
        // When `everyAddress` is false, a later "<%padurl%>" fails this test and falls to the
        // literal path below, which leaves it in the text.
        if (rest.starts_with(AddressPlaceholder) && (everyAddress || !addressDone)) {
            addressDone = true;
            if (data != nullptr) {
                // The offset is taken before appending, so it points into `out` and not into
                // `text`.
                data->emplace_back(out.size(), values.PadUrl.size());
            }
            out.append(values.PadUrl);
            at = open + AddressPlaceholder.size();
            continue;
        }
        // `close` is relative to `rest`, which is why the resume point below adds `open`.
        const std::size_t close = rest.find(Close, 2);
        // Any other "<%" copies only those two bytes and moves on. A placeholder that starts right
        // after it is still found.
        if (!rest.starts_with(FieldOpen) || close == std::string_view::npos) {
            out.append("<%");
            at = open + 2;
            continue;
        }
        const std::string path(rest.substr(FieldOpen.size(), close - FieldOpen.size()));
        // This check is reached only when a pad field is actually met, so text with just the
        // address fills even when the file is unavailable.
        if (!values.Unavailable.empty()) {
            throw PlaceholderError("The PAD file's fields are not at hand (" + values.Unavailable +
                                   "), so " + path + " cannot be filled in");
        }
        const auto found = values.Fields.find(path);
        if (found == values.Fields.end()) {
            throw PlaceholderError("The PAD file has no " + path);
        }
        if (data != nullptr) {
            data->emplace_back(out.size(), found->second.size());
        }
        out.append(found->second);
        // For example, in "x<%pad:A%>y", open=1 and close=7, so the path is "A" and `at` = 1+7+2 =
        // 10, the "y".
        at = open + close + Close.size();
    }
    // This copies the text after the last placeholder, or all of it when there is no "<%".
    if (at < text.size()) {
        out.append(text.substr(at));
    }
    return out;
}

} // namespace brevlon
