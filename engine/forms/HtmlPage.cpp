// The form reader: one walk over the parsed page collects the forms, their controls and the
// signs of a captcha or a login.
#include "forms/HtmlPage.h"

#include "forms/HtmlTree.h"
#include "forms/PageSigns.h"
#include "http/HttpError.h"
#include "http/Url.h"
#include "text/Text.h"
#include "text/TextEncoding.h"

#include <algorithm>
#include <map>
#include <memory>

namespace brevlon {

using namespace html;

namespace {

// What a label keeps of its text: enough to hint at what a field is for.
constexpr std::size_t MaxLabelBytes = 300;

// The longest start of `text` of at most `limit` bytes that does not end inside a UTF-8
// character.
std::size_t Utf8Boundary(const std::string& text, std::size_t limit) {
    // Nothing is cut when the text fits. Otherwise the cut moves back while the byte at it
    // continues a character (10xxxxxx). With a three-byte character at bytes 299 to 301 and a
    // limit of 300, byte 300 continues it and byte 299 starts it, so 299 is returned and erasing
    // there drops the whole character.
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return end;
}

// The first label of accept-charset this system knows, else the page's encoding.
std::string AcceptedEncoding(std::string_view acceptCharset, const std::string& pageEncoding) {
    std::size_t at = 0;
    const std::string labels(acceptCharset);
    while (at < labels.size()) {
        // Labels are split at blanks, commas and tabs, and the first one CanonicalEncoding names
        // is taken. An empty attribute falls straight to the page's encoding.
        const std::size_t end = labels.find_first_of(" ,\t", at);
        const std::string label = labels.substr(at, end == std::string::npos ? end : end - at);
        if (std::string name = CanonicalEncoding(label); !name.empty()) {
            return name;
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return pageEncoding;
}

// The encoding a form's data goes in: the first label of accept-charset this system knows,
// else the page's; UTF-8 in place of one that does not write ASCII as ASCII (UTF-16).
std::string FormEncoding(std::string_view acceptCharset, const std::string& pageEncoding) {
    std::string chosen = AcceptedEncoding(acceptCharset, pageEncoding);
    // The check comes after the choice, so an accept-charset naming only an encoding that is not
    // ASCII-compatible gives UTF-8, not the page's encoding.
    return AsciiCompatible(chosen) ? chosen : "utf-8";
}

// One walk over the tree: forms, their controls and the page's signs.
class FormCollector {
public:
    // `page` is filled in place and must outlive the collector; `base` is the address that form
    // actions are resolved against.
    FormCollector(HtmlPage& page, std::string base)
        : page_(page)
        , base_(std::move(base)) {}

    void Walk(const GumboNode* root) {
        EachNode(
            root,
            [this](const GumboNode* node) {
                // Text only feeds the open labels. Elements and templates go through Enter and
                // return true, and any other node returns false.
                if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
                    node->type == GUMBO_NODE_CDATA) {
                    AddLabelText(node->v.text.text);
                    return false;
                }
                if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) {
                    return false;
                }
                Enter(node);
                return true;
            },
            [this](const GumboNode* node) { Leave(node); });
        // Controls tied to a form by its id, wherever they stand.
        for (auto& [id, controls] : byFormId_) {
            const auto form = formIds_.find(id);
            if (form == formIds_.end()) {
                continue;
            }
            for (auto& [control, captcha] : controls) {
                Add(page_.Forms[form->second], std::move(control));
                page_.Forms[form->second].HasCaptcha |= captcha;
            }
        }
        for (HtmlForm& form : page_.Forms) {
            for (FormControl& control : form.Controls) {
                // Labels tied by `for` are looked up only now, since a label may follow its
                // control. An enclosing label's text is kept unless it is empty.
                if ((control.Label == nullptr || control.Label->empty()) && !control.Id.empty()) {
                    if (const auto label = labelsFor_.find(control.Id); label != labelsFor_.end()) {
                        control.Label = label->second;
                    }
                }
            }
            // A captcha script anywhere on the page marks every form.
            form.HasCaptcha |= page_.CaptchaScript;
        }
    }

private:
    void Enter(const GumboNode* node) {
        const GumboTag tag = node->v.element.tag;
        if (tag == GUMBO_TAG_SCRIPT && CaptchaService(Attribute(node, "src"))) {
            page_.CaptchaScript = true;
        }
        if (tag == GUMBO_TAG_FORM) {
            HtmlForm form;
            const std::string action = AddressAttribute(node, "action");
            // A form without an action goes to the page's own address. Any other action is
            // resolved against the base and loses its fragment.
            if (action.empty()) {
                form.Action = page_.Address;
            } else {
                try {
                    form.Action = WithoutFragment(RedirectTarget(ParseUrl(base_, true), action));
                } catch (const HttpError&) {
                    form.Action.clear(); // javascript: and the like: nothing to send to
                }
            }
            // Any method but POST, in any case, is read as GET, and any enctype but the other two
            // as urlencoded.
            form.Method = LowerAscii(Attribute(node, "method")) == "post" ? "post" : "get";
            const std::string enctype = LowerAscii(TrimBlanks(Attribute(node, "enctype")));
            form.Enctype = enctype == "multipart/form-data" || enctype == "text/plain"
                               ? enctype
                               : "application/x-www-form-urlencoded";
            form.Encoding = FormEncoding(Attribute(node, "accept-charset"), page_.Encoding);
            // The nearest element with a lang attribute, starting with the form itself, sets the
            // language, even when the attribute is empty. The walk up stops at the document node.
            for (const GumboNode* at = node; at != nullptr && at->type == GUMBO_NODE_ELEMENT;
                 at = at->parent) {
                if (HasAttribute(at, "lang")) {
                    form.Language = LowerAscii(TrimBlanks(Attribute(at, "lang")));
                    break;
                }
            }
            // Forms are kept by index, not by pointer, because page_.Forms grows by push_back,
            // which may move them. With duplicate ids the first form keeps the id.
            if (HasAttribute(node, "id")) {
                formIds_.emplace(std::string(Attribute(node, "id")), page_.Forms.size());
            }
            // Forms stack as the walk opens them, and controls go to the innermost one.
            openForms_.push_back(page_.Forms.size());
            page_.Forms.push_back(std::move(form));
            return;
        }
        // Counts the disabled fieldsets around the walk; every control inside one is disabled.
        if (tag == GUMBO_TAG_FIELDSET && HasAttribute(node, "disabled")) {
            ++disabledFieldsets_;
        }
        if (tag == GUMBO_TAG_LABEL) {
            // One text per label, which its controls share; it fills in as the walk goes on.
            auto text = std::make_shared<std::string>();
            // A label with `for` is kept by that id and names no control inside it; other labels
            // name the controls they enclose. The first label for an id is kept.
            if (HasAttribute(node, "for")) {
                labelsFor_.emplace(std::string(Attribute(node, "for")), text);
            } else {
                labels_.push_back(text);
            }
            // Every label, with or without `for`, gathers the text inside it.
            openLabels_.push_back(std::move(text));
        }
        // A captcha sign is looked for on every element, controls included.
        const bool sign = CaptchaSign(node);
        if (tag == GUMBO_TAG_INPUT || tag == GUMBO_TAG_SELECT || tag == GUMBO_TAG_TEXTAREA ||
            tag == GUMBO_TAG_BUTTON) {
            FormControl control = ControlOf(node, tag);
            // A password field marks the page even when it belongs to no form.
            if (control.Type == "password") {
                page_.HasPassword = true;
            }
            // A form attribute wins over an enclosing form.
            if (HasAttribute(node, "form")) {
                byFormId_[std::string(Attribute(node, "form"))].emplace_back(std::move(control),
                                                                             sign);
                return;
            }
            // A control outside every form and without a form attribute is dropped.
            if (!openForms_.empty()) {
                HtmlForm& form = page_.Forms[openForms_.back()];
                form.HasCaptcha |= sign;
                Add(form, std::move(control));
            }
            return;
        }
        // Any other element with a captcha sign marks the innermost open form; outside a form it
        // counts for nothing.
        if (sign && !openForms_.empty()) {
            page_.Forms[openForms_.back()].HasCaptcha = true;
        }
    }

    void Leave(const GumboNode* node) {
        // Undoes what Enter set up for forms, disabled fieldsets and labels; other tags leave
        // nothing to undo.
        switch (node->v.element.tag) {
        case GUMBO_TAG_FORM:
            if (!openForms_.empty()) {
                openForms_.pop_back();
            }
            break;
        case GUMBO_TAG_FIELDSET:
            if (HasAttribute(node, "disabled")) {
                --disabledFieldsets_;
            }
            break;
        case GUMBO_TAG_LABEL:
            // Only labels without `for` were pushed onto labels_.
            if (!HasAttribute(node, "for") && !labels_.empty()) {
                labels_.pop_back();
            }
            if (!openLabels_.empty()) {
                std::string& text = *openLabels_.back();
                // A label may grow to MaxLabelBytes + 1 bytes while filling. Its trailing blank
                // goes first, then the cut keeps whole UTF-8 characters.
                if (!text.empty() && text.back() == ' ') {
                    text.pop_back();
                }
                text.erase(Utf8Boundary(text, MaxLabelBytes));
                openLabels_.pop_back();
                // After the pop the index must not point past the stack, so a label opened next
                // starts unfilled.
                firstUnfilled_ = std::min(firstUnfilled_, openLabels_.size());
            }
            break;
        default:
            break;
        }
    }

    // Adds a text of the page to the labels around it, blanks collapsed, each up to what a hint
    // needs. Outer labels hold all that inner ones do and more, so the filled ones come first.
    void AddLabelText(std::string_view text) {
        // With every open label full, or none open, the text is not read.
        if (firstUnfilled_ >= openLabels_.size()) {
            return;
        }
        std::string piece;
        // Runs of blanks become one blank. Reading stops once the piece passes MaxLabelBytes,
        // which is all any label can take.
        for (const char c : text) {
            if (piece.size() > MaxLabelBytes) {
                break;
            }
            const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
            if (!blank) {
                piece += c;
            } else if (piece.empty() || piece.back() != ' ') {
                piece += ' ';
            }
        }
        // Each unfilled label takes the piece, up to MaxLabelBytes + 1 bytes, dropping its leading
        // blank when the label is empty or already ends in one. Example: a label of 295 bytes
        // given "hello world" takes the 6 bytes "hello " and reaches 301. It now counts as full,
        // and Leave trims it to 300.
        for (std::size_t i = firstUnfilled_; i < openLabels_.size(); ++i) {
            std::string& label = *openLabels_[i];
            std::string_view add = piece;
            if (add.starts_with(' ') && (label.empty() || label.back() == ' ')) {
                add.remove_prefix(1);
            }
            label.append(
                add.substr(0, MaxLabelBytes + 1 - std::min(label.size(), MaxLabelBytes + 1)));
        }
        // Skips the labels that are now full, stopping at the first that is not.
        while (firstUnfilled_ < openLabels_.size() &&
               openLabels_[firstUnfilled_]->size() > MaxLabelBytes) {
            ++firstUnfilled_;
        }
    }

    FormControl ControlOf(const GumboNode* node, GumboTag tag) {
        FormControl control;
        control.Tag = gumbo_normalized_tagname(tag);
        control.Name = Attribute(node, "name");
        control.Id = Attribute(node, "id");
        control.Placeholder = Attribute(node, "placeholder");
        // A disabled fieldset anywhere around the control disables it.
        control.Disabled = HasAttribute(node, "disabled") || disabledFieldsets_ > 0;
        control.Required = HasAttribute(node, "required");
        // The label is the innermost enclosing label without `for`; a label tied by `for` is only
        // added after the walk.
        if (!labels_.empty()) {
            control.Label = labels_.back();
        }
        if (tag == GUMBO_TAG_INPUT) {
            // An input's type is lowercased and kept even when unknown, such as "date"; only a
            // missing or blank type becomes "text".
            control.Type = LowerAscii(TrimBlanks(Attribute(node, "type")));
            if (control.Type.empty()) {
                control.Type = "text";
            }
            control.Value = Attribute(node, "value");
            control.Checked = HasAttribute(node, "checked");
            control.MaxLength = MaxLengthOf(node);
        } else if (tag == GUMBO_TAG_BUTTON) {
            control.Type = LowerAscii(TrimBlanks(Attribute(node, "type")));
            // A button is a submit button unless its type is reset or button, so a missing or
            // unknown type gives "submit".
            if (control.Type != "reset" && control.Type != "button") {
                control.Type = "submit";
            }
            control.Value = Attribute(node, "value");
        } else if (tag == GUMBO_TAG_TEXTAREA) {
            control.Type = "textarea";
            control.Value = TextOf(node);
            control.MaxLength = MaxLengthOf(node);
        } else {
            // Only selects reach this branch.
            control.Type = "select";
            control.Multiple = HasAttribute(node, "multiple");
            CollectOptions(node, control);
        }
        return control;
    }

    // A maxlength a browser keeps to: digits only, else none.
    static std::size_t MaxLengthOf(const GumboNode* node) {
        // Returns 0, meaning none, for an empty value or any non-digit, "-5" included. The guard
        // runs before each digit, so a value is refused once its leading digits pass 1,000,000:
        // "1234567" is kept, while "12345678" gives 0.
        const std::string_view text = TrimBlanks(Attribute(node, "maxlength"));
        std::size_t most = 0;
        for (const char c : text) {
            if (c < '0' || c > '9' || most > 1'000'000) {
                return 0;
            }
            most = most * 10 + static_cast<std::size_t>(c - '0');
        }
        return most;
    }

    static void CollectOptions(const GumboNode* select, FormControl& control) {
        const GumboNode* group = nullptr;
        std::shared_ptr<const std::string> groupLabel;
        // Options are found at any depth of the select, inside optgroups too; the walk does not go
        // into an option.
        EachElement(select, [&](const GumboNode* node) {
            if (node->v.element.tag != GUMBO_TAG_OPTION) {
                return Next::Descend;
            }
            // A disabled option is left out of both Options and OptionTexts, which keeps the two
            // lists in step by index.
            if (!HasAttribute(node, "disabled")) {
                // The text a person reads is kept as short as a label's; a value is kept whole.
                const bool valued = HasAttribute(node, "value");
                std::string text =
                    Collapsed(TextOf(node, valued ? MaxLabelBytes : std::string::npos));
                std::string value = valued ? std::string(Attribute(node, "value")) : text;
                text.erase(Utf8Boundary(text, MaxLabelBytes));
                control.Options.emplace_back(std::move(value), HasAttribute(node, "selected"));
                const GumboNode* parent = node->parent;
                // Consecutive options of one parent share one group label. An optgroup with no
                // label gets an empty string, and an option outside any optgroup gets a null
                // label.
                if (parent != group) {
                    group = parent;
                    groupLabel = nullptr;
                    if (parent != nullptr && parent->type == GUMBO_NODE_ELEMENT &&
                        parent->v.element.tag == GUMBO_TAG_OPTGROUP) {
                        groupLabel = std::make_shared<const std::string>(
                            Collapsed(Attribute(parent, "label")));
                    }
                }
                control.OptionTexts.push_back({std::move(text), groupLabel});
            }
            return Next::Skip;
        });
    }

    // Sets the form's password flag for held-back controls as well as for enclosed ones.
    static void Add(HtmlForm& form, FormControl control) {
        if (control.Type == "password") {
            form.HasPassword = true;
        }
        form.Controls.push_back(std::move(control));
    }

    HtmlPage& page_;
    std::string base_;
    std::vector<std::size_t> openForms_;
    // Form id to its index in page_.Forms.
    std::map<std::string, std::size_t> formIds_;
    // Held-back controls, each with its captcha sign, keyed by the form id they name.
    std::map<std::string, std::vector<std::pair<FormControl, bool>>> byFormId_;
    // Labels with `for`, keyed by the id they name.
    std::map<std::string, std::shared_ptr<std::string>> labelsFor_;
    // The labels without `for` around the walk's place, which name the controls in them.
    std::vector<std::shared_ptr<std::string>> labels_;
    // Every label around the walk's place, and the first of them whose text is not yet full.
    std::vector<std::shared_ptr<std::string>> openLabels_;
    std::size_t firstUnfilled_ = 0;
    // How many disabled fieldsets enclose the walk's place.
    int disabledFieldsets_ = 0;
};

} // namespace

HtmlPage ReadHtmlPage(std::string_view bytes, std::string_view contentType,
                      std::string_view address) {
    DecodedPage decoded = Decode(bytes, contentType);
    HtmlPage page;
    // The address loses its fragment, since a form without an action is sent to it.
    page.Address = WithoutFragment(std::string(address));
    page.Encoding = decoded.Encoding;
    // The walk below runs while `decoded`, which owns the tree, is alive.
    const GumboNode* root = decoded.Tree->Root();
    page.Title = TitleOf(root);
    // Actions are resolved against the base that BaseOf finds for the page's address.
    FormCollector collector(page, BaseOf(root, page.Address));
    collector.Walk(root);
    return page;
}

} // namespace brevlon
