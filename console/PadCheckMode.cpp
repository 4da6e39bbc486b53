// --check-pad: one PAD file, fetched from an address or read from a file.
#include "PadCheckMode.h"

#include "ConsoleRun.h"
#include "checks/ConnectionChecks.h"
#include "ini/Settings.h"
#include "pad/PadFile.h"
#include "text/Text.h"

#include <fstream>
#include <iostream>

namespace brevlon::console {

int CheckPadOnly(const Options& options) {
    const Settings settings = Settings::Read(Paths().Settings);
    if (!TrustCertificates(options, settings)) {
        return 2;
    }
    const std::string& where = options.CheckPad;
    const std::string lower = LowerAscii(where.substr(0, 8));
    std::string text;
    PadCheck check;
    if (lower.starts_with("http://") || lower.starts_with("https://")) {
        FetchedPad pad;
        PadCheckOptions fetch;
        pad.FetchWith(fetch);
        // The proxy is used only when a server is named: the fourth argument is 1 then and 0
        // without one. A failure here returns 2, the status for a file that cannot be fetched.
        if (!PadUrlExists(where, options.ProxyServer, options.ProxyPort,
                          options.ProxyServer.empty() ? 0 : 1, fetch)) {
            std::cerr << "brevlon-submit: cannot fetch " << where
                      << " (it does not answer with the file)\n";
            return 2;
        }
        if (!pad.Error.empty()) {
            std::cerr << "brevlon-submit: " << where << " did not arrive whole (" << pad.Error
                      << ")\n";
            return 2;
        }
        check = pad.Check(where);
    } else {
        std::ifstream in(where, std::ios::binary);
        if (!in) {
            std::cerr << "brevlon-submit: cannot read " << where << "\n";
            return 2;
        }
        // One byte past the cap is enough to know a file is too large.
        text.resize(MaxPadBytes + 1);
        // A short file is not an error. Reading past its end sets eof and fail but not bad, so
        // only bad() counts as a read failure. gcount then trims the buffer to the bytes read,
        // e.g. a 2000-byte file under the cap leaves text 2000 bytes long.
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (in.bad()) {
            std::cerr << "brevlon-submit: cannot read " << where << "\n";
            return 2;
        }
        text.resize(static_cast<std::size_t>(in.gcount()));
        check = CheckPadFile(text, "");
    }
    for (const PadFinding& finding : check.Findings) {
        std::cout << finding.Line() << "\n";
    }
    if (check.Findings.empty()) {
        std::cout << "The PAD file passed the check: "
                  << (check.ProgramName.empty() ? "(no name)" : check.ProgramName) << " "
                  << check.ProgramVersion << "\n";
    }
    // Findings that are not errors still give 0; only HasErrors makes it 1.
    return check.HasErrors() ? 1 : 0;
}

} // namespace brevlon::console
