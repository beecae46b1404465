#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrelia {

// The folder for new recordings on a desktop that follows the XDG base
// directory conventions: the Pictures folder followed by "/Kestrelia". The
// Pictures folder is $XDG_PICTURES_DIR when set, else the XDG_PICTURES_DIR
// line of ~/.config/user-dirs.dirs (whose "$HOME/" prefix stands for home),
// else home followed by "/Pictures". All paths are UTF-8 bytes.
struct XdgEnvironment {
    std::string_view home;                 // $HOME
    std::string_view picturesDirVariable;  // $XDG_PICTURES_DIR, empty when unset
    std::string_view userDirsFileText;     // contents of user-dirs.dirs, empty when absent
};

std::string DefaultOutputFolderXdg(const XdgEnvironment& environment);

// The same folder for the window program, whose paths travel as UTF-16: a
// choice whose name is not well-formed UTF-8 would come back as other bytes,
// another folder, so it is passed over for the next one (user-dirs.dirs,
// then home's Pictures, then a relative "Pictures/Kestrelia").
std::string DefaultUtf8OutputFolderXdg(const XdgEnvironment& environment);

// The Pictures entry of a user-dirs.dirs file; nullopt when it has none.
std::optional<std::string> PicturesDirFromUserDirs(std::string_view fileText,
                                                   std::string_view home);

// What the window program learns of the user's folders on Windows, in the
// order it trusts them. Each is empty when the system gave nothing.
struct WindowsUserFolders {
    std::u16string_view knownPictures;        // the known Pictures folder
    std::u16string_view userProfileVariable;  // %USERPROFILE%
    std::u16string_view tokenProfile;         // the profile folder of the process's account
    std::u16string_view homeDrive;            // %HOMEDRIVE%, "C:"
    std::u16string_view homePath;             // %HOMEPATH%, "\Users\ann"
};

// The same folder on Windows: the known Pictures folder followed by
// "\Kestrelia", else the first profile folder followed by
// "\Pictures\Kestrelia". Only absolute folders count: a relative one would
// be taken from wherever the program was started, and Record could never
// make it. Empty when none is absolute, which the presenter tells the user.
std::u16string DefaultOutputFolderWindows(const WindowsUserFolders& folders);

// "C:\x", "C:/x" or a "\\server\share" path: one that names the same
// folder whatever the working folder and drive.
bool IsAbsoluteWindowsPath(std::u16string_view path);

}  // namespace kestrelia
