#pragma once

#include <cstdint>

namespace kestrelia {

// Command ids of the control window: menu entries, buttons and tray entries.
enum CommandId : uint16_t {
    kCommandAbout = 104,
    kCommandExit = 105,
    kCommandRecord = 1001,
    kCommandPauseResume = 1003,
    kCommandSelectRegion = 1005,
    kCommandFullScreen = 1009,
    kCommandMicrophone = 1010,
    kCommandBrowse = 1012,
    kCommandWebcam = 1013,
    kCommandTrayShow = 2001,
    kCommandTrayHide = 2002,
    kCommandTrayExit = 2003,
    kCommandGeneralSettings = 32773,
};

// Control ids that are not commands.
inline constexpr uint16_t kFolderFieldId = 1011;
inline constexpr uint16_t kStatusLabelId = 1007;

}  // namespace kestrelia
