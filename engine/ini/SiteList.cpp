// Loading "sites.ini" into the site table.
#include "ini/SiteList.h"

#include "ini/IniFile.h"
#include "text/Text.h"

#include <algorithm>
#include <stdexcept>

namespace brevlon {

SiteList::SiteList()
    : rows_(1) {
    rows_[0][ColNr] = "Nr";
    rows_[0][ColSite] = "Site";
    rows_[0][ColSubmission] = "Submission";
}

namespace {

// The site number of a key "site<i>url", "site<i>submit", "site<i>parameters",
// "site<i>succes", "site<i>form", "site<i>confirm" or "site<i>assist" (any letter case), or 0
// for any other key. `formKey` is set for the last three.
int SiteNumber(std::string_view key, bool* formKey) {
    if (key.size() < 5 || LowerAscii(key.substr(0, 4)) != "site") {
        return 0;
    }
    std::size_t end = 4;
    int number = 0;
    while (end < key.size() && key[end] >= '0' && key[end] <= '9' && number <= SiteList::MaxSites) {
        number = number * 10 + (key[end] - '0');
        ++end;
    }
    const std::string rest = LowerAscii(key.substr(end));
    *formKey = rest == "form" || rest == "confirm" || rest == "assist";
    const bool known =
        rest == "url" || rest == "submit" || rest == "parameters" || rest == "succes" || *formKey;
    return end > 4 && known ? number : 0;
}

} // namespace

SiteList SiteList::Load(const std::filesystem::path& file) {
    const IniFile ini(file);
    SiteList list;
    const std::string name = file.filename().string();
    int count = ini.ReadInteger(Section, "sites", 0);
    if (ini.Empty()) {
        list.problem_ = name + " is missing, unreadable or empty";
    } else if (!ini.HasSection(Section)) {
        list.problem_ = name + " has no [" + std::string(Section) + "] section";
    } else if (!ini.HasKey(Section, "sites")) {
        list.problem_ = name + " has no sites count";
    } else if (count == 0 && TrimBlanks(ini.ReadString(Section, "sites", "")) == "0") {
        list.problem_ = name + " lists no sites (sites=0)";
        list.declaredEmpty_ = true;
    } else if (count <= 0 || count > MaxSites) {
        list.problem_ =
            name + " has no valid sites count (sites=" + ini.ReadString(Section, "sites", "") + ")";
    }
    if (!list.problem_.empty()) {
        return list; // refused like a missing list
    }
    // A count far beyond what the file defines would make a run of that many error pages.
    int lastDefined = 0;
    bool anyForm = false;
    for (const std::string_view key : ini.KeyNames(Section)) {
        bool formKey = false;
        if (const int n = SiteNumber(key, &formKey); n <= count) {
            lastDefined = std::max(lastDefined, n);
            anyForm = anyForm || (formKey && n > 0);
        }
    }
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
    list.rows_.resize(static_cast<std::size_t>(count) + 1);
    for (int i = 1; i <= count; ++i) {
        const std::string site = "site" + std::to_string(i);
        Row& row = list.rows_[static_cast<std::size_t>(i)];
        row[ColNr] = std::to_string(i);
        row[ColSite] = ini.ReadString(Section, site + "url", "");
        row[ColSubmitUrl] = ini.ReadString(Section, site + "submit", "");
        row[ColParameters] = ini.ReadString(Section, site + "parameters", "");
        row[ColSuccess] = ini.ReadString(Section, site + "succes", "");
    }
    if (anyForm) {
        list.forms_.resize(list.rows_.size());
        for (int i = 1; i <= count; ++i) {
            const std::string site = "site" + std::to_string(i);
            SiteForm& form = list.forms_[static_cast<std::size_t>(i)];
            form.Form = TrimBlanks(ini.ReadString(Section, site + "form", ""));
            form.Confirm = ini.ReadString(Section, site + "confirm", "");
            form.Assist = TrimBlanks(ini.ReadString(Section, site + "assist", "")) == "1";
        }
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
