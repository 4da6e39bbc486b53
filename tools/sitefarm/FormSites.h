// The simulator's form sites: pages that hold real forms, guarded as real download sites guard
// them (a token tied to a session cookie, two steps, a captcha, a login), and their handlers.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace brevlon {

class FormSites {
public:
    struct Reply {
        std::string Status = "200 OK";
        std::string ContentType = "text/html; charset=utf-8";
        std::string Headers; // extra header lines, each ending in CRLF
        std::string Body;
    };

    // The answer to a request for `path` (below /form/), or nothing for a path that is not
    // one of these sites. `head` is the request's head and `body` its body.
    std::optional<Reply> Handle(std::string_view path, std::string_view target,
                                std::string_view head, std::string_view body);

    // The captcha answer shown in the picture of challenge `id`, for tests.
    static std::string CaptchaAnswer(std::string_view id);
    // The answer to the last captcha page served, for tests that play the person.
    std::string LastCaptchaAnswer();

private:
    std::mutex mutex_;
    int next_ = 0;
    std::map<std::string, std::string> tokens_; // session -> its one live token
    std::map<std::string, int> asked_;          // /form/wait/ targets -> requests so far
    // /form/search ids -> their first search
    std::map<std::string, std::chrono::steady_clock::time_point> searched_;
    std::string lastChallenge_;
};

// The value of field `name` in an urlencoded `body` (or query), decoded; nothing when absent.
std::optional<std::string> FormValue(std::string_view body, std::string_view name);

} // namespace brevlon
