// brevlon-submit --check-pad: checks one PAD file and submits nothing.
#pragma once

#include "Options.h"

namespace brevlon::console {

// Prints one finding per line; 0 no error, 1 errors, 2 the file cannot be read or fetched.
int CheckPadOnly(const Options& options);

} // namespace brevlon::console
