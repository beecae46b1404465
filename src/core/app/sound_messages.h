#pragma once

#include <string>

namespace kestrelia {

// The one box each about a recording's sound.

// The chosen input is not there as the recording starts.
std::u16string SoundInputUnavailableText();
// No AAC encoder could be made for the recording.
std::u16string SoundEncoderUnavailableText();
// The input failed (was unplugged) while recording; shown as it ends.
std::u16string SoundInputFailedText();

}  // namespace kestrelia
