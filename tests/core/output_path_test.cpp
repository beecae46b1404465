#include "app/output_path.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(RecordingFileName, IsNamedFromTheLocalStartTime) {
    EXPECT_EQ(RecordingFileName({2026, 3, 7, 9, 5, 2}), u"Kestrelia_20260307_090502.mp4");
    EXPECT_EQ(RecordingFileName({1999, 12, 31, 23, 59, 59}), u"Kestrelia_19991231_235959.mp4");
    EXPECT_EQ(RecordingFileName({12345, 1, 1, 0, 0, 0}), u"Kestrelia_123450101_000000.mp4");
}

TEST(RecordingFileName, LaterCopiesOfOneSecondAreNumberedFromTwo) {
    const LocalTime time{2026, 12, 12, 19, 11, 9};
    EXPECT_EQ(RecordingFileName(time, 1), u"Kestrelia_20261212_191109.mp4");
    EXPECT_EQ(RecordingFileName(time, 2), u"Kestrelia_20261212_191109_2.mp4");
    EXPECT_EQ(RecordingFileName(time, 1000), u"Kestrelia_20261212_191109_1000.mp4");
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
