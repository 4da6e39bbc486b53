// brevlon-submit --check-sites: each entry of the list looked at as a run would, up to the step
// before sending; nothing is posted.
#pragma once

#include "Options.h"
#include "ini/Settings.h"
#include "ini/SiteList.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevlon::console {

// The rows "1,3-7" names, each once, in order, within 1..count. Raises UsageError for a bad
// list, naming `option`.
std::vector<int> ParseRows(const std::string& text, int count,
                           const std::string& option = "--rows");

// The site list of --sites; nothing (said on standard error) when it has no sites.
std::optional<SiteList> ListWithSites(const Options& options);

// The site list of --sites for a check, with the certificates the user trusts (--cafile, else
// settings.ini's cafile) taken in; nothing (said on standard error) when the list has no sites
// or the certificates cannot be read.
std::optional<SiteList> ListToCheck(const Options& options, const Settings& settings);

// The rows --rows names, else every site of `list`. Raises UsageError for a bad --rows.
std::vector<int> RowsOf(const Options& options, const SiteList& list);

// "N sites checked: <outcome> <count>, ..." on standard output, without a line end.
void PrintTotals(std::size_t checked, const std::map<std::string, int>& totals);

// --report's file for a check of `rows`: "Nr,Site,<heading>,Date", then a line per row with
// `fields(i)` (CSV fields, joined by commas) for the i-th of `rows`. False, said on standard
// error, when it cannot be written.
bool WriteCheckReport(const Options& options, const SiteList& list, const std::vector<int>& rows,
                      std::string_view heading,
                      const std::function<std::string(std::size_t)>& fields,
                      const std::string& today);

// Exit status: 0 every site checked is OK, 1 some are not, 2 the list cannot be read.
int CheckSites(const Options& options);

} // namespace brevlon::console
