// brevlon-submit --check-sites: each entry of the list looked at as a run would, up to the step
// before sending; nothing is posted.
#pragma once

#include "Options.h"
#include "ini/SiteList.h"

#include <optional>
#include <string>
#include <vector>

namespace brevlon::console {

// The rows "1,3-7" names, each once, in order, within 1..count. Raises UsageError for a bad
// list.
std::vector<int> ParseRows(const std::string& text, int count);

// The site list of --sites; nothing (said on standard error) when it has no sites.
std::optional<SiteList> ListWithSites(const Options& options);

// The rows --rows names, else every site of `list`. Raises UsageError for a bad --rows.
std::vector<int> RowsOf(const Options& options, const SiteList& list);

// Exit status: 0 every site checked is OK, 1 some are not, 2 the list cannot be read.
int CheckSites(const Options& options);

} // namespace brevlon::console
