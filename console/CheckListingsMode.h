// brevlon-submit --check-listings: whether each site that has a listing page lists the
// program; nothing is posted.
#pragma once

#include "Options.h"

#include <filesystem>
#include <string>

namespace brevlon::console {

// Exit status: 0 every site that accepted the current version lists it, 1 some do not, 2 the
// list, the PAD file or the program's name cannot be had.
int CheckListings(const Options& options);

// The PAD address the options name, else the last run's in `runsDir`; empty, said on standard
// error, when neither is there.
std::string PadUrlOrLastRun(const Options& options, const std::filesystem::path& runsDir);

} // namespace brevlon::console
