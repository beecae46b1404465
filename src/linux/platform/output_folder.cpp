#include "linux/platform/output_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/app/pictures_folder.h"

namespace kestrelia {

namespace {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// user-dirs.dirs is a few lines; a larger file is not one, and only its
// start is read. Anything but a regular file (a pipe would never end) is
// taken as absent.
std::string ReadFileStart(const std::string& path) {
    constexpr std::streamsize kMaxBytes = 64 * 1024;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return {};
    }
    std::ifstream file(path, std::ios::binary);
    std::string text(kMaxBytes, '\0');
    file.read(text.data(), kMaxBytes);
    text.resize(static_cast<size_t>(file.gcount()));
    return text;
}

struct OwnedXdgEnvironment {
    std::string home = EnvironmentValue("HOME");
    std::string picturesVariable = EnvironmentValue("XDG_PICTURES_DIR");
    std::string userDirs;

    OwnedXdgEnvironment() {
        std::string configHome = EnvironmentValue("XDG_CONFIG_HOME");
        if (configHome.empty()) {
            configHome = home + "/.config";
        }
        userDirs = ReadFileStart(configHome + "/user-dirs.dirs");
    }
    XdgEnvironment view() const { return {home, picturesVariable, userDirs}; }
};

}  // namespace

std::string DefaultOutputFolder() {
    return DefaultOutputFolderXdg(OwnedXdgEnvironment().view());
}

std::string DefaultUtf8OutputFolder() {
    return DefaultUtf8OutputFolderXdg(OwnedXdgEnvironment().view());
}

bool EnsureFolderPath(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

}  // namespace kestrelia
