#pragma once

namespace kestrelia {

// What became of a recording's sound, for the box after it.
enum class AudioOutcome {
    None,                // no input was chosen: no sound track
    Recorded,            // a sound track from start to end
    InputFailed,         // the input failed (unplugged): the track ends there
    EncoderUnavailable,  // no AAC encoder: recorded without sound
};

}  // namespace kestrelia
