// Reading the author's INBOX over IMAP without changing it: EXAMINE (read-only) and BODY.PEEK,
// so that nothing is deleted, moved or flagged, not even as seen.
#pragma once

#include "mail/MailAccount.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace brevlon {

struct InboxMessage {
    std::string Uid;
    std::chrono::system_clock::time_point Arrived; // the server's INTERNALDATE
    std::string Raw;                               // header and body as the server keeps them
};

// The mailbox cannot be read: the reason in the author's words ("the server refused the
// login", "the server's certificate is not trusted", "no server at HOST:PORT" ...).
class MailboxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// At most this many messages are read, the newest; larger ones are passed over.
inline constexpr std::size_t MaxInboxMessages = 500;
inline constexpr std::size_t MaxMessageBytes = 4 * 1024 * 1024;

// The INBOX's messages that arrived at `since` or after, oldest first, from the account's imaps
// server. Waits at most `readTimeoutMs` for each answer of the server and `totalTimeoutMs` in
// all. Raises MailboxError.
std::vector<InboxMessage> ReadInbox(const MailAccount& account,
                                    std::chrono::system_clock::time_point since, int readTimeoutMs,
                                    int totalTimeoutMs);

} // namespace brevlon
