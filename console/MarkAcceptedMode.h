// brevlon-submit --mark-accepted: rows a person knows the sites accepted, recorded as such.
#pragma once

#include "Options.h"

namespace brevlon::console {

// Records that the sites of --mark-accepted's rows accepted the PAD address (PADURL, else the
// last run's), so that the duplicate guard skips them and the listing totals count them.
// Exit status: 0 recorded, 2 a bad list of rows, no sites, no PAD address or no record written.
int MarkAccepted(const Options& options);

} // namespace brevlon::console
