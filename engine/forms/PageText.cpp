// A page's visible text, line by line, and the refusal passage found in it.
#include "forms/PageText.h"

#include "forms/HtmlPage.h"
#include "forms/HtmlTree.h"
#include "text/Text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

namespace brevlon {

using namespace html;

namespace {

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
    // English, then German, French, Spanish and Italian, Russian (its capitals too: the case of
    // its letters is not folded here) and Polish.
    static constexpr std::array<std::string_view, 40> starts{
        "error",      "invalid",     "already",  "sorry",   "fail",    "wrong",      "denied",
        "exist",      "duplicate",   "must",     "requir",  "missing", "please",     "incorrect",
        "unable",     "fehl",        "ungültig", "bereits", "bitte",   "erreur",     "invalide",
        "déjà",       "obligatoire", "veuillez", "manqu",   "debe",    "obligatori", "errore",
        "deve",       "ошибк",       "Ошибк",    "уже",     "Уже",     "обязательн", "Обязательн",
        "пожалуйста", "Пожалуйста",  "błąd",     "już",     "wymagan"};
    const std::string lower = LowerAscii(word);
    if (lower == "not" || lower == "cannot" || lower.ends_with("n't")) {
        return true;
    }
    return std::any_of(starts.begin(), starts.end(),
                       [&](std::string_view s) { return lower.starts_with(s); });
}

// A byte of a word: an ASCII letter, or a byte of a longer UTF-8 character (the letters of
// other scripts).
bool Letter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 ||
           static_cast<unsigned char>(c) >= 0x80;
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

namespace {

// The lines a person reads below `root`: blocks on lines of their own, blanks collapsed.
std::vector<std::string> LinesOf(const GumboNode* root) {
    std::vector<std::string> lines;
    std::string line;
    const auto endLine = [&] {
        std::string collapsed = Collapsed(line);
        if (!collapsed.empty()) {
            lines.push_back(std::move(collapsed));
        }
        line.clear();
    };
    EachNode(
        root,
        [&](const GumboNode* node) {
            if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
                node->type == GUMBO_NODE_CDATA) {
                line += node->v.text.text;
                return false;
            }
            if (node->type != GUMBO_NODE_ELEMENT) {
                return false;
            }
            if (Block(node->v.element.tag)) {
                endLine();
            }
            return !Hidden(node->v.element.tag);
        },
        [&](const GumboNode* node) {
            if (Block(node->v.element.tag)) {
                endLine();
            }
        });
    endLine();
    return lines;
}

// An element that pages use for their messages: a class or id that says so, or role="alert".
bool MessageElement(const GumboNode* node) {
    if (LowerAscii(Attribute(node, "role")) == "alert") {
        return true;
    }
    for (const char* attribute : {"class", "id"}) {
        const std::string_view value = Attribute(node, attribute);
        for (const std::string_view word : {"error", "warning", "notice", "alert", "message"}) {
            if (Contains(value, word)) {
                return true;
            }
        }
    }
    return false;
}

// The text of the page's message element nearest its first form (in the page's order), or of
// its first one when it has no form; empty when it has none with text.
std::string MessageNearestForm(const GumboNode* root) {
    std::vector<std::pair<std::size_t, std::string>> messages;
    std::size_t index = 0;
    std::optional<std::size_t> form;
    EachElement(root, [&](const GumboNode* node) {
        ++index;
        const GumboTag tag = node->v.element.tag;
        if (Hidden(tag) && tag != GUMBO_TAG_HEAD) {
            return Next::Skip;
        }
        if (tag == GUMBO_TAG_FORM && !form) {
            form = index;
        }
        if (MessageElement(node)) {
            std::string text;
            for (const std::string& line : LinesOf(node)) {
                text += (text.empty() ? "" : " ") + line;
            }
            if (!text.empty()) {
                messages.emplace_back(index, std::move(text));
                return Next::Skip; // what is inside says the same
            }
        }
        return Next::Descend;
    });
    if (messages.empty()) {
        return {};
    }
    if (!form) {
        return messages.front().second;
    }
    const auto distance = [&](const auto& message) {
        return message.first > *form ? message.first - *form : *form - message.first;
    };
    return std::min_element(messages.begin(), messages.end(),
                            [&](const auto& a, const auto& b) { return distance(a) < distance(b); })
        ->second;
}

// The line of `lines` (the page's under `root`) that `formPage` did not show, nearest the
// page's first form (one before it first): what a site that shows its form again says about
// it. One with a refusal word comes before any other. Empty when every line was there before.
std::string NewLineNearestForm(const GumboNode* root, const std::vector<std::string>& lines,
                               std::string_view formPage) {
    const PageText before = VisibleText(formPage, "");
    const std::set<std::string_view> known(before.Lines.begin(), before.Lines.end());
    std::size_t formAt = lines.size();
    EachElement(root, [&](const GumboNode* node) {
        if (node->v.element.tag != GUMBO_TAG_FORM || formAt != lines.size()) {
            return formAt == lines.size() ? Next::Descend : Next::Skip;
        }
        const std::vector<std::string> inForm = LinesOf(node);
        const auto at =
            inForm.empty() ? lines.end() : std::find(lines.begin(), lines.end(), inForm.front());
        formAt = static_cast<std::size_t>(at - lines.begin());
        return Next::Skip;
    });
    std::optional<std::size_t> best;
    const auto distance = [&](std::size_t i) {
        // A line before the form counts a little nearer than one as far after it.
        return i < formAt ? 2 * (formAt - i) - 1 : 2 * (i - formAt);
    };
    const auto refuses = [&](const std::string& line) {
        std::string word;
        for (const char c : line + " ") {
            if (Letter(c)) {
                word += c;
            } else if (!word.empty()) {
                if (RefusalWord(word)) {
                    return true;
                }
                word.clear();
            }
        }
        return false;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (known.contains(lines[i])) {
            continue;
        }
        if (!best || refuses(lines[i]) > refuses(lines[*best]) ||
            (refuses(lines[i]) == refuses(lines[*best]) && distance(i) < distance(*best))) {
            best = i;
        }
    }
    return best ? lines[*best] : std::string();
}

} // namespace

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
    result.Lines = LinesOf(root);
    return result;
}

bool SaysLoginNeeded(std::string_view bytes, std::string_view contentType) {
    const PageText text = VisibleText(bytes, contentType);
    for (const std::string& line : text.Lines) {
        const std::string lower = LowerAscii(line);
        for (const std::string_view words : {"log in", "logged in", "login", "sign in", "signed in",
                                             "members only", "member only", "register"}) {
            if (lower.find(words) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

std::string RefusalReason(std::string_view bytes, std::string_view contentType,
                          std::optional<std::string_view> formPage) {
    static constexpr std::size_t Limit = 120;
    PageText text;
    try {
        const DecodedPage decoded = Decode(bytes, contentType);
        const GumboNode* root = decoded.Tree->Root();
        // What the page says in its message box comes first: a page's general notices near the
        // top are not why it refused.
        if (std::string message = MessageNearestForm(root); !message.empty()) {
            return Cut(std::move(message), Limit);
        }
        text.Title = TitleOf(root);
        text.Lines = LinesOf(root);
        // Then what the answer says that the form page did not, nearest the form.
        if (formPage) {
            if (std::string said = NewLineNearestForm(root, text.Lines, *formPage); !said.empty()) {
                return Cut(std::move(said), Limit);
            }
        }
    } catch (const PageError&) {
        return {};
    }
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
                while (at < sentence.size() && !Letter(sentence[at])) {
                    ++at;
                }
                std::size_t wordEnd = at;
                while (wordEnd < sentence.size() &&
                       (Letter(sentence[wordEnd]) || sentence[wordEnd] == '\'')) {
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
