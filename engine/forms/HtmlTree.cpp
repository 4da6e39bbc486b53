// Reading a page: the bytes decoded and parsed, a bound on how deep they nest checked first, and
// the look-ups over the tree.
#include "forms/HtmlTree.h"

#include "forms/HtmlPage.h"
#include "forms/TextEncoding.h"
#include "http/HttpError.h"
#include "http/Url.h"
#include "text/Text.h"

#include <algorithm>
#include <array>

namespace brevlon::html {

namespace {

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

} // namespace

Parsed::Parsed(const std::string& utf8) {
    options_ = kGumboDefaultOptions;
    options_.max_errors = 0; // the parse errors are of no use here and cost memory
    output_ = gumbo_parse_with_options(&options_, utf8.data(), utf8.size());
}

Parsed::~Parsed() {
    gumbo_destroy_output(&options_, output_);
}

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

std::string WithoutFragment(std::string address) {
    if (const std::size_t hash = address.find('#'); hash != std::string::npos) {
        address.erase(hash);
    }
    return address;
}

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

} // namespace brevlon::html
