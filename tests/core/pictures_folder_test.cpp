/*
 * Tests choosing the default output folder, where Kestrelia is always appended to the chosen base.
 * On XDG systems the pictures variable comes first, then the user-dirs file, then the home's
 * Pictures folder, and a variant passes over names that are not UTF-8. The user-dirs parser is
 * tested on its own. On Windows the first absolute candidate is taken, or none at all.
 */
#include "core/app/pictures_folder.h"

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
    // A valid multibyte name is kept as it is. An invalid byte in the variable, in the user-dirs
    // value or in the home rules that source out, and the next one is tried; the last case ends at
    // the relative fallback.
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
    // Leading spaces and a CRLF ending are tolerated, and a later entry overrides an earlier one.
    // The second argument stands in for $HOME.
    EXPECT_EQ(PicturesDirFromUserDirs("  XDG_PICTURES_DIR=\"$HOME/P\"\r\n"
                                      "XDG_PICTURES_DIR=\"$HOME/Q\"\n",
                                      "/h"),
              "/h/Q");
    EXPECT_EQ(
        PicturesDirFromUserDirs("XDG_PICTURES_DIR=\"$HOME/P\"\n#XDG_PICTURES_DIR=\"/x\"", "/h"),
        "/h/P");
    EXPECT_FALSE(PicturesDirFromUserDirs("XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/h").has_value());
}

// The first absolute folder wins; a relative or empty answer is passed over,
// and with none left there is no folder rather than one relative to
// wherever the program was started.
TEST(DefaultOutputFolderWindows, TakesTheFirstAbsoluteFolderAndNeverARelativeOne) {
    struct Case {
        const char* name;
        WindowsUserFolders folders;
        std::u16string_view folder;
    };
    // A known Pictures folder gets only Kestrelia appended, while profile folders and the home
    // drive joined to the home path get Pictures\Kestrelia. Trailing separators on a share or a
    // drive root are not doubled. Drive-relative, rootless and bare share prefixes count as
    // relative, and an empty result means there is no folder.
    const Case cases[] = {
        {"known Pictures",
         {u"C:\\Users\\ann\\Pictures", u"C:\\Users\\ann", u"C:\\Users\\ann"},
         u"C:\\Users\\ann\\Pictures\\Kestrelia"},
        {"on a share",
         {u"\\\\srv\\home\\ann\\Pictures\\"},
         u"\\\\srv\\home\\ann\\Pictures\\Kestrelia"},
        {"no known folder",
         {u"", u"C:\\Users\\ann", u"C:\\Users\\bob"},
         u"C:\\Users\\ann\\Pictures\\Kestrelia"},
        {"nor USERPROFILE",
         {u"", u"", u"C:\\Users\\bob", u"D:", u"\\ann"},
         u"C:\\Users\\bob\\Pictures\\Kestrelia"},
        {"only the home variables",
         {u"", u"", u"", u"D:", u"\\Users\\ann"},
         u"D:\\Users\\ann\\Pictures\\Kestrelia"},
        {"a drive's root", {u"", u"", u"E:\\"}, u"E:\\Pictures\\Kestrelia"},
        {"relative answers", {u"Pictures", u"ann", u"\\Users\\ann", u"", u"\\Users\\ann"}, u""},
        {"a drive without its root", {u"", u"C:Users\\ann", u"", u"C:", u""}, u""},
        {"a bare share prefix", {u"", u"\\\\", u"\\\\\\x"}, u""},
        {"nothing", {}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string folder = DefaultOutputFolderWindows(c.folders);
        // The folder is narrowed char by char for the message, which is readable because every
        // expected value here is ASCII.
        EXPECT_TRUE(folder == c.folder) << std::string(folder.begin(), folder.end());
    }
}

}  // namespace
}  // namespace kestrelia
