// Real PHP handlers on PHP's built-in server, for tests of what a site decodes of a submission.
#pragma once

#include "Peer.h"

#include <gtest/gtest.h>

#include <string>

namespace brevlon::test {

// Real PHP handlers on PHP's built-in server: real sessions, PHP's own decoding of urlencoded
// and multipart bodies. Each handler records what PHP decoded.
class PhpSitesTest : public ::testing::Test {
protected:
    PhpSitesTest()
        : php_("php", "php.ini.in",
               {"-c", "@CONF@", "-S", "127.0.0.1:@PORT@", "-t",
                std::string(BREVLON_PEERS_DIR) + "/php"}) {}

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(php_.Port()) + path;
    }
    // The lines PHP recorded.
    std::string Received() const { return php_.Read("received.jsonl"); }

    Peer php_;
};

} // namespace brevlon::test
