/*
 * Collects the hosts that an entry's url, form, submit and listing addresses name, and flags each
 * for a closer look. ReviewEntry flags every host by its network kind, by whether it lies on
 * another site than the url, and by whether the cookies file holds cookies for its site.
 * PrivateTurns reuses the same host list and network flags, keeps only the flagged hosts, and
 * gives nothing when the start address was itself such a host. Lines and FlagsText turn a review
 * into text, one line per host, in the order HostsOf found them.
 */
#include "sites/EntryReview.h"

#include "http/PublicSuffix.h"
#include "http/Url.h"
#include "text/Text.h"

#include <algorithm>
#include <optional>

namespace brevlon {

namespace {

// An empty address and one ParseUrl rejects both give nothing, so that key simply has no
// HostReview.
std::optional<std::string> HostOf(const std::string& address) {
    if (address.empty()) {
        return std::nullopt;
    }
    try {
        return LowerAscii(ParseUrl(address).Host);
    } catch (const std::exception&) {
        return std::nullopt; // no address a request could go to
    }
}

std::vector<HostReview> HostsOf(const SiteEntry& entry) {
    std::vector<HostReview> hosts;
    // This fixed order (url, form, submit, listing) is the order of Hosts, and so of Lines.
    const std::pair<const char*, const std::string*> keys[] = {{"url", &entry.Url},
                                                               {"form", &entry.Form},
                                                               {"submit", &entry.Submit},
                                                               {"listing", &entry.Listing}};
    for (const auto& [key, address] : keys) {
        if (const std::optional<std::string> host = HostOf(*address)) {
            hosts.push_back({key, *host, KindOfHost(*host), {}});
        }
    }
    return hosts;
}

// Flags are independent: a loopback IP literal gets both "loopback" and "IP address", in that
// order.
void AddNetworkFlags(HostReview& host) {
    if (host.Kind.Loopback) {
        host.Flags.emplace_back("loopback");
    }
    if (host.Kind.Private) {
        host.Flags.emplace_back("private address");
    }
    if (host.Kind.Address) {
        host.Flags.emplace_back("IP address");
    }
}

} // namespace

bool EntryReview::Flagged() const {
    return std::any_of(Hosts.begin(), Hosts.end(),
                       [](const HostReview& host) { return !host.Flags.empty(); });
}

std::vector<std::string> EntryReview::Lines() const {
    std::vector<std::string> lines;
    for (const HostReview& host : Hosts) {
        std::string line = host.Key + ": " + ShownAddress(host.Host);
        // Flags {a, b} give "key: host (a, b)"; with no flags the line carries no parentheses.
        for (std::size_t i = 0; i < host.Flags.size(); ++i) {
            line += (i == 0 ? " (" : ", ") + host.Flags[i];
        }
        lines.push_back(host.Flags.empty() ? line : line + ")");
    }
    return lines;
}

std::string EntryReview::FlagsText() const {
    std::string text;
    const std::vector<std::string> lines = Lines();
    // lines[i] belongs to Hosts[i] because Lines makes exactly one line per host, in order.
    for (std::size_t i = 0; i < Hosts.size(); ++i) {
        if (!Hosts[i].Flags.empty()) {
            text += (text.empty() ? "" : "; ") + lines[i];
        }
    }
    return text;
}

EntryReview ReviewEntry(const SiteEntry& entry, const std::vector<StoredCookie>& cookies) {
    EntryReview review;
    review.Hosts = HostsOf(entry);
    const std::optional<std::string> own = HostOf(entry.Url);
    for (HostReview& host : review.Hosts) {
        AddNetworkFlags(host);
        // Without a usable url host nothing is flagged as another site, and the url's own host is
        // never compared with itself.
        if (own && host.Key != std::string("url") && !SameSite(host.Host, *own)) {
            host.Flags.emplace_back("another site than its url");
        }
        // As a run gives them: each cookie of the entry's sites.
        const std::string site = RegistrableDomain(host.Host);
        if (std::any_of(cookies.begin(), cookies.end(), [&](const StoredCookie& cookie) {
                return WithinDomain(cookie.Domain, site);
            })) {
            host.Flags.emplace_back("the cookies file holds cookies for it");
        }
    }
    return review;
}

EntryReview PrivateTurns(const SiteEntry& entry, std::string_view start) {
    EntryReview review;
    const std::optional<std::string> from = HostOf(std::string(start));
    if (!from) {
        return review;
    }
    const HostKind kind = KindOfHost(*from);
    // A start that is loopback, private or an IP address yields an empty review, even when the
    // entry's hosts would be flagged.
    if (kind.Loopback || kind.Private || kind.Address) {
        return review; // learned from such a host: where it leads is no turn
    }
    for (HostReview& host : HostsOf(entry)) {
        AddNetworkFlags(host);
        // Only hosts that carry a network flag stay; PrivateTurns never adds the cross-site or
        // cookie flags.
        if (!host.Flags.empty()) {
            review.Hosts.push_back(std::move(host));
        }
    }
    return review;
}

} // namespace brevlon
