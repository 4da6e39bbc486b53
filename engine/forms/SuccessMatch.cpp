/*
 * Decides whether a site's answer shows its success text, and prepares such texts for storing.
 * ShowsSuccessText first looks for the raw bytes and only then parses the page. Pieces decodes the
 * text and splits it at each AnyText. PiecesIn then matches the pieces in order against the page's
 * visible title and lines. ChangingNumber and WithWildcards find and replace digit runs that
 * differ on each submission.
 */
#include "forms/SuccessMatch.h"

#include "forms/PageText.h"
#include "text/Text.h"
#include "text/TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace brevlon {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
        // 11110xxx is 4; any other lead byte fails. Each following byte must be 10xxxxxx.
        const std::size_t length = c < 0x80           ? 1
                                   : (c >> 5) == 0x6  ? 2
                                   : (c >> 4) == 0xE  ? 3
                                   : (c >> 3) == 0x1E ? 4
                                                      : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The pieces, each with its blanks collapsed to one blank.
std::vector<std::string> Pieces(std::string_view successText) {
    // Text that is not valid UTF-8 is converted from windows-1252 first, so the pieces compare
    // with the decoded page text.
    const std::string utf8 =
        IsUtf8(successText) ? std::string(successText) : ToUtf8(successText, "windows-1252");
    std::vector<std::string> pieces;
    std::string_view rest = utf8;
    // n wildcards always give n+1 pieces, and a piece is empty beside a wildcard at an end. For
    // example, "<%any%> done" gives "" and "done".
    while (true) {
        const std::size_t at = rest.find(AnyText);
        std::string piece;
        for (const char c : rest.substr(0, at)) {
            if (!IsBlank(c)) {
                piece += c;
            } else if (!piece.empty() && piece.back() != ' ') {
                piece += ' ';
            }
        }
        pieces.push_back(std::move(piece));
        if (at == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(at + AnyText.size());
    }
    // Blanks at the ends of the text, and beside a wildcard, match nothing in particular.
    for (std::string& piece : pieces) {
        piece = std::string(TrimBlanks(piece));
    }
    return pieces;
}

// A blank of the text matches a blank or a line break of the page.
bool Same(char page, char text) {
    return page == text || (text == ' ' && page == '\n');
}

std::size_t Find(std::string_view page, std::size_t from, std::size_t to, std::string_view piece) {
    // Guards against an empty or too short range, so the iterator arithmetic below stays inside
    // the page.
    if (from > to || to - from < piece.size()) {
        return std::string_view::npos;
    }
    const auto begin = page.begin() + static_cast<std::ptrdiff_t>(from);
    const auto end = page.begin() + static_cast<std::ptrdiff_t>(to);
    const auto found = std::search(begin, end, piece.begin(), piece.end(), Same);
    // The position returned counts from the start of the page, not from `from`.
    return found == end ? std::string_view::npos : static_cast<std::size_t>(found - page.begin());
}

// Whether the pieces stand in `page` (lines joined by line breaks) in order, each after the
// one before it on the same line.
bool PiecesIn(std::string_view page, const std::vector<std::string>& pieces) {
    // Each occurrence of the first piece is tried in turn, because an earlier one can fail where a
    // later one fits. For example, "OK\nOK 5 indexed" fails at the first "OK" and matches at the
    // second. The caller must pass at least one piece.
    for (std::size_t start = Find(page, 0, page.size(), pieces.front());
         start != std::string_view::npos;
         start = Find(page, start + 1, page.size(), pieces.front())) {
        std::size_t at = start + pieces.front().size();
        bool whole = true;
        for (std::size_t k = 1; k < pieces.size() && whole; ++k) {
            // Each later piece is searched only up to the next line break after the previous
            // match, so AnyText never spans lines.
            const std::size_t lineEnd = std::min(page.find('\n', at), page.size());
            const std::size_t found = Find(page, at, lineEnd, pieces[k]);
            whole = found != std::string_view::npos;
            at = whole ? found + pieces[k].size() : at;
        }
        if (whole) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ShowsSuccessText(std::string_view answer, std::string_view contentType,
                      std::string_view successText) {
    // The bytes first: cheap, and what a text taken from the page's source matches.
    const bool wildcard = successText.find(AnyText) != std::string_view::npos;
    // Any wildcard rules out this shortcut, since the raw bytes hold AnyText literally.
    if (!wildcard && !successText.empty() && answer.find(successText) != std::string_view::npos) {
        return true;
    }
    std::vector<std::string> pieces = Pieces(successText);
    // Empty pieces come from wildcards at the ends or from blank-only text. A text with nothing
    // left, such as a bare "<%any%>", never counts as shown.
    pieces.erase(std::remove(pieces.begin(), pieces.end(), std::string()), pieces.end());
    if (pieces.empty()) {
        return false;
    }
    const PageText text = VisibleText(answer, contentType);
    // The title becomes the page's first line, so a success text can match the title alone.
    std::string page = text.Title;
    for (const std::string& line : text.Lines) {
        page += "\n" + line;
    }
    return PiecesIn(page, pieces);
}

std::string ChangingNumber(std::string_view text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t wildcard = rest.find(AnyText);
        const std::string_view literal = rest.substr(0, wildcard);
        for (std::size_t i = 0; i < literal.size();) {
            std::size_t end = i;
            while (end < literal.size() && std::isdigit(static_cast<unsigned char>(literal[end]))) {
                ++end;
            }
            if (end - i >= 3) {
                return std::string(literal.substr(i, end - i));
            }
            // A run of digits shorter than three is skipped as a whole. In "12 of 4711", the "2"
            // is never rescanned, and the result is "4711".
            i = end == i ? i + 1 : end;
        }
        if (wildcard == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(wildcard + AnyText.size());
    }
    return {};
}

std::string WithWildcards(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        // For example, "id 12345, 7 left" becomes "id <%any%>, 7 left".
        if (end - i >= 3) {
            out += AnyText;
            i = end;
        } else if (end > i) {
            out.append(text.substr(i, end - i));
            i = end;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::vector<std::string> SuccessTextPieces(std::string_view successText) {
    return Pieces(successText);
}

std::string StoredSuccessText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (!IsBlank(c)) {
            out += c;
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    return std::string(TrimBlanks(out));
}

} // namespace brevlon
