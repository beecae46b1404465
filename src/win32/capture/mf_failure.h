#pragma once

#include <windows.h>

#include "capture/capture_error.h"

namespace kestrelia {

// Whether hr is the file system refusing a path: access denied, a folder or
// drive that is not there, a bad name, a file held by another program.
bool IsFileSystemRefusal(HRESULT hr);

// Why creating the file or opening the writer failed: a file of that name
// (OutputExists), a full disk, the path (OutputUnwritable) or, for any other
// reason, the encoder (EncoderUnavailable).
CaptureError OpenFailure(HRESULT hr);

// Why writing or completing the file failed: DiskFull or WriteFailed.
CaptureError WriteFailure(HRESULT hr);

}  // namespace kestrelia
