// The PAD file's values that a site entry's placeholders stand for: "<%padurl%>" for the PAD
// address, "<%pad:PATH%>" for the field at PATH below XML_DIZ_INFO.
#pragma once

#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevlon {

struct PadValues {
    std::string PadUrl;
    // Field path -> value, for the paths the site list uses; a field the file lacks is absent.
    std::map<std::string, std::string> Fields;
    // Why the fields are not at hand (the file could not be fetched); empty when they are.
    std::string Unavailable;
};

// Raised when a placeholder cannot be filled; the message names the field.
class PlaceholderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A field's value "<%fit:KIND%>" stands for the options of the site's own choice that fit the
// PAD file (category, license, os, language): which ones is found on the form page each run.
// The kind of `value` when it is such a placeholder, else empty.
std::string_view FitKindOf(std::string_view value);

// The languages a PAD file's descriptions come in, as its elements name them, and the ISO codes
// of pages in them; and the lengths of its descriptions (Char_Desc_45 ...), shortest first.
inline constexpr std::array<std::string_view, 13> DescriptionLanguages{
    "English",    "German", "French",   "Spanish", "Italian", "Russian", "Dutch",
    "Portuguese", "Polish", "Japanese", "Chinese", "Czech",   "Swedish"};
inline constexpr std::array<std::string_view, 13> DescriptionLanguageCodes{
    "en", "de", "fr", "es", "it", "ru", "nl", "pt", "pl", "ja", "zh", "cs", "sv"};
inline constexpr std::array<std::string_view, 5> DescriptionSizes{"45", "80", "250", "450", "2000"};

// The fields of the PAD file a choice of `kind` is fitted by; empty for a kind not known.
// "<%fit:desc%>" is a text field given the PAD file's description that fits it, in the page's
// language when the file has one in it.
std::vector<std::string> FitPaths(std::string_view kind);

// The paths of the "<%pad:PATH%>" placeholders in `parameters`, in order, and those of its
// "<%fit:KIND%>" placeholders' fields.
std::vector<std::string> PlaceholderPaths(std::string_view parameters);

// Whether `parameters` holds a placeholder filled from the PAD file's fields.
bool UsesPadFields(std::string_view parameters);

// The values at `paths` in the PAD file `text` (trimmed), for those it holds with text.
std::map<std::string, std::string> ReadPadValues(std::string_view text,
                                                 const std::vector<std::string>& paths);

// `text` with every "<%pad:PATH%>" replaced by its value. `padUrl` replaces "<%padurl%>": every
// one when `everyAddress`, else only the first. Raises PlaceholderError for a field that is
// missing or empty, or when the values are unavailable. The places of the values put in are
// added to `data` (offset, length) when it is given.
std::string FillPlaceholders(std::string_view text, const PadValues& values, bool everyAddress,
                             std::vector<std::pair<std::size_t, std::size_t>>* data = nullptr);

} // namespace brevlon
