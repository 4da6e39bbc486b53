// Checking a PAD file before it is announced: is it well-formed, does it hold what download
// sites require, and does it name the address being submitted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brevlon {

enum class PadLevel {
    Error,   // the sites will refuse the file
    Warning, // some sites may refuse it, or show it badly
};

struct PadFinding {
    PadLevel Level = PadLevel::Error;
    std::string Field;   // the field's path below XML_DIZ_INFO; empty for the file as a whole
    std::string Message; // plain words: "missing", "must be 2 to 40 characters", ...

    // "error: Program_Info/Program_Name missing", as the command line prints it.
    std::string Line() const;
};

struct PadCheck {
    std::vector<PadFinding> Findings; // errors first, then warnings, each in file order
    // For display; empty when the file does not give them.
    std::string ProgramName;
    std::string ProgramVersion;
    std::string CompanyName;

    bool HasErrors() const;
};

// A PAD file is read up to this size; a larger one is refused without being read further.
inline constexpr std::size_t MaxPadBytes = 4 * 1024 * 1024;
// The most elements a file may hold to be checked.
inline constexpr std::size_t MaxPadElements = 20000;

// Judges `text`, a PAD file's bytes, by the published field rules (the PAD version the file
// declares picks the rules: 4.x the 4.0 ones, anything else 3.11). `submittedAddress` is the
// address being announced, which Application_XML_File_URL must name; empty skips that
// comparison (a local file), though the field must still be there. No entity is expanded and
// nothing outside `text` is read.
PadCheck CheckPadFile(std::string_view text, std::string_view submittedAddress);

} // namespace brevlon
