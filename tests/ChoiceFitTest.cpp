// A site's own choices fitted from the PAD file of each run: category trees and optgroups in two
// languages, license selects and radios, system boxes and language selects, judged by what the
// site received.
#include "forms/ChoiceFit.h"

#include "FormSite.h"
#include "PhpSites.h"
#include "forms/FormData.h"
#include "forms/HtmlPage.h"
#include "forms/SiteLearning.h"
#include "http/HttpClient.h"
#include "pad/PadValues.h"
#include "sites/FormFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brevlon {
namespace {

using test::FormSiteEntry;
using test::PhpSitesTest;
using test::SubmitFormSite;

// The fields of the PAD file in tests/pad that `parameters` use.
std::shared_ptr<const PadValues> PadOf(const std::string& file, const std::string& parameters) {
    // The file is opened in binary so the PAD bytes reach ReadPadValues unchanged; a missing file
    // leaves the stream failed and the text empty, and nothing is thrown here.
    std::ifstream in(std::string(BREVLON_TESTS_DIR) + "/pad/" + file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    auto values = std::make_shared<PadValues>();
    values->Fields = ReadPadValues(text, PlaceholderPaths(parameters));
    return values;
}

// Each site is learned once, and its entry run with two programs' PAD files: what each site
// received is what fits that program, and the entry keeps the site's fields, not one program's
// choices.
TEST_F(PhpSitesTest, ChoicesAreFittedToEachRunsPadFile) {
    // Every test here needs the fixture's PHP server; the ASSERT stops the test at once and prints
    // the server's output when it did not start.
    ASSERT_TRUE(php_.Ready()) << php_.Output();
    // Each site's `query` picks the page of fit.php, and `parameters` is the exact string learning
    // must produce, with fit: placeholders for choices and pad: placeholders for plain fields.
    struct Site {
        std::string query;
        std::string parameters; // as learned
    };
    // The "de" site has one checkbox per system, each with its own fit:os placeholder, so one PAD
    // value can tick several boxes: utility-shareware ticks os_win and os_linux there.
    const std::vector<Site> sites{
        {"en", "padurl=<%padurl%>&website_url=<%pad:Company_Info/"
               "Company_WebSite_URL%>&category=<%fit:category%>&license=<%fit:license%>&os[]=<%fit:"
               "os%>&lang[]=<%fit:language%>&shortdesc=<%fit:desc%>&desc=<%fit:desc%>"},
        {"de", "pad_url=<%padurl%>&kategorie=<%fit:category%>&lizenz=<%fit:license%>&os_win=<%"
               "fit:os%>&os_linux=<%fit:os%>&os_mac=<%fit:os%>&sprache=<%fit:language%>&kurz=<%fit:"
               "desc%>&beschreibung=<%fit:desc%>"},
        {"free", "padurl=<%padurl%>&license=<%fit:license%>"},
    };
    struct Run {
        std::string pad;
        std::string site;
        std::vector<std::string> received; // pieces of the line the site recorded
        std::string error;                 // the row's error when nothing was sent
    };
    // The same PAD file gives category "53" and license "2" on the en site but "w2" and "s" on the
    // de site, because each site offers its own option values. The shareware file on the free site
    // must be refused, while the freeware file passes with "fw".
    const std::vector<Run> runs{
        {"utility-shareware.xml",
         "en",
         {R"("website_url":"http:\/\/tools.example.com","category":"53")", R"("license":"2")",
          R"("os":["xp","w7","lin"])", R"("lang":["English","German"])",
          R"("shortdesc":"A sample tool for the tests","desc":"A sample tool for the tests, described in a few more words, and then some.")"},
         ""},
        {"utility-shareware.xml",
         "de",
         {R"("kategorie":"w2","lizenz":"s","os_win":"1","os_linux":"1","sprache":"en")",
          R"("kurz":"Ein Beispielwerkzeug","beschreibung":"Ein Beispielwerkzeug zum Testen, in ein paar Worten mehr beschrieben.")"},
         ""},
        {"utility-shareware.xml", "free", {}, "The site takes freeware only"},
        {"puzzle-freeware.xml",
         "en",
         {R"("category":"32")", R"("license":"1")", R"("os":["mac"])",
          R"("lang":["English","French"])",
          R"("shortdesc":"A sample tool for the tests","desc":"A sample tool for the tests, described in a few more words, and then some.")"},
         ""},
        {"puzzle-freeware.xml",
         "de",
         {R"("kategorie":"s2","lizenz":"f","os_mac":"1","sprache":"en")",
          R"("kurz":"A sample tool","beschreibung":"A sample tool for the tests, described in a few more words.")"},
         ""},
        {"puzzle-freeware.xml", "free", {R"("license":"fw")"}, ""},
    };
    // Maps each site query to its learned Parameters, so every run reuses one learning per site
    // instead of learning it again.
    std::map<std::string, std::string> learned;
    for (const Site& site : sites) {
        HttpClient client(HttpOptions{});
        const std::string url = Url("/fit.php?site=" + site.query);
        const std::string bytes = SendForPage(client, {"GET", url, "", ""}, {});
        const LearnedSite entry = LearnSite(ReadHtmlPage(bytes, client.ContentType(), url));
        EXPECT_EQ(entry.Parameters, site.parameters) << site.query;
        // Only the "de" page has a required field, agb. It is reported in MustFill and counted as
        // one agreement, but it is kept out of Parameters.
        EXPECT_EQ(entry.MustFill,
                  site.query == "de" ? std::vector<std::string>{"agb"} : std::vector<std::string>{})
            << site.query;
        // The terms are the author's to accept, named in the site's words, never ticked.
        const std::string text = EntryText(entry, 1, "Thank you");
        // EntryText renders the entry as site 1 with "Thank you" as its success text; the note
        // asking the author to agree must appear exactly when the site is "de".
        EXPECT_EQ(text.find("; the site asks you to agree: \"Ich akzeptiere die "
                            "Nutzungsbedingungen\" (never ticked unasked: add agb=ja to "
                            "site1parameters to agree)") != std::string::npos,
                  site.query == "de")
            << text;
        EXPECT_EQ(entry.Parameters.find("agb"), std::string::npos);
        EXPECT_EQ(entry.Agreements.size(), site.query == "de" ? 1u : 0u) << text;
        learned[site.query] = entry.Parameters;
    }
    // The count of newlines already seen in Received(): each successful run must add exactly one
    // line, and a refused run must add none.
    std::size_t lines = 0;
    for (const Run& run : runs) {
        // The entry is built from what was learned, not from the Site table, so the runs exercise
        // the learned parameters themselves.
        FormSiteEntry entry(Url("/fit.php?site=" + run.site), "", learned[run.site]);
        // The PAD is attached after construction because PadOf needs the entry's parameters to
        // choose which fields to read.
        entry.Pad = PadOf(run.pad, entry.Parameters);
        const auto outcome = SubmitFormSite(entry);
        const std::string received = Received();
        const std::size_t count =
            static_cast<std::size_t>(std::count(received.begin(), received.end(), '\n'));
        const std::string what = run.pad + " on " + run.site;
        // A run with an expected error must fail with exactly that message before posting, so the
        // line count stays where it was.
        if (!run.error.empty()) {
            EXPECT_FALSE(outcome.Success) << what;
            EXPECT_EQ(outcome.Error, run.error) << what;
            EXPECT_EQ(count, lines) << what << ": nothing is sent";
            continue;
        }
        EXPECT_TRUE(outcome.Success) << what << ": " << outcome.Error << outcome.NeedsYou;
        EXPECT_EQ(received.find("agb"), std::string::npos) << what;
        ASSERT_EQ(count, lines + 1) << what;
        lines = count;
        // The log ends with '\n', so searching back from size()-2 skips that last newline and
        // finds the one before the last line. For "a\nb\n", size 4, rfind('\n', 2) is 1 and
        // substr(2) is "b\n". With a single line rfind gives npos, npos+1 wraps to 0, and the
        // whole text is taken.
        const std::string line = received.substr(received.rfind('\n', received.size() - 2) + 1);
        for (const std::string& piece : run.received) {
            EXPECT_NE(line.find(piece), std::string::npos) << what << ": " << piece << "\n" << line;
        }
    }
}

// The front page's newsletter, comment and search forms are not taken for a submission form,
// whatever their "Website" is called: learning follows the link to the submission page, and a
// page with only such forms says what they are.
TEST_F(PhpSitesTest, CommentFormsArePassedOverForTheSubmissionPage) {
    ASSERT_TRUE(php_.Ready()) << php_.Output();
    HttpClient client(HttpOptions{});
    // The search starts at the front page and visits at most MaxPagesPerSite pages; found.Why
    // carries the reason when no form is found.
    const FoundForm found = FindSubmissionForm(client, Url("/front.php"), MaxPagesPerSite);
    ASSERT_TRUE(found.Site) << found.Why;
    EXPECT_EQ(found.Site->Form, Url("/fit.php?site=en"));
    // Only the first field is checked here; the full en parameters are checked in the test above.
    EXPECT_TRUE(found.Site->Parameters.starts_with("padurl=<%padurl%>&")) << found.Site->Parameters;
    HttpClient again(HttpOptions{});
    const FoundForm only = FindSubmissionForm(again, Url("/front.php?only=1"), MaxPagesPerSite);
    // With only=1 the front page serves only the newsletter, comment and search forms, so no Site
    // is found and Why must name each form's kind.
    EXPECT_FALSE(only.Site);
    EXPECT_NE(only.Why.find("the page's forms are a newsletter form, a comment form and a search "
                            "form"),
              std::string::npos)
        << only.Why;
}

} // namespace
} // namespace brevlon

namespace brevlon {
namespace {

// The option each PAD value fits, among options in several languages; -1: none fits.
TEST(ChoiceFit, OptionsAreReadInTheSitesLanguage) {
    // In a Case, `fitted` holds indices into `options`, not option values. For the French
    // category, index 2 is "Gestion de fichiers", and the empty-valued prompt at index 0 is passed
    // over.
    struct Case {
        std::string kind;
        std::string padValue;
        std::vector<ChoiceOption> options;
        bool several;
        std::vector<std::size_t> fitted; // empty: FitError
    };
    // "WinVista,Win7 x32" fits indices 0 and 2, because "Windows XP/Vista/7" and "Windows (all)"
    // cover it while "Windows 10" and "Linux" do not. "Linux" against only Windows and macOS
    // options must throw.
    const std::vector<Case> cases{
        {"category",
         "System Utilities::File & Disk Management",
         {{"", "Choisissez", ""},
          {"1", "Jeux de réflexion", "Jeux"},
          {"2", "Gestion de fichiers", "Utilitaires"},
          {"3", "Sauvegarde", "Utilitaires"}},
         false,
         {2}},
        {"category",
         "System Utilities::File & Disk Management",
         {{"1", "Игры", "Игры"}, {"2", "Файловые менеджеры", "Утилиты"}},
         false,
         {1}},
        {"category",
         "Games & Entertainment::Puzzle & Word Games",
         {{"u", "Utilidades", ""},
          {"j", "Juegos > Rompecabezas", ""},
          {"a", "Juegos > Acción", ""}},
         false,
         {1}},
        {"category",
         "Business::Accounting & Finance",
         {{"1", "Games", ""}, {"2", "Arcade", ""}},
         false,
         {}},
        {"license", "Shareware", {{"a", "Free", ""}, {"b", "Free to try", ""}}, false, {1}},
        {"license", "Demo", {{"a", "Freeware", ""}, {"b", "Shareware", ""}}, false, {}},
        {"os",
         "WinVista,Win7 x32",
         {{"a", "Windows XP/Vista/7", ""},
          {"b", "Windows 10", ""},
          {"c", "Windows (all)", ""},
          {"d", "Linux", ""}},
         true,
         {0, 2}},
        {"os", "Linux", {{"a", "Windows", ""}, {"b", "macOS", ""}}, true, {}},
        {"language",
         "German,Russian",
         {{"en", "English", ""}, {"de", "Deutsch", ""}, {"ru", "Русский", ""}},
         true,
         {1, 2}},
        {"language", "French", {{"fr", "fr", ""}, {"es", "es", ""}}, false, {0}},
    };
    for (const Case& c : cases) {
        PadValues pad;
        // FitPaths(kind) lists the PAD paths that a kind reads; the value goes under the first
        // path, and .at(0) throws if the kind has none.
        pad.Fields[FitPaths(c.kind).at(0)] = c.padValue;
        Choice choice;
        choice.Options = c.options;
        choice.Several = c.several;
        const std::string what = c.kind + " " + c.padValue;
        if (c.fitted.empty()) {
            EXPECT_THROW(FitChoice(c.kind, choice, pad), FitError) << what;
        } else {
            // Vector equality also compares order, so a fit with several choices must come back in
            // option order, for example {1, 2} for German and Russian.
            EXPECT_EQ(FitChoice(c.kind, choice, pad), c.fitted) << what;
        }
    }
}

} // namespace
} // namespace brevlon
