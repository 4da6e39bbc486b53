// A form's choices filled from the PAD file of the run: the site's own category, license,
// systems and languages, as the options of its form name them, in the site's language.
#pragma once

#include "forms/FormData.h"
#include "forms/HtmlPage.h"
#include "pad/PadValues.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brevlon {

// Raised when a choice cannot be made for the PAD file, before anything is sent. `Refused`: the
// site does not take the program ("The site takes freeware only"); else its author must choose.
class FitError : public std::runtime_error {
public:
    FitError(const std::string& message, bool refused)
        : std::runtime_error(message)
        , Refused(refused) {}
    bool Refused;
};

// One option of a choice, as a person reads it.
struct ChoiceOption {
    std::string Value; // what the form sends for it
    std::string Text;  // the option's text, or a box's label (its value without one)
    std::string Group; // the label of the option's optgroup, or empty
};

// The options a form offers under one field name: a select's, or its radios' or checkboxes'.
struct Choice {
    std::vector<ChoiceOption> Options;
    bool Several = false; // a multiple select or checkboxes: more than one may be sent
    bool Boxes = false;   // checkboxes, which may all be left unticked
};

// The choice `form` offers under the field `name`; nothing when no select, radio or checkbox of
// the form has that name.
std::optional<Choice> ChoiceOf(const HtmlForm& form, std::string_view name);

// What the choice named `name` asks for ("category", "license", "os", "language"), by its words
// ("Kategorie", "os[]", "Lizenz") or else by what its options read as; empty when none of these.
std::string ChoiceKindOf(const HtmlForm& form, std::string_view name);

// The options of `choice` that fit the PAD file's fields for `kind`, by index, in the form's
// order. Raises FitError when none fits (and one must), PlaceholderError when the PAD file's
// fields are not at hand.
std::vector<std::size_t> FitChoice(std::string_view kind, const Choice& choice,
                                   const PadValues& pad);

// The fields a browser sends for `form`, filled in as an entry's `pairs` say: the form's data
// set; each pair's value, its placeholders filled from `pad`, in place of the first field of its
// name; and each field whose value is "<%fit:KIND%>" set to the options that fit. Raises
// FitError and PlaceholderError.
FormFields FilledDataSet(const HtmlForm& form, const FormFields& pairs, const PadValues& pad);

} // namespace brevlon
