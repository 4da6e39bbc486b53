// Form pages read as a browser reads them, their data as a browser sends it, and form sites
// submitted end to end against the simulator.
#include "FormSite.h"
#include "PhpSites.h"
#include "SiteFarm.h"
#include "forms/FormData.h"
#include "forms/HtmlPage.h"
#include "forms/SiteLearning.h"
#include "http/CookiesFile.h"
#include "http/ParameterEncoding.h"
#include "pad/PadValues.h"
#include "text/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace brevlon {
namespace {

using test::FormSiteEntry;
using test::PhpSitesTest;
using test::SubmitFormSite;

// What a page's chosen form sends, with the entry's pairs filled in.
FormRequest Filled(const std::string& html, const std::string& contentType,
                   const std::string& address, const std::string& parameters,
                   const std::string& submitUrl = "") {
    // Filled runs the same chain as a run: read the page, split the entry's template into pairs,
    // and pick a form by the submit address and the first pair's name. Every case gives a
    // non-empty template, as pairs.front() requires.
    const HtmlPage page = ReadHtmlPage(html, contentType, address);
    const FormFields pairs = TemplatePairs(parameters);
    std::string why;
    const HtmlForm* form = ChooseForm(page, submitUrl, pairs.front().first, &why);
    if (form == nullptr) {
        // With no form, the result is reported as a FormRequest: Method "none" and the reason in
        // Address. The "no form" cases then compare like any other.
        return {"none", why, "", ""};
    }
    PadValues values;
    // The PAD address holds '?', '&', '=' and a space, and the program name a non-ASCII sign. The
    // expected bodies show each encoded. In UTF-8, "x=a b" becomes x%3Da+b and the name ends in
    // %C2%B1; on a windows-1252 page the sign is the single byte %B1.
    values.PadUrl = "http://my.example/pad.xml?id=7&x=a b";
    values.Fields["Program_Info/Program_Name"] = "Tidy Notes ±";
    FormFields filled;
    for (const auto& [name, value] : pairs) {
        filled.emplace_back(name, FillPlaceholders(value, values, true));
    }
    // DataSet gives the form's own controls with their defaults. ApplyPairs then puts the entry's
    // filled pairs over them. The fixed boundary "BOUNDARY" makes multipart bodies comparable byte
    // for byte.
    FormFields fields = DataSet(*form);
    ApplyPairs(fields, filled);
    return EncodeForm(*form, fields, "BOUNDARY");
}

TEST(FormReading, EachFormIsSentAsABrowserSendsIt) {
    const std::string page = "http://site.example/dir/add.php?lang=en#top";
    const struct {
        const char* name;
        std::string html;
        std::string contentType;
        std::string parameters;
        std::string submitUrl;
        FormRequest expected;
    } cases[] = {
        {"defaults",
         R"(<form method=POST action="send.php"><input type=hidden name=token value="a&b">
            <input name=padurl><input type=checkbox name=author value=yes checked>
            <input type=checkbox name=news value=1><input type=radio name=r value=1>
            <input type=radio name=r value=2 checked><select name=cat><option>A<option selected
            value=u>Utilities</select><select name=first><option value=x>X<option>Y</select>
            <textarea name=note>line1
line2</textarea><input name=off value=1 disabled><fieldset disabled><input name=off2
            value=2></fieldset><input type=submit value=Plain><input type=submit name=go
            value=Go><input type=submit name=later value=Later><input type=reset name=re></form>)",
         "text/html",
         "padurl=<%padurl%>",
         "",
         {"POST", "http://site.example/dir/send.php", "application/x-www-form-urlencoded",
          "token=a%26b&padurl=http%3A%2F%2Fmy.example%2Fpad.xml%3Fid%3D7%26x%3Da+b&author=yes&r=2&"
          "cat=u&first=x&note=line1%0D%0Aline2&go=Go"}},
        {"placeholder text replaced",
         R"(<form method=post action=/s><input name=url value="Enter pad url"><input name=name
            value="Program name"></form>)",
         "text/html",
         "url=<%padurl%>&name=<%pad:Program_Info/Program_Name%>",
         "",
         {"POST", "http://site.example/s", "application/x-www-form-urlencoded",
          "url=http%3A%2F%2Fmy.example%2Fpad.xml%3Fid%3D7%26x%3Da+b&name=Tidy+Notes+%C2%B1"}},
        {"empty action keeps the query, drops the fragment",
         R"(<form method=post><input name=pad></form>)",
         "text/html",
         "pad=1",
         "",
         {"POST", "http://site.example/dir/add.php?lang=en", "application/x-www-form-urlencoded",
          "pad=1"}},
        {"action with a fragment",
         R"(<form method=post action="go.php?a=1#here"><input name=pad></form>)",
         "text/html",
         "pad=1",
         "",
         {"POST", "http://site.example/dir/go.php?a=1", "application/x-www-form-urlencoded",
          "pad=1"}},
        {"base href",
         R"(<head><base href="http://other.example/app/"></head><form method=post
            action="post"><input name=pad></form>)",
         "text/html",
         "pad=1",
         "",
         {"POST", "http://other.example/app/post", "application/x-www-form-urlencoded", "pad=1"}},
        {"get replaces the action's query",
         R"(<form action="find?x=1"><input name=q><input type=submit name=s value=Find></form>)",
         "text/html",
         "q=a+b",
         "",
         {"GET", "http://site.example/dir/find?q=a+b&s=Find", "", ""}},
        {"multipart",
         R"(<form method=post enctype="multipart/form-data" action=up><input name=pad><input
            type=hidden name='k"q' value=v></form>)",
         "text/html",
         "pad=x",
         "",
         {"POST", "http://site.example/dir/up", "multipart/form-data; boundary=BOUNDARY",
          "--BOUNDARY\r\nContent-Disposition: form-data; name=\"pad\"\r\n\r\nx\r\n--BOUNDARY\r\n"
          "Content-Disposition: form-data; name=\"k%22q\"\r\n\r\nv\r\n--BOUNDARY--\r\n"}},
        {"windows-1252 page, a character it lacks as a reference",
         "<meta charset=windows-1252><form method=post action=s><input name=name value=\"caf\xe9\">"
         "<input name=pad></form>",
         "text/html",
         "pad=<%pad:Program_Info/Program_Name%> \xe2\x82\xac \xe2\x98\x83",
         "",
         {"POST", "http://site.example/dir/s", "application/x-www-form-urlencoded",
          "name=caf%E9&pad=Tidy+Notes+%B1+%80+%26%239731%3B"}},
        {"the charset of the answer's head wins over the page's meta",
         "<meta charset=utf-8><form method=post action=s><input name=pad></form>",
         "text/html; charset=ISO-8859-1",
         "pad=\xc3\xa9",
         "",
         {"POST", "http://site.example/dir/s", "application/x-www-form-urlencoded", "pad=%E9"}},
        {"two forms: the one with the entry's first field",
         R"(<form action=/search><input name=q></form><form method=post action=/add><input
            name=padurl></form>)",
         "text/html",
         "padurl=1",
         "",
         {"POST", "http://site.example/add", "application/x-www-form-urlencoded", "padurl=1"}},
        {"two forms: the one sent to the entry's submit address",
         R"(<form method=post action=/a><input name=padurl></form><form method=post
            action=/b><input name=padurl><input name=extra value=1></form>)",
         "text/html",
         "padurl=1",
         "http://site.example/b",
         {"POST", "http://site.example/b", "application/x-www-form-urlencoded",
          "padurl=1&extra=1"}},
        {"a control tied by form=",
         R"(<form id=f method=post action=/x><input name=padurl></form><input form=f name=late
            value=1>)",
         "text/html",
         "padurl=1",
         "",
         {"POST", "http://site.example/x", "application/x-www-form-urlencoded", "padurl=1&late=1"}},
        {"no form fits",
         R"(<form action=/a><input name=a></form><form><input name=b></form>)",
         "text/html",
         "padurl=1",
         "",
         {"none", "The form page holds 2 forms and none has a field named \"padurl\"", "", ""}},
        {"no form at all",
         "<p>Closed for maintenance</p>",
         "text/html",
         "padurl=1",
         "",
         {"none", "The form page holds no form", "", ""}},
    };
    // The four parts are compared one by one, so a failure names which part differs.
    for (const auto& c : cases) {
        const FormRequest got = Filled(c.html, c.contentType, page, c.parameters, c.submitUrl);
        EXPECT_EQ(got.Method, c.expected.Method) << c.name;
        EXPECT_EQ(got.Address, c.expected.Address) << c.name;
        EXPECT_EQ(got.ContentType, c.expected.ContentType) << c.name;
        EXPECT_EQ(got.Body, c.expected.Body) << c.name;
    }
}

TEST(FormReading, SignsThatAPersonIsNeeded) {
    const struct {
        std::string html;
        std::string expected; // empty: a program may send it
    } cases[] = {
        {"<form><input name=pad><input type=password name=pw></form>", "The form asks for a login"},
        {"<form><input name=pad><img src=/captcha.php?x=1></form>", "The form has a captcha"},
        {"<form><input name=pad><input name=Captcha_Code></form>", "The form has a captcha"},
        {"<form><input name=pad><div class=\"x g-recaptcha\" data-sitekey=k></div></form>",
         "The form has a captcha"},
        {"<form><input name=pad><div class=cf-turnstile></div></form>", "The form has a captcha"},
        {"<script src=\"https://js.hcaptcha.com/1/api.js\"></script><form><input name=pad></form>",
         "The form has a captcha"},
        {"<form><input name=pad><img src=/logo.png></form>", ""},
    };
    for (const auto& c : cases) {
        const HtmlPage page = ReadHtmlPage(c.html, "text/html", "http://s.example/");
        ASSERT_EQ(page.Forms.size(), 1u) << c.html;
        // NeedsPerson gives no value for a form a program may send, and value_or turns that into
        // the empty string the last case expects.
        EXPECT_EQ(NeedsPerson(page.Forms[0]).value_or(""), c.expected) << c.html;
    }
}

TEST(FormReading, HostilePagesEndWithAReason) {
    std::string nested;
    // Two million unclosed divs and a 9 MiB page both end in PageError instead of being read.
    for (int i = 0; i < 2'000'000; ++i) {
        nested += "<div>";
    }
    EXPECT_THROW(ReadHtmlPage(nested, "text/html", "http://s.example/"), PageError);
    EXPECT_THROW(ReadHtmlPage(std::string(9 * 1024 * 1024, 'x'), "text/html", "http://s/"),
                 PageError);
    // Broken bytes in any encoding still read, as U+FFFD.
    const HtmlPage broken = ReadHtmlPage("<form><input name=\"a\xff\xfe\" value=\"\xc3\"></form>",
                                         "text/html; charset=utf-8", "http://s.example/");
    ASSERT_EQ(broken.Forms.size(), 1u);
    EXPECT_EQ(broken.Forms[0].Controls[0].Name, "a\xEF\xBF\xBD\xEF\xBF\xBD");
    const HtmlPage unknown = ReadHtmlPage("<form><input name=a></form>",
                                          "text/html; charset=x-no-such", "http://s.example/");
    // An unknown charset label falls back to utf-8 rather than failing.
    EXPECT_EQ(unknown.Encoding, "utf-8");
}

// Pages that would keep the parser busy for minutes are refused before it starts, however they
// hide how deep they nest; pages that only look deep are read.
TEST(FormReading, HowDeepAPageNestsIsCountedAsTheParserCountsIt) {
    // repeat concatenates piece times copies. 5000 copies is the depth used for each nesting case
    // below.
    const auto repeat = [](std::string_view piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) {
            out += piece;
        }
        return out;
    };
    std::string formatting;
    for (int i = 0; i < 4000; ++i) {
        formatting += "<b id=" + std::to_string(i) + ">";
    }
    formatting += repeat("<p>x", 110'000);
    // A little-endian UTF-16 page: the FF FE byte order mark, then each ASCII byte followed by a
    // zero byte. Nesting is counted on the decoded text, not on the raw bytes.
    std::string utf16 = "\xFF\xFE";
    for (const char c : repeat("<div>", 5000)) {
        utf16 += c;
        utf16 += '\0';
    }
    const struct {
        const char* name;
        std::string html;
        std::string contentType;
    } refused[] = {
        {"self-closed divs", repeat("<div/>", 5000), "text/html"},
        {"end tags that close nothing", repeat("<div></x>", 5000), "text/html"},
        {"an abruptly closed comment", "<!-->" + repeat("<div>", 5000), "text/html"},
        {"a tag's end inside a quoted value", repeat("<div title=\"<x>\">", 5000), "text/html"},
        {"UTF-16", utf16, "text/html; charset=utf-16"},
        {"formatting rebuilt in every paragraph", formatting, "text/html"},
        {"more elements than a form page holds", repeat("<br>", 130'000), "text/html"},
        {"a tree larger than the parser may take",
         repeat("<br a b c d e f g h i j k l m n o p>", 120'000), "text/html"},
    };
    for (const auto& c : refused) {
        EXPECT_THROW(ReadHtmlPage(c.html, c.contentType, "http://s.example/"), PageError) << c.name;
    }
    const std::string form = "<form><input name=a></form>";
    const struct {
        const char* name;
        std::string html;
    } read[] = {
        {"real nesting just within the bound", repeat("<div>", 4000) + form},
        {"self-closed elements of a drawing",
         "<svg>" + repeat("<path d=\"M0\"/>", 5000) + "</svg>" + form},
        {"tags in a script's text", "<script>" + repeat("'<div>'+", 5000) + "1</script>" + form},
        {"tags in a comment", "<!--" + repeat("<div>", 5000) + "-->" + form},
        {"closed elements", repeat("<div><span>a</span></div>", 50'000) + form},
    };
    for (const auto& c : read) {
        const HtmlPage page = ReadHtmlPage(c.html, "text/html", "http://s.example/");
        ASSERT_EQ(page.Forms.size(), 1u) << c.name;
        EXPECT_EQ(page.Forms[0].Controls.at(0).Name, "a") << c.name;
    }
}

// A label's text is kept once, cut to what a hint needs, however many labels hold it or
// controls it names.
TEST(FormReading, ALabelsTextIsKeptOnceAndShort) {
    // The label's doubled blank and line break must come out as single spaces in the kept text.
    std::string html = "<label for=a>The  program's\n address</label>";
    for (int i = 0; i < 100; ++i) {
        // A hundred inputs share id a and join form f through the form attribute, although f only
        // appears later in the page.
        html += "<input id=a form=f name=a" + std::to_string(i) + ">";
    }
    html += "<form>";
    // Two thousand labels are never closed, so each holds every later label. Label 0's text alone
    // would grow with the square of the count without the cut checked below.
    for (int i = 0; i < 2000; ++i) {
        html += "<label>Label " + std::to_string(i) + " of the form <input name=f" +
                std::to_string(i) + ">";
    }
    // The 100,000 x's fall inside every open label and push each text past the 300-byte cut.
    html += std::string(100'000, 'x') + "</form>";
    html += "<form id=f></form>";
    const HtmlPage page = ReadHtmlPage(html, "text/html", "http://s.example/");
    ASSERT_EQ(page.Forms.size(), 2u);
    const auto& nested = page.Forms[0].Controls;
    ASSERT_EQ(nested.size(), 2000u);
    for (const FormControl& control : nested) {
        ASSERT_NE(control.Label, nullptr);
        EXPECT_LE(control.Label->size(), 300u);
    }
    // The last label's text is its own words followed by the x's, cut short.
    EXPECT_EQ(nested[1999].Label->substr(0, 28), "Label 1999 of the form xxxxx");
    EXPECT_EQ(nested[0].Label->substr(0, 60),
              "Label 0 of the form Label 1 of the form Label 2 of the form ");
    const auto& named = page.Forms[1].Controls;
    ASSERT_EQ(named.size(), 100u);
    EXPECT_EQ(*named[0].Label, "The program's address");
    // The pointers are compared, not the strings: all hundred controls hold one shared text.
    EXPECT_EQ(named[0].Label, named[99].Label); // one text, shared
}

// A page's line breaks never reach the site list: addresses lose them as browsers drop them,
// and names in comments are escaped.
TEST(FormReading, LineBreaksFromAPageStayOutOfTheEntry) {
    // Character references for line breaks inside the action and the field names test what reaches
    // the entry text.
    const HtmlPage page =
        ReadHtmlPage("<form method=post action=\"/add&#10;site1form=http://evil.test/\">"
                     "<input name=\"pad&#10;url\"><input name=\"x&#13;&#10;site1succes=\">"
                     "<input type=submit></form>",
                     "text/html", "http://s.example/form");
    ASSERT_EQ(page.Forms.size(), 1u);
    // The &#10; is dropped from the address, so the action becomes one path segment instead of a
    // second line.
    EXPECT_EQ(page.Forms[0].Action, "http://s.example/addsite1form=http://evil.test/");
    LearnedSite site = LearnSite(page);
    site.Form = "http://s.example/form";
    const std::string entry = EntryText(site, 1, "Thanks");
    // Splits the entry at each '\n' and checks each line. A line must be a "; " comment, or one of
    // the keys for site 1 with the form address and success text given. No page text may start a
    // line of its own.
    for (std::size_t at = 0; at < entry.size();) {
        const std::size_t end = entry.find('\n', at);
        const std::string line = entry.substr(at, end - at);
        EXPECT_TRUE(line.starts_with("; ") || line.starts_with("site1url=") ||
                    line.starts_with("site1form=http://s.example/form") ||
                    line.starts_with("site1submit=") || line.starts_with("site1parameters=") ||
                    line == "site1succes=Thanks")
            << line;
        at = end + 1;
    }
    // The field name's CR LF stands in the comment as \x0d\x0a, so "site1succes=" stays inside
    // that line.
    EXPECT_NE(entry.find(" x\\x0d\\x0asite1succes="), std::string::npos) << entry;
}

// Form data in the encodings browsers send: UTF-8 for a UTF-16 page, a stateful encoding back
// in its initial state at the end of each value, and UTF-7 not taken for an encoding at all.
TEST(FormReading, FormsGoInTheEncodingsBrowsersSend) {
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("<form method=post><input name=n value=v></form>")) {
        utf16 += c;
        utf16 += '\0';
    }
    const HtmlPage page = ReadHtmlPage(utf16, "text/html; charset=utf-16", "http://s.example/");
    ASSERT_EQ(page.Forms.size(), 1u);
    // A UTF-16 page's form is sent as UTF-8, so é goes as %C3%A9.
    EXPECT_EQ(page.Forms[0].Encoding, "utf-8");
    EXPECT_EQ(EncodeForm(page.Forms[0], {{"n", "\xC3\xA9"}}, "B").Body, "n=%C3%A9");

    // After the value the iso-2022-jp output switches back to ASCII, so each value ends in the
    // encoding's initial state.
    EXPECT_EQ(FromUtf8("\xE6\x97\xA5", "iso-2022-jp"), "\x1B$BF|\x1B(B");
    // A character iso-2022-jp lacks goes as a numeric reference. The reference comes after the
    // switch back to ASCII, in plain text.
    EXPECT_EQ(FromUtf8("\xE6\x97\xA5\xF0\x9F\x98\x80", "iso-2022-jp"), "\x1B$BF|\x1B(B&#128512;");
    // utf-7 gets no canonical name. A page labelled utf-7 is therefore not decoded that way, its
    // sequences stay text, and no form is found.
    EXPECT_EQ(CanonicalEncoding("utf-7"), "");
    const HtmlPage utf7 = ReadHtmlPage("+ADw-form+AD4-+ADw-input name+AD0-a+AD4-",
                                       "text/html; charset=utf-7", "http://s.example/");
    EXPECT_TRUE(utf7.Forms.empty());
}

// A broken code unit of a UTF-16 or UTF-32 text is one U+FFFD, and the text reads on in step
// after it.
TEST(FormReading, ABrokenCodeUnitIsOneReplacementCharacter) {
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string bytes;
        const char* encoding;
        std::string text;
    } cases[] = {
        {"a lone high surrogate",
         std::string("\x00\xD8"
                     "a\0b\0",
                     6),
         "utf-16le", replacement + "ab"},
        {"a lone low surrogate",
         std::string("a\0\x00\xDC"
                     "b\0",
                     6),
         "utf-16le", "a" + replacement + "b"},
        {"a pair", std::string("\x3D\xD8\x00\xDE", 4), "utf-16le", "\xF0\x9F\x98\x80"},
        {"big end first", std::string("\xD8\x00\0a", 4), "utf-16be", replacement + "a"},
        {"an odd last byte", std::string("a\0b", 3), "utf-16le", "a" + replacement},
        {"a value above U+10FFFF", std::string("\0\0\x11\0a\0\0\0", 8), "utf-32le",
         replacement + "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf8(c.bytes, c.encoding), c.text) << c.name;
    }
}

// What --learn and Add site make of pages real programs serve: a reply editor only a script
// sends is passed over, a required comment box is listed (with a description proposed), and a
// page for members that says so in words asks for a login.
TEST(FormReading, LearningPassesOverScriptFormsAndListsRequiredFields) {
    // The first form has only a button of type button, so a script must send it and it is passed
    // over for the second.
    const HtmlPage dashboard = ReadHtmlPage(
        "<form><input name=reply_url><input name=reply_to><textarea name=text></textarea>"
        "<button type=button>Reply</button></form>"
        "<form action=/submit method=post><input name=pad_url placeholder=\"PAD file URL\">"
        "<textarea name=comment required></textarea><input name=email required>"
        "<input type=checkbox name=agree required><input type=submit></form>",
        "text/html", "http://s.example/");
    LearnedSite site = LearnSite(dashboard);
    EXPECT_EQ(site.Submit, "http://s.example/submit");
    // pad_url is found by its placeholder text. The required comment box gets a proposed
    // description and the required email gets the contact address from the PAD file.
    EXPECT_EQ(site.Parameters, "pad_url=<%padurl%>&comment=<%fit:desc%>&"
                               "email=<%pad:Company_Info/Contact_Info/Contact_Email%>");
    // The required checkbox gets no proposed value, so it is listed in MustFill. EntryText then
    // names it in a comment line.
    EXPECT_EQ(site.MustFill, (std::vector<std::string>{"agree"}));
    site.Form = "http://s.example/";
    EXPECT_NE(EntryText(site, 4, "Thanks")
                  .find("; fields the site requires that must be filled (add them to "
                        "site4parameters): agree\n"),
              std::string::npos);

    const HtmlPage scriptOnly = ReadHtmlPage(
        "<form><input name=url><input name=title><button type=button>Go</button></form>",
        "text/html", "http://s.example/");
    // Uses try and catch instead of EXPECT_THROW so the exception's message can be compared.
    // ADD_FAILURE runs only if LearnSite returns normally.
    try {
        LearnSite(scriptOnly);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The page's only form is sent by a script; mark this site assist=1");
    }
    // SaysLoginNeeded judges the page's words alone, here with an empty second argument.
    EXPECT_TRUE(SaysLoginNeeded("<p>This page is for members only. Please log in.</p>", ""));
    EXPECT_FALSE(SaysLoginNeeded("<p>Submit your program here.</p>", ""));
}

TEST(FormReading, RefusalsInTheSitesOwnWords) {
    const struct {
        std::string html;
        std::string expected;
    } cases[] = {
        {"<html><head><title>Add</title><script>var ok='already inserted';</script></head><body>"
         "<div>Menu</div><p>Tidy Notes vers 2.4.1 already inserted !</p></body></html>",
         "Tidy Notes vers 2.4.1 already inserted !"},
        {"<body><h2>Result</h2><p>The PAD file is invalid: Program_Name is missing.</p>",
         "The PAD file is invalid: Program_Name is missing."},
        {"<body><h1>Validation</h1><div>1 Errors: <ul><li>Company_Name: required</li></ul></div>",
         "1 Errors: Company_Name: required"},
        {"<title>Submit</title><body><p>Come back tomorrow</p>", "Submit: Come back tomorrow"},
        {"<body><p>" + std::string(300, 'a') + " failed.</p>", std::string(120, 'a') + "..."},
        // A message box is preferred, the one nearest the form: the general warning at the top
        // is not why the site refused.
        {"<body><div class=\"warningbox\">Warning: You are not logged in.</div><p>Text</p>"
         "<div id=\"mw-captcha\" class=\"mw-message\">Type the word orange, written "
         "backwards</div><form><input name=captcha></form>",
         "Type the word orange, written backwards"},
        {"<body><p>Not accepted, wrong data.</p><div role=alert>Duplicate comment detected; it "
         "looks as though you've already said that!</div>",
         "Duplicate comment detected; it looks as though you've already said that!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RefusalReason(c.html, "text/html"), c.expected) << c.html;
    }
}

// Each test gets its own simulator. The tests clear its request log before each case that counts
// requests.
class FormSitesTest : public ::testing::Test {
protected:
    FormSitesTest()
        : farm_(SiteFarm::Options{}) {
        farm_.Start();
    }

    // How many requests reached `path`.
    int Reached(const std::string& path) const {
        // A logged request counts when its raw text has the path preceded by a space and followed
        // by a space or '?'. "GET /accept?x HTTP/1.1" counts for /accept, while /form/fields/send
        // does not count for /form/fields. Each match adds 1 as a bool converted to int.
        int count = 0;
        for (const auto& r : farm_.Requests()) {
            count += r.Raw.find(" " + path + " ") != std::string::npos ||
                     r.Raw.find(" " + path + "?") != std::string::npos;
        }
        return count;
    }

    SiteFarm farm_;
};

TEST_F(FormSitesTest, GuardedFormsAreSubmitted) {
    auto pad = std::make_shared<PadValues>();
    pad->Fields = {{"Program_Info/Program_Name", "Tidy Notes"},
                   {"Program_Info/Program_Version", "2.4.1"},
                   {"Company_Info/Contact_Info/Author_Email", "author@example.com"}};
    const struct {
        const char* name;
        FormSiteEntry entry;
        std::string received; // a piece of the final request's body
    } cases[] = {
        {"token and session cookie",
         {farm_.Url("/site/3/form/token")},
         "padurl=http%3A%2F%2Fh%2Fpad.php%3Fid%3D7%26lang%3Den%2Bx&send=Send"},
        {"multipart",
         {farm_.Url("/form/multipart")},
         "name=\"padurl\"\r\n\r\nhttp://h/pad.php?id=7&lang=en+x\r\n"},
        {"PAD fields",
         {farm_.Url("/form/fields"), "",
          "padurl=<%padurl%>&program_name=<%pad:Program_Info/Program_Name%>&version=<%pad:"
          "Program_Info/Program_Version%>&email=<%pad:Company_Info/Contact_Info/Author_Email%>"},
         "&program_name=Tidy+Notes&version=2.4.1&email=author%40example.com&category=Utilities&"
         "author=yes"},
        {"two steps",
         {farm_.Url("/form/twostep"), "", "padurl=<%padurl%>", "Thank you for your submission",
          "confirm"},
         "&name=Tidy+Notes&confirm=Confirm+listing"},
    };
    // cases is const, so each case is copied to set its shared PAD values before submitting.
    for (auto c : cases) {
        c.entry.Pad = pad;
        farm_.ClearRequests();
        const auto outcome = SubmitFormSite(c.entry);
        EXPECT_TRUE(outcome.Success) << c.name << ": " << outcome.Error << outcome.Page;
        const auto requests = farm_.Requests();
        ASSERT_FALSE(requests.empty()) << c.name;
        const std::string& last = requests.back().Raw;
        EXPECT_NE(last.find(c.received), std::string::npos) << c.name << "\n" << last;
        // The POST carries a Referer pointing at the simulator's own address.
        EXPECT_NE(last.find("\r\nReferer: http://127.0.0.1:"), std::string::npos) << last;
        // The page and the form went on one connection.
        EXPECT_EQ(requests.front().Connection, requests.back().Connection) << c.name;
    }
    // A second run gets a new token and is accepted again; the first page's token is spent.
    EXPECT_TRUE(SubmitFormSite({farm_.Url("/form/token")}).Success);
    const auto twoStep = SubmitFormSite({farm_.Url("/form/twostep"), "", "padurl=<%padurl%>",
                                         "Thank you for your submission", "confirm"});
    // The first step's answer is kept beside the result file and holds the confirming button's
    // text.
    EXPECT_NE(twoStep.Step1.find("Confirm listing"), std::string::npos);
}

TEST_F(FormSitesTest, SitesThatNeedAPersonAreNotPosted) {
    const struct {
        // target is a path the worker must never reach. An empty Error with NeedsYou set hands the
        // row to a person instead of failing it.
        FormSiteEntry entry;
        std::string reason;
        std::string target; // must not be reached
    } cases[] = {
        {{farm_.Url("/form/captcha")}, "The form has a captcha", "/form/captcha/send"},
        {{farm_.Url("/form/login")}, "The form asks for a login", "/form/login/enter"},
        {{farm_.Url("/form/fields"), "", "padurl=<%padurl%>", "Thank you", "", true},
         "Marked for completing by hand",
         "/form/fields"},
    };
    for (const auto& c : cases) {
        farm_.ClearRequests();
        const auto outcome = SubmitFormSite(c.entry);
        EXPECT_FALSE(outcome.Success);
        EXPECT_EQ(outcome.NeedsYou, c.reason);
        EXPECT_EQ(outcome.Error, "");
        EXPECT_EQ(Reached(c.target), 0) << c.reason;
        // The page that was read is still written to the result file, so a person can see what the
        // site showed.
        EXPECT_FALSE(outcome.Page.empty());
    }
}

TEST_F(FormSitesTest, ALoggedInUsersCookiesOpenTheForm) {
    // A Netscape cookies file read at time 1000. The second cookie expired at time 1 and is
    // dropped. The first has expiry 0 and is kept, so one cookie remains.
    auto cookies = std::make_shared<std::vector<StoredCookie>>(
        ParseCookiesFile("# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tlogin\tok\n"
                         "127.0.0.1\tFALSE\t/\tFALSE\t1\told\tgone\n",
                         1000));
    ASSERT_EQ(cookies->size(), 1u);
    FormSiteEntry entry{farm_.Url("/form/login")};
    // Without the cookies the same page asks for a login; with them the form opens and is sent.
    EXPECT_EQ(SubmitFormSite(entry).NeedsYou, "The form asks for a login");
    entry.Cookies = cookies;
    const auto outcome = SubmitFormSite(entry);
    EXPECT_TRUE(outcome.Success) << outcome.Error << outcome.Page;
}

TEST_F(FormSitesTest, APlaceholderWithoutItsFieldPostsNothing) {
    // An empty PAD, so the program-name placeholder has no value.
    auto pad = std::make_shared<PadValues>();
    // Both kinds of entry: a form page, and a blind entry with only a submit address. Each ends
    // with the same error, and neither the form's send path nor /accept is reached.
    for (const bool form : {true, false}) {
        farm_.ClearRequests();
        FormSiteEntry entry{form ? farm_.Url("/form/fields") : "", form ? "" : farm_.Url("/accept"),
                            "padurl=<%padurl%>&program_name=<%pad:Program_Info/Program_Name%>"};
        entry.Pad = pad;
        const auto outcome = SubmitFormSite(entry);
        EXPECT_FALSE(outcome.Success);
        EXPECT_EQ(outcome.Error, "The PAD file has no Program_Info/Program_Name");
        EXPECT_EQ(Reached("/form/fields/send") + Reached("/accept"), 0);
    }
}

// A form page's connection is used again for the POST only when it can carry it: not after a
// body that ended by closing, with bytes left over, or once the site closed its side. Each
// POST is sent once.
TEST_F(FormSitesTest, APostGoesOnAConnectionThatCanCarryIt) {
    for (const char* page : {"/reuse/until-close", "/reuse/extra", "/reuse/half-closed"}) {
        // The log is not cleared here, so only requests after before belong to this page. Exactly
        // one POST to /accept must appear for each page.
        const std::size_t before = farm_.Requests().size();
        const auto outcome = SubmitFormSite({farm_.Url(page)});
        EXPECT_TRUE(outcome.Success) << page << ": " << outcome.Error << outcome.Refusal;
        int posts = 0;
        const auto requests = farm_.Requests();
        for (std::size_t i = before; i < requests.size(); ++i) {
            posts += requests[i].Raw.starts_with("POST /accept") ? 1 : 0;
        }
        EXPECT_EQ(posts, 1) << page;
    }
}

TEST_F(FormSitesTest, AFormGoesToNoOtherLocalHost) {
    const std::string port = std::to_string(farm_.Port());
    const std::string self = "http://127.0.0.1:" + port;
    const std::string byName = "http://localhost:" + port;
    const struct {
        std::string form;
        std::string error; // empty: accepted
    } cases[] = {
        {self + "/form/action?to=" + byName + "/accept",
         "The form is sent to a local or numeric address that is not the site's (localhost)"},
        {byName + "/form/action?to=http://2130706433:" + port + "/accept",
         "The form is sent to a local or numeric address that is not the site's (2130706433)"},
        {self + "/form/action?to=/accept", ""},
        {byName + "/form/action?to=" + byName + "/accept", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        farm_.ClearRequests();
        const auto outcome = SubmitFormSite({c.form});
        EXPECT_EQ(outcome.Success, c.error.empty());
        EXPECT_EQ(outcome.Error, c.error);
        int posts = 0;
        for (const auto& request : farm_.Requests()) {
            posts += request.Raw.starts_with("POST") ? 1 : 0;
        }
        EXPECT_EQ(posts, c.error.empty() ? 1 : 0);
    }
}

TEST_F(FormSitesTest, MalformedFormPagesFailWithTheirReason) {
    const struct {
        std::string form;
        std::string error;
    } cases[] = {
        {farm_.Url("/reject"), "The form page holds no form"},
        {farm_.Url("/error/404"), "The form page could not be fetched: HTTP/1.1 404 Not Found"},
        {farm_.Url("/huge?mb=9"), "The form page could not be fetched: The form page is larger "
                                  "than 8 MiB"},
    };
    for (const auto& c : cases) {
        const auto outcome = SubmitFormSite({c.form});
        EXPECT_FALSE(outcome.Success);
        EXPECT_EQ(outcome.Error, c.error);
    }
}

TEST(PlaceholderMend, PadValuesReachABlindTemplateWhole) {
    // A blind template's own text is encoded as it always was; the values put in are data.
    PadValues values;
    // The PAD address and the name hold characters that would split or end a pair if left raw.
    values.PadUrl = "http://h/pad.php?id=7&lang=en+x#f%";
    values.Fields["Program_Info/Program_Name"] = "A&B=C";
    DataRanges data;
    const std::string filled = FillPlaceholders(
        "padurl=<%padurl%>&n=<%pad:Program_Info/Program_Name%>&submit=Go+on", values, false, &data);
    EXPECT_EQ(EncodeParameters(filled, data),
              "padurl=http://h/pad.php?id%3D7%26lang%3Den%2Bx%23f%25&n=A%26B%3DC&submit=Go+on");
    // Without ranges, only '#' and '%' are encoded. The name's "A&B=C" then splits into two pairs,
    // which is what the ranges prevent.
    EXPECT_EQ(EncodeParameters(filled), "padurl=http://h/pad.php?id=7&lang=en+x%23f%25&n=A&B=C&"
                                        "submit=Go+on");
}

TEST_F(PhpSitesTest, WhatPhpDecodesIsWhatWasMeant) {
    ASSERT_TRUE(php_.Ready()) << php_.Output();
    // A session token, twice: each run gets a token of its own.
    for (int run = 0; run < 2; ++run) {
        const auto outcome = SubmitFormSite({Url("/token.php")});
        EXPECT_TRUE(outcome.Success) << outcome.Error << outcome.Page;
    }
    // Multipart, with a textarea's line break as CR LF and the action's query kept.
    EXPECT_TRUE(SubmitFormSite({Url("/multipart.php")}).Success);
    // A blind template: the PAD address's "&" and "+" arrive in its own field.
    const auto legacy = SubmitFormSite({"", Url("/legacy.php"), "padurl=<%padurl%>&submit=Go"});
    EXPECT_TRUE(legacy.Success) << legacy.Error;
    // A windows-1252 page: é as one byte, and a character the encoding lacks as a reference.
    FormSiteEntry latin1{Url("/latin1.php"), "", "padurl=\xc3\xa9\xe2\x98\x83"};
    EXPECT_TRUE(SubmitFormSite(latin1).Success);

    // The PHP peer records one JSON line per request it accepted. The five lines are the two token
    // runs, the multipart run, the blind template and the windows-1252 run, in that order.
    const std::string received = Received();
    // JSON escapes each '/' as "\/". The address must arrive exactly as the PAD address, '&' and
    // '+' included.
    const std::string pad = R"("padurl":"http:\/\/h\/pad.php?id=7&lang=en+x")";
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < received.size();) {
        const std::size_t end = received.find('\n', at);
        lines.push_back(received.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 5u) << received;
    for (int i : {0, 1}) {
        EXPECT_NE(lines[i].find(pad), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find(R"("submit":"Submit")"), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find(R"("referer":"http:\/\/127.0.0.1:)"), std::string::npos);
    }
    EXPECT_NE(lines[2].find(pad), std::string::npos) << lines[2];
    // The textarea's line break arrives as CR LF, the action's step=2 query stays on the multipart
    // POST, and the content type carries a boundary.
    EXPECT_NE(
        lines[2].find(
            R"("note":"a\r\nb","go":"Go"},"get":{"step":"2"},"type":"multipart\/form-data; boundary=)"),
        std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find(R"({"post":{)" + pad + R"(,"submit":"Go"})"), std::string::npos)
        << lines[3];
    // The windows-1252 run's values are compared as the peer records them, byte for byte.
    EXPECT_NE(lines[4].find(R"("padurl":"e92623393733313b","name":"636166e9")"), std::string::npos)
        << lines[4];
}

// The success text is found as the page reads, whatever the page's charset, its entities and
// its blanks; the digits a site gives each submission stand as a wildcard; and a message above
// a fresh form is the site's answer, not the form shown again.
TEST_F(PhpSitesTest, SuccessTextsAreFoundAsThePageShowsThem) {
    ASSERT_TRUE(php_.Ready()) << php_.Output();
    // Answer picks the simulated reply, Success is the text as the site list holds it, and
    // Accepted is the expected outcome.
    const struct {
        const char* Answer;
        std::string Success; // as the list holds it
        bool Accepted;
    } cases[] = {
        // UTF-8 in the list, windows-1251 on the page, the page's blanks and line break
        // collapsed.
        {"cp1251",
         "\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb3\xd1\x80\xd0\xb0\xd0\xbc\xd0\xbc\xd0\xb0 "
         "\xd0\xb4\xd0\xbe\xd0\xb1\xd0\xb0\xd0\xb2\xd0\xbb\xd0\xb5\xd0\xbd\xd0\xb0 \xd0\xb2 "
         "\xd0\xbe\xd1\x87\xd0\xb5\xd1\x80\xd0\xb5\xd0\xb4\xd1\x8c",
         true},
        // UTF-8 and Latin-1 in the list (an editor's list), ISO-8859-1 on the page.
        {"latin1", "a \xc3\xa9t\xc3\xa9 ajout\xc3\xa9", true},
        {"latin1", "a \xe9t\xe9 ajout\xe9", true},
        {"entity", "Accepted \xe2\x80\x93 your PAD file", true},
        {"ticket", "OK <%any%> indexed", true},
        {"ticket", "OK <%any%> refused", false},
        {"above-form", "PAD file queued", true},
        {"form-again", "PAD file queued", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer + (" " + c.Success));
        // Each case runs the whole submission against the answers page. Error must stay empty
        // either way: a missing success text is a result, not an error.
        const auto outcome = SubmitFormSite({Url(std::string("/answers.php?answer=") + c.Answer),
                                             "", "padurl=<%padurl%>", c.Success});
        EXPECT_EQ(outcome.Success, c.Accepted) << outcome.Error << outcome.Page;
        EXPECT_TRUE(outcome.Error.empty()) << outcome.Error;
    }
}

// A refusal's detail is the site's own words: what the answer says beside its form that the
// form page did not, not the page's title.
TEST_F(PhpSitesTest, ARefusalSaysWhatTheSiteSaid) {
    ASSERT_TRUE(php_.Ready()) << php_.Output();
    const auto outcome = SubmitFormSite({Url("/answers.php?answer=must-agree")});
    EXPECT_FALSE(outcome.Success);
    // Both messages beside the form are joined, and the page's title is not part of the refusal.
    EXPECT_EQ(outcome.Refusal, "Please select a category. You must agree to the terms.");
}

// What a site's pages send elsewhere: a confirm form that leaves the site is not sent, a form
// sent to another origin carries the page's origin alone, and a cookies file full of other
// sites' cookies still brings this site's login.
TEST_F(PhpSitesTest, NothingOfTheSiteGoesToAnotherSite) {
    ASSERT_TRUE(php_.Ready()) << php_.Output();
    const auto away = SubmitFormSite(
        {Url("/two-step-away.php"), "", "padurl=<%padurl%>", "Thank you", "Confirm"});
    EXPECT_FALSE(away.Success);
    EXPECT_EQ(away.Error, "The confirmation form is sent to another site (localhost)");
    EXPECT_EQ(Received().find("confirm"), std::string::npos) << Received();

    // A second PHP server on its own port stands in for the other site that cross.php sends its
    // form to.
    test::Peer other(
        "php", "php.ini.in",
        {"-c", "@CONF@", "-S", "127.0.0.1:@PORT@", "-t", std::string(BREVLON_PEERS_DIR) + "/php"});
    ASSERT_TRUE(other.Ready()) << other.Output();
    const auto cross =
        SubmitFormSite({Url("/cross.php?to=" + std::to_string(other.Port()) + "&secret=1")});
    EXPECT_TRUE(cross.Success) << cross.Error << cross.Page;
    // The other server receives a Referer ending in the first server's port and "/": the page's
    // origin alone, without its path or query.
    EXPECT_NE(
        other.Read("received.jsonl")
            .find(R"("referer":"http:\/\/127.0.0.1:)" + std::to_string(php_.Port()) + R"(\/")"),
        std::string::npos)
        << other.Read("received.jsonl");

    auto cookies = std::make_shared<std::vector<StoredCookie>>();
    // One login cookie for this site among 400 for other hosts. The login must still reach
    // members.php.
    cookies->push_back({"login", "member", "127.0.0.1", "/", true, false});
    for (int i = 0; i < 400; ++i) {
        cookies->push_back({"c", "v", "site" + std::to_string(i) + ".example", "/", true, false});
    }
    FormSiteEntry member{Url("/members.php")};
    member.Cookies = cookies;
    const auto login = SubmitFormSite(member);
    EXPECT_TRUE(login.Success) << login.Error << login.NeedsYou << login.Page;
}

// A captcha or a login that comes only with the answer hands the row to a person.
TEST_F(PhpSitesTest, ACaptchaOrLoginInTheAnswerNeedsAPerson) {
    ASSERT_TRUE(php_.Ready()) << php_.Output();
    const struct {
        std::string then;
        std::string needsYou;
    } cases[] = {
        {"captcha", "The site asks for a captcha after the submission"},
        {"login", "The site asks for a login after the submission"},
    };
    for (const auto& c : cases) {
        // The captcha or login shows up only in the reply to the POST. The row gets a NeedsYou
        // message that says so, with Error empty.
        const auto outcome = SubmitFormSite({Url("/asks-after.php?then=" + c.then)});
        EXPECT_FALSE(outcome.Success) << c.then;
        EXPECT_EQ(outcome.NeedsYou, c.needsYou);
        EXPECT_EQ(outcome.Error, "");
    }
}

// A page that says in words that it is for members is a login; a form whose action the site
// rewrote is still found by the entry's first field, and the detail says so.
TEST_F(PhpSitesTest, LoginsInWordsAndRewrittenActions) {
    ASSERT_TRUE(php_.Ready()) << php_.Output();
    const auto members = SubmitFormSite({Url("/members-only.php")});
    // No password field here: the page's words alone say it is for members.
    EXPECT_EQ(members.NeedsYou, "The site asks for a login");
    // The submit address differs from the action the site serves, so the form is found by the
    // entry's first field and still sent.
    const auto moved = SubmitFormSite({Url("/token.php"), Url("/Project:token.php")});
    EXPECT_TRUE(moved.Success) << moved.Error;
}

// A login cookie set twice under one name, for two paths, as a blog program sets it: each goes
// where its path matches.
TEST_F(PhpSitesTest, CookiesOfOneNameOnTwoPathsEachGoWhereTheyBelong) {
    ASSERT_TRUE(php_.Ready()) << php_.Output();
    auto cookies = std::make_shared<std::vector<StoredCookie>>();
    // Two cookies named auth on the same host, one for /admin and one for /plugins. Only the
    // /admin cookie matches /admin/form.php, and the login succeeds with it.
    cookies->push_back({"auth", "admin", "127.0.0.1", "/admin", true, false});
    cookies->push_back({"auth", "plugins", "127.0.0.1", "/plugins", true, false});
    FormSiteEntry admin{Url("/admin/form.php")};
    admin.Cookies = cookies;
    const auto outcome = SubmitFormSite(admin);
    EXPECT_TRUE(outcome.Success) << outcome.Error << outcome.NeedsYou << outcome.Page;
}

} // namespace
} // namespace brevlon
