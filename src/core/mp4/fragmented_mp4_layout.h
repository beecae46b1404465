#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/mp4/byte_source.h"
#include "core/mp4/mp4_sample_table.h"

namespace kestrelia {

// Where things are in a fragmented MP4 of one or two tracks as the muxer
// left it: ftyp, a moov with mvex, then moof and mdat pairs.
struct FragmentedMp4Layout {
    uint64_t initMoovOffset = 0;
    std::vector<uint8_t> initMoov;  // the whole box
    // The file up to the end of its last complete box or fragment; a tail
    // torn by a full disk or a crash is worth nothing.
    uint64_t usableLength = 0;
    // The samples of the complete fragments, one table per track in the
    // moov's order.
    std::vector<Mp4SampleTable> tracks;
};

// What a file may hold before it is refused, so that a damaged or crafted
// file costs no more memory and time than a real recording. By default what
// a day of recording holds; a file the writer itself has just written is
// read without them.
struct Mp4LayoutBounds {
    static constexpr uint64_t kRecordingSeconds = 24 * 60 * 60;
    // Pictures at 30 a second, for a track of any handler but sound.
    uint64_t maxPictureSamples = kRecordingSeconds * 30;
    // AAC frames of 1024 samples at up to 48 kHz.
    uint64_t maxSoundSamples = (kRecordingSeconds * 48000 + 1023) / 1024;
    // Fragments of half a second make two boxes each; four times that, so
    // that a file of millions of tiny boxes is refused after a bounded read.
    uint64_t maxTopLevelBoxes = 4 * 2 * 2 * kRecordingSeconds;
    // The bytes the boxes and samples claim at most, against those the file
    // takes on disk: twice as many and a mebibyte, for file systems that
    // compress. A sparse file cannot make its holes claim samples.
    bool claimsWithinAllocated = true;

    static Mp4LayoutBounds None();
};

// Reads the layout of file. Nothing when it is not a fragmented MP4 this
// program can finish (including one finished already), or when it goes
// beyond bounds.
std::optional<FragmentedMp4Layout> ReadFragmentedMp4Layout(ByteSource& file,
                                                           const Mp4LayoutBounds& bounds = {});

}  // namespace kestrelia
