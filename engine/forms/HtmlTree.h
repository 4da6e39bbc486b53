// The page reader's common ground: the page decoded and parsed as HTML5 does, with the walks
// and look-ups over gumbo's tree that reading forms, signs and text share.
#pragma once

#include <cstdint>
#include <gumbo.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brevlon::html {

// The parsed tree, freed on every path.
// The parser's memory is counted: a page whose tree would take more than MaxParseBytes is
// refused (PageError) as the parser reaches that, and all it made so far is freed.
class Parsed {
public:
    explicit Parsed(const std::string& utf8);
    ~Parsed();
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    const GumboNode* Root() const { return output_->root; }

    struct Memory;

private:
    std::unique_ptr<Memory> memory_;
    GumboOptions options_;
    GumboOutput* output_;
};

// The most memory the parser may take for one page's tree.
inline constexpr std::size_t MaxParseBytes = 64 * 1024 * 1024;

// How deeply a page's tags nest, read from its tags before parsing the way the tree builder opens
// and closes elements: a start tag of a non-void element opens it (in HTML a "/>" does not close
// it), an end tag closes only an element that is open, comments end where HTML ends them, and
// the text of scripts, styles and the like holds no tags.
struct Nesting {
    int Deepest = 0;
    // The parser's work: the number of open elements summed over the tags.
    std::uint64_t Work = 0;
    // Start tags: each is an element of the tree, which costs the parser a few hundred bytes.
    std::uint64_t Elements = 0;
};
Nesting ScanNesting(std::string_view bytes);

// Above this much work, a page takes the parser more than a second or so.
inline constexpr std::uint64_t MaxNestingWork = 400'000'000;
// Above this many elements, a page's tree (and its fields) would take more than 100 MB: a form
// page has a few thousand.
inline constexpr std::uint64_t MaxElements = 125'000;

// The page as UTF-8, parsed, with the encoding it was read in.
struct DecodedPage {
    std::string Encoding;
    std::unique_ptr<Parsed> Tree;
};

// Decodes `bytes` with the encoding of `contentType`'s charset, else of the page's <meta>, else
// UTF-8, and parses it. Raises PageError for a page too large or nested too deep to read.
DecodedPage Decode(std::string_view bytes, std::string_view contentType);

std::string_view Attribute(const GumboNode* node, const char* name);
bool HasAttribute(const GumboNode* node, const char* name);
bool IsElement(const GumboNode* node, GumboTag tag);

// An attribute that holds an address, as a browser's address parser takes it: tabs and line
// breaks anywhere are dropped, and blanks and control bytes at either end.
std::string AddressAttribute(const GumboNode* node, const char* name);

// `piece` (lower case) in `text`, in any letter case; without copying, since it runs for every
// element of a page.
bool Contains(std::string_view text, std::string_view piece);

// The class attribute names `name` (lower case) among its words.
bool HasClass(std::string_view classes, std::string_view name);

// Collapses runs of blanks into one and trims the ends.
std::string Collapsed(std::string_view text);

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

// Calls `enter(node)` for `root` and each node below it, in tree order, going into an element's
// (or template's) children when it answers true, and then calling `leave(node)` once they are
// done; without recursion, since pages nest deep.
template <typename Enter, typename Leave>
void EachNode(const GumboNode* root, Enter enter, Leave leave) {
    struct Step {
        const GumboNode* Node;
        bool Leaving;
    };
    std::vector<Step> stack{{root, false}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        if (step.Leaving) {
            leave(step.Node);
            continue;
        }
        if (!enter(step.Node) ||
            (step.Node->type != GUMBO_NODE_ELEMENT && step.Node->type != GUMBO_NODE_TEMPLATE)) {
            continue;
        }
        stack.push_back({step.Node, true});
        const GumboVector& children = step.Node->v.element.children;
        for (unsigned i = children.length; i-- > 0;) {
            stack.push_back({static_cast<const GumboNode*>(children.data[i]), false});
        }
    }
}

// Every text below `node`, in order; with `most`, only until more than that many bytes of it
// are not blanks (the start of a text too long to be read whole).
std::string TextOf(const GumboNode* node, std::size_t most = std::string::npos);

// The first <base href> of the page, resolved against its address; else the address.
std::string BaseOf(const GumboNode* root, const std::string& address);

// The page's title, blanks collapsed.
std::string TitleOf(const GumboNode* root);

// `address` without its fragment.
std::string WithoutFragment(std::string address);

} // namespace brevlon::html
