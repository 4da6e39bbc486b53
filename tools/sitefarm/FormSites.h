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
    // One request, as the sites read it.
    struct Ask {
        std::string_view Path;
        std::string_view Target; // the path with its query
        std::string_view Head;
        std::string_view Body;
    };
    using Site = std::optional<Reply> (FormSites::*)(const Ask& ask);
    struct Route {
        Site Answer;
        bool PostOnly = false; // only a POST reaches it
    };
    // The sites by their paths.
    static const std::map<std::string, Route, std::less<>>& Routes();

    // A download site whose submission form is two links from its home page, past a decoy and
    // a newsletter form, and one whose pages link to no submission page.
    std::optional<Reply> Home(const Ask& ask);
    std::optional<Reply> HomeDevelopers(const Ask& ask);
    std::optional<Reply> Big(const Ask& ask);
    std::optional<Reply> Many(const Ask& ask);
    std::optional<Reply> HomeReview(const Ask& ask);
    std::optional<Reply> HomeSubmitPad(const Ask& ask);
    std::optional<Reply> NothingHere(const Ask& ask);
    std::optional<Reply> PlainHome(const Ask& ask);
    std::optional<Reply> Action(const Ask& ask);
    std::optional<Reply> Again(const Ask& ask);
    std::optional<Reply> Wait(const Ask& ask);
    std::optional<Reply> Search(const Ask& ask);
    std::optional<Reply> DemoProgram(const Ask& ask);
    std::optional<Reply> Token(const Ask& ask);
    std::optional<Reply> TokenSend(const Ask& ask);
    std::optional<Reply> Multipart(const Ask& ask);
    std::optional<Reply> MultipartSend(const Ask& ask);
    std::optional<Reply> Fields(const Ask& ask);
    std::optional<Reply> FieldsSend(const Ask& ask);
    std::optional<Reply> TwoStep(const Ask& ask);
    std::optional<Reply> TwoStepSend(const Ask& ask);
    std::optional<Reply> TwoStepConfirm(const Ask& ask);
    std::optional<Reply> Captcha(const Ask& ask);
    std::optional<Reply> CaptchaImage(const Ask& ask);
    std::optional<Reply> CaptchaAnswerPage(const Ask& ask);
    std::optional<Reply> CaptchaSend(const Ask& ask);
    std::optional<Reply> Login(const Ask& ask);
    std::optional<Reply> LoginEnter(const Ask& ask);
    std::optional<Reply> LoginSend(const Ask& ask);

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
