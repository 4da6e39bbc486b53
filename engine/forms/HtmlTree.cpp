// Reading a page: the bytes decoded and parsed, a bound on how deep they nest checked first, and
// the look-ups over the tree.
#include "forms/HtmlTree.h"

#include "forms/HtmlPage.h"
#include "http/HttpError.h"
#include "http/Url.h"
#include "text/Text.h"
#include "text/TextEncoding.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <malloc.h>
#include <unordered_map>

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

// Elements whose contents the tokenizer reads as text up to their end tag.
bool RawText(std::string_view tag) {
    static constexpr std::array<std::string_view, 8> names{
        "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"};
    return std::find(names.begin(), names.end(), tag) != names.end();
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Where the end tag `</name` (any letter case) starts at or after `from`; npos when none.
std::size_t EndTagOf(std::string_view bytes, std::string_view name, std::size_t from) {
    while ((from = bytes.find("</", from)) != std::string_view::npos) {
        const std::size_t after = from + 2 + name.size();
        if (after <= bytes.size() && LowerAscii(bytes.substr(from + 2, name.size())) == name &&
            (after == bytes.size() || Blank(bytes[after]) || bytes[after] == '/' ||
             bytes[after] == '>')) {
            return from;
        }
        from += 2;
    }
    return std::string_view::npos;
}

// Past the end of the tag whose attributes start at `at` (its '>'), quoted values skipped as the
// tokenizer skips them; npos when the page ends inside the tag. `selfClosing` tells a "/>".
std::size_t TagEnd(std::string_view bytes, std::size_t at, bool& selfClosing) {
    selfClosing = false;
    const std::size_t n = bytes.size();
    while (at < n) {
        const char c = bytes[at];
        if (c == '>') {
            return at + 1;
        }
        if (c == '/') {
            if (at + 1 < n && bytes[at + 1] == '>') {
                selfClosing = true;
                return at + 2;
            }
            ++at;
            continue;
        }
        if (Blank(c)) {
            ++at;
            continue;
        }
        // An attribute's name, then perhaps '=' and its value.
        ++at;
        while (at < n && !Blank(bytes[at]) && bytes[at] != '/' && bytes[at] != '>' &&
               bytes[at] != '=') {
            ++at;
        }
        while (at < n && Blank(bytes[at])) {
            ++at;
        }
        if (at < n && bytes[at] == '=') {
            ++at;
            while (at < n && Blank(bytes[at])) {
                ++at;
            }
            if (at < n && (bytes[at] == '"' || bytes[at] == '\'')) {
                const std::size_t quote = bytes.find(bytes[at], at + 1);
                if (quote == std::string_view::npos) {
                    return std::string_view::npos;
                }
                at = quote + 1;
            } else {
                while (at < n && !Blank(bytes[at]) && bytes[at] != '>') {
                    ++at;
                }
            }
        }
    }
    return std::string_view::npos;
}

// Past the comment whose "<!--" ends at `at`: HTML ends one at "-->" or "--!>", and "<!-->" and
// "<!--->" are whole comments. npos when it runs to the end of the page.
std::size_t CommentEnd(std::string_view bytes, std::size_t at) {
    if (bytes.substr(at, 1) == ">") {
        return at + 1;
    }
    if (bytes.substr(at, 2) == "->") {
        return at + 2;
    }
    for (std::size_t dashes = bytes.find("--", at); dashes != std::string_view::npos;
         dashes = bytes.find("--", dashes + 1)) {
        if (bytes.substr(dashes + 2, 1) == ">") {
            return dashes + 3;
        }
        if (bytes.substr(dashes + 2, 2) == "!>") {
            return dashes + 4;
        }
    }
    return std::string_view::npos;
}

} // namespace

Nesting ScanNesting(std::string_view bytes) {
    Nesting nesting;
    // The elements open at this point, as the tree builder keeps them, and how many of each name.
    std::vector<std::string> open;
    std::unordered_map<std::string, int> openByName;
    int foreign = 0; // svg and math elements open: in them "/>" closes an element
    const auto close = [&](const std::string& name) {
        while (!open.empty()) {
            const std::string top = std::move(open.back());
            open.pop_back();
            --openByName[top];
            foreign -= top == "svg" || top == "math" ? 1 : 0;
            if (top == name) {
                return;
            }
        }
    };
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while ((i = bytes.find('<', i)) != std::string_view::npos && ++i < n) {
        const char c = bytes[i];
        if (c == '!' && bytes.substr(i, 3) == "!--") {
            i = CommentEnd(bytes, i + 3);
        } else if (c == '!' || c == '?') {
            i = bytes.find('>', i); // a doctype or a bogus comment, to the first '>'
        } else if (c == '/' &&
                   (i + 1 >= n || !std::isalpha(static_cast<unsigned char>(bytes[i + 1])))) {
            i = bytes.find('>', i); // "</>" is dropped; "</ x" is a bogus comment
        } else if (c == '/' || std::isalpha(static_cast<unsigned char>(c))) {
            const bool closing = c == '/';
            const std::size_t start = closing ? i + 1 : i;
            std::size_t end = start;
            while (end < n && !Blank(bytes[end]) && bytes[end] != '/' && bytes[end] != '>') {
                ++end;
            }
            const std::string name = LowerAscii(bytes.substr(start, end - start));
            bool selfClosing = false;
            i = TagEnd(bytes, end, selfClosing);
            if (i == std::string_view::npos) {
                break; // the page ends inside the tag, which is dropped
            }
            nesting.Work += open.size();
            nesting.Elements += closing ? 0 : 1;
            if (nesting.Elements > MaxElements) {
                break;
            }
            if (closing) {
                // An end tag closes the element of its name and those opened after it, when
                // one is open; otherwise it closes nothing.
                if (const auto found = openByName.find(name);
                    found != openByName.end() && found->second > 0) {
                    close(name);
                }
                continue;
            }
            if (Shallow(name) || (foreign > 0 && selfClosing)) {
                continue;
            }
            if (name == "plaintext") {
                break; // the rest of the page is its text
            }
            const std::size_t depth = open.size() + 1;
            nesting.Deepest = std::max(nesting.Deepest, static_cast<int>(depth));
            if (nesting.Deepest > MaxNesting) {
                break;
            }
            if (foreign == 0 && RawText(name)) {
                i = EndTagOf(bytes, name, i); // its text holds no tags
                continue;
            }
            open.push_back(name);
            ++openByName[name];
            foreign += name == "svg" || name == "math" ? 1 : 0;
        }
        // Anything else after '<' is text.
    }
    return nesting;
}

namespace {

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

// The parser's blocks, each behind a header that links it into the list of live ones, so that
// a parse stopped part way frees all it made.
struct Parsed::Memory {
    struct alignas(16) Header {
        Header* Prev;
        Header* Next;
    };
    Header Live{&Live, &Live};
    std::size_t Used = 0;
    std::jmp_buf Escape{};

    static void* Allocate(void* self, std::size_t size) {
        auto& memory = *static_cast<Memory*>(self);
        // Used counts what malloc really gave, which can take it past the bound by a little.
        if (memory.Used >= MaxParseBytes || size > MaxParseBytes - memory.Used) {
            std::longjmp(memory.Escape, 1); // the parser is C: nothing of ours to unwind
        }
        auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
        if (header == nullptr) {
            std::longjmp(memory.Escape, 1);
        }
        *header = {&memory.Live, memory.Live.Next};
        memory.Live.Next->Prev = header;
        memory.Live.Next = header;
        memory.Used += malloc_usable_size(header);
        return header + 1;
    }

    static void Free(void* self, void* block) {
        if (block == nullptr) {
            return;
        }
        auto& memory = *static_cast<Memory*>(self);
        Header* header = static_cast<Header*>(block) - 1;
        header->Prev->Next = header->Next;
        header->Next->Prev = header->Prev;
        memory.Used -= malloc_usable_size(header);
        std::free(header);
    }

    void FreeAll() {
        while (Live.Next != &Live) {
            Free(this, Live.Next + 1);
        }
    }

    ~Memory() { FreeAll(); }
};

namespace {

// Parses within the memory's bound; null when the parser ran out of it (all it made is freed).
// Nothing here may need unwinding: the parser leaves by longjmp.
GumboOutput* ParseBounded(const GumboOptions* options, Parsed::Memory* memory, const char* text,
                          std::size_t size) {
    if (setjmp(memory->Escape) != 0) {
        memory->FreeAll();
        return nullptr;
    }
    return gumbo_parse_with_options(options, text, size);
}

} // namespace

Parsed::Parsed(const std::string& utf8)
    : memory_(std::make_unique<Memory>()) {
    options_ = kGumboDefaultOptions;
    options_.max_errors = 0; // the parse errors are of no use here and cost memory
    options_.allocator = &Memory::Allocate;
    options_.deallocator = &Memory::Free;
    options_.userdata = memory_.get();
    output_ = ParseBounded(&options_, memory_.get(), utf8.data(), utf8.size());
    if (output_ == nullptr) {
        throw PageError("The page takes more than " + std::to_string(MaxParseBytes >> 20) +
                        " MB to read");
    }
}

Parsed::~Parsed() {
    gumbo_destroy_output(&options_, output_);
}

std::string_view Attribute(const GumboNode* node, const char* name) {
    const GumboAttribute* attribute = gumbo_get_attribute(&node->v.element.attributes, name);
    return attribute == nullptr ? std::string_view() : std::string_view(attribute->value);
}

std::string AddressAttribute(const GumboNode* node, const char* name) {
    std::string address;
    for (const char c : Attribute(node, name)) {
        if (c != '\t' && c != '\n' && c != '\r') {
            address += c;
        }
    }
    const auto outer = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    const auto first = std::find_if_not(address.begin(), address.end(), outer);
    const auto last = std::find_if_not(address.rbegin(), address.rend(), outer).base();
    return first < last ? std::string(first, last) : std::string();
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

std::string TextOf(const GumboNode* node, std::size_t most) {
    std::string text;
    std::size_t visible = 0;
    std::vector<const GumboNode*> stack{node};
    while (!stack.empty() && visible <= most) {
        const GumboNode* current = stack.back();
        stack.pop_back();
        if (current->type == GUMBO_NODE_TEXT || current->type == GUMBO_NODE_WHITESPACE ||
            current->type == GUMBO_NODE_CDATA) {
            const std::string_view piece = current->v.text.text;
            text += piece;
            if (most != std::string::npos) {
                visible +=
                    static_cast<std::size_t>(std::count_if(piece.begin(), piece.end(), [](char c) {
                        return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f';
                    }));
            }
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
                base = RedirectTarget(ParseUrl(address, true), AddressAttribute(node, "href"));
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

// The page's text parsed, once a look at its tags has shown that the parser will be done with it
// soon: its time grows with the depth of the elements open at each tag.
std::unique_ptr<Parsed> Checked(const std::string& utf8) {
    const Nesting nesting = ScanNesting(utf8);
    if (nesting.Deepest > MaxNesting) {
        throw PageError("The page nests its tags more than " + std::to_string(MaxNesting) +
                        " deep");
    }
    if (nesting.Elements > MaxElements) {
        throw PageError("The page holds more than " + std::to_string(MaxElements) + " elements");
    }
    if (nesting.Work > MaxNestingWork) {
        throw PageError("The page nests too many of its tags too deep to be read in time");
    }
    return std::make_unique<Parsed>(utf8);
}

DecodedPage Decode(std::string_view bytes, std::string_view contentType) {
    if (bytes.size() > MaxFormPageBytes) {
        throw PageError("The page is larger than 8 MiB");
    }
    DecodedPage page;
    page.Encoding = CanonicalEncoding(CharsetOf(contentType));
    if (!page.Encoding.empty()) {
        page.Tree = Checked(ToUtf8(bytes, page.Encoding));
        return page;
    }
    page.Tree = Checked(ToUtf8(bytes, "utf-8"));
    page.Encoding = MetaEncoding(page.Tree->Root());
    if (page.Encoding.empty() || page.Encoding == "utf-8" || page.Encoding == "utf-16" ||
        page.Encoding == "utf-16le" || page.Encoding == "utf-16be") {
        // A page that says it is UTF-16 but was read as bytes is ASCII-compatible: browsers
        // take it as UTF-8.
        page.Encoding = "utf-8";
        return page;
    }
    page.Tree = Checked(ToUtf8(bytes, page.Encoding));
    return page;
}

} // namespace brevlon::html
