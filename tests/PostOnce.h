// One POST with the submission client, for tests of what it sends and how it words failures.
#pragma once

#include "http/HttpClient.h"

#include <chrono>
#include <string>
#include <string_view>

namespace brevlon::test {

// Posts `body` to `url` and returns the answer's body, or "error: " + the error's text. A read
// time-out left at its default is cut to 5 s, so that a test cannot wait long.
inline std::string PostOnce(const std::string& url, const std::string& body = "a=1",
                            HttpOptions options = {}) {
    if (options.ReadTimeout == HttpOptions{}.ReadTimeout) {
        options.ReadTimeout = std::chrono::seconds(5);
    }
    HttpClient client(options);
    std::string answer;
    try {
        client.Post(url, body, [&](std::string_view piece) { answer.append(piece); });
    } catch (const HttpError& e) {
        return std::string("error: ") + e.what();
    }
    return answer;
}

} // namespace brevlon::test
