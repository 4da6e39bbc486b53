// A fixture: the site simulator serving https with a CA of its own, which the process's TLS
// context trusts for the test's length.
#pragma once

#include "Sandbox.h"
#include "SiteFarm.h"
#include "http/TlsContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace brevlon::test {

class TrustedTlsFarm : public ::testing::Test {
protected:
    TrustedTlsFarm()
        : farm_(WithTls()) {
        farm_.Start();
        TlsContext::SetShared(
            std::make_shared<TlsContext>(box_.Write("farm-ca.pem", farm_.CaCertificate())));
    }
    ~TrustedTlsFarm() override { TlsContext::SetShared(nullptr); }

    static SiteFarm::Options WithTls() {
        SiteFarm::Options options;
        options.Tls = true;
        return options;
    }

    Sandbox box_;
    SiteFarm farm_;
};

} // namespace brevlon::test
