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
enum class Field { None, Url, Submit, Parameters, Success, Form, Confirm, Assist, Listing };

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
// "site<i>succes", "site<i>form", "site<i>confirm", "site<i>assist" or "site<i>listing" (any
// letter case); 0 for
// any other key. Without a copy: a list of 100,000 sites has 400,000 keys.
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
        {"url", Field::Url},        {"submit", Field::Submit},  {"parameters", Field::Parameters},
        {"succes", Field::Success}, {"form", Field::Form},      {"confirm", Field::Confirm},
        {"assist", Field::Assist},  {"listing", Field::Listing}};
    for (const auto& [name, which] : names) {
        if (SameLetters(rest, name)) {
            *field = which;
            return number;
        }
    }
    return 0;
}

// One key's value, into the cell or the form entry of site `n` (`row`).
void StoreKey(SiteList::Row& row, std::vector<SiteForm>& forms, int n, Field field,
              std::string_view value) {
    switch (field) {
    case Field::Url:
        row[ColSite] = value;
        break;
    case Field::Submit:
        row[ColSubmitUrl] = value;
        break;
    case Field::Parameters:
        row[ColParameters] = value;
        break;
    case Field::Success:
        row[ColSuccess] = value;
        break;
    case Field::Form:
    case Field::Confirm:
    case Field::Assist:
    case Field::Listing: {
        if (forms.size() <= static_cast<std::size_t>(n)) {
            forms.resize(static_cast<std::size_t>(n) + 1);
        }
        SiteForm& form = forms[static_cast<std::size_t>(n)];
        if (field == Field::Form) {
            form.Form = TrimBlanks(value);
        } else if (field == Field::Confirm) {
            form.Confirm = value;
        } else if (field == Field::Listing) {
            form.Listing = TrimBlanks(value);
        } else {
            form.Assist = TrimBlanks(value) == "1";
        }
        break;
    }
    case Field::None:
        break;
    }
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

SiteList SiteList::Load(const std::filesystem::path& file) {
    SiteList list;
    const std::string name = file.filename().string();
    // One pass over the file's lines, each site key straight into its row, with no index of the
    // file's keys: a list of 100,000 sites has 400,000 of them. The first of a key written twice
    // counts, as for every read of the file; `set` says which fields a row has had.
    std::optional<std::string> sitesValue;
    int count = 0;
    std::vector<std::uint16_t> set(1);
    // Site keys read before the count, whose rows are not known to be wanted; kept aside, in
    // the file's order, so that a wild number cannot make the table huge.
    struct Early {
        int Number;
        Field Which;
        std::string Value;
    };
    std::vector<Early> early;
    const auto put = [&](int n, Field field, std::string_view value) {
        if (static_cast<std::size_t>(n) >= list.rows_.size()) {
            list.rows_.resize(static_cast<std::size_t>(n) + 1);
            set.resize(list.rows_.size());
        }
        const auto bit = static_cast<std::uint16_t>(1u << static_cast<int>(field));
        if ((set[static_cast<std::size_t>(n)] & bit) != 0) {
            return;
        }
        set[static_cast<std::size_t>(n)] |= bit;
        StoreKey(list.rows_[static_cast<std::size_t>(n)], list.forms_, n, field, value);
    };
    const IniFile::ScanResult scan =
        IniFile::ScanSection(file, Section, [&](std::string_view key, std::string_view value) {
            Field field = Field::None;
            const int n = SiteNumber(key, &field);
            if (n == 0) {
                if (!sitesValue && SameLetters(key, "sites")) {
                    sitesValue = value;
                    count = ParseIniInteger(value).value_or(0);
                    if (count > 0 && count <= MaxSites) {
                        list.rows_.reserve(static_cast<std::size_t>(count) + 1);
                        set.reserve(static_cast<std::size_t>(count) + 1);
                    }
                }
                return;
            }
            if (!sitesValue) {
                early.push_back({n, field, std::string(value)});
            } else if (n <= count) {
                put(n, field, value);
            }
        });
    list.problem_ = ProblemOf(name, scan, sitesValue, count, list.declaredEmpty_);
    if (!list.problem_.empty()) {
        list.rows_.resize(1);
        list.rows_.shrink_to_fit();
        list.forms_.clear();
        return list; // refused like a missing list
    }
    if (!early.empty()) {
        // They came first in the file, so they win over the same keys read after the count.
        set.assign(list.rows_.size(), 0);
        for (const Early& key : early) {
            if (key.Number <= count) {
                put(key.Number, key.Which, key.Value);
            }
        }
    }
    // A count far beyond what the file defines would make a run of that many error pages.
    const int lastDefined = static_cast<int>(list.rows_.size()) - 1;
    if (lastDefined < count) {
        list.warning_ = name + " claims " + std::to_string(count) + " sites but defines " +
                        std::to_string(lastDefined) + "; " + std::to_string(lastDefined) +
                        " are loaded";
        count = lastDefined;
        if (count == 0) {
            list.problem_ = list.warning_;
            return list;
        }
    }
    for (int i = 1; i <= count; ++i) {
        list.rows_[static_cast<std::size_t>(i)][ColNr] = std::to_string(i);
    }
    if (!list.forms_.empty()) {
        list.forms_.resize(list.rows_.size());
    }
    return list;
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
