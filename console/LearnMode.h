// brevlon-submit --learn: reads a site's form page and prints (or adds) a site entry for it.
#pragma once

#include "Options.h"

namespace brevlon::console {

// Exit status: 0 the entry was printed (and added), 1 the success text was refused, 2 the page
// could not be read or holds no form for a PAD address, or the list could not be written.
int Learn(const Options& options);

} // namespace brevlon::console
