// A form's data as a browser sends it: which form of a page a site entry means, the fields it
// sends (defaults, the entry's own pairs), and the body in the form's encoding.
#pragma once

#include "forms/HtmlPage.h"

#include <boost/asio/awaitable.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevlon {

class HttpClient;

// Names and values in the order they are sent; UTF-8.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// The pairs of a parameter template ("name=value&name2=value2"), with "+" as a blank and "%XX"
// decoded, as a site would read them. Placeholders stay as written.
FormFields TemplatePairs(std::string_view parameters);

// `text` as a template's name or value holds it, so that TemplatePairs reads it back whole:
// "&", "=", "%", "+" and control bytes percent-encoded.
std::string TemplateEscaped(std::string_view text);

// The form of `page` a site entry means: the one whose action is `submitUrl` when that is set
// (or, when none is sent there, the only one with a control named `firstName`, said in `note`);
// else the one with a control named `firstName`; else the only form with a text-like field.
// Null when none fits, with the reason in `why`.
const HtmlForm* ChooseForm(const HtmlPage& page, std::string_view submitUrl,
                           std::string_view firstName, std::string* why,
                           std::string* note = nullptr);

// Why a person must fill `form` in ("The form asks for a login", "The form has a captcha"), or
// nothing when a program may send it.
std::optional<std::string> NeedsPerson(const HtmlForm& form);

// The fields a browser sends for `form`: named controls that are not disabled; text-like,
// hidden and textarea fields with their values; a select's selected options, or its first;
// checked checkboxes and radios; and the submit button `submitter` (an index into Controls),
// by default the first named one.
FormFields DataSet(const HtmlForm& form, std::optional<std::size_t> submitter = std::nullopt);

// Puts each pair of `pairs` in place of the first field of its name, or adds it at the end.
void ApplyPairs(FormFields& fields, const FormFields& pairs);

// The index of the submit button named `name` (or failing that, whose value is `name`).
std::optional<std::size_t> FindButton(const HtmlForm& form, std::string_view name);

// What goes on the wire.
struct FormRequest {
    std::string Method;      // "GET" or "POST"
    std::string Address;     // where to; for GET the data is its query
    std::string ContentType; // for POST
    std::string Body;        // for POST
};

// Encodes `fields` for `form` in its enctype and encoding. `boundary` is the multipart
// boundary; empty picks a random one.
FormRequest EncodeForm(const HtmlForm& form, const FormFields& fields, std::string boundary = {});

// Sends `request` with `client` (a Referer of `referer` when not empty) and returns the whole
// answer, which a page's reader takes at most MaxFormPageBytes of: a longer one raises
// HttpError(`tooLarge`).
std::string SendForPage(HttpClient& client, const FormRequest& request, std::string_view referer,
                        const char* tooLarge = "The page is larger than 8 MiB");
// The same for a coroutine.
boost::asio::awaitable<std::string> AsyncSendForPage(HttpClient& client, const FormRequest& request,
                                                     const std::string& referer,
                                                     const char* tooLarge);

// application/x-www-form-urlencoded of `fields`, already in the target encoding.
std::string UrlEncoded(const FormFields& fields);

} // namespace brevlon
