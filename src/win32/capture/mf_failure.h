#pragma once

#include <windows.h>

#include "capture/capture_error.h"

namespace kestrelia {

// Whether hr is the file system refusing a path: access denied, a folder or
// drive that is not there, a bad name, a file held by another program.
bool IsFileSystemRefusal(HRESULT hr);

// Why opening the writer failed: the path (OutputUnwritable) or, for any
// other reason, the encoder (EncoderUnavailable).
CaptureError OpenFailure(HRESULT hr);

// Why writing or completing the file failed: DiskFull or WriteFailed.
CaptureError WriteFailure(HRESULT hr);

}  // namespace kestrelia
