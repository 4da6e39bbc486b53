// brevlon-submit --success-from: success texts chosen from a run's kept answers, written into
// the site list.
#pragma once

#include "Options.h"

namespace brevlon::console {

// Exit status: 0 every text was written, 1 a text was refused (and nothing written), 2 the list
// could not be read or written.
int SetSuccessTexts(const Options& options);

} // namespace brevlon::console
