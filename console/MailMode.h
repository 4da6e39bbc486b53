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

namespace brevlon::console {

// --check-mail: what each site of the list (or of --rows) said by mail since its last
// submission, a line per site; with --confirm, confirmation links on the sites' own domains are
// opened. Exit 0 when nothing waits for the author, 1 otherwise, 2 when the mailbox cannot be
// read.
int CheckMail(const Options& options);

} // namespace brevlon::console
