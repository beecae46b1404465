#include "app/pictures_folder.h"

#include "app/utf8_name.h"

namespace kestrelia {

namespace {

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
        fileText = end == std::string_view::npos ? std::string_view{} : fileText.substr(end + 1);

        if (line.substr(0, kKey.size()) != kKey) {
            continue;
        }
        std::string_view value = line.substr(kKey.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
            continue;
        }
        value = value.substr(1, value.size() - 2);
        constexpr std::string_view kHomePrefix = "$HOME";
        std::string path;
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
    while (!pictures.empty() && pictures.back() == '/') {
        pictures.pop_back();
    }
    return pictures + "/Kestrelia";
}

std::string DefaultUtf8OutputFolderXdg(const XdgEnvironment& environment) {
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

std::u16string DefaultOutputFolderWindows(std::optional<std::u16string_view> knownPictures,
                                          std::u16string_view userProfile) {
    if (knownPictures) {
        return std::u16string(*knownPictures) + u"\\Kestrelia";
    }
    if (userProfile.empty()) {
        return u"Pictures\\Kestrelia";
    }
    return std::u16string(userProfile) + u"\\Pictures\\Kestrelia";
}

}  // namespace kestrelia
