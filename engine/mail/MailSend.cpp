// One message through the author's SMTP server, by libcurl.
#include "mail/MailSend.h"

#include "mail/MailCurl.h"
#include "text/Text.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace brevlon {

namespace {

// A CR or LF in a header value would end the header line there and start a new one, so such values
// are refused rather than written.
void CheckHeader(const char* name, const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos) {
        throw std::runtime_error(std::string("the message's ") + name + " would hold a line break");
    }
}

// A header value with bytes beyond ASCII, as RFC 2047 writes it.
std::string HeaderWords(const std::string& value) {
    // Values that are pure ASCII are written as they are. Any byte from 0x80 up turns the whole
    // value into one base64 encoded-word.
    if (std::none_of(value.begin(), value.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return value;
    }
    // Base64 takes 4 bytes for every 3, rounded up, plus one byte for the NUL that EVP_EncodeBlock
    // writes. For example, 7 bytes need 4*3 = 12 characters and 13 bytes of room, and the resize
    // drops the NUL.
    std::string encoded(4 * ((value.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                  reinterpret_cast<const unsigned char*>(value.data()),
                                  static_cast<int>(value.size()));
    encoded.resize(static_cast<std::size_t>(n));
    return "=?UTF-8?B?" + encoded + "?=";
}

// The Date header is in UTC, so its zone can always be written as "+0000".
std::string DateNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return text;
}

std::string MessageId(const std::string& from) {
    // The 12 random bytes give 24 hex digits. The id's domain is the part after the sender's last
    // '@', or "brevlon" when the sender has no '@'.
    unsigned char bytes[12];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw std::runtime_error("no random bytes for the message's id");
    }
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (const unsigned char b : bytes) {
        id += hex[b >> 4];
        id += hex[b & 15];
    }
    const std::size_t at = from.rfind('@');
    return "<" + id + "@" + (at == std::string::npos ? "brevlon" : from.substr(at + 1)) + ">";
}

// Hands the message to libcurl piece by piece.
struct Upload {
    const std::string* Text;
    std::size_t At = 0;
};
// libcurl calls this until it returns 0. Each call copies as much as fits in size*count, starting
// where the last call stopped, so the text goes out once and in order.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const std::size_t n = std::min(size * count, upload->Text->size() - upload->At);
    std::memcpy(buffer, upload->Text->data() + upload->At, n);
    upload->At += n;
    return n;
}

// The server's answers that say what became of the message: its last acceptance, and its
// last refusal (the closing "221 Bye" says neither).
struct Answers {
    std::string Accepted;
    std::string Refused;
};
// libcurl passes each server response line here. A 4xx or 5xx line is kept as the refusal and a
// 250 line as the acceptance, with later lines replacing earlier ones. Returning any count other
// than size*count would make libcurl abort the transfer.
std::size_t KeepLine(char* data, std::size_t size, std::size_t count, void* answers) {
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    auto* kept = static_cast<Answers*>(answers);
    if (line.starts_with("4") || line.starts_with("5")) {
        kept->Refused = std::move(line);
    } else if (line.starts_with("250")) {
        kept->Accepted = std::move(line);
    }
    return size * count;
}

} // namespace

std::string MessageText(const MailMessage& message) {
    CheckHeader("sender", message.From);
    CheckHeader("recipient", message.To);
    CheckHeader("subject", message.Subject);
    std::string text = "From: " + message.From + "\r\nTo: " + message.To +
                       "\r\nSubject: " + HeaderWords(message.Subject) + "\r\nDate: " + DateNow() +
                       "\r\nMessage-ID: " + MessageId(message.From) +
                       "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                       "Content-Transfer-Encoding: 8bit\r\n\r\n";
    // Every bare LF becomes CR LF and every CR is dropped, so "a\r\nb" and "a\nb" both go out as
    // "a\r\nb".
    for (std::size_t i = 0; i < message.Body.size(); ++i) {
        const char c = message.Body[i];
        if (c == '\r') {
            continue;
        }
        text += c == '\n' ? "\r\n" : std::string(1, c);
    }
    // The text always ends with CR LF, even when the body is empty.
    if (!text.ends_with("\r\n")) {
        text += "\r\n";
    }
    return text;
}

MailSent SendMail(const MailAccount& account, const MailMessage& message, int connectTimeoutMs,
                  int totalTimeoutMs) {
    MailSent sent;
    MailServer server;
    std::string text;
    // Both steps run before any connection is made, so a failure in either is reported with
    // NothingSent set.
    try {
        server = ParseMailServer("smtp", account.Smtp);
        text = MessageText(message);
    } catch (const std::exception& e) {
        sent.Error = e.what();
        sent.NothingSent = true;
        return sent;
    }
    mail::Curl curl = mail::OpenMail(account, account.Smtp, connectTimeoutMs);
    CURL* c = curl.get();
    // STARTTLS may only be left out for a server on this machine.
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     server.Scheme == "smtp" && server.Local ? CURLUSESSL_TRY : CURLUSESSL_ALL);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeoutMs));
    const std::string from = "<" + message.From + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    // Addresses go in angle brackets, as MAIL FROM and RCPT TO take them. The list holds the
    // single recipient and is freed once the transfer is over.
    curl_slist* to = curl_slist_append(nullptr, ("<" + message.To + ">").c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, to);
    Upload upload{&text};
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
    Answers answers;
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, KeepLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &answers);
    const CURLcode code = curl_easy_perform(c);
    curl_slist_free_all(to);
    // Answer takes the last 250 line whether or not the transfer succeeded.
    sent.Answer = OneLine(answers.Accepted);
    if (code == CURLE_OK) {
        sent.Accepted = true;
        return sent;
    }
    // Only a failed connection counts as nothing sent. Any other error may come after the server
    // has taken the data, so sending again could deliver the message twice.
    sent.NothingSent = code == CURLE_COULDNT_CONNECT;
    // The server's last 4xx or 5xx line is passed on as what it said, so codes that MailError does
    // not name are reported in the server's own words.
    sent.Error = mail::MailError(code, server, answers.Refused);
    return sent;
}

} // namespace brevlon
