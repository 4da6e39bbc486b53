// The author's INBOX over IMAP: libcurl opens the TLS connection and logs in; the read-only
// commands are ours, since libcurl's own fetch selects the mailbox read-write and sets \Seen.
#include "mail/MailInbox.h"

#include "mail/MailCurl.h"
#include "text/Text.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <poll.h>

namespace brevlon {

namespace {

using Clock = std::chrono::steady_clock;

// Speaks IMAP over the connection that a CONNECT_ONLY handle left open. Command writes a tagged
// line, then reads through Buffered and Receive until the tagged answer arrives. Wait blocks on
// the socket whenever libcurl reports CURLE_AGAIN. The tag counter is the only state that changes
// from one command to the next.
class ImapSession {
public:
    ImapSession(CURL* curl, int readTimeoutMs, Clock::time_point deadline)
        : curl_(curl)
        , readTimeoutMs_(readTimeoutMs)
        , deadline_(deadline) {}

    // Sends `command` under a tag of its own and returns the server's whole answer, literals
    // included, up to and with its tagged line; raises MailboxError unless that says OK.
    std::string Command(const std::string& command) {
        // Tags run B1, B2 and so on within the session, so each command's closing line is told
        // apart by its own tag.
        const std::string tag = "B" + std::to_string(++tags_);
        Send(tag + " " + command + "\r\n");
        std::string answer;
        std::size_t lineStart = 0;
        for (;;) {
            const std::size_t end = Buffered(answer, lineStart);
            const std::string_view line =
                std::string_view(answer).substr(lineStart, end - lineStart);
            // Untagged lines ("* ...") are kept in the answer. Only the line that starts with this
            // tag and a space ends it, and only "OK" after the tag counts as success, so NO and
            // BAD raise.
            if (line.starts_with(tag + " ")) {
                if (!line.substr(tag.size() + 1).starts_with("OK")) {
                    throw MailboxError("the server refused " +
                                       command.substr(0, command.find(' ')) + ": " +
                                       OneLine(std::string(line.substr(tag.size() + 1))));
                }
                return answer;
            }
            // This skips the CR LF. After the literal handling below, lineStart is where the next
            // line begins.
            lineStart = end + 2;
            // A line that ends in {N} is followed by N bytes of data, line breaks and all.
            if (line.ends_with("}")) {
                const std::size_t open = line.rfind('{');
                std::size_t n = 0;
                if (open != std::string_view::npos) {
                    // For "... BODY[] {1234}", n becomes 1234. With no '{', or with digits that do
                    // not parse, n stays 0 and no literal is read.
                    std::from_chars(line.data() + open + 1, line.data() + line.size() - 1, n);
                }
                // The cap is MaxInboxMessages times MaxMessageBytes (500 × 4 MiB), so a single
                // literal cannot ask for more than a whole check would read.
                if (n > MaxInboxMessages * MaxMessageBytes) {
                    throw MailboxError("the server sent more than a mailbox check reads");
                }
                // This reads until all n bytes of the literal are buffered. They are taken as they
                // are, so a CR LF inside a message never ends a line here.
                while (answer.size() < lineStart + n) {
                    Receive(answer);
                }
                lineStart += n;
                // The rest of that line (")") follows as a line of its own.
                answer.insert(lineStart, "\r\n");
                lineStart += 2;
            }
        }
    }

private:
    // The end of the line starting at `from`, reading until one is whole.
    std::size_t Buffered(std::string& answer, std::size_t from) {
        // Each search starts at `from`, so bytes already received for later lines stay in `answer`
        // and are used by the next call.
        for (;;) {
            const std::size_t end = answer.find("\r\n", from);
            if (end != std::string::npos) {
                return end;
            }
            Receive(answer);
        }
    }

    void Send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            std::size_t n = 0;
            const CURLcode code =
                curl_easy_send(curl_, bytes.data() + sent, bytes.size() - sent, &n);
            // CURLE_AGAIN means the socket cannot take bytes yet, so this waits until it is
            // writable and tries again. Because n counts what was taken, a partial send continues
            // from `sent`.
            if (code == CURLE_AGAIN) {
                Wait(POLLOUT);
                continue;
            }
            if (code != CURLE_OK) {
                throw MailboxError("the connection to the mail server broke off");
            }
            sent += n;
        }
    }

    void Receive(std::string& answer) {
        char buffer[16384];
        for (;;) {
            std::size_t n = 0;
            const CURLcode code = curl_easy_recv(curl_, buffer, sizeof buffer, &n);
            if (code == CURLE_AGAIN) {
                Wait(POLLIN);
                continue;
            }
            // A read of zero bytes with CURLE_OK means the server closed the socket. It is treated
            // as an error so that the reading loops do not spin.
            if (code != CURLE_OK || n == 0) {
                throw MailboxError("the mail server closed the connection");
            }
            // This returns after one chunk of up to 16 KiB. Callers loop until they have a whole
            // line or a literal's full length.
            answer.append(buffer, n);
            return;
        }
    }

    void Wait(short events) const {
        curl_socket_t socket = CURL_SOCKET_BAD;
        curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &socket);
        // The wait is the smaller of the read timeout and the time left before the overall
        // deadline, never below zero. Once the deadline has passed, poll gets 0 and returns at
        // once, so a socket that is not ready ends the check.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        pollfd fd{socket, events, 0};
        const int wait =
            static_cast<int>(std::max<long long>(0, std::min<long long>(left, readTimeoutMs_)));
        // A missing socket, a poll error and a timeout (poll returns 0) all end the session with
        // the same message.
        if (socket == CURL_SOCKET_BAD || ::poll(&fd, 1, wait) <= 0) {
            throw MailboxError("the mail server did not answer in time");
        }
    }

    CURL* curl_;
    int readTimeoutMs_;
    Clock::time_point deadline_;
    int tags_ = 0;
};

// "17-Dec-2026", as SEARCH SINCE takes a day (the server's days: a day early covers its zone).
std::string ImapDay(std::chrono::system_clock::time_point when) {
    // Going back a day means a server whose date lies behind UTC still lists the messages of
    // `when`'s day; ReadInbox checks the exact time later. The day has no leading zero, so day 5
    // prints as "5".
    const std::time_t t = std::chrono::system_clock::to_time_t(when - std::chrono::hours(24));
    std::tm utc{};
    gmtime_r(&t, &utc);
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return std::to_string(utc.tm_mday) + "-" + months[utc.tm_mon] + "-" +
           std::to_string(utc.tm_year + 1900);
}

// "18-Dec-2026 02:14:39 +0000" as a time; the epoch when it is none.
std::chrono::system_clock::time_point InternalDate(std::string_view text) {
    std::tm tm{};
    const std::string copy(text);
    // strptime stops at the zone and returns a pointer to it. timegm reads the parsed fields as
    // UTC.
    const char* rest = strptime(copy.c_str(), "%d-%b-%Y %H:%M:%S", &tm);
    if (rest == nullptr) {
        return {};
    }
    std::time_t t = timegm(&tm);
    int zone = 0;
    // The zone is read as a number. "+0530" gives 530, so 5*60+30 = 330 minutes are subtracted to
    // reach UTC. "-0130" gives -130, and because / and % truncate toward zero, this yields -60-30
    // = -90, which is added back. Without a zone, the time stays as UTC.
    if (std::sscanf(rest, " %d", &zone) == 1) {
        const int minutes = (zone / 100) * 60 + zone % 100;
        t -= static_cast<std::time_t>(minutes) * 60;
    }
    return std::chrono::system_clock::from_time_t(t);
}

// The messages of a FETCH answer of (UID INTERNALDATE BODY.PEEK[]) items.
std::vector<InboxMessage> FetchedMessages(const std::string& answer) {
    std::vector<InboxMessage> messages;
    // Each untagged line "* N FETCH (...)" starts a message. Untagged lines that do not hold "
    // FETCH (" are skipped.
    for (std::size_t at = answer.find("* "); at != std::string::npos;
         at = answer.find("\r\n* ", at + 1)) {
        const std::size_t lineEnd = answer.find("\r\n", at + 2);
        const std::string_view line = std::string_view(answer).substr(at, lineEnd - at);
        if (line.find(" FETCH (") == std::string_view::npos) {
            continue;
        }
        InboxMessage message;
        // The UID runs up to the next space or ')'.
        if (const std::size_t uid = line.find("UID "); uid != std::string_view::npos) {
            const std::size_t end = line.find_first_of(" )", uid + 4);
            message.Uid = std::string(line.substr(uid + 4, end - uid - 4));
        }
        if (const std::size_t date = line.find("INTERNALDATE \""); date != std::string_view::npos) {
            const std::size_t end = line.find('"', date + 14);
            message.Arrived = InternalDate(line.substr(date + 14, end - date - 14));
        }
        // The body is the literal announced at the end of the FETCH line, and its bytes follow
        // that line's CR LF.
        const std::size_t open = line.rfind('{');
        std::size_t n = 0;
        if (open != std::string_view::npos && line.ends_with("}")) {
            std::from_chars(line.data() + open + 1, line.data() + line.size() - 1, n);
            message.Raw = answer.substr(lineEnd + 2, n);
            // This jumps past the body, so the next search for "\r\n* " starts after it, and a
            // body line beginning with "* " is not taken as a response. With no literal, Raw stays
            // empty.
            at = lineEnd + 2 + n;
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

} // namespace

std::vector<InboxMessage> ReadInbox(const MailAccount& account,
                                    std::chrono::system_clock::time_point since, int readTimeoutMs,
                                    int totalTimeoutMs) {
    MailServer server;
    try {
        // A bad imap= setting is reported as a MailboxError, like any other reason the mailbox
        // cannot be read.
        server = ParseMailServer("imap", account.Imap);
    } catch (const std::exception& e) {
        throw MailboxError(e.what());
    }
    // This check runs before connecting, so no connection is opened for a login that has no
    // password.
    if (!account.User.empty() && account.Password.empty()) {
        throw MailboxError("no password for the mail login " + account.User);
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(totalTimeoutMs);
    const std::string url =
        "imaps://" +
        (server.Host.find(':') != std::string::npos ? "[" + server.Host + "]" : server.Host) + ":" +
        std::to_string(server.Port) + "/";
    mail::Curl curl = mail::OpenMail(account, url, readTimeoutMs);
    // CONNECT_ONLY makes curl_easy_perform stop once the connection is set up, leaving it open for
    // curl_easy_send and curl_easy_recv. The total timeout bounds this step, and the deadline
    // bounds the commands.
    curl_easy_setopt(curl.get(), CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeoutMs));
    std::string said;
    // `said` is still empty here, so for codes it does not name, MailError falls back to libcurl's
    // own text plus host:port.
    if (const CURLcode code = curl_easy_perform(curl.get()); code != CURLE_OK) {
        throw MailboxError(mail::MailError(code, server, said));
    }
    ImapSession imap(curl.get(), readTimeoutMs, deadline);
    // EXAMINE selects INBOX read-only. It must come before SEARCH and FETCH, which need a selected
    // mailbox.
    imap.Command("EXAMINE INBOX");
    const std::string found = imap.Command("UID SEARCH SINCE " + ImapDay(since));
    std::vector<std::string> uids;
    // The UIDs follow "* SEARCH" on that one line, separated by spaces. If there is no such line,
    // the list stays empty and no FETCH is sent.
    if (const std::size_t at = found.find("* SEARCH"); at != std::string::npos) {
        const std::string line = found.substr(at + 8, found.find("\r\n", at) - at - 8);
        std::size_t from = 0;
        while ((from = line.find_first_not_of(' ', from)) != std::string::npos) {
            const std::size_t end = std::min(line.find(' ', from), line.size());
            uids.push_back(line.substr(from, end - from));
            from = end;
        }
    }
    // This keeps the last MaxInboxMessages UIDs in the order the server listed them; of 620 UIDs,
    // the first 120 are dropped.
    if (uids.size() > MaxInboxMessages) {
        uids.erase(uids.begin(), uids.end() - MaxInboxMessages);
    }
    std::vector<InboxMessage> messages;
    if (!uids.empty()) {
        std::string set;
        for (const std::string& uid : uids) {
            // The UIDs are joined with commas, as in "7,9,12", so one FETCH reads them all.
            set += (set.empty() ? "" : ",") + uid;
        }
        // Only messages of a size a check reads; BODY.PEEK leaves \Seen as it was.
        messages = FetchedMessages(
            imap.Command("UID FETCH " + set + " (UID INTERNALDATE RFC822.SIZE BODY.PEEK[])"));
    }
    try {
        imap.Command("LOGOUT");
    } catch (const MailboxError&) {
        // The messages are read; a server that hangs up on LOGOUT changes nothing.
    }
    // SINCE narrows only by day, so messages from earlier on that day are removed here. A message
    // whose INTERNALDATE did not parse has the epoch as its time and is removed too, unless
    // `since` is the epoch. Messages over MaxMessageBytes are dropped only after they have been
    // read.
    std::erase_if(messages, [&](const InboxMessage& m) {
        return m.Arrived < since || m.Raw.size() > MaxMessageBytes;
    });
    // Sorting by arrival gives oldest first, whatever order the server answered in.
    std::sort(messages.begin(), messages.end(),
              [](const InboxMessage& a, const InboxMessage& b) { return a.Arrived < b.Arrived; });
    return messages;
}

} // namespace brevlon
