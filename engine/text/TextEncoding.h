// Character encodings, converted through the C library's iconv, the program's one converter:
// naming them as browsers do, converting a page (or a UTF-16 INI file) to UTF-8 and a form's
// values (or the file's text) back.
#pragma once

#include <string>
#include <string_view>

namespace brevlon {

// The encoding a label names, as browsers read labels: lower case, "latin1", "iso-8859-1" and
// "us-ascii" taken as "windows-1252", "utf8" as "utf-8". Empty when the label names none that
// this system can convert.
std::string CanonicalEncoding(std::string_view label);

// `bytes` in `encoding` (a canonical name) as UTF-8. A byte, or in UTF-16 and UTF-32 a code
// unit, that is not valid in the encoding becomes U+FFFD, so that a broken page still reads.
std::string ToUtf8(std::string_view bytes, const std::string& encoding);

// UTF-8 `text` in `encoding`, as a browser sends form values: a character that the encoding
// lacks goes as "&#NNNN;" with its decimal code point. Invalid UTF-8 goes as U+FFFD would. A
// stateful encoding ends in its initial state.
std::string FromUtf8(std::string_view text, const std::string& encoding);

// Whether `encoding` writes ASCII as ASCII, byte for byte (UTF-16 and UTF-32 do not): forms of
// pages in any other encoding are sent in UTF-8, as browsers send them.
bool AsciiCompatible(const std::string& encoding);

// The charset parameter of a Content-Type value, or empty.
std::string CharsetOf(std::string_view contentType);

} // namespace brevlon
