// A web page read as a browser reads it, reduced to what submitting its forms needs: the forms
// and their controls, where they go, and the signs that a person must fill them.
#pragma once

#include "forms/PageText.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brevlon {

// One control of a form, as the page holds it. Texts are UTF-8.
struct FormControl {
    std::string Tag;  // "input", "select", "textarea" or "button"
    std::string Type; // lower case; "text" for an input without one, "submit" for a button
    std::string Name;
    std::string Id;
    std::string Value;       // the value attribute, or a textarea's text
    std::string Placeholder; // the placeholder attribute
    // The text of the label that names it (blanks collapsed, cut to a few hundred bytes), shared
    // with the other controls it names; null when none does.
    std::shared_ptr<const std::string> Label;
    bool Checked = false;      // a checkbox or radio checked by the page
    bool Disabled = false;     // disabled, itself or by a disabled fieldset
    bool Multiple = false;     // a select that takes several options
    bool Required = false;     // the page requires a value (the required attribute)
    std::size_t MaxLength = 0; // the most characters a text field takes (maxlength); 0: any
    // A select's options: value (or text) and whether the page selects it.
    std::vector<std::pair<std::string, bool>> Options;
    // What a person reads of each of Options, in the same order: its text, and the label of the
    // optgroup it is in (null outside one), shared by the options of the group.
    struct OptionText {
        std::string Text;
        std::shared_ptr<const std::string> Group;
    };
    std::vector<OptionText> OptionTexts;

    // A field a person types a line of text into (text, email, url, search, ...).
    bool TextLike() const;
    // A button that submits the form.
    bool SubmitButton() const;
};

struct HtmlForm {
    std::string Action;   // the address it is sent to, resolved; empty when it cannot be sent
    std::string Method;   // "get" or "post"
    std::string Enctype;  // "application/x-www-form-urlencoded", "multipart/form-data" or
                          // "text/plain"
    std::string Encoding; // the encoding its data is sent in (canonical name)
    std::vector<FormControl> Controls; // in tree order, those tied to it by form= included
    // The language it is written in: the lang of the form or of its nearest element that has one,
    // lower case ("de", "pt-br"); empty when the page says none.
    std::string Language;
    bool HasPassword = false; // a password field
    bool HasCaptcha = false;  // a captcha inside it, or a captcha service's script

    // A form that only a script sends: no submit button of any kind, and Enter in its fields
    // does not send it either (it has more than one field to type into, or a text box).
    bool SentByScript() const;
};

struct HtmlPage {
    std::string Address;  // where it came from, fragment dropped
    std::string Encoding; // canonical name of the encoding it was read in
    std::string Title;
    std::vector<HtmlForm> Forms;
    bool HasPassword = false;   // a password field anywhere
    bool CaptchaScript = false; // a script from a known captcha service
};

// Pages larger than this are not read: a form page is a few hundred kilobytes at most.
inline constexpr std::size_t MaxFormPageBytes = 8 * 1024 * 1024;
// Tags nested deeper than this are taken for a hostile page: the parser's time grows with the
// square of the depth.
inline constexpr int MaxNesting = 4096;

// Raised for a page that cannot be read (too large, nested too deep); the message is what the
// user reads.
class PageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads `bytes`, a page fetched from `address`, with the encoding of `contentType`'s charset,
// else of its <meta charset>, else UTF-8. Actions resolve against the page's <base href>.
HtmlPage ReadHtmlPage(std::string_view bytes, std::string_view contentType,
                      std::string_view address);

} // namespace brevlon
