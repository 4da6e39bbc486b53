// Fitting a site's choices to a PAD file by the words of its options, in the languages download
// sites are written in.
#include "forms/ChoiceFit.h"

#include "text/Text.h"

#include <algorithm>
#include <array>
#include <set>

namespace brevlon {

namespace {

// `text` lower-cased for comparing words: ASCII, Latin-1 letters and Cyrillic.
std::string Folded(std::string_view text) {
    // Lower-cases ASCII first, then walks the UTF-8 bytes in pairs and moves a capital's second
    // byte, and for some Cyrillic letters its lead byte too, to the small letter's code. For
    // example, "À" (C3 80) becomes C3 A0, "à". A continuation byte is never C3 or D0, so a byte
    // already changed is never read again as a lead.
    std::string out = LowerAscii(text);
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        auto lead = static_cast<unsigned char>(out[i]);
        auto next = static_cast<unsigned char>(out[i + 1]);
        // Covers the capitals of the Latin-1 block, except the one code in that range that is left
        // as it is.
        if (lead == 0xc3 && next >= 0x80 && next <= 0x9e && next != 0x97) {
            out[i + 1] = static_cast<char>(next + 0x20); // À..Þ
        } else if (lead == 0xd0 && next >= 0x90 && next <= 0x9f) {
            out[i + 1] = static_cast<char>(next + 0x20); // А..П
        } else if (lead == 0xd0 && next >= 0xa0 && next <= 0xaf) {
            // For these capitals the small letter has a different lead byte, so both bytes change:
            // D0 A0 becomes D1 80.
            out[i] = static_cast<char>(0xd1); // Р..Я
            out[i + 1] = static_cast<char>(next - 0x20);
        } else if (lead == 0xd0 && next == 0x81) {
            out[i] = static_cast<char>(0xd1); // Ё
            out[i + 1] = static_cast<char>(0x91);
        }
    }
    return out;
}

// Any byte of 0x80 or more counts as a letter, so each byte of a non-ASCII character joins a word.
// Digits count as letters too.
bool Letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Whether the folded `text` holds `stem` at the start of a word, or anywhere for a stem long
// enough to stand inside a compound ("Dateiverwaltung").
bool HasStem(std::string_view text, std::string_view stem) {
    for (std::size_t at = text.find(stem); at != std::string_view::npos;
         at = text.find(stem, at + 1)) {
        // The stem's length is in bytes, so a three-letter Cyrillic stem such as "дом" (6 bytes)
        // matches inside any word. A short stem needs a word start: "cat" does not match in
        // "education", because "u" precedes it.
        if (at == 0 || !Letter(text[at - 1]) || stem.size() >= 6) {
            return true;
        }
    }
    return false;
}

// A table's rows: the first word names the row, "|" parts are its stems in several languages.
using WordTable = std::vector<std::vector<std::string>>;

// Splits each row at "|" into its stems, keeping their order. The first stem is the row's own
// name, which LicenseList shows in messages.
WordTable ReadTable(std::initializer_list<const char*> rows) {
    WordTable table;
    for (const std::string_view row : rows) {
        std::vector<std::string>& stems = table.emplace_back();
        // The loop runs up to and including the end, so the text after the last "|" becomes the
        // row's last stem.
        for (std::size_t at = 0; at <= row.size();) {
            const std::size_t bar = std::min(row.find('|', at), row.size());
            stems.emplace_back(row.substr(at, bar - at));
            at = bar + 1;
        }
    }
    return table;
}

// The rows of `table` that `text` names, by index.
std::set<std::size_t> RowsNamed(const WordTable& table, std::string_view text) {
    // The text is folded once, here. The stems are written in small letters already, so they are
    // not folded.
    const std::string folded = Folded(text);
    std::set<std::size_t> rows;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (std::any_of(table[i].begin(), table[i].end(),
                        [&](const std::string& stem) { return HasStem(folded, stem); })) {
            rows.insert(i);
        }
    }
    return rows;
}

// The words of the PAD category list, as English, German, French, Spanish, Italian and Russian
// sites write them.
const WordTable& CategoryWords() {
    // Built once, on first use, and kept for the program's life. Adjacent string literals join
    // into one row, as in the screen saver and utility rows.
    static const WordTable table = ReadTable({
        "audio|sound|musi|klang|sonido|suono|звук|музык|аудио",
        "multimedia|мультимеди|medien|média",
        "video|vidéo|film|видео",
        "business|geschäft|gewerb|affaires|entreprise|negocio|empresa|aziend|бизнес",
        "financ|accounting|buchhalt|comptab|contab|finanz|финанс|бухгалт",
        "office|büro|bureau|oficina|ufficio|офис",
        "database|datenbank|données|datos|dati|баз данн",
        "calculat|rechner|calcul|калькул",
        "develop|programmier|entwickl|développ|desarroll|svilupp|разработ|программир|coding",
        "communicat|kommunikat|comunica|коммуника",
        "mail|email|courriel|correo|почт",
        "chat|messag|messenger|мессендж|чат",
        "internet|online|интернет",
        "browser|navigat|navegador|браузер",
        "network|netzwerk|réseau|reseau|redes|rete|сетев|сеть",
        "server|serveur|servidor|сервер",
        "download|herunterl|téléchar|telechar|descarg|scaric|загруз",
        "secur|sicherheit|sécurité|seguridad|sicurezza|безопас|privacy|datenschutz|privé",
        "game|spiel|jeu|juego|gioc|игр",
        "puzzle|denkspiel|rätsel|raetsel|casse-t|rompecabez|rompicapo|головолом",
        "arcade|аркад",
        "strateg|стратег",
        "sport|спорт",
        "kid|kinder|enfant|niño|bambin|дет",
        "entertain|unterhalt|divertis|entreten|intratten|развлеч",
        "graphic|grafik|graphi|gráfic|grafic|графи|imag|bilder|bildbearb|изображ|photo|foto|фото",
        "educat|bildung|lern|éducat|educac|educaz|образов|обучен|teach|school|schul|école|escuel",
        "scien|wissensch|cienci|scienz|наук|math",
        "home|haus|maison|casa|дом|hobby|hobbies|freizeit|loisir",
        "desktop|escritorio|scrivania|рабоч|wallpaper|hintergr|fond d|обои|theme",
        "screen saver|screensaver|bildschirmschoner|écran de veille|salvapantalla|salvaschermo|"
        "заставк",
        "utilit|tool|werkzeug|dienstprogramm|hilfsprogramm|outil|herramient|strument|"
        "утилит|инструмент",
        "system|système|systeme|sistema|систем",
        "file|datei|fichier|archivo|файл|document|dokument",
        "disk|disc|festplatt|disque|disco|диск|drive|laufwerk",
        "manag|verwalt|gestion|gestión|управлен|менеджер|organi",
        "backup|sicherung|sauvegard|respaldo|резерв",
        "compress|kompr|zip|archiv|архив",
        "editor|éditeur|editeur|редактор",
        "text|texte|texto|testo|текст",
        "clock|uhr|horloge|reloj|orolog|часы|time|zeit|calendar|kalender|calendrier|calendari|"
        "календар",
        "print|druck|impri|stamp|печат",
        "dictionar|wörterbuch|dictionnaire|diccionario|dizionario|словар|translat|übersetz|"
        "tradu|перевод",
        "other|sonstig|andere|divers|autre|otro|otra|altro|altri|misc|проч|разн|друг",
    });
    return table;
}

const WordTable& LicenseWords() {
    // Row order matters here: LicenseList names a row by its first word, and LicenseOf keeps the
    // earlier row when two stems are equally long.
    static const WordTable table = ReadTable({
        "shareware|free to try|free trial|trial|try before|testversion|partagiciel|prueba|prova|"
        "условно|пробн",
        "freeware|free|kostenlos|gratuit|gratis|бесплатн",
        "adware|ad-supported|werbefinanziert",
        "demo|демо",
        "commercial|kommerziell|comercial|commerciale|коммерч|payware|paid|kaufversion",
        "data only|data|daten|données|datos|dati|данные",
    });
    return table;
}

const WordTable& LanguageWords() {
    // The first 13 rows must stay in the order of LanguageCodes. FitList matches codes by row
    // index, and the last row, multilingual, has no code.
    static const WordTable table = ReadTable({
        "english|englisch|anglais|inglés|ingles|inglese|английск",
        "german|deutsch|allemand|alemán|aleman|tedesco|немецк",
        "french|französisch|franzosisch|français|francais|francés|frances|francese|французск",
        "spanish|spanisch|espagnol|español|espanol|spagnolo|испанск",
        "italian|italienisch|italien|italiano|итальянск",
        "russian|russisch|russe|ruso|russo|русск",
        "portuguese|portugiesisch|portugais|portugués|portoghese|португальск",
        "dutch|niederländisch|néerlandais|neerlandais|holandés|olandese|нидерландск|голландск",
        "polish|polnisch|polonais|polaco|polacco|польск",
        "japanese|japanisch|japonais|japonés|giapponese|японск",
        "chinese|chinesisch|chinois|chino|cinese|китайск",
        "czech|tschechisch|tchèque|checo|ceco|чешск",
        "swedish|schwedisch|suédois|sueco|svedese|шведск",
        "multilingual|mehrsprachig|multilingue|multilingüe|многоязыч",
    });
    return table;
}

// ISO codes of LanguageWords' rows, for options whose values are codes.
constexpr std::array<std::string_view, 13> LanguageCodes{"en", "de", "fr", "es", "it", "ru", "pt",
                                                         "nl", "pl", "ja", "zh", "cs", "sv"};

// Systems as sites and PAD files name them: "WinXP", "Windows XP/Vista/7", "Mac OS X", "Linux".
// Windows versions come as "win:xp"; Windows itself as "win".
std::set<std::string> SystemsNamed(std::string_view text) {
    // Tokens that may follow a Windows token and still count as its version. "8.1" stays one
    // token, because a dot inside a token is kept.
    static const std::set<std::string_view> versions{
        "xp", "vista", "7",  "8",    "8.1",  "10",   "11",   "2000", "2k",   "98",
        "95", "me",    "nt", "2003", "2008", "2012", "2016", "2019", "2022", "server"};
    static const std::set<std::string_view> ignored{"x32", "x64", "32", "64", "bit", "and",
                                                    "or",  "und", "et", "y",  "e"};
    const std::string folded = Folded(text);
    std::vector<std::string> tokens;
    std::string token;
    // The added space ends the last token, so it is pushed like the others.
    for (const char c : folded + " ") {
        // A dot joins a token only after its first character, so a leading dot is dropped. A
        // hyphen always ends a token.
        if (Letter(c) || (c == '.' && !token.empty())) {
            token += c;
        } else if (!token.empty()) {
            tokens.push_back(std::move(token));
            token.clear();
        }
    }
    std::set<std::string> systems;
    bool windows = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        std::string t = tokens[i];
        // "WinXP" folds to "winxp" and counts as Windows with "xp" left over. "wind…" and "wine…"
        // are excluded, so words like "window" or "wine" are not read as Windows.
        if (t == "windows" || t == "win" ||
            (t.starts_with("win") && t.size() > 3 && !t.starts_with("wind") &&
             !t.starts_with("wine"))) {
            windows = true;
            systems.insert("win");
            // Whatever follows the prefix is read as a version in the same token. "windows" alone
            // leaves nothing, so only "win" is recorded. For "Windows XP/Vista/7", the tokens xp,
            // vista and 7 then give win:xp, win:vista and win:7.
            t = t.starts_with("windows") ? t.substr(7) : t.substr(3);
            if (t.empty()) {
                continue;
            }
        }
        // Once a Windows token is seen, versions, mobile words, ignored filler and "other" keep
        // the Windows context going. Any other token ends it, so a later "7" after "Linux" is no
        // Windows version.
        if (windows && versions.contains(t)) {
            systems.insert("win:" + t);
        } else if (windows && (t == "mobile" || t == "ce" || t == "phone")) {
            systems.insert("winmobile");
        } else if (windows && (ignored.contains(t) || t == "other")) {
        } else {
            windows = false;
            if (t == "linux" || t == "unix" || t == "android" || t == "java" || t == "palm" ||
                t == "symbian" || t == "blackberry") {
                systems.insert(t);
            } else if (t == "mac" || t == "macos" || t == "osx" || t == "macintosh" ||
                       (t == "os" && i + 1 < tokens.size() && tokens[i + 1] == "x")) {
                // For "Mac OS X", both "mac" and "os" (followed by "x") give "mac". The "x" itself
                // gives nothing.
                systems.insert("mac");
            } else if (t == "ios" || t == "iphone" || t == "ipad" || t == "ipod") {
                systems.insert("ios");
            } else if (t == "dos" || t == "ms-dos") {
                systems.insert("dos");
            }
        }
    }
    // A mobile Windows must not also fit plain Windows programs, so the bare family entry is
    // dropped.
    if (systems.contains("winmobile")) {
        systems.erase("win");
    }
    return systems;
}

bool WindowsVersion(const std::string& system) {
    return system.starts_with("win:");
}

// Whether an option naming `offered` fits a program for `wanted`: a family both name, a Windows
// version both name, or Windows without a version on either side.
bool SystemsFit(const std::set<std::string>& offered, const std::set<std::string>& wanted) {
    // Whether a set names any Windows version (an entry starting "win:").
    const auto versioned = [](const std::set<std::string>& systems) {
        return std::any_of(systems.begin(), systems.end(), WindowsVersion);
    };
    for (const std::string& system : offered) {
        if (system == "win") {
            // Bare Windows fits unless both sides name versions. In that case only a shared
            // "win:…" entry fits, which the other branch finds. Offered {win, win:xp} against
            // wanted {win, win:7} gives false; offered {win} against wanted {win, win:7} gives
            // true.
            if (wanted.contains("win") && (!versioned(offered) || !versioned(wanted))) {
                return true;
            }
        } else if (wanted.contains(system)) {
            return true;
        }
    }
    return false;
}

// A PAD field of `pad`, raising what a missing one means for a choice of `kind`.
const std::string& PadField(const PadValues& pad, std::string_view kind) {
    // The PAD path comes first in FitPaths' list for the kind. at(0) throws std::out_of_range when
    // that list is empty.
    const std::string path = FitPaths(kind).at(0);
    // An unavailable PAD file is reported as a placeholder problem before any field is looked up.
    if (!pad.Unavailable.empty()) {
        throw PlaceholderError("The PAD file's fields are not at hand (" + pad.Unavailable +
                               "), so the site's " + std::string(kind) + " cannot be chosen");
    }
    const auto found = pad.Fields.find(path);
    if (found == pad.Fields.end()) {
        throw FitError("The PAD file has no " + path + " to choose the site's " +
                           std::string(kind) + " by",
                       false);
    }
    // The reference points into pad.Fields, so it holds only while `pad` lives.
    return found->second;
}

// The PAD file's list ("English,German"; "WinXP, Linux") as its entries.
std::vector<std::string> PadList(std::string_view text) {
    std::vector<std::string> entries;
    for (std::size_t at = 0; at <= text.size();) {
        // Entries are trimmed, and empty ones are dropped: "English,,German " gives two entries.
        const std::size_t comma = std::min(text.find(',', at), text.size());
        if (const std::string_view entry = TrimBlanks(text.substr(at, comma - at));
            !entry.empty()) {
            entries.emplace_back(entry);
        }
        at = comma + 1;
    }
    return entries;
}

// The rows of a word table an option names: by its text, else by its value.
std::set<std::size_t> OptionRows(const WordTable& table, const ChoiceOption& option) {
    // The value is only consulted when the visible text names no row. Codes like "3" or "sw"
    // therefore do not compete with a readable text.
    std::set<std::size_t> rows = RowsNamed(table, option.Text);
    return rows.empty() ? RowsNamed(table, option.Value) : rows;
}

// The license row an option is: the one whose word it holds is the longest ("free to try" is
// not "free"); table.size() when none.
std::size_t LicenseOf(const ChoiceOption& option) {
    const WordTable& table = LicenseWords();
    std::size_t best = table.size();
    std::size_t longest = 0;
    // The value is searched only when the text matched no stem; the break below stops the loop
    // otherwise. "longest" is still 0 when the value is tried.
    for (const std::string* text : {&option.Text, &option.Value}) {
        const std::string folded = Folded(*text);
        for (std::size_t row = 0; row < table.size(); ++row) {
            for (const std::string& stem : table[row]) {
                // A strict greater-than means a stem only as long as the best one found never
                // replaces it. "Free to try" matches "free to try" (11) in row 0 and "free" (4) in
                // row 1, and row 0 wins.
                if (stem.size() > longest && HasStem(folded, stem)) {
                    longest = stem.size();
                    best = row;
                }
            }
        }
        if (best != table.size()) {
            break;
        }
    }
    return best;
}

// The type names of licenses, as a site's refusal names them.
std::string LicenseList(const std::vector<std::size_t>& rows) {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            // Lists as "a, b and c": for rows {0, 1, 4} it gives "shareware, freeware and
            // commercial".
            out += i + 1 == rows.size() ? " and " : ", ";
        }
        out += LicenseWords()[rows[i]].front();
    }
    return out;
}

std::vector<std::size_t> FitLicense(const Choice& choice, const PadValues& pad) {
    const std::string& type = PadField(pad, "license");
    // The PAD type can name several rows. "Free to try" names row 0 and also row 1, because "free"
    // starts the text. The first option in page order whose own license is any of them is chosen.
    const std::set<std::size_t> wanted = RowsNamed(LicenseWords(), type);
    std::vector<std::size_t> offered;
    for (std::size_t i = 0; i < choice.Options.size(); ++i) {
        const std::size_t row = LicenseOf(choice.Options[i]);
        // Options whose license cannot be read, such as a "please choose" entry, are skipped and
        // not listed in the refusal.
        if (row == LicenseWords().size()) {
            continue;
        }
        if (wanted.contains(row)) {
            return {i};
        }
        if (std::find(offered.begin(), offered.end(), row) == offered.end()) {
            offered.push_back(row);
        }
    }
    // Nothing on the site read as a license, so the message names only the PAD type. Otherwise it
    // names the licenses the site does take, each once, in page order.
    if (offered.empty()) {
        throw FitError("No license the site offers reads as " + type, false);
    }
    throw FitError("The site takes " + LicenseList(offered) + " only", true);
}

// Each option's score for a category: the words of the PAD file's subclass count most, in the
// option's own text more than in its group's; an option must name one of the words itself.
std::vector<std::size_t> FitCategory(const Choice& choice, const PadValues& pad) {
    const std::string& category = PadField(pad, "category");
    // A category like "Utilities::File & Disk Management" is split into its main part and its
    // subclass. Without "::", the whole text is the main part and the subclass names no rows.
    const std::size_t split = category.find("::");
    const WordTable& table = CategoryWords();
    const std::set<std::size_t> main = RowsNamed(table, category.substr(0, split));
    const std::set<std::size_t> sub = split == std::string::npos
                                          ? std::set<std::size_t>()
                                          : RowsNamed(table, category.substr(split + 2));
    int best = 0;
    int bestExtra = 0;
    std::size_t chosen = choice.Options.size();
    for (std::size_t i = 0; i < choice.Options.size(); ++i) {
        const ChoiceOption& option = choice.Options[i];
        if (option.Value.empty()) {
            continue; // "-- Select a category --"
        }
        int score = 0;
        int extra = 0;
        for (const std::size_t row : RowsNamed(table, option.Text)) {
            // A row in both the subclass and the main part weighs 3. A row the option names
            // outside both is counted as extra, which only breaks ties.
            const int weight = sub.contains(row) ? 3 : main.contains(row) ? 2 : 0;
            score += weight;
            extra += weight == 0 ? 1 : 0;
        }
        // An option that names none of the wanted rows itself is dropped, however well its group
        // fits. For "Utilities::File & Disk Management", "File Managers" scores 3+3=6 and "Disk
        // Utilities" 3+2=5, so the first one wins.
        if (score == 0) {
            continue;
        }
        // Each group row in the main part or the subclass adds 2, less than a subclass word in the
        // option's own text.
        for (const std::size_t row : RowsNamed(table, option.Group)) {
            score += sub.contains(row) || main.contains(row) ? 2 : 0;
        }
        // On equal scores the option with fewer unrelated rows wins. On a full tie the earlier
        // option stays.
        if (score > best || (score == best && extra < bestExtra)) {
            best = score;
            bestExtra = extra;
            chosen = i;
        }
    }
    if (chosen == choice.Options.size()) {
        throw FitError("No category the site offers fits " + category, false);
    }
    return {chosen};
}

std::vector<std::size_t> FitList(std::string_view kind, const Choice& choice,
                                 const PadValues& pad) {
    // PAD entries keep their order: the outer loop below prefers earlier entries to earlier
    // options.
    const std::vector<std::string> wanted = PadList(PadField(pad, kind));
    // Whether option `i` fits entry `w` of the PAD file's list.
    const auto fits = [&](std::size_t i, const std::string& entry) {
        const ChoiceOption& option = choice.Options[i];
        // For systems, the option's text and value are read together, so either can carry the
        // system's name.
        if (kind == "os") {
            return SystemsFit(SystemsNamed(option.Text + " " + option.Value), SystemsNamed(entry));
        }
        // An entry like "German" is matched first against a value that is a code ("de"), trimmed
        // and lower-cased, and then against the languages the option's text or value names.
        const std::set<std::size_t> rows = RowsNamed(LanguageWords(), entry);
        if (std::any_of(rows.begin(), rows.end(), [&](std::size_t row) {
                // The multilingual row has no code, so this bound keeps it from indexing past
                // LanguageCodes.
                return row < LanguageCodes.size() &&
                       LowerAscii(TrimBlanks(option.Value)) == LanguageCodes[row];
            })) {
            return true;
        }
        const std::set<std::size_t> named = OptionRows(LanguageWords(), option);
        return std::any_of(rows.begin(), rows.end(),
                           [&](std::size_t row) { return named.contains(row); });
    };
    std::vector<std::size_t> chosen;
    // One option only: the first entry of the PAD file's list that the site offers.
    for (const std::string& entry : wanted) {
        // For a single choice with PAD "English,German", an "English" option is taken even when
        // "Deutsch" comes first on the page. Options with an empty value are never chosen.
        for (std::size_t i = 0; i < choice.Options.size(); ++i) {
            if (!choice.Options[i].Value.empty() && fits(i, entry) &&
                std::find(chosen.begin(), chosen.end(), i) == chosen.end()) {
                chosen.push_back(i);
                if (!choice.Several) {
                    return chosen;
                }
            }
        }
    }
    // A single checkbox may stay unchecked when nothing fits. Every other choice must get at least
    // one option.
    if (chosen.empty() && !(choice.Boxes && choice.Options.size() == 1)) {
        throw FitError(std::string(kind == "os" ? "No system" : "No language") +
                           " the site offers fits " + PadField(pad, kind),
                       false);
    }
    // Several entries may add options out of page order, so the list is sorted for FilledDataSet,
    // which counts in page order.
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

// The characters of UTF-8 `text`.
std::size_t Characters(std::string_view text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "äb" is 3 bytes and 2
    // characters.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

// The most characters a field's words allow: "max. 80 characters", "80 Zeichen"; 0 when none.
std::size_t LimitInWords(std::string_view words) {
    const std::string folded = Folded(words);
    for (std::size_t at = 0; at < folded.size(); ++at) {
        // Starts only at a number's first digit not glued to a word, since digits count as letters
        // too: "x80 chars" gives no limit.
        if (folded[at] < '0' || folded[at] > '9' || (at > 0 && Letter(folded[at - 1]))) {
            continue;
        }
        std::size_t end = at;
        std::size_t most = 0;
        // Stops reading digits once the value reaches 100000. Digits left over after that are
        // skipped, because each is preceded by a digit.
        while (end < folded.size() && folded[end] >= '0' && folded[end] <= '9' && most < 100000) {
            most = most * 10 + static_cast<std::size_t>(folded[end++] - '0');
        }
        // Spaces and hyphens may stand between number and unit: "80-Zeichen" folds to "80-zeichen"
        // and gives 80.
        while (end < folded.size() && (folded[end] == ' ' || folded[end] == '-')) {
            ++end;
        }
        const std::string_view unit = std::string_view(folded).substr(end);
        for (const char* word : {"char", "zeichen", "caract", "carác", "carac", "символ", "letter",
                                 "buchstab", "знак"}) {
            if (unit.starts_with(word) && most > 0) {
                return most;
            }
        }
        // A number without a unit word is passed over. In "2 parts, 80 chars", 2 is skipped and 80
        // is returned.
        at = end;
    }
    return 0;
}

// The PAD file's description for the field `name` of `form`: the longest that fits its
// maxlength (or the length its label names), never one cut; without a limit, the 250-character
// one. In the form's language when the PAD file has descriptions in it, else in English.
std::string FittingDescription(const HtmlForm& form, const std::string& name,
                               const PadValues& pad) {
    if (!pad.Unavailable.empty()) {
        throw PlaceholderError("The PAD file's fields are not at hand (" + pad.Unavailable +
                               "), so " + name + " cannot be filled in");
    }
    // Only the first control with this name sets the limit. A maxlength overrides any number in
    // its label or placeholder.
    std::size_t limit = 0;
    for (const FormControl& c : form.Controls) {
        if (c.Name == name) {
            limit = c.MaxLength != 0
                        ? c.MaxLength
                        : LimitInWords((c.Label != nullptr ? *c.Label : std::string()) + " " +
                                       c.Placeholder);
            break;
        }
    }
    std::string_view language = "English";
    // Only the first two letters of the form's language are compared ("de-DE" as "de"). The loop
    // does not stop, so a later matching entry overrides an earlier one.
    const std::string_view code = std::string_view(form.Language).substr(0, 2);
    for (std::size_t i = 0; i < DescriptionLanguageCodes.size(); ++i) {
        const std::string prefix =
            "Program_Descriptions/" + std::string(DescriptionLanguages[i]) + "/Char_Desc_";
        // A language counts only when the PAD file holds at least one description size in it.
        // Otherwise English stays.
        if (code == DescriptionLanguageCodes[i] &&
            std::any_of(DescriptionSizes.begin(), DescriptionSizes.end(), [&](auto size) {
                return pad.Fields.contains(prefix + std::string(size));
            })) {
            language = DescriptionLanguages[i];
        }
    }
    const std::string prefix = "Program_Descriptions/" + std::string(language) + "/Char_Desc_";
    // With no limit, only the 250-character description is taken; a missing one is an error, not a
    // fall back to another size.
    if (limit == 0) {
        if (const auto found = pad.Fields.find(prefix + "250"); found != pad.Fields.end()) {
            return found->second;
        }
        throw FitError("The PAD file has no " + prefix + "250", false);
    }
    // The longest that the limit names ("80 characters": Char_Desc_80), then any that fits.
    for (const bool named : {true, false}) {
        // Walks DescriptionSizes from its last entry to its first and returns the first that fits.
        // Texts are measured in characters, not bytes.
        for (auto size = DescriptionSizes.rbegin(); size != DescriptionSizes.rend(); ++size) {
            const auto found = pad.Fields.find(prefix + std::string(*size));
            // In the first pass the size's own number must also be within the limit. With limit
            // 100, a Char_Desc_250 text of 95 characters is passed over for a Char_Desc_80 of at
            // most 100 characters. Only when no such one fits does the second pass take it.
            if (found != pad.Fields.end() && Characters(found->second) <= limit &&
                (!named || std::stoul(std::string(*size)) <= limit)) {
                return found->second;
            }
        }
    }
    throw FitError("No description of the PAD file fits " + name + "'s " + std::to_string(limit) +
                       " characters",
                   false);
}

} // namespace

std::optional<Choice> ChoiceOf(const HtmlForm& form, std::string_view name) {
    Choice choice;
    bool found = false;
    for (const FormControl& c : form.Controls) {
        if (c.Name != name || c.Disabled) {
            continue;
        }
        // Every enabled control with this name adds its options in form order, and a select adds
        // all of its options. FilledDataSet relies on this order when it sets the options.
        if (c.Tag == "select") {
            for (std::size_t i = 0; i < c.Options.size(); ++i) {
                // Without an OptionText, an option's visible text is its value, and its group is
                // empty.
                const FormControl::OptionText* text =
                    i < c.OptionTexts.size() ? &c.OptionTexts[i] : nullptr;
                choice.Options.push_back(
                    {c.Options[i].first, text != nullptr ? text->Text : c.Options[i].first,
                     text != nullptr && text->Group != nullptr ? *text->Group : std::string()});
            }
            // With several controls of one name, Several ends as the last one set it.
            choice.Several = c.Multiple;
            found = true;
        } else if (c.Type == "checkbox" || c.Type == "radio") {
            // A box without a value is sent as "on", so that is its option's value.
            const std::string value = c.Value.empty() ? "on" : c.Value;
            choice.Options.push_back({value, c.Label != nullptr ? *c.Label : value, {}});
            // Only checkboxes allow several choices; radios sharing a name give one choice among
            // them.
            choice.Several = choice.Boxes = c.Type == "checkbox";
            found = true;
        }
    }
    return found ? std::optional<Choice>(std::move(choice)) : std::nullopt;
}

std::string ChoiceKindOf(const HtmlForm& form, std::string_view name) {
    const auto choice = ChoiceOf(form, name);
    if (!choice) {
        return {};
    }
    // Spaces around the name let a stem match at its start and its end.
    std::string words = " " + std::string(name) + " ";
    for (const FormControl& c : form.Controls) {
        // A lone box's label is its one option's text, so it is left out, and only the option
        // counts in the fallback below.
        if (c.Name == name && (c.Tag == "select" || choice->Options.size() > 1)) {
            words += c.Id + " " + (c.Label != nullptr ? *c.Label : std::string()) + " ";
        }
    }
    const std::string folded = Folded(words);
    const auto has = [&](std::initializer_list<const char*> stems) {
        return std::any_of(stems.begin(), stems.end(),
                           [&](const char* stem) { return HasStem(folded, stem); });
    };
    // The checks run in this order, so a name that matches several kinds takes the first. "cat_id"
    // is a category because "_" is no letter, so "cat" starts a word.
    if (has({"categ", "kategor", "catégor", "rubri", "категор", "cat", "catid", "cat_id"})) {
        return "category";
    }
    if (has({"licen", "lizenz", "лиценз", "prog_type", "program_type"})) {
        return "license";
    }
    // "os" must start a word (not inside "cost"), but it also matches at the start of a longer
    // word such as "osname".
    if (has({"os", "platform", "plattform", "plateforme", "plataforma", "piattaforma", "system",
             "système", "sistema", "операц", "платформ"})) {
        return "os";
    }
    if (has({"lang", "sprach", "langue", "idioma", "lingua", "язык"})) {
        return "language";
    }
    // Otherwise what most of its options read as.
    std::size_t systems = 0;
    // Counts the options that read as each kind. Systems are read from the option text only.
    std::size_t licenses = 0;
    std::size_t languages = 0;
    for (const ChoiceOption& option : choice->Options) {
        systems += SystemsNamed(option.Text).empty() ? 0 : 1;
        licenses += LicenseOf(option) == LicenseWords().size() ? 0 : 1;
        languages += OptionRows(LanguageWords(), option).empty() ? 0 : 1;
    }
    // Half is rounded up: 5 options need 3 of one kind. A license needs at least two options, so a
    // lone box reading "free" is not taken as a license.
    const std::size_t half = (choice->Options.size() + 1) / 2;
    if (systems >= half && systems > 0) {
        return "os";
    }
    if (licenses >= half && licenses > 1) {
        return "license";
    }
    if (languages >= half && languages > 0) {
        return "language";
    }
    return {};
}

std::vector<std::size_t> FitChoice(std::string_view kind, const Choice& choice,
                                   const PadValues& pad) {
    if (kind == "category") {
        return FitCategory(choice, pad);
    }
    if (kind == "license") {
        return FitLicense(choice, pad);
    }
    if (kind == "os" || kind == "language") {
        return FitList(kind, choice, pad);
    }
    throw FitError("No choice of the kind \"" + std::string(kind) + "\" is known", false);
}

FormFields FilledDataSet(const HtmlForm& form, const FormFields& pairs, const PadValues& pad) {
    // The fitted options are chosen in a copy of the form, so that they go as a browser sends
    // them: in the page's order, in place of what the page chose.
    HtmlForm fitted = form;
    FormFields filled;
    for (const auto& [name, value] : pairs) {
        // An empty kind means a plain value, and "desc" means a description. Any other kind is an
        // option list fitted by FitChoice.
        const std::string_view kind = FitKindOf(value);
        if (kind.empty()) {
            filled.emplace_back(name, FillPlaceholders(value, pad, true));
            continue;
        }
        if (kind == "desc") {
            filled.emplace_back(name, FittingDescription(form, name, pad));
            continue;
        }
        // Options are read from the original form, so each fitted field is looked up independently
        // of the others.
        const auto choice = ChoiceOf(form, name);
        if (!choice) {
            throw FitError("The form has no choice named " + name + " any more", false);
        }
        const std::vector<std::size_t> chosen = FitChoice(kind, *choice, pad);
        const auto isChosen = [&](std::size_t i) {
            return std::find(chosen.begin(), chosen.end(), i) != chosen.end();
        };
        // Disabled and non-choice controls are skipped here just as ChoiceOf skips them, so index
        // i means the same option in both.
        std::size_t option = 0; // counted as ChoiceOf counts them
        for (FormControl& c : fitted.Controls) {
            if (c.Name != name || c.Disabled) {
                continue;
            }
            if (c.Tag == "select") {
                // Every option of the name is set, so what the page had selected is cleared unless
                // it was chosen.
                for (auto& entry : c.Options) {
                    entry.second = isChosen(option++);
                }
            } else if (c.Type == "checkbox" || c.Type == "radio") {
                // For a single checkbox with nothing chosen, this leaves it unchecked.
                c.Checked = isChosen(option++);
            }
        }
    }
    // The data set comes from the fitted copy in the page's order, and the plain and description
    // values are applied over it afterwards.
    FormFields fields = DataSet(fitted);
    ApplyPairs(fields, filled);
    return fields;
}

} // namespace brevlon
