// The request body encoder: byte-exact outputs and its two errors.
#include "http/ParameterEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace brevlon {
namespace {

// Each input is a whole request body, and the expected output is the exact byte string. The cases
// show these rules: a port of 80 and any user information are dropped from the address. A
// backslash anywhere becomes "/". A literal "%" is encoded again, so "%20" turns into "%2520".
// Nothing is added after a host that has no path.
TEST(EncodeParameters, ProducesTheBytesTheSitesExpect) {
    // One row of the table: the raw text given to EncodeParameters and the bytes it must return.
    struct Case {
        std::string input;
        std::string expected;
    };
    // The table is ordered by topic; a new case can go under any heading, because each row is
    // checked on its own.
    const Case cases[] = {
        // the established cases
        {"url=http://h/files/pad.xml&mail=x&submit=Submit",
         "url=http://h/files/pad.xml&mail=x&submit=Submit"},
        {"mail=x&name=My App&url=http://h/my dir/pad+1.xml",
         "mail=x&name=My App&url=http://h/my%20dir/pad%2B1.xml"},
        {"url=http://h/pad.xml&name=My App+Co&x=50%&y=1<2>3",
         "url=http://h/pad.xml&name=My%20App+Co&x=50%25&y=1%3C2%3E3"},
        {"url=http://h:80/pad.xml&a=1", "url=http://h/pad.xml&a=1"},
        {"url=http://h/pad.xml&cat=A\\B", "url=http://h/pad.xml&cat=A/B"},
        // a "#" is form data like any other byte, encoded wherever it stands
        {"url=http://h/pad.xml&color=#FF0000&name=foo",
         "url=http://h/pad.xml&color=%23FF0000&name=foo"},
        {"url=http://h/my#dir/pad.xml", "url=http://h/my%23dir/pad.xml"},
        {"url=http://h/pad#1.xml&a=b", "url=http://h/pad%231.xml&a=b"},
        // nothing is glued onto the last value when no "/" follows the host
        {"url=http://h&a=1", "url=http://h&a=1"},
        {"url=http://h", "url=http://h"},
        {"url=http://h/", "url=http://h/"},
        // host, port and user information
        {"url=http://h:8080/pad.xml&a=1", "url=http://h:8080/pad.xml&a=1"},
        {"url=http://user:secret@h/pad.xml", "url=http://h/pad.xml"},
        {"url=http://[::1]:8080/pad.xml&a=1", "url=http://[::1]:8080/pad.xml&a=1"},
        {"url=http://[2001:db8::7]/p.xml", "url=http://[2001:db8::7]/p.xml"},
        {"url=http://[::1]:80/p.xml", "url=http://[::1]/p.xml"},
        {"url=http://h:/p.xml", "url=http://h/p.xml"},
        // scheme part and everything before the address pass unchanged
        {"a b=c<d>&url=https://h/p.xml", "a b=c<d>&url=https://h/p.xml"},
        {"x=1\\2&url=http://h/p.xml", "x=1/2&url=http://h/p.xml"},
        // path, document and query split
        {"url=http://h/dir/?a=b c", "url=http://h/dir/?a=b%20c"},
        {"url=http://h/a/b/pad.xml?x=1/2&y=+", "url=http://h/a/b/pad.xml?x=1/2&y=+"},
        {"url=http://h/a b/c d.xml&e f=g h", "url=http://h/a%20b/c%20d.xml&e%20f=g%20h"},
        {"url=http://h/p.xml&n=%20", "url=http://h/p.xml&n=%2520"},
        {"url=http://h/p.xml&x=[1]*2", "url=http://h/p.xml&x=%5B1%5D%2A2"},
        // bytes 0x80 and up, control bytes
        {"url=http://h/\x80\x81.xml&q=\x80\x81\xFF", "url=http://h/%80%81.xml&q=\x80%81%FF"},
        {"url=http://h/p.xml&a=1\r\n2\t3", "url=http://h/p.xml&a=1%0D%0A2%093"},
        {std::string("url=http://h/p\0.xml", 19), "url=http://h/p%00.xml"},
        {"url=http://h/p.xml&a=\x7F~!'\"", "url=http://h/p.xml&a=\x7F~!'\""},
    };
    for (const Case& c : cases) {
        // The input is streamed into the failure message, so a failing row can be found without
        // counting.
        EXPECT_EQ(EncodeParameters(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(EncodeParameters, EncodesEachByteByItsPieceRule) {
    // Each byte once in the document (path rule) and once in the query (query rule).
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // These four bytes are skipped because putting them into the template would change where
        // the path and query begin, not just how one byte is written.
        if (c == '/' || c == '\\' || c == '?' || c == '=') {
            continue; // these split the address rather than being encoded
        }
        // These bytes are encoded under both rules: every byte up to and including space, plus % *
        // < > [ ] and #.
        const bool special = b <= 0x20 || c == '%' || c == '*' || c == '<' || c == '>' ||
                             c == '[' || c == ']' || c == '#';
        const bool inPath = special || c == '+' || b >= 0x80;
        // The query keeps "+" and byte 0x80 as they are and encodes only from 0x81. So byte 0x80
        // gives "%80" before the "?" and the raw byte after it.
        const bool inQuery = special || b >= 0x81;
        char hex[4];
        // Writes "%" and two upper-case hex digits into a 4-byte buffer (three characters plus the
        // terminator), for example "%0A" for byte 10.
        std::snprintf(hex, sizeof hex, "%%%02X", b);
        const std::string plain(1, c);
        const std::string input = "u=http://h/" + plain + "?" + plain;
        const std::string expected =
            "u=http://h/" + (inPath ? hex : plain) + "?" + (inQuery ? std::string(hex) : plain);
        EXPECT_EQ(EncodeParameters(input), expected) << "byte " << b;
    }
}

// The address's scheme and host are required. Text with no "://" after a scheme, or with nothing
// before it, gives "Protocol field is empty". An address whose host is blank gives "Host field is
// empty", including when only user information, a port or empty brackets stand where the host
// should be.
TEST(EncodeParameters, RefusesTextWithoutAnAddress) {
    struct Case {
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {"a=1&b=2", "Protocol field is empty"},
        {"", "Protocol field is empty"},
        {"url=http:/h/pad.xml", "Protocol field is empty"},
        {"://h/pad.xml", "Protocol field is empty"},
        {"url=http:///pad.xml", "Host field is empty"},
        {"url=http://user@/pad.xml", "Host field is empty"},
        {"url=http://:8080/pad.xml", "Host field is empty"},
        {"url=http://[]:81/pad.xml", "Host field is empty"},
    };
    for (const Case& c : cases) {
        // If EncodeParameters returns normally, the case fails. An exception of any type other
        // than EncodingError is not caught here, and gtest reports it as an error.
        try {
            (void)EncodeParameters(c.input);
            ADD_FAILURE() << "no error for: " << c.input;
        } catch (const EncodingError& e) {
            EXPECT_STREQ(e.what(), c.message) << "input: " << c.input;
        }
    }
}

} // namespace
} // namespace brevlon
