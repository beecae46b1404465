#include "platform/output_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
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

bool EnsureFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) {
        struct stat info {};
        return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

bool EnsureFolderPath(const std::string& folder) {
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        EnsureFolder(folder.substr(0, slash));
    }
    return EnsureFolder(folder);
}

}  // namespace kestrelia
