// Loading "sites.ini" into the site table.
#include "ini/SiteList.h"

#include "ini/IniFile.h"
#include "text/Text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace brevlon {

SiteList::SiteList()
    : rows_(1) {
    rows_[0][ColNr] = "Nr";
    rows_[0][ColSite] = "Site";
    rows_[0][ColSubmission] = "Submission";
}

namespace {

// The fields a site's keys name after "site<i>".
enum class Field {
    None,
    Url,
    Submit,
    Parameters,
    Success,
    Form,
    Confirm,
    Assist,
    Listing,
    MailTo,
    MailSubject,
    MailBody
};

bool SameLetters(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) {
            return false;
        }
    }
    return true;
}

// The site number and field of a key "site<i>url", "site<i>submit", "site<i>parameters",
// "site<i>succes", "site<i>form", "site<i>confirm", "site<i>assist", "site<i>listing",
// "site<i>mailto", "site<i>mailsubject" or "site<i>mailbody" (any letter case); 0 for any other
// key. Without a copy: a list of 100,000 sites has 400,000 keys.
int SiteNumber(std::string_view key, Field* field) {
    *field = Field::None;
    if (key.size() < 5 || !SameLetters(key.substr(0, 4), "site")) {
        return 0;
    }
    std::size_t end = 4;
    int number = 0;
    while (end < key.size() && key[end] >= '0' && key[end] <= '9' && number <= SiteList::MaxSites) {
        number = number * 10 + (key[end] - '0');
        ++end;
    }
    if (end == 4) {
        return 0;
    }
    const std::string_view rest = key.substr(end);
    static constexpr std::pair<std::string_view, Field> names[] = {
        {"url", Field::Url},
        {"submit", Field::Submit},
        {"parameters", Field::Parameters},
        {"succes", Field::Success},
        {"form", Field::Form},
        {"confirm", Field::Confirm},
        {"assist", Field::Assist},
        {"listing", Field::Listing},
        {"mailto", Field::MailTo},
        {"mailsubject", Field::MailSubject},
        {"mailbody", Field::MailBody}};
    for (const auto& [name, which] : names) {
        if (SameLetters(rest, name)) {
            *field = which;
            return number;
        }
    }
    return 0;
}

// Why the file `name` gives no list, from its scan and its sites count; empty when it gives
// one. `declaredEmpty` is set when the file says "sites=0".
std::string ProblemOf(const std::string& name, IniFile::ScanResult scan,
                      const std::optional<std::string>& sitesValue, int count,
                      bool& declaredEmpty) {
    if (scan == IniFile::ScanResult::Empty) {
        return name + " is missing, unreadable or empty";
    }
    if (scan == IniFile::ScanResult::NoSection) {
        return name + " has no [" + std::string(SiteList::Section) + "] section";
    }
    if (!sitesValue) {
        return name + " has no sites count";
    }
    if (count == 0 && TrimBlanks(*sitesValue) == "0") {
        declaredEmpty = true;
        return name + " lists no sites (sites=0)";
    }
    if (count <= 0 || count > SiteList::MaxSites) {
        return name + " has no valid sites count (sites=" + *sitesValue + ")";
    }
    return {};
}

} // namespace

// The site keys of a list as they are read: each site's row in the order its first key came,
// found by number through `slot`, so that a few sites numbered far apart take a few rows, not
// a table reaching the highest number.
struct SiteList::Reading {
    struct Site {
        Row Cells;
        SiteForm Form;
        std::uint16_t Set = 0; // the fields read so far: the first of a key written twice counts
    };
    std::vector<Site> Sites;
    std::vector<int> Slot; // by site number: 1 + its index in Sites, 0 for none

    void Put(int n, Field field, std::string_view value) {
        if (static_cast<std::size_t>(n) >= Slot.size()) {
            Slot.resize(static_cast<std::size_t>(n) + 1);
        }
        int& slot = Slot[static_cast<std::size_t>(n)];
        if (slot == 0) {
            Sites.emplace_back();
            slot = static_cast<int>(Sites.size());
        }
        Site& site = Sites[static_cast<std::size_t>(slot - 1)];
        const auto bit = static_cast<std::uint16_t>(1u << static_cast<int>(field));
        if ((site.Set & bit) != 0) {
            return;
        }
        site.Set |= bit;
        switch (field) {
        case Field::Url:
            site.Cells[ColSite] = value;
            break;
        case Field::Submit:
            site.Cells[ColSubmitUrl] = value;
            break;
        case Field::Parameters:
            site.Cells[ColParameters] = value;
            break;
        case Field::Success:
            site.Cells[ColSuccess] = value;
            break;
        case Field::Form:
            site.Form.Form = TrimBlanks(value);
            break;
        case Field::Confirm:
            site.Form.Confirm = value;
            break;
        case Field::Listing:
            site.Form.Listing = TrimBlanks(value);
            break;
        case Field::Assist:
            site.Form.Assist = TrimBlanks(value) == "1";
            break;
        case Field::MailTo:
            site.Form.MailTo = TrimBlanks(value);
            break;
        case Field::MailSubject:
            site.Form.MailSubject = value;
            break;
        case Field::MailBody:
            site.Form.MailBody = value;
            break;
        case Field::None:
            break;
        }
    }

    // The last site of the list: the last one up to `count` that has a key, before more than
    // MaxKeylessSites numbers without any have passed.
    int LastSite(int count) const {
        int last = 0;
        int keyless = 0;
        const int end = std::min<int>(count, static_cast<int>(Slot.size()) - 1);
        for (int n = 1; n <= end; ++n) {
            if (Slot[static_cast<std::size_t>(n)] != 0) {
                last = n;
            } else if (++keyless > MaxKeylessSites) {
                break;
            }
        }
        return last;
    }
};

SiteList SiteList::Load(const std::filesystem::path& file) {
    SiteList list;
    const std::string name = file.filename().string();
    // One pass over the file's lines, each site key straight into its site, with no index of the
    // file's keys: a list of 100,000 sites has 400,000 of them.
    std::optional<std::string> sitesValue;
    int count = 0;
    Reading reading;
    // Site keys read before the count, whose sites are not known to be wanted; kept aside, in
    // the file's order.
    struct Early {
        int Number;
        Field Which;
        std::string Value;
    };
    std::vector<Early> early;
    const IniFile::ScanResult scan =
        IniFile::ScanSection(file, Section, [&](std::string_view key, std::string_view value) {
            Field field = Field::None;
            const int n = SiteNumber(key, &field);
            if (n == 0) {
                if (!sitesValue && SameLetters(key, "sites")) {
                    sitesValue = value;
                    count = ParseIniInteger(value).value_or(0);
                }
                return;
            }
            if (!sitesValue) {
                early.push_back({n, field, std::string(value)});
            } else if (n <= count) {
                reading.Put(n, field, value);
            }
        });
    list.problem_ = ProblemOf(name, scan, sitesValue, count, list.declaredEmpty_);
    if (!list.problem_.empty()) {
        return list; // refused like a missing list
    }
    if (!early.empty()) {
        // They came first in the file, so they win over the same keys read after the count.
        for (Reading::Site& site : reading.Sites) {
            site.Set = 0;
        }
        for (const Early& key : early) {
            if (key.Number <= count) {
                reading.Put(key.Number, key.Which, key.Value);
            }
        }
    }
    list.Fill(reading, count, name);
    return list;
}

void SiteList::Fill(Reading& reading, int count, const std::string& name) {
    // A count far beyond what the file defines would make a run of that many error pages, and a
    // table of that many rows.
    const int last = reading.LastSite(count);
    if (last < count) {
        int defined = 0;
        for (std::size_t n = 1; n < reading.Slot.size() && n <= static_cast<std::size_t>(count);
             ++n) {
            defined += reading.Slot[n] != 0 ? 1 : 0;
        }
        warning_ = name + " claims " + std::to_string(count) + " sites but defines " +
                   std::to_string(defined) + "; " + std::to_string(last) + " are loaded";
        if (last == 0) {
            problem_ = warning_;
            return;
        }
    }
    rows_.resize(static_cast<std::size_t>(last) + 1);
    bool anyForm = false;
    for (int n = 1; n <= last; ++n) {
        Row& row = rows_[static_cast<std::size_t>(n)];
        row[ColNr] = std::to_string(n);
        const int slot = reading.Slot[static_cast<std::size_t>(n)];
        if (slot == 0) {
            continue;
        }
        Reading::Site& site = reading.Sites[static_cast<std::size_t>(slot - 1)];
        for (int column : {ColSite, ColSubmitUrl, ColParameters, ColSuccess}) {
            row[static_cast<std::size_t>(column)] =
                std::move(site.Cells[static_cast<std::size_t>(column)]);
        }
        const SiteForm& form = site.Form;
        if (!form.Form.empty() || !form.Confirm.empty() || form.Assist || !form.Listing.empty() ||
            !form.MailTo.empty() || !form.MailSubject.empty() || !form.MailBody.empty()) {
            if (!anyForm) {
                forms_.resize(rows_.size());
                anyForm = true;
            }
            forms_[static_cast<std::size_t>(n)] = std::move(site.Form);
        }
    }
    if (anyForm) {
        CheckMailKeys(name);
    }
}

namespace {

// Why a mail key's value cannot go into a message header; empty when it can.
std::string HeaderProblem(std::string_view value) {
    for (const char c : value) {
        if (c == '\r' || c == '\n') {
            return "holds a line break, which would go into the message's header";
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return "holds a control character, which would go into the message's header";
        }
    }
    return {};
}

// Why `address` is no single mail address ("local@host"); empty when it is one.
std::string AddressProblem(std::string_view address) {
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size() ||
        address.find_first_of(" \t<>,;\"()[]\\") != std::string_view::npos) {
        return "is no single mail address (name@host)";
    }
    return {};
}

} // namespace

void SiteList::CheckMailKeys(const std::string& name) {
    for (std::size_t row = 1; row < forms_.size(); ++row) {
        SiteForm& form = forms_[row];
        const std::string key = "site" + std::to_string(row);
        std::string problem;
        if (std::string why = HeaderProblem(form.MailTo); !why.empty()) {
            problem = key + "mailto " + why;
        } else if (std::string bad = HeaderProblem(form.MailSubject); !bad.empty()) {
            problem = key + "mailsubject " + bad;
        } else if (!form.MailTo.empty()) {
            if (std::string no = AddressProblem(form.MailTo); !no.empty()) {
                problem = key + "mailto " + no;
            }
        }
        if (problem.empty()) {
            continue;
        }
        form.MailProblem = "Refused: " + problem;
        form.MailTo.clear();
        form.MailSubject.clear();
        if (!form.ByMail(rows_[row][ColSubmitUrl])) {
            form.MailProblem.clear(); // the entry is not sent by mail: its mail keys are unused
        }
        warning_ += (warning_.empty() ? "" : "; ") + name + ": " + problem;
    }
}

const SiteForm& SiteList::FormOf(int row) const {
    static const SiteForm none;
    return row >= 0 && static_cast<std::size_t>(row) < forms_.size()
               ? forms_[static_cast<std::size_t>(row)]
               : none;
}

const std::string& SiteList::Cell(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount) {
        throw std::out_of_range("site table cell out of range");
    }
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void SiteList::SetCell(int row, int column, std::string text) {
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount) {
        throw std::out_of_range("site table cell out of range");
    }
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::move(text);
}

} // namespace brevlon
