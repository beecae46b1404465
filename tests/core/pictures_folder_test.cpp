#include "app/pictures_folder.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(DefaultOutputFolderXdg, PrefersTheVariableThenUserDirsThenHomePictures) {
    constexpr std::string_view kUserDirs =
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    struct Case {
        XdgEnvironment environment;
        std::string_view folder;
    };
    const Case cases[] = {
        {{"/home/ann", "/data/pics", kUserDirs}, "/data/pics/Kestrelia"},
        {{"/home/ann", "", kUserDirs}, "/home/ann/Bilder/Kestrelia"},
        {{"/home/ann", "", "XDG_PICTURES_DIR=\"/srv/shots/\"\n"}, "/srv/shots/Kestrelia"},
        {{"/home/ann", "", "XDG_PICTURES_DIR=relative\n"}, "/home/ann/Pictures/Kestrelia"},
        {{"/home/ann", "", ""}, "/home/ann/Pictures/Kestrelia"},
        {{"", "", ""}, "Pictures/Kestrelia"},  // never the root folder
        {{"/home/ann", "/", ""}, "/Kestrelia"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultOutputFolderXdg(c.environment), c.folder);
    }
}

TEST(DefaultUtf8OutputFolderXdg, PassesOverNamesThatAreNotUtf8) {
    struct Case {
        XdgEnvironment environment;
        std::string_view folder;
    };
    const Case cases[] = {
        {{"/home/ann", "/data/caf\xc3\xa9", ""}, "/data/caf\xc3\xa9/Kestrelia"},
        {{"/home/ann", "/data/pics\xff", "XDG_PICTURES_DIR=\"$HOME/B\"\n"},
         "/home/ann/B/Kestrelia"},
        {{"/home/ann", "/data/pics\xff", "XDG_PICTURES_DIR=\"/b\xfe\"\n"},
         "/home/ann/Pictures/Kestrelia"},
        {{"/home/\xff"
          "ann",
          "", ""},
         "Pictures/Kestrelia"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultUtf8OutputFolderXdg(c.environment), c.folder);
    }
}

TEST(PicturesDirFromUserDirs, ReadsTheLastValidEntry) {
    EXPECT_EQ(PicturesDirFromUserDirs("  XDG_PICTURES_DIR=\"$HOME/P\"\r\n"
                                      "XDG_PICTURES_DIR=\"$HOME/Q\"\n",
                                      "/h"),
              "/h/Q");
    EXPECT_EQ(
        PicturesDirFromUserDirs("XDG_PICTURES_DIR=\"$HOME/P\"\n#XDG_PICTURES_DIR=\"/x\"", "/h"),
        "/h/P");
    EXPECT_FALSE(PicturesDirFromUserDirs("XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/h").has_value());
}

TEST(DefaultOutputFolderWindows, FallsBackToTheProfileAndNeverTheDriveRoot) {
    EXPECT_EQ(DefaultOutputFolderWindows(u"C:\\Users\\ann\\Pictures", u"C:\\Users\\ann"),
              u"C:\\Users\\ann\\Pictures\\Kestrelia");
    EXPECT_EQ(DefaultOutputFolderWindows(std::nullopt, u"C:\\Users\\ann"),
              u"C:\\Users\\ann\\Pictures\\Kestrelia");
    EXPECT_EQ(DefaultOutputFolderWindows(std::nullopt, u""), u"Pictures\\Kestrelia");
}

}  // namespace
}  // namespace kestrelia
