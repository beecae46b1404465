/*
 * Works out the default folder for new recordings. On XDG desktops it takes the Pictures variable,
 * else the user-dirs.dirs file, else home. On Windows it takes the known Pictures folder or a
 * profile folder, and only if that folder is absolute. PicturesDirFromUserDirs scans the file line
 * by line through TrimmedLine. DefaultUtf8OutputFolderXdg reruns DefaultOutputFolderXdg with fewer
 * sources until the result is well-formed UTF-8.
 */
#include "core/app/pictures_folder.h"

#include "core/app/utf8_name.h"

namespace kestrelia {

namespace {

// Strips leading spaces and tabs, and trailing spaces, tabs and carriage returns, so files with
// CRLF line ends parse. A line holding only these characters gives an empty view.
std::string_view TrimmedLine(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> PicturesDirFromUserDirs(std::string_view fileText,
                                                   std::string_view home) {
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
    std::optional<std::string> found;
    while (!fileText.empty()) {
        const size_t end = fileText.find('\n');
        const std::string_view line = TrimmedLine(fileText.substr(0, end));
        // Moves past the newline; when no newline is left, the remaining text was the last line
        // and the loop ends after it.
        fileText = end == std::string_view::npos ? std::string_view{} : fileText.substr(end + 1);

        if (line.substr(0, kKey.size()) != kKey) {
            continue;
        }
        std::string_view value = line.substr(kKey.size());
        // Only a value in double quotes counts, e.g. XDG_PICTURES_DIR="$HOME/Pics"; an unquoted
        // value, or one quote alone, is skipped.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
            continue;
        }
        value = value.substr(1, value.size() - 2);
        constexpr std::string_view kHomePrefix = "$HOME";
        std::string path;
        // The prefix is replaced as plain text and no other variable is expanded: "$HOME/Pics"
        // with home "/home/u" gives "/home/u/Pics".
        if (value.substr(0, kHomePrefix.size()) == kHomePrefix) {
            path = std::string(home) + std::string(value.substr(kHomePrefix.size()));
        } else if (!value.empty() && value.front() == '/') {
            path = std::string(value);
        } else {
            continue;  // only absolute or $HOME-relative paths are valid
        }
        found = path;  // like the shell that sources the file, the last line wins
    }
    return found;
}

std::string DefaultOutputFolderXdg(const XdgEnvironment& environment) {
    std::string pictures;
    // An empty variable counts as unset, and a non-empty one is used as given, without checking
    // whether it is absolute.
    if (!environment.picturesDirVariable.empty()) {
        pictures = environment.picturesDirVariable;
    } else if (auto fromFile =
                   PicturesDirFromUserDirs(environment.userDirsFileText, environment.home)) {
        pictures = *fromFile;
    } else if (!environment.home.empty()) {
        pictures = std::string(environment.home) + "/Pictures";
    } else {
        pictures = "Pictures";  // no home: relative to the working folder, never the root
    }
    // Removes trailing slashes so that "/home/u/Pictures/" gives "/home/u/Pictures/Kestrelia"; a
    // Pictures value of just "/" empties and yields "/Kestrelia".
    while (!pictures.empty() && pictures.back() == '/') {
        pictures.pop_back();
    }
    return pictures + "/Kestrelia";
}

std::string DefaultUtf8OutputFolderXdg(const XdgEnvironment& environment) {
    // Each fallback drops one source: first all of them, then all but the variable, then home
    // alone. The last resort, an empty environment, gives the relative ASCII "Pictures/Kestrelia".
    const XdgEnvironment fallbacks[] = {
        environment,
        {environment.home, "", environment.userDirsFileText},
        {environment.home, "", ""},
    };
    for (const XdgEnvironment& choice : fallbacks) {
        std::string folder = DefaultOutputFolderXdg(choice);
        if (IsWellFormedUtf8(folder)) {
            return folder;
        }
    }
    return DefaultOutputFolderXdg({});
}

bool IsAbsoluteWindowsPath(std::u16string_view path) {
    const auto isSeparator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    // Requires a drive letter, a colon and a separator; "C:x" is relative to that drive's current
    // folder, so it is rejected.
    if (path.size() >= 3 &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
        path[1] == u':' && isSeparator(path[2])) {
        return true;
    }
    // A bare "\\" names no server.
    return path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]) &&
           !isSeparator(path[2]);
}

std::u16string DefaultOutputFolderWindows(const WindowsUserFolders& folders) {
    const auto under = [](std::u16string_view base, std::u16string_view rest) {
        // "C:\" gives "C:\Pictures", not "C:\\Pictures".
        while (!base.empty() && (base.back() == u'\\' || base.back() == u'/')) {
            base.remove_suffix(1);
        }
        return std::u16string(base) + std::u16string(rest);
    };
    if (IsAbsoluteWindowsPath(folders.knownPictures)) {
        return under(folders.knownPictures, u"\\Kestrelia");
    }
    const std::u16string home =
        std::u16string(folders.homeDrive) + std::u16string(folders.homePath);
    for (const std::u16string_view profile :
         {folders.userProfileVariable, folders.tokenProfile, std::u16string_view(home)}) {
        if (IsAbsoluteWindowsPath(profile)) {
            return under(profile, u"\\Pictures\\Kestrelia");
        }
    }
    // An empty result means no absolute folder was found; no relative path is ever returned.
    return {};
}

}  // namespace kestrelia
