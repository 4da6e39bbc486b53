// The author's mailbox from the console.
#include "MailMode.h"

namespace brevlon::console {

std::shared_ptr<const MailAccount> MailAccountFor(const Options& options,
                                                  const Settings& settings) {
    std::filesystem::path caFile = options.CaFile;
    if (caFile.empty() && !settings.CaFile.empty()) {
        caFile = Paths().Settings.parent_path() / settings.CaFile;
    }
    auto account = std::make_shared<MailAccount>(MailAccountOf(settings, caFile));
    if (!options.MailPasswordFile.empty()) {
        account->Password = ReadPasswordFile(options.MailPasswordFile);
    }
    return account;
}

} // namespace brevlon::console
