// The INI reader and writer: integer parsing, lookup rules, value handling and safe saving.
#include "ini/IniFile.h"

#include "Sandbox.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brevlon {
namespace {

using test::Sandbox;

// Each case pairs a text with the value ParseIniInteger must give, or nullopt where it must refuse
// the whole text rather than return a partial number. Blanks may lead but not trail, and a tab
// does not count as a blank. Hex keeps 32 bits of pattern, so "$80000000" gives -2147483648 and
// "$FFFFFFFF" gives -1, while the nine digits of "$123456789" fail. A sign may not precede a hex
// prefix.
TEST(ParseIniInteger, FollowsThePlatformRules) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> expected;
    };
    const Case cases[] = {
        // decimal, with and without sign and leading blanks
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"   7", 7},
        {"007", 7},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", std::nullopt},
        {"00000000000000002147483647", 2147483647},
        {"99999999999999999999999999", std::nullopt},
        // hexadecimal: every prefix, 1 to 8 digits, wrap to negative from 80000000 up
        {"$1f", 31},
        {"x1F", 31},
        {"X1F", 31},
        {"0x10", 16},
        {"0X10", 16},
        {"  $A", 10},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", -2147483647 - 1},
        {"$FFFFFFFF", -1},
        {"$00000000", 0},
        {"$123456789", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"$G1", std::nullopt},
        {"-$10", std::nullopt},
        {"+0x10", std::nullopt},
        // everything else
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"5 ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"- 5", std::nullopt},
        {"1.5", std::nullopt},
        {"12abc", std::nullopt},
        {"\t5", std::nullopt},
        {"00x10", std::nullopt},
    };
    // Streaming the text into the failure message names the input of any failing case, since the
    // loop alone would not.
    for (const Case& c : cases) {
        EXPECT_EQ(ParseIniInteger(c.text), c.expected) << "text: \"" << c.text << "\"";
    }
}

// Lookups of section and key ignore case, and the first matching key wins. Only a pair of matching
// quotes is stripped. A line without '=' defines nothing. A key before any section can't be
// reached, and a repeated section is not consulted.
TEST(IniFile, ReadsByThePlatformRules) {
    Sandbox box;
    // The expectation cuts this value to IniFile::MaxValueLength, so the case checks that a longer
    // value is truncated at that limit.
    const std::string longValue(3000, 'v');
    // Every line ends in CRLF, and blanks surround keys and values, so the reader must drop the CR
    // and trim both sides.
    const auto path = box.Write("test.ini", "orphan=before any section\r\n"
                                            "[Main]\r\n"
                                            "  Name  =  spaced value  \r\n"
                                            "name=second name is ignored\r\n"
                                            "; comment=not a key\r\n"
                                            "  ;indented=comment too\r\n"
                                            "dq=\"double quoted\"\r\n"
                                            "sq='single quoted'\r\n"
                                            "mixed=\"not stripped'\r\n"
                                            "inner=a \"b\" c\r\n"
                                            "lonely quote=\"\r\n"
                                            "novalue\r\n"
                                            "empty=\r\n"
                                            "eq=a=b\r\n"
                                            "long=" +
                                                longValue +
                                                "\r\n"
                                                "count=  12  \r\n"
                                                "quoted count=' 12'\r\n"
                                                "quoted blank='12 '\r\n"
                                                "[ other ]\r\n"
                                                "key=other section\r\n"
                                                "[MAIN]\r\n"
                                                "late=in a second Main section\r\n");
    const IniFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    };
    // "<default>" marks lookups that must miss: comment lines (even indented ones), a key with no
    // '=', an absent key, a key that appears only in the later [MAIN] section, and the orphan
    // line.
    const Case cases[] = {
        {"main", "NAME", "spaced value"},
        {"Main", "dq", "double quoted"},
        {"Main", "sq", "single quoted"},
        {"Main", "mixed", "\"not stripped'"},
        {"Main", "inner", "a \"b\" c"},
        {"Main", "lonely quote", "\""},
        {"Main", "; comment", "<default>"},
        {"Main", ";indented", "<default>"},
        {"Main", "novalue", "<default>"},
        {"Main", "empty", ""},
        {"Main", "eq", "a=b"},
        {"Main", "long", longValue.substr(0, IniFile::MaxValueLength)},
        {"Main", "missing", "<default>"},
        {"Main", "late", "<default>"},
        {"Other", "key", "other section"},
        {"Missing", "key", "<default>"},
        {"", "orphan", "<default>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected)
            << "[" << c.section << "] " << c.key;
    }
    // ReadInteger parses what ReadString returns. "  12  " is trimmed to 12, and ' 12' loses its
    // quotes and keeps a leading blank that the parser allows. '12 ' keeps a trailing blank, so it
    // falls back to the default, as the empty value does.
    EXPECT_EQ(ini.ReadInteger("Main", "count", -1), 12);
    EXPECT_EQ(ini.ReadInteger("Main", "quoted count", -1), 12);
    EXPECT_EQ(ini.ReadInteger("Main", "quoted blank", -1), -1);
    EXPECT_EQ(ini.ReadInteger("Main", "empty", -1), -1);
    EXPECT_EQ(ini.ReadInteger("Main", "missing", 5), 5);
}

// A file that does not exist is no error: each read returns the default given to it.
TEST(IniFile, MissingFileGivesDefaults) {
    Sandbox box;
    const IniFile ini(box.Dir() / "absent.ini");
    EXPECT_EQ(ini.ReadString("Brevlon", "proxy", "none"), "none");
    EXPECT_EQ(ini.ReadInteger("Brevlon", "threads", 3), 3);
}

// A write rewrites only the line it changes. A replaced key keeps the file's spelling ("Proxy")
// but loses the spaces around '='. New keys go after the section's last key, before its blank
// line. A new section goes at the end, after a blank separator line.
TEST(IniFile, WriteKeepsEveryOtherLine) {
    Sandbox box;
    const auto path = box.Write("settings.ini", "; my settings\n"
                                                "[Brevlon]\n"
                                                "threads=7\n"
                                                "Proxy = old.example\n"
                                                "timeout=45\n"
                                                "\n"
                                                "[Other]\n"
                                                "keep=me\n");
    IniFile ini(path);
    // "brevlon" finds "[Brevlon]", so section matching ignores case on writes as well as reads.
    ini.WriteString("brevlon", "proxy", "10.0.0.1");
    ini.WriteInteger("Brevlon", "connectmethod", 1);
    ini.WriteString("Brevlon", "port", "8080");
    ini.WriteInteger("New", "n", -12);

    EXPECT_EQ(box.Read("settings.ini"), "; my settings\n"
                                        "[Brevlon]\n"
                                        "threads=7\n"
                                        "Proxy=10.0.0.1\n"
                                        "timeout=45\n"
                                        "connectmethod=1\n"
                                        "port=8080\n"
                                        "\n"
                                        "[Other]\n"
                                        "keep=me\n"
                                        "\n"
                                        "[New]\n"
                                        "n=-12\n");
    // A fresh IniFile proves the changes reached the disk and parse back, including the untouched
    // "threads".
    const IniFile reread(path);
    EXPECT_EQ(reread.ReadString("Brevlon", "proxy", ""), "10.0.0.1");
    EXPECT_EQ(reread.ReadInteger("Brevlon", "connectmethod", 0), 1);
    EXPECT_EQ(reread.ReadInteger("Brevlon", "threads", 0), 7);
    EXPECT_EQ(reread.ReadInteger("New", "n", 0), -12);
    // The writer's own view is up to date too: a second write replaces, not adds.
    ini.WriteString("Brevlon", "port", "3128");
    // The file must hold "3128" and no "8080", which shows the second write replaced the line
    // instead of appending a duplicate.
    EXPECT_EQ(IniFile(path).ReadString("Brevlon", "port", ""), "3128");
    EXPECT_EQ(box.Read("settings.ini").find("8080"), std::string::npos);
}

// A file that does not exist is created with its section first and no leading blank line. An empty
// value is written as "key=".
TEST(IniFile, WriteCreatesFileAndKeepsLineEnds) {
    Sandbox box;
    IniFile fresh(box.Dir() / "new.ini");
    fresh.WriteString("Brevlon", "proxy", "");
    fresh.WriteInteger("Brevlon", "connectmethod", 0);
    EXPECT_EQ(box.Read("new.ini"), "[Brevlon]\nproxy=\nconnectmethod=0\n");

    // The new line copies the CRLF ending that the file already uses, instead of a bare LF.
    const auto crlf = box.Write("crlf.ini", "[a]\r\nx=1\r\n");
    IniFile(crlf).WriteString("a", "y", "2");
    EXPECT_EQ(box.Read("crlf.ini"), "[a]\r\nx=1\r\ny=2\r\n");
}

// Text read from a file with a BOM comes back as UTF-8, and a save re-encodes the whole file in
// the encoding its BOM names, keeping the BOM. In UTF-16LE, "€" is stored as AC 20; in UTF-16BE it
// is stored as 20 AC.
TEST(IniFile, AFileWithAByteOrderMarkIsSavedInItsOwnEncoding) {
    Sandbox box;
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // "é" (U+00E9) and "€" (U+20AC) survive the round trip in each encoding.
    const Case cases[] = {
        {"utf-8", "\xEF\xBB\xBF[A]\nk=\xC3\xA9\n", "\xEF\xBB\xBF[A]\nk=\xC3\xA9\nn=\xE2\x82\xAC\n"},
        {"utf-16le", std::string("\xFF\xFE[\0A\0]\0\n\0k\0=\0\xE9\0\n\0", 18),
         std::string("\xFF\xFE[\0A\0]\0\n\0k\0=\0\xE9\0\n\0n\0=\0\xAC\x20\n\0", 26)},
        {"utf-16be", std::string("\xFE\xFF\0[\0A\0]\0\n\0k\0=\0\xE9\0\n", 18),
         std::string("\xFE\xFF\0[\0A\0]\0\n\0k\0=\0\xE9\0\n\0n\0=\x20\xAC\0\n", 26)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The UTF-16 strings hold NUL bytes, so their lengths are given explicitly; the plain
        // const char* constructor would stop at the first NUL.
        const auto path = box.Write(std::string(c.name) + ".ini", c.before);
        IniFile ini(path);
        // Section "a" matches "[A]" here too, which shows that case folding works after decoding.
        EXPECT_EQ(ini.ReadString("a", "k", ""), "\xC3\xA9");
        ini.WriteString("A", "n", "\xE2\x82\xAC");
        EXPECT_EQ(box.Read(std::string(c.name) + ".ini"), c.after);
    }
}

// A UTF-16 file read as Windows reads it: a broken code unit is U+FFFD and the rest reads on;
// a byte the program holds that starts no UTF-8 sequence is saved as its Latin-1 character.
TEST(IniFile, AUtf16FileReadsOnPastABrokenCodeUnit) {
    Sandbox box;
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string file;
        std::string value;
    } cases[] = {
        {"lone high surrogate", std::string("\xFF\xFE[\0A\0]\0\n\0k\0=\0\x00\xD8x\0", 18),
         replacement + "x"},
        {"lone low surrogate", std::string("\xFF\xFE[\0A\0]\0\n\0k\0=\0\x00\xDCx\0", 18),
         replacement + "x"},
        {"odd last byte", std::string("\xFF\xFE[\0A\0]\0\n\0k\0=\0x\0y", 17), "x" + replacement},
        {"big end first", std::string("\xFE\xFF\0[\0A\0]\0\n\0k\0=\xD8\x00\0x", 18),
         replacement + "x"},
    };
    // In the "odd last byte" case, the file is 17 bytes, so a single "y" byte is left without a
    // partner. That byte becomes the replacement character after "x". In the "big end first" case,
    // D8 00 is a lone high surrogate in big-endian order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini(box.Write("broken.ini", c.file));
        EXPECT_EQ(ini.ReadString("A", "k", ""), c.value);
    }
    // The file holds only its BOM and a section line (8 bytes). The single byte E9 is no valid
    // UTF-8 lead, so it is saved as the UTF-16LE code unit E9 00.
    const auto path = box.Write("latin1.ini", std::string("\xFF\xFE[\0A\0]\0\n\0", 8));
    IniFile(path).WriteString("A", "n", "\xE9");
    EXPECT_EQ(box.Read("latin1.ini"), std::string("\xFF\xFE[\0A\0]\0\n\0n\0=\0\xE9\0\n\0", 18));
}

// Writes report failure by throwing IniWriteError. Whether the save fails at the start or only at
// the final rename, no temporary file may remain.
TEST(IniFile, FailedWriteRaisesAndLeavesNothingBehind) {
    Sandbox box;
    // A folder that does not exist.
    const auto nowhere = box.Dir() / "missing" / "settings.ini";
    IniFile lost(nowhere);
    try {
        lost.WriteString("Brevlon", "proxy", "x");
        FAIL() << "the write should have failed";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + nowhere.string());
    }

    // A target that cannot be replaced: the rename fails after the data was written.
    const auto blocked = box.Dir() / "blocked.ini";
    // A directory with a child at the target path makes the rename fail after the temporary file
    // was written.
    std::filesystem::create_directories(blocked / "inside");
    IniFile ini(blocked);
    EXPECT_THROW(ini.WriteString("Brevlon", "proxy", "x"), IniWriteError);
    // The only entry expected is the blocked.ini directory: the missing folder was never created,
    // so any other entry is a leftover temporary file.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(box.Dir())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "a temporary file was left behind";

    // Values that would break the file into extra lines are refused.
    IniFile fine(box.Dir() / "fine.ini");
    // A newline in the value would add a "threads=10" line, so the write refuses it with
    // std::invalid_argument instead of IniWriteError.
    EXPECT_THROW(fine.WriteString("Brevlon", "proxy", "a\nthreads=10"), std::invalid_argument);
}

} // namespace
} // namespace brevlon
