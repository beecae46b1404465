#pragma once

#include <string>
#include <string_view>

namespace kestrelia {

// The one box each about a recording's sound. The input is named as the
// user chose it (its description).

// The chosen input is not there as the recording starts.
std::u16string SoundInputUnavailableText(std::u16string_view input);
// No AAC encoder could be made for the recording.
std::u16string SoundEncoderUnavailableText();
// The input failed (was unplugged) while recording; shown as it ends.
std::u16string SoundInputFailedText(std::u16string_view input);

}  // namespace kestrelia
