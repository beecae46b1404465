// The hidden names a replacing recording goes by before it takes its
// target's place, and which names a later recording may take for leftovers.
#include "core/capture/replacement_name.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(ReplacementName, LiesHiddenBesideItsTargetAndNamesItsProcess) {
    EXPECT_EQ(ReplacementNameBeside("/home/a/x.mp4", 4321, 0), "/home/a/.x.mp4.starting-4321-0");
    EXPECT_EQ(ReplacementNameBeside("x.mp4", 7, 99), ".x.mp4.starting-7-99");
    EXPECT_EQ(ReplacementNameBeside("/x.mp4", 7, 1), "/.x.mp4.starting-7-1");
    EXPECT_EQ(ReplacementFolder("/home/a/x.mp4"), "/home/a");
    EXPECT_EQ(ReplacementFolder("x.mp4"), ".");
    EXPECT_EQ(ReplacementFolder("/x.mp4"), "/");
}

// Only a name this program could have given the same target is taken for a
// leftover: anything else in the folder may be the user's.
TEST(ReplacementName, OnlyExactlyTheTargetsOwnFormNamesAnOwner) {
    const std::string target = "/home/a/my-take.mp4";
    struct Case {
        const char* entry;
        std::optional<int64_t> owner;
    };
    const Case cases[] = {
        {".my-take.mp4.starting-4321-0", 4321},
        {".my-take.mp4.starting-1-99", 1},
        {".my-take.mp4.starting-2147483647-5", 2147483647},
        {".my-take.mp4.starting-2147483648-5", std::nullopt},  // no such process number
        {".my-take.mp4.starting-4321-100", std::nullopt},      // an attempt never made
        {".my-take.mp4.starting-0-0", std::nullopt},
        {".my-take.mp4.starting-04321-0", std::nullopt},
        {".my-take.mp4.starting-4321-00", std::nullopt},
        {".my-take.mp4.starting-+4321-0", std::nullopt},
        {".my-take.mp4.starting--4321-0", std::nullopt},
        {".my-take.mp4.starting-4321-0.bak", std::nullopt},
        {".my-take.mp4.starting-4321-", std::nullopt},
        {".my-take.mp4.starting-4321", std::nullopt},
        {".my-take.mp4.starting--0", std::nullopt},
        {".my-take.mp4.starting-99999999999999999999-0", std::nullopt},
        {"my-take.mp4.starting-4321-0", std::nullopt},
        {".other.mp4.starting-4321-0", std::nullopt},  // another target's
        {".take.mp4.starting-4321-0", std::nullopt},
        {"..my-take.mp4.starting-4321-0", std::nullopt},
        {".my-take.mp4x.starting-4321-0", std::nullopt},
        {"my-take.mp4", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplacementNameOwner(target, c.entry), c.owner) << c.entry;
    }
    for (const int attempt : {0, 57, kReplacementNameAttempts - 1}) {
        const std::string made = ReplacementNameBeside(target, 812, attempt);
        EXPECT_EQ(ReplacementNameOwner(target, made.substr(made.rfind('/') + 1)), 812) << made;
    }
}

}  // namespace
}  // namespace kestrelia
