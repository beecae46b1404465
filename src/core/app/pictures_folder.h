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

// The same folder on Windows: the known Pictures folder followed by
// "\Kestrelia"; when that lookup fails, %USERPROFILE%\Pictures\Kestrelia;
// with no profile either, a relative "Pictures\Kestrelia" rather than a
// folder at the root of the drive.
std::u16string DefaultOutputFolderWindows(std::optional<std::u16string_view> knownPictures,
                                          std::u16string_view userProfile);

}  // namespace kestrelia
