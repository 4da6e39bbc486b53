// The author's mailbox from the console: the mail account of a run, and --check-mail.
#pragma once

#include "Options.h"
#include "ini/Settings.h"
#include "mail/MailAccount.h"

#include <memory>

namespace brevlon::console {

// The account of settings.ini with its password from --mail-password-file. Raises
// PasswordFileError when the file cannot be taken.
std::shared_ptr<const MailAccount> MailAccountFor(const Options& options, const Settings& settings);

} // namespace brevlon::console
