// Encoding of a filled-in parameter template into the request body the sites receive.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevlon {

// Raised when the text holds no address to split at; the message is what the user reads:
// "Protocol field is empty" or "Host field is empty".
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Encodes a filled-in parameter text as if it were one web address: it splits at the first
// "://", passes what stands before it unchanged, keeps the host and port as they are, and
// percent-encodes the path, the document and the query, each with its own set of bytes.
// Works on bytes; keeps no state.
std::string EncodeParameters(std::string_view text);

// The places (offset, length) of data put into a template: a PAD address or a PAD field's value.
using DataRanges = std::vector<std::pair<std::size_t, std::size_t>>;

// As above; besides, within `data` the bytes "&", "=", "+", "#" and "%" after the address's
// host are percent-encoded, so that a value reaches the site whole as one field's value.
std::string EncodeParameters(std::string_view text, const DataRanges& data);

} // namespace brevlon
