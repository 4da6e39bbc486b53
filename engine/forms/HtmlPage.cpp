// The page reader: gumbo parses the page as HTML5 does, and one walk over its tree collects the
// forms, their controls and the signs of a captcha or a login.
#include "forms/HtmlPage.h"

#include "forms/TextEncoding.h"
#include "http/HttpError.h"
#include "http/Url.h"
#include "text/Text.h"

#include <algorithm>
#include <array>
#include <gumbo.h>
#include <map>
#include <memory>

namespace brevlon {

namespace {

// The parsed tree, freed on every path.
class Parsed {
public:
    explicit Parsed(const std::string& utf8) {
        options_ = kGumboDefaultOptions;
        options_.max_errors = 0; // the parse errors are of no use here and cost memory
        output_ = gumbo_parse_with_options(&options_, utf8.data(), utf8.size());
    }
    ~Parsed() { gumbo_destroy_output(&options_, output_); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    const GumboNode* Root() const { return output_->root; }

private:
    GumboOptions options_;
    GumboOutput* output_;
};

std::string_view Attribute(const GumboNode* node, const char* name) {
    const GumboAttribute* attribute = gumbo_get_attribute(&node->v.element.attributes, name);
    return attribute == nullptr ? std::string_view() : std::string_view(attribute->value);
}

bool HasAttribute(const GumboNode* node, const char* name) {
    return gumbo_get_attribute(&node->v.element.attributes, name) != nullptr;
}

bool IsElement(const GumboNode* node, GumboTag tag) {
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

// `piece` (lower case) in `text`, in any letter case; without copying, since it runs for every
// element of a page.
bool Contains(std::string_view text, std::string_view piece) {
    if (piece.size() > text.size()) {
        return false;
    }
    for (std::size_t at = 0; at + piece.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < piece.size() &&
               std::tolower(static_cast<unsigned char>(text[at + i])) == piece[i]) {
            ++i;
        }
        if (i == piece.size()) {
            return true;
        }
    }
    return false;
}

// The class attribute names `name` (lower case) among its words.
bool HasClass(std::string_view classes, std::string_view name) {
    std::size_t at = 0;
    while (at < classes.size()) {
        while (at < classes.size() && std::isspace(static_cast<unsigned char>(classes[at]))) {
            ++at;
        }
        std::size_t end = at;
        while (end < classes.size() && !std::isspace(static_cast<unsigned char>(classes[end]))) {
            ++end;
        }
        if (end - at == name.size() && Contains(classes.substr(at, end - at), name)) {
            return true;
        }
        at = end;
    }
    return false;
}

// Collapses runs of blanks into one and trims the ends.
std::string Collapsed(std::string_view text) {
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            blank = !out.empty();
            continue;
        }
        if (blank) {
            out += ' ';
            blank = false;
        }
        out += c;
    }
    return out;
}

// What a walk over the elements does after one of them.
enum class Next { Descend, Skip, Stop };

// Calls `visit(element)` for `root` and each element below it, in tree order, going into an
// element's children when it answers Descend; without recursion, since pages nest deep.
template <typename Visit>
void EachElement(const GumboNode* root, Visit visit) {
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT) {
            continue;
        }
        const Next next = visit(node);
        if (next == Next::Stop) {
            return;
        }
        if (next == Next::Descend) {
            const GumboVector& children = node->v.element.children;
            for (unsigned i = children.length; i-- > 0;) {
                stack.push_back(static_cast<const GumboNode*>(children.data[i]));
            }
        }
    }
}

// Every text below `node`, in order; without an explicit stack depth would cost stack.
std::string TextOf(const GumboNode* node) {
    std::string text;
    std::vector<const GumboNode*> stack{node};
    while (!stack.empty()) {
        const GumboNode* current = stack.back();
        stack.pop_back();
        if (current->type == GUMBO_NODE_TEXT || current->type == GUMBO_NODE_WHITESPACE ||
            current->type == GUMBO_NODE_CDATA) {
            text += current->v.text.text;
        } else if (current->type == GUMBO_NODE_ELEMENT || current->type == GUMBO_NODE_TEMPLATE) {
            const GumboVector& children = current->v.element.children;
            for (unsigned i = children.length; i-- > 0;) {
                stack.push_back(static_cast<const GumboNode*>(children.data[i]));
            }
        }
    }
    return text;
}

// Elements whose end tag may be left out, or that have none: they do not deepen the tree.
bool Shallow(std::string_view tag) {
    static constexpr std::array<std::string_view, 32> names{
        "area",     "base", "br",     "col",   "embed",    "hr",      "img",   "input",
        "link",     "meta", "source", "track", "wbr",      "p",       "li",    "option",
        "optgroup", "td",   "th",     "tr",    "dt",       "dd",      "tbody", "thead",
        "tfoot",    "rb",   "rt",     "rp",    "colgroup", "caption", "param", "keygen"};
    return std::find(names.begin(), names.end(), tag) != names.end();
}

// A cheap look at the tags before parsing: how deep could they nest? Start tags deepen, end
// tags close; what sits in comments is skipped.
int RoughNesting(std::string_view bytes) {
    int depth = 0;
    int deepest = 0;
    std::size_t i = 0;
    while ((i = bytes.find('<', i)) != std::string_view::npos) {
        ++i;
        if (bytes.substr(i, 3) == "!--") {
            const std::size_t end = bytes.find("-->", i + 3);
            if (end == std::string_view::npos) {
                break;
            }
            i = end + 3;
            continue;
        }
        const bool closing = i < bytes.size() && bytes[i] == '/';
        const std::size_t start = closing ? i + 1 : i;
        std::size_t end = start;
        while (end < bytes.size() && std::isalnum(static_cast<unsigned char>(bytes[end])) != 0) {
            ++end;
        }
        if (end == start || !std::isalpha(static_cast<unsigned char>(bytes[start]))) {
            continue;
        }
        if (end - start <= 8 && Shallow(LowerAscii(bytes.substr(start, end - start)))) {
            continue;
        }
        const std::size_t close = bytes.find('>', end);
        if (!closing && close != std::string_view::npos && close > 0 && bytes[close - 1] == '/') {
            continue; // <x/>
        }
        depth += closing ? -1 : 1;
        depth = std::max(depth, 0);
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

// The encoding a <meta> of the page names, or empty.
std::string MetaEncoding(const GumboNode* root) {
    std::string found;
    EachElement(root, [&found](const GumboNode* node) {
        const GumboTag tag = node->v.element.tag;
        if (tag == GUMBO_TAG_META) {
            if (HasAttribute(node, "charset")) {
                found = CanonicalEncoding(Attribute(node, "charset"));
                return Next::Stop;
            }
            if (LowerAscii(Attribute(node, "http-equiv")) == "content-type") {
                if (const std::string charset = CharsetOf(Attribute(node, "content"));
                    !charset.empty()) {
                    found = CanonicalEncoding(charset);
                    return Next::Stop;
                }
            }
        }
        return tag == GUMBO_TAG_BODY ? Next::Skip : Next::Descend; // as browsers: the head only
    });
    return found;
}

bool CaptchaService(std::string_view source) {
    static constexpr std::array<std::string_view, 8> services{
        "recaptcha", "hcaptcha.com",    "challenges.cloudflare.com",
        "turnstile", "friendlycaptcha", "mtcaptcha",
        "captcha.",  "/captcha"};
    const std::string lower = LowerAscii(source);
    return std::any_of(services.begin(), services.end(),
                       [&](std::string_view s) { return lower.find(s) != std::string::npos; });
}

// The signs of a captcha on one element.
bool CaptchaSign(const GumboNode* node) {
    for (const char* attribute : {"name", "id"}) {
        if (Contains(Attribute(node, attribute), "captcha")) {
            return true;
        }
    }
    if ((IsElement(node, GUMBO_TAG_IMG) || IsElement(node, GUMBO_TAG_IFRAME)) &&
        Contains(Attribute(node, "src"), "captcha")) {
        return true;
    }
    if (HasAttribute(node, "data-sitekey")) {
        return true;
    }
    const std::string_view classes = Attribute(node, "class");
    return HasClass(classes, "g-recaptcha") || HasClass(classes, "h-captcha") ||
           HasClass(classes, "cf-turnstile");
}

// The encoding a form's data goes in: the first label of accept-charset this system knows,
// else the page's.
std::string FormEncoding(std::string_view acceptCharset, const std::string& pageEncoding) {
    std::size_t at = 0;
    const std::string labels(acceptCharset);
    while (at < labels.size()) {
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

std::string WithoutFragment(std::string address) {
    if (const std::size_t hash = address.find('#'); hash != std::string::npos) {
        address.erase(hash);
    }
    return address;
}

// One walk over the tree: forms, their controls and the page's signs.
class FormCollector {
public:
    FormCollector(HtmlPage& page, std::string base)
        : page_(page)
        , base_(std::move(base)) {}

    void Walk(const GumboNode* root) {
        struct Step {
            const GumboNode* Node;
            bool Leaving;
        };
        std::vector<Step> stack{{root, false}};
        while (!stack.empty()) {
            const Step step = stack.back();
            stack.pop_back();
            if (step.Leaving) {
                Leave(step.Node);
                continue;
            }
            if (step.Node->type != GUMBO_NODE_ELEMENT && step.Node->type != GUMBO_NODE_TEMPLATE) {
                continue;
            }
            Enter(step.Node);
            stack.push_back({step.Node, true});
            const GumboVector& children = step.Node->v.element.children;
            for (unsigned i = children.length; i-- > 0;) {
                stack.push_back({static_cast<const GumboNode*>(children.data[i]), false});
            }
        }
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
                if (control.Label.empty() && !control.Id.empty()) {
                    if (const auto label = labelsFor_.find(control.Id); label != labelsFor_.end()) {
                        control.Label = label->second;
                    }
                }
            }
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
            const std::string_view action = Attribute(node, "action");
            if (TrimBlanks(action).empty()) {
                form.Action = page_.Address;
            } else {
                try {
                    form.Action =
                        WithoutFragment(RedirectTarget(ParseUrl(base_, true), TrimBlanks(action)));
                } catch (const HttpError&) {
                    form.Action.clear(); // javascript: and the like: nothing to send to
                }
            }
            form.Method = LowerAscii(Attribute(node, "method")) == "post" ? "post" : "get";
            const std::string enctype = LowerAscii(TrimBlanks(Attribute(node, "enctype")));
            form.Enctype = enctype == "multipart/form-data" || enctype == "text/plain"
                               ? enctype
                               : "application/x-www-form-urlencoded";
            form.Encoding = FormEncoding(Attribute(node, "accept-charset"), page_.Encoding);
            if (HasAttribute(node, "id")) {
                formIds_.emplace(std::string(Attribute(node, "id")), page_.Forms.size());
            }
            openForms_.push_back(page_.Forms.size());
            page_.Forms.push_back(std::move(form));
            return;
        }
        if (tag == GUMBO_TAG_FIELDSET && HasAttribute(node, "disabled")) {
            ++disabledFieldsets_;
        }
        if (tag == GUMBO_TAG_LABEL) {
            const std::string text = Collapsed(TextOf(node));
            if (HasAttribute(node, "for")) {
                labelsFor_.emplace(std::string(Attribute(node, "for")), text);
            } else {
                labels_.push_back(text);
            }
        }
        const bool sign = CaptchaSign(node);
        if (tag == GUMBO_TAG_INPUT || tag == GUMBO_TAG_SELECT || tag == GUMBO_TAG_TEXTAREA ||
            tag == GUMBO_TAG_BUTTON) {
            FormControl control = ControlOf(node, tag);
            if (control.Type == "password") {
                page_.HasPassword = true;
            }
            if (HasAttribute(node, "form")) {
                byFormId_[std::string(Attribute(node, "form"))].emplace_back(std::move(control),
                                                                             sign);
                return;
            }
            if (!openForms_.empty()) {
                HtmlForm& form = page_.Forms[openForms_.back()];
                form.HasCaptcha |= sign;
                Add(form, std::move(control));
            }
            return;
        }
        if (sign && !openForms_.empty()) {
            page_.Forms[openForms_.back()].HasCaptcha = true;
        }
    }

    void Leave(const GumboNode* node) {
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
            if (!HasAttribute(node, "for") && !labels_.empty()) {
                labels_.pop_back();
            }
            break;
        default:
            break;
        }
    }

    FormControl ControlOf(const GumboNode* node, GumboTag tag) {
        FormControl control;
        control.Tag = gumbo_normalized_tagname(tag);
        control.Name = Attribute(node, "name");
        control.Id = Attribute(node, "id");
        control.Placeholder = Attribute(node, "placeholder");
        control.Disabled = HasAttribute(node, "disabled") || disabledFieldsets_ > 0;
        if (!labels_.empty()) {
            control.Label = labels_.back();
        }
        if (tag == GUMBO_TAG_INPUT) {
            control.Type = LowerAscii(TrimBlanks(Attribute(node, "type")));
            if (control.Type.empty()) {
                control.Type = "text";
            }
            control.Value = Attribute(node, "value");
            control.Checked = HasAttribute(node, "checked");
        } else if (tag == GUMBO_TAG_BUTTON) {
            control.Type = LowerAscii(TrimBlanks(Attribute(node, "type")));
            if (control.Type != "reset" && control.Type != "button") {
                control.Type = "submit";
            }
            control.Value = Attribute(node, "value");
        } else if (tag == GUMBO_TAG_TEXTAREA) {
            control.Type = "textarea";
            control.Value = TextOf(node);
        } else {
            control.Type = "select";
            control.Multiple = HasAttribute(node, "multiple");
            CollectOptions(node, control);
        }
        return control;
    }

    static void CollectOptions(const GumboNode* select, FormControl& control) {
        EachElement(select, [&control](const GumboNode* node) {
            if (node->v.element.tag != GUMBO_TAG_OPTION) {
                return Next::Descend;
            }
            if (!HasAttribute(node, "disabled")) {
                std::string value = HasAttribute(node, "value")
                                        ? std::string(Attribute(node, "value"))
                                        : Collapsed(TextOf(node));
                control.Options.emplace_back(std::move(value), HasAttribute(node, "selected"));
            }
            return Next::Skip;
        });
    }

    static void Add(HtmlForm& form, FormControl control) {
        if (control.Type == "password") {
            form.HasPassword = true;
        }
        form.Controls.push_back(std::move(control));
    }

    HtmlPage& page_;
    std::string base_;
    std::vector<std::size_t> openForms_;
    std::map<std::string, std::size_t> formIds_;
    std::map<std::string, std::vector<std::pair<FormControl, bool>>> byFormId_;
    std::map<std::string, std::string> labelsFor_;
    std::vector<std::string> labels_;
    int disabledFieldsets_ = 0;
};

// The first <base href> of the page, resolved against its address; else the address.
std::string BaseOf(const GumboNode* root, const std::string& address) {
    std::string base = address;
    EachElement(root, [&](const GumboNode* node) {
        const GumboTag tag = node->v.element.tag;
        if (tag == GUMBO_TAG_BASE && HasAttribute(node, "href")) {
            try {
                base = RedirectTarget(ParseUrl(address, true), TrimBlanks(Attribute(node, "href")));
            } catch (const HttpError&) {
            }
            return Next::Stop;
        }
        return tag == GUMBO_TAG_BODY ? Next::Skip : Next::Descend;
    });
    return base;
}

std::string TitleOf(const GumboNode* root) {
    std::string title;
    EachElement(root, [&title](const GumboNode* node) {
        const GumboTag tag = node->v.element.tag;
        if (tag == GUMBO_TAG_TITLE) {
            title = Collapsed(TextOf(node));
            return Next::Stop;
        }
        return tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_SVG ? Next::Skip : Next::Descend;
    });
    return title;
}

// The page as UTF-8, parsed, with the encoding it was read in.
struct DecodedPage {
    std::string Encoding;
    std::unique_ptr<Parsed> Tree;
};

DecodedPage Decode(std::string_view bytes, std::string_view contentType) {
    if (bytes.size() > MaxFormPageBytes) {
        throw PageError("The page is larger than 8 MiB");
    }
    if (RoughNesting(bytes) > MaxNesting) {
        throw PageError("The page nests its tags more than " + std::to_string(MaxNesting) +
                        " deep");
    }
    DecodedPage page;
    page.Encoding = CanonicalEncoding(CharsetOf(contentType));
    if (!page.Encoding.empty()) {
        page.Tree = std::make_unique<Parsed>(ToUtf8(bytes, page.Encoding));
        return page;
    }
    page.Tree = std::make_unique<Parsed>(ToUtf8(bytes, "utf-8"));
    page.Encoding = MetaEncoding(page.Tree->Root());
    if (page.Encoding.empty() || page.Encoding == "utf-8" || page.Encoding == "utf-16" ||
        page.Encoding == "utf-16le" || page.Encoding == "utf-16be") {
        // A page that says it is UTF-16 but was read as bytes is ASCII-compatible: browsers
        // take it as UTF-8.
        page.Encoding = "utf-8";
        return page;
    }
    page.Tree = std::make_unique<Parsed>(ToUtf8(bytes, page.Encoding));
    return page;
}

bool Block(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_CAPTION:
        return true;
    default:
        return false;
    }
}

bool Hidden(GumboTag tag) {
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NOSCRIPT ||
           tag == GUMBO_TAG_TEMPLATE || tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_SELECT ||
           tag == GUMBO_TAG_TEXTAREA;
}

bool RefusalWord(std::string_view word) {
    static constexpr std::array<std::string_view, 9> starts{
        "error", "invalid", "already", "sorry", "fail", "wrong", "denied", "exist", "duplicate"};
    const std::string lower = LowerAscii(word);
    if (lower == "not" || lower == "cannot" || lower.ends_with("n't")) {
        return true;
    }
    return std::any_of(starts.begin(), starts.end(),
                       [&](std::string_view s) { return lower.starts_with(s); });
}

// Cuts `text` to about `limit` bytes at a blank, not inside a UTF-8 character.
std::string Cut(std::string text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = text.rfind(' ', limit);
    if (end == std::string::npos || end < limit / 2) {
        end = limit;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
    }
    text.erase(end);
    return text + "...";
}

} // namespace

HtmlPage ReadHtmlPage(std::string_view bytes, std::string_view contentType,
                      std::string_view address) {
    DecodedPage decoded = Decode(bytes, contentType);
    HtmlPage page;
    page.Address = WithoutFragment(std::string(address));
    page.Encoding = decoded.Encoding;
    const GumboNode* root = decoded.Tree->Root();
    page.Title = TitleOf(root);
    FormCollector collector(page, BaseOf(root, page.Address));
    collector.Walk(root);
    return page;
}

PageText VisibleText(std::string_view bytes, std::string_view contentType) {
    PageText result;
    DecodedPage decoded;
    try {
        decoded = Decode(bytes, contentType);
    } catch (const PageError&) {
        return result;
    }
    const GumboNode* root = decoded.Tree->Root();
    result.Title = TitleOf(root);
    std::string line;
    const auto endLine = [&] {
        std::string collapsed = Collapsed(line);
        if (!collapsed.empty()) {
            result.Lines.push_back(std::move(collapsed));
        }
        line.clear();
    };
    struct Step {
        const GumboNode* Node;
        bool Leaving;
    };
    std::vector<Step> stack{{root, false}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const GumboNode* node = step.Node;
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
            node->type == GUMBO_NODE_CDATA) {
            line += node->v.text.text;
            continue;
        }
        if (node->type != GUMBO_NODE_ELEMENT) {
            continue;
        }
        const GumboTag tag = node->v.element.tag;
        if (Block(tag)) {
            endLine();
        }
        if (step.Leaving || Hidden(tag)) {
            continue;
        }
        stack.push_back({node, true});
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i-- > 0;) {
            stack.push_back({static_cast<const GumboNode*>(children.data[i]), false});
        }
    }
    endLine();
    return result;
}

std::string RefusalReason(std::string_view bytes, std::string_view contentType) {
    static constexpr std::size_t Limit = 120;
    const PageText text = VisibleText(bytes, contentType);
    for (std::size_t index = 0; index < text.Lines.size(); ++index) {
        const std::string& line = text.Lines[index];
        // A heading alone ("Error", "1 Errors:") says little: the line after it says what.
        const auto withNext = [&](std::string found) {
            if (found.size() < 20 && index + 1 < text.Lines.size()) {
                found += (found.ends_with(':') ? " " : ": ") + text.Lines[index + 1];
            }
            return found;
        };
        // The line's sentences, each judged on its own words.
        std::size_t start = 0;
        while (start < line.size()) {
            std::size_t end = line.find_first_of(".!?", start);
            while (end != std::string::npos && end + 1 < line.size() && line[end + 1] != ' ') {
                end = line.find_first_of(".!?", end + 1); // "2.4.1" does not end a sentence
            }
            end = end == std::string::npos ? line.size() : end + 1;
            const std::string_view sentence(line.data() + start, end - start);
            std::size_t at = 0;
            while (at < sentence.size()) {
                while (at < sentence.size() &&
                       !std::isalpha(static_cast<unsigned char>(sentence[at]))) {
                    ++at;
                }
                std::size_t wordEnd = at;
                while (wordEnd < sentence.size() &&
                       (std::isalpha(static_cast<unsigned char>(sentence[wordEnd])) ||
                        sentence[wordEnd] == '\'')) {
                    ++wordEnd;
                }
                if (wordEnd > at && RefusalWord(sentence.substr(at, wordEnd - at))) {
                    // The whole line when it is short enough, else the sentence.
                    return Cut(
                        withNext(line.size() <= Limit ? line : std::string(TrimBlanks(sentence))),
                        Limit);
                }
                at = wordEnd;
            }
            start = end;
        }
    }
    std::string reason = text.Title;
    if (!text.Lines.empty() && text.Lines.front() != text.Title) {
        reason += reason.empty() ? text.Lines.front() : ": " + text.Lines.front();
    }
    return Cut(std::move(reason), Limit);
}

} // namespace brevlon
