#pragma once

#include <string>

#include "capture/capture_error.h"

namespace kestrelia {

// Finishes the fragmented MP4 at utf8Path in place into an ordinary one, as
// FinaliseFragmentedMp4 describes; WriteFailed when it cannot be opened.
CaptureError FinaliseFragmentedMp4File(const std::string& utf8Path);

}  // namespace kestrelia
