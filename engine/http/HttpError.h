// The HTTP client's error: its message is exactly what the user reads on the error page.
#pragma once

#include <stdexcept>
#include <string>

namespace brevlon {

class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace brevlon
