// The HTTP client's error: its message is exactly what the user reads on the error page.
#pragma once

#include <stdexcept>
#include <string>

namespace brevlon {

class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    HttpError(const std::string& message, bool nothingSent)
        : std::runtime_error(message)
        , NothingSent(nothingSent) {}

    // The failure came before any byte of the request was written (a refused connection, a
    // name that did not resolve for a moment, a reset before the request went out), and the
    // client had sent no byte of a POST before it: doing it all again sends nothing twice.
    bool NothingSent = false;
};

// An answer with a status that is not a success (404, 409, 500, ...): the message is its status
// line; the start of its page comes along, for saying in the site's words why.
class HttpStatusError : public HttpError {
public:
    HttpStatusError(const std::string& statusLine, int status, std::string body,
                    std::string contentType, std::string retryAfter = {})
        : HttpError(statusLine)
        , Status(status)
        , Body(std::move(body))
        , ContentType(std::move(contentType))
        , RetryAfter(std::move(retryAfter)) {}

    int Status;
    std::string Body;
    std::string ContentType;
    std::string RetryAfter; // the answer's Retry-After, as it came; empty when none
};

} // namespace brevlon
