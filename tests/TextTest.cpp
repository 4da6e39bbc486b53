// How an error's message is finished before the user reads it.
#include "text/Text.h"

#include <gtest/gtest.h>

namespace brevlon {
namespace {

TEST(WithFinalPeriod, AddsAPeriodUnlessTheMessageEndsInOneOrBelowIt) {
    struct Case {
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"Unable to write to /x/settings.ini", "Unable to write to /x/settings.ini."},
        {"Connect timed out.", "Connect timed out."},
        {"Done!", "Done!"},         // "!" sorts before "."
        {"(see log)", "(see log)"}, // so does ")"
        {"a-", "a-"},
        {"path/", "path/."}, // "/" sorts after "."
        {"caf\xc3\xa9", "caf\xc3\xa9."},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithFinalPeriod(c.message), c.shown) << c.message;
    }
}

} // namespace
} // namespace brevlon
