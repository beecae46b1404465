/*
 * Tests that recording file names are built from a local start time and a copy number, are
 * recognised only in exactly that form, and are joined to a folder with one platform separator.
 */
#include "core/app/output_path.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(RecordingFileName, IsNamedFromTheLocalStartTime) {
    // Month, day, hour, minute and second are padded to two digits each. A year past four digits
    // is written in full, so 12345 gives a nine-digit date part.
    EXPECT_EQ(RecordingFileName({2026, 3, 7, 9, 5, 2}), u"Kestrelia_20260307_090502.mp4");
    EXPECT_EQ(RecordingFileName({1999, 12, 31, 23, 59, 59}), u"Kestrelia_19991231_235959.mp4");
    EXPECT_EQ(RecordingFileName({12345, 1, 1, 0, 0, 0}), u"Kestrelia_123450101_000000.mp4");
}

// Copy 1 carries no suffix, and every later copy of the same second carries "_" and its number
// without padding.
TEST(RecordingFileName, LaterCopiesOfOneSecondAreNumberedFromTwo) {
    const LocalTime time{2026, 12, 12, 19, 11, 9};
    EXPECT_EQ(RecordingFileName(time, 1), u"Kestrelia_20261212_191109.mp4");
    EXPECT_EQ(RecordingFileName(time, 2), u"Kestrelia_20261212_191109_2.mp4");
    EXPECT_EQ(RecordingFileName(time, 1000), u"Kestrelia_20261212_191109_1000.mp4");
}

TEST(RecordingFileName, IsRecognisedInTheFormItIsGivenOnly) {
    const LocalTime time{2026, 12, 12, 19, 11, 9};
    for (const int copy : {1, 2, 10, 1000}) {
        EXPECT_TRUE(IsRecordingFileName(RecordingFileName(time, copy))) << copy;
    }
    // Rejected: an upper-case extension, a lower-case prefix, a seven-digit date, a non-digit in
    // the time, "_1" (copy 1 never has a suffix), a leading zero, an empty suffix, a doubled
    // extension, and names of any other shape.
    for (const char16_t* name :
         {u"Kestrelia_20261212_191109.MP4", u"kestrelia_20261212_191109.mp4",
          u"Kestrelia_2026121_191109.mp4", u"Kestrelia_20261212_19110x.mp4",
          u"Kestrelia_20261212_191109_1.mp4", u"Kestrelia_20261212_191109_02.mp4",
          u"Kestrelia_20261212_191109_.mp4", u"Kestrelia_20261212_191109.mp4.mp4",
          u"Kestrelia_20261212_191109 (1).mp4", u"clip.mp4", u"", u"Kestrelia_.mp4"}) {
        // A char16_t string does not stream into the failure message, so the name's length is
        // printed to tell which one was accepted.
        EXPECT_FALSE(IsRecordingFileName(name)) << std::u16string_view(name).size();
    }
}

TEST(JoinOutputPath, InsertsOneSeparatorPerPlatformRule) {
    struct Case {
        std::u16string_view folder;
        PathStyle style;
        std::u16string_view path;
    };
    const Case cases[] = {
        {u"C:\\Users\\ann\\Pictures\\Kestrelia", PathStyle::Windows,
         u"C:\\Users\\ann\\Pictures\\Kestrelia\\clip.mp4"},
        {u"D:\\", PathStyle::Windows, u"D:\\\\clip.mp4"},  // joined as they are
        {u"/home/ann/Pictures/Kestrelia", PathStyle::Posix,
         u"/home/ann/Pictures/Kestrelia/clip.mp4"},
        {u"/media/usb/", PathStyle::Posix, u"/media/usb/clip.mp4"},
        {u"/", PathStyle::Posix, u"/clip.mp4"},
        {u"", PathStyle::Posix, u"clip.mp4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinOutputPath(c.folder, u"clip.mp4", c.style), c.path);
    }
}

}  // namespace
}  // namespace kestrelia
