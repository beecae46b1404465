#pragma once

#include <windows.h>

#include "core/capture/capture_error.h"

namespace kestrelia {

// Why a recording's file could not be created, from GetLastError: a file of
// that name (OutputExists), a full disk, or else the folder
// (OutputUnwritable: missing, read-only, refused, a bad name).
CaptureError FileCreateFailure(DWORD error);

// Why writing the file failed: DiskFull or WriteFailed.
CaptureError FileWriteFailure(DWORD error);

}  // namespace kestrelia
