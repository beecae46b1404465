#include "platform/output_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/pictures_folder.h"

namespace kestrelia {

namespace {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::string DefaultOutputFolder() {
    const std::string home = EnvironmentValue("HOME");
    std::string configHome = EnvironmentValue("XDG_CONFIG_HOME");
    if (configHome.empty()) {
        configHome = home + "/.config";
    }
    const std::string picturesVariable = EnvironmentValue("XDG_PICTURES_DIR");
    const std::string userDirs = ReadWholeFile(configHome + "/user-dirs.dirs");
    return DefaultOutputFolderXdg({home, picturesVariable, userDirs});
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
