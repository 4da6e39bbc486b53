// What a site entry from elsewhere would do with the user's name on it: every host it contacts,
// and those worth a second look before it is taken into the user's list.
#pragma once

#include "http/CookieJar.h"
#include "http/HostKind.h"
#include "ini/SiteListFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace brevlon {

// One host an entry contacts.
struct HostReview {
    std::string Key;  // the entry's key that names it: "url", "form", "submit" or "listing"
    std::string Host; // as the client reaches it (user information dropped), lower case
    HostKind Kind;
    // "loopback", "private address", "IP address", "another site than its url", "the cookies
    // file holds cookies for it"; empty: nothing to look at twice.
    std::vector<std::string> Flags;
};

struct EntryReview {
    std::vector<HostReview> Hosts;

    bool Flagged() const;
    // A line per host: "submit: 127.0.0.2 (loopback, IP address, another site than its url)",
    // the host shown with its control and direction characters escaped.
    std::vector<std::string> Lines() const;
    // The flagged hosts' lines, joined by "; ": what a flagged entry's row says of it.
    std::string FlagsText() const;
};

// Every host of `entry` (url, form, submit, listing) with its flags: loopback, private-range and
// IP-address hosts, hosts on another site than the entry's url, and hosts that `cookies` (the
// user's cookies file) holds cookies for, as a run would send them.
EntryReview ReviewEntry(const SiteEntry& entry, const std::vector<StoredCookie>& cookies);

// A learned entry's hosts that redirects or links took from `start` (the address learned, a
// public name) to this machine, a private network or an IP address: what `--learn` flags. Empty
// when there are none, or `start` was such a host itself.
EntryReview PrivateTurns(const SiteEntry& entry, std::string_view start);

} // namespace brevlon
