/*
 * Builds the control window's starting state from the store's saved settings. It checks on disk
 * that a saved output folder still exists as a folder, and it always takes the region from the
 * primary screen's current size.
 */
#include "win32/app/stored_start.h"

#include <windows.h>

#include "win32/app/win32_desktop.h"
#include "win32/widgets/wide_text.h"

namespace kestrelia {
namespace {

bool IsFolder(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

PresenterStart StartFromStore(SettingsStore& store) {
    const StoredSettings stored = store.load();
    const bool folderExists = stored.outputFolder && IsFolder(*stored.outputFolder);
    return {OutputFolderFromStore(stored, folderExists, DefaultOutputFolder()),
            PrimaryScreenRegion(), SettingsFromStore(stored)};
}

}  // namespace kestrelia
