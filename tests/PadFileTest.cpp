// The PAD check on small PAD files written for the tests: each error and warning kind, the
// version switch, and files made to hurt a parser.
#include "pad/PadFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace brevlon {
namespace {

std::string CleanPad() {
    std::ifstream in(std::string(BREVLON_TESTS_DIR) + "/pad/clean-3.11.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The clean file with each `from` replaced by its `to` (each must be there).
std::string Changed(const std::vector<std::pair<std::string, std::string>>& edits) {
    // The edits are applied in order, each to the text the earlier ones left. Only the first place
    // where `from` appears is replaced.
    std::string text = CleanPad();
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        // A `from` that is not found fails the test here but does not stop it. The text stays
        // unchanged for that edit, so the case goes on with whatever the other edits made.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

// The address the clean file itself names in Application_XML_File_URL, so submitting it raises no
// address finding.
const std::string Address = "http://tools.example.com/pad.xml";

// Flattens the findings to their printed lines, keeping the order the check gave them, so a case
// can be compared with one vector.
std::vector<std::string> Lines(const PadCheck& check) {
    std::vector<std::string> lines;
    for (const PadFinding& f : check.Findings) {
        lines.push_back(f.Line());
    }
    return lines;
}

// Version4 and HttpsSite are kept as named edits because "a clean 4.0 file with https" uses both
// together, while the 3.11 https case uses HttpsSite alone.
const std::pair<std::string, std::string> Version4 = {
    "<MASTER_PAD_VERSION>3.11</MASTER_PAD_VERSION>",
    "<MASTER_PAD_VERSION>4.0</MASTER_PAD_VERSION>"};
const std::pair<std::string, std::string> HttpsSite = {
    "<Company_WebSite_URL>http://tools.example.com</Company_WebSite_URL>",
    "<Company_WebSite_URL>https://tools.example.com</Company_WebSite_URL>"};

TEST(PadFile, FindingsOfEachKind) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> findings;
        // The address the check compares with the file's own. It defaults to the one the clean
        // file names. An empty string stands for a local file, and then no comparison is made.
        std::string submitted = Address;
    };
    const std::vector<Case> cases = {
        {"a clean 3.11 file", CleanPad(), {}},
        {"a clean 4.0 file with https", Changed({Version4, HttpsSite}), {}},
        {"https in a 3.11 file",
         Changed({HttpsSite}),
         {"warning: Company_Info/Company_WebSite_URL is an https address, which PAD 4.0 allows "
          "but this file declares PAD 3.11 (set MASTER_PAD_VERSION to 4.0)"}},
        {"a bare ampersand",
         Changed({{"sample, tool, example", "sample & tool"}}),
         {"error: not well-formed XML: a bare \"&\" at line 38, column 24 (write it as &amp;)"}},
        {"tags that do not match",
         Changed({{"</Program_Name>", "</Program_Nam>"}}),
         {"error: not well-formed XML: Start-end tags mismatch at line 19, column 32"}},
        {"another root",
         "<?xml version=\"1.0\"?><PAD><Program_Name>x</Program_Name></PAD>",
         {"error: the root element is <PAD>, not <XML_DIZ_INFO>: this is not a PAD file"}},
        {"a required field missing, another empty",
         Changed({{"<Program_Version>2.4.1</Program_Version>", ""},
                  {"<Contact_Email>ann@tools.example.com</Contact_Email>",
                   "<Contact_Email></Contact_Email>"}}),
         {"error: Company_Info/Contact_Info/Contact_Email empty",
          "error: Program_Info/Program_Version missing"}},
        {"another address named",
         CleanPad(),
         {"error: Web_Info/Application_URLs/Application_XML_File_URL names "
          "http://tools.example.com/pad.xml, but you are submitting "
          "http://tools.example.com/other.xml"},
         "http://tools.example.com/other.xml"},
        {"the same address, written otherwise",
         CleanPad(),
         {},
         "HTTP://Tools.Example.COM:80/pad.xml"},
        {"a local file: the address is not compared", CleanPad(), {}, ""},
        {"placeholders left in",
         Changed({{"<Program_Release_Day>05", "<Program_Release_Day>{{RELEASE_DAY}}"},
                  {"<Program_Type>Shareware", "<Program_Type>Program_Type"}}),
         {"error: Program_Info/Program_Release_Day still holds a placeholder "
          "(\"{{RELEASE_DAY}}\")",
          "error: Program_Info/Program_Type still holds a placeholder (\"Program_Type\")"}},
        {"values that break their rules",
         Changed({{"<Company_Name>Oskavel Tools", "<Company_Name>O"},
                  {"<Program_Type>Shareware", "<Program_Type>Open Source"}}),
         {"warning: Company_Info/Company_Name must be 2 to 40 characters (it has 1)",
          "warning: Program_Info/Program_Type not one of Shareware, Freeware, Adware, Demo, "
          "Commercial, Data Only"}},
        {"a name in the wrong letter case",
         Changed({{"<Program_Name>Sample Tool</Program_Name>",
                   "<program_name>Sample Tool</program_name>"}}),
         {"error: Program_Info/Program_Name missing",
          "warning: Program_Info/Program_Name written as Program_Info/program_name; sites look "
          "for the name in this letter case"}},
        {"blanks around a value",
         Changed({{"<Program_Version>2.4.1<", "<Program_Version>\n  2.4.1 <"}}),
         {"warning: Program_Info/Program_Version has blanks or line breaks around its value"}},
        {"rules said in words, not in their patterns",
         Changed({{"<Contact_Email>ann@tools.example.com", "<Contact_Email>ann"},
                  {"<Program_Release_Month>11", "<Program_Release_Month>13"},
                  {"<Program_OS_Support>Linux", "<Program_OS_Support>Windows 11"},
                  {"<Program_Language>English", "<Program_Language>Klingon"},
                  {"<Application_Info_URL>http://tools.example.com/sample.html",
                   "<Application_Info_URL>gopher://tools.example.com/"},
                  {"<Primary_Download_URL>http://tools.example.com/sample.zip",
                   "<Primary_Download_URL>http://tools.example.com/sample.doc"}}),
         {"warning: Company_Info/Contact_Info/Contact_Email must be an e-mail address",
          "warning: Program_Info/Program_Release_Month must be a month, 01 to 12",
          "warning: Program_Info/Program_OS_Support must be a list, separated by commas, of: "
          "Android, BlackBerry, Handheld/Mobile Other, iPhone, iPod, iTouch, Java, Linux, Linux "
          "Console, Linux Gnome, Linux GPL, Linux Open Source, Mac OS X, Mac Other, MS-DOS, "
          "Netware, OpenVMS, Palm, Pocket PC, Symbian, Unix, Win2000, Win7 x32, Win7 x64, Win98, "
          "WinMobile, WinOther, WinServer, WinVista, WinVista x64, WinXP, Other, Not Applicable",
          "warning: Program_Info/Program_Language must be a list, separated by commas, of: "
          "Abkhazian, Afar, Afrikaans, Albanian, Amharic, Arabic, Armenian, Assamese, Aymara, "
          "Azerbaijani, Bashkir, Basque, Bengali, Bhutani, Bihari, Bislama, Breton, Bulgarian, "
          "Burmese, Byelorussian, Cambodian, Catalan, Chinese, ChineseSimplified, "
          "ChineseTraditional, Corsican, Croatian, Czech, Danish, Dutch, English, Esperanto, "
          "Estonian, Faeroese, Fiji, Finnish, French, Frisian, Gaelic, Galician, Georgian, "
          "German, Greek, Greenlandic, Guarani, Gujarati, Hausa, Hebrew, Hindi, Hungarian, "
          "Icelandic, Indonesian, Interlingua, Interlingue, Inupiak, Irish, Italian, Japanese, "
          "Javanese, Kannada, Kashmiri, Kazakh, Kinyarwanda, Kirghiz, Kirundi, Korean, Kurdish, "
          "Laothian, Latin, Latvian, Lingala, Lithuanian, Macedonian, Malagasy, Malay, "
          "Malayalam, Maltese, Maori, Marathi, Moldavian, Mongolian, Nauru, Nepali, Norwegian, "
          "Occitan, Oriya, Oromo, Other, Pashto, Persian, Polish, Portuguese, Punjabi, Quechua, "
          "Rhaeto-Romance, Romanian, Russian, Samoan, Sangro, Sanskrit, Serbian, Serbo-Croatian, "
          "Sesotho, Setswana, Shona, Sindhi, Singhalese, Siswati, Slovak, Slovenian, Somali, "
          "Spanish, Sudanese, Swahili, Swedish, Tagalog, Tajik, Tamil, Tatar, Telugu, Thai, "
          "Tibetan, Tigrinya, Tonga, Tsonga, Turkish, Turkmen, Twi, Ukrainian, Urdu, Uzbek, "
          "Vietnamese, Volapuk, Welsh, Wolof, Xhosa, Yiddish, Yoruba, Zulu",
          "warning: Web_Info/Application_URLs/Application_Info_URL must be a web address "
          "(http://) of at most 120 characters",
          "warning: Web_Info/Download_URLs/Primary_Download_URL must be a web address (http:// "
          "or ftp://) of at most 120 characters, ending in .air, .apk, .app, .bin, .com, .exe, "
          ".dmg, .hqx, .gz, .gzip, .jar, .msi, .rar, .sea, .sh, .sis, .sit, .sitx, .tar, .taz, "
          ".tgx, .tgz, .uu, .z, .zip"}},
        {"an often-required field missing",
         Changed({{"<File_Size_Bytes>1048576</File_Size_Bytes>", ""}}),
         {"warning: Program_Info/File_Info/File_Size_Bytes missing; many download sites ask for "
          "it"}},
    };
    for (const Case& c : cases) {
        // Puts the case's name in any failure report, since all cases share the two expectations
        // below.
        SCOPED_TRACE(c.name);
        const PadCheck check = CheckPadFile(c.text, c.submitted);
        EXPECT_EQ(Lines(check), c.findings);
        // HasErrors is expected to be true exactly when the first finding is an error. This holds
        // only because errors come before warnings in the list, as in the letter-case case, where
        // the missing-field error precedes the spelling warning.
        EXPECT_EQ(check.HasErrors(), !c.findings.empty() && c.findings[0].starts_with("error"));
    }
    // Besides the findings, the check also lifts these three values out of the clean file.
    const PadCheck clean = CheckPadFile(CleanPad(), Address);
    EXPECT_EQ(clean.ProgramName, "Sample Tool");
    EXPECT_EQ(clean.ProgramVersion, "2.4.1");
    EXPECT_EQ(clean.CompanyName, "Oskavel Tools");
}

TEST(PadFile, FilesMadeToHurtAParserAreNeitherExpandedNorFollowed) {
    // Builds nine entities, each made of ten references to the one before it. lol1 is ten copies
    // of lol, lol2 is a hundred, and so on, so &lol9; would expand to 10^9 copies of "lol", about
    // 3 GB.
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE XML_DIZ_INFO [\n"
                       "<!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        bomb += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) {
            bomb += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        }
        bomb += "\">\n";
    }
    bomb += "]>\n";
    const std::string doctypeAt = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    std::string withBomb = CleanPad();
    // Replaces the clean file's opening declaration, which is exactly doctypeAt.size() characters
    // long, with a declaration followed by the internal DTD.
    withBomb.replace(0, doctypeAt.size(), bomb);
    // 11 is the length of "Sample Tool". Its first appearance is in Program_Name, which is why
    // ProgramName is what the expectations below read.
    withBomb.replace(withBomb.find("Sample Tool"), 11, "&lol9;");

    std::string external = CleanPad();
    external.replace(0, doctypeAt.size(),
                     "<?xml version=\"1.0\"?>\n<!DOCTYPE XML_DIZ_INFO [\n"
                     "<!ENTITY xxe SYSTEM \"file:///etc/passwd\">\n]>\n");
    // The entity names a local file through SYSTEM. Expecting ProgramName to be the literal
    // "&xxe;" shows the reference was neither resolved nor followed.
    external.replace(external.find("Sample Tool"), 11, "&xxe;");

    const auto start = std::chrono::steady_clock::now();
    // The name comes back as the unexpanded reference text, not as billions of characters.
    EXPECT_EQ(CheckPadFile(withBomb, Address).ProgramName, "&lol9;");
    EXPECT_EQ(CheckPadFile(external, Address).ProgramName, "&xxe;");
    // 20 MiB: refused at the cap, not read.
    const PadCheck huge = CheckPadFile(std::string(20 << 20, ' '), Address);
    EXPECT_EQ(Lines(huge), std::vector<std::string>{
                               "error: the file is larger than 4 MiB; no PAD file is that large"});
    // The clock spans all three checks, so an expansion or a full read of the 20 MiB would show up
    // as time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The peak memory (KiB) and CPU time of checking `text`, measured in a child process so that
// nothing else of the test counts.
struct Cost {
    // The -1 defaults remain when the pipe fails or the child reports nothing, because extracting
    // from an empty report leaves them untouched. The ASSERT_GE in each case then catches this.
    long PeakKb = -1;
    double CpuSeconds = -1;
    std::string ProgramName;
};
Cost CheckInChild(const std::string& text) {
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        rusage before{};
        // The peak is taken before and after the check, and only the difference is reported. This
        // way memory the process already held at the fork counts only as far as the check raised
        // the peak.
        getrusage(RUSAGE_SELF, &before);
        const PadCheck check = CheckPadFile(text, Address);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // User and system time are each given as seconds plus microseconds. Their differences are
        // summed into seconds.
        const double cpu = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                           double(after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
                           double(after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                           double(after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
        // The report is "peak cpu name", separated by spaces. The name goes last because it may
        // itself hold spaces ("Still read") and is read to the end of the line.
        const std::string report = std::to_string(after.ru_maxrss - before.ru_maxrss) + " " +
                                   std::to_string(cpu) + " " + check.ProgramName;
        [[maybe_unused]] const auto written = write(out[1], report.data(), report.size());
        // _exit ends the child without running static destructors or exit handlers. The forked
        // copy of the test framework therefore does no teardown or reporting of its own.
        _exit(0);
    }
    // Closing the parent's write end lets read see end of file once the child has written and
    // exited.
    close(out[1]);
    std::string report;
    char buffer[256];
    // Reads until end of file, or until read fails, collecting however many pieces the report
    // arrives in.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    // Reaps the child so it is not left behind. Its exit status is not looked at.
    waitpid(pid, &status, 0);
    Cost cost;
    std::istringstream in(report);
    in >> cost.PeakKb >> cost.CpuSeconds;
    // Skips the blank after the CPU time and takes the rest as the name. A refused file gives an
    // empty name.
    std::getline(in >> std::ws, cost.ProgramName);
    return cost;
}

TEST(PadFile, HostileShapesUpToTheSizeCapCostLittle) {
    // A 64 KB element name with many children, a million distinct names under the root, and
    // nesting as deep as the cap allows: each checked in under 1 s of CPU and 64 MB more.
    const std::string longName(64 * 1024, 'N');
    // The file holds the root, the long element, `children` empty elements, Program_Info and
    // Program_Name, which is children + 4 elements. So MaxPadElements - 4 children gives exactly
    // the largest count allowed.
    const auto withChildren = [&](std::size_t children) {
        std::string text = "<XML_DIZ_INFO><" + longName + ">";
        for (std::size_t i = 0; i < children; ++i) {
            text += "<a/>";
        }
        return text + "</" + longName + "><Program_Info><Program_Name>Still read</Program_Name>" +
               "</Program_Info></XML_DIZ_INFO>";
    };
    std::string wide = "<XML_DIZ_INFO>";
    // Adds small elements with distinct names until the text is within 100 bytes of the cap,
    // leaving room for the closing root tag.
    for (int i = 0; wide.size() < MaxPadBytes - 100; ++i) {
        wide += "<n" + std::to_string(i) + "/>";
    }
    wide += "</XML_DIZ_INFO>";
    // Built front and back at once: the closing tags are appended, not put in front one by one.
    const std::string open = "<Program_Info>";
    const std::string close = "</Program_Info>";
    std::string deep = "<XML_DIZ_INFO>";
    std::size_t depth = 0;
    // Opens a level only if its closing tag, every earlier closing tag and the 15-character
    // "</XML_DIZ_INFO>" still fit, with 16 bytes to spare. The finished text then stays just under
    // MaxPadBytes.
    while (deep.size() + (depth + 1) * close.size() + 15 < MaxPadBytes - 16) {
        deep += open;
        ++depth;
    }
    for (std::size_t i = 0; i < depth; ++i) {
        deep += close;
    }
    deep += "</XML_DIZ_INFO>";
    // Files of more elements than a PAD file has are refused before they are parsed.
    const std::string tooMany = "error: the file holds more than " +
                                std::to_string(MaxPadElements) +
                                " elements; no PAD file has that many";
    const struct {
        const char* name;
        std::string text;
        std::string programName;
        bool refused;
    } cases[] = {
        {"a long name with as many children as allowed", withChildren(MaxPadElements - 4),
         "Still read", false},
        {"a long name with 60,000 children (370 KB)", withChildren(60000), "", true},
        {"a long name with a million children (4 MiB)",
         withChildren((MaxPadBytes - 2 * longName.size() - 200) / 4), "", true},
        {"a million names under the root", wide, "", true},
        {"nested as deep as 4 MiB goes", deep, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case must fit under the size cap, so that what refuses it is the element count and
        // not the file size.
        ASSERT_LE(c.text.size(), MaxPadBytes);
        const Cost cost = CheckInChild(c.text);
        EXPECT_EQ(cost.ProgramName, c.programName);
        if (c.refused) {
            // The child reports only the name, so the refusal message is checked again here, in
            // the test's own process.
            EXPECT_EQ(Lines(CheckPadFile(c.text, Address)), std::vector<std::string>{tooMany});
        }
        // A negative peak means the child reported nothing, and the cost checks below would then
        // mean nothing.
        ASSERT_GE(cost.PeakKb, 0);
#if !defined(__SANITIZE_ADDRESS__)
        // (An instrumented build is slower and larger by its own measure.)
        EXPECT_LT(cost.CpuSeconds, 1.0);
        // 64 * 1024 KiB is the 64 MB of added peak memory allowed for each file.
        EXPECT_LT(cost.PeakKb, 64 * 1024);
#endif
    }
}

} // namespace
} // namespace brevlon
