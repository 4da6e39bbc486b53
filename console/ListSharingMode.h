// brevlon-submit --export and --import: site lists written for others, and others' lists merged
// into the list in use.
#pragma once

#include "Options.h"

namespace brevlon::console {

// Exit status: 0 written, 2 the list could not be read or the file written.
int ExportSites(const Options& options);

// Exit status: 0 merged (or, with --dry-run, nothing to refuse), 2 the other list could not be
// read or ours written.
int ImportSites(const Options& options);

} // namespace brevlon::console
