/*
 * Builds the client the window's dialogs read pages with: 30 s read and 60 s total timeouts,
 * holding the given stored cookies or those the cookies file gives as of now.
 */
#include "PageReading.h"

#include <ctime>

namespace brevlon {

std::unique_ptr<HttpClient> PageReader(const std::vector<StoredCookie>& cookies) {
    HttpOptions options;
    options.ReadTimeout = std::chrono::seconds(30);
    options.TotalTimeout = std::chrono::seconds(60);
    auto client = std::make_unique<HttpClient>(options);
    for (const StoredCookie& cookie : cookies) {
        client->Cookies().Put(cookie);
    }
    return client;
}

std::unique_ptr<HttpClient> PageReader(const std::filesystem::path& cookies) {
    return PageReader(ReadCookiesFile(cookies, std::time(nullptr)));
}

} // namespace brevlon
