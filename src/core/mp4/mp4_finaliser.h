#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/capture/capture_error.h"
#include "core/mp4/byte_sink.h"
#include "core/mp4/byte_source.h"
#include "core/mp4/fragmented_mp4_layout.h"

namespace kestrelia {

// Turns a finished fragmented MP4 (ftyp, moov with mvex, moof and mdat pairs)
// into an ordinary one in place, without moving any media. A regular moov
// that points into the existing mdat boxes goes at the end; then a single
// header write turns everything from the initial moov up to the new moov into
// one mdat, so the fragment headers become opaque bytes within it.
//
// A crash at any point leaves a file that plays in full: before that header
// write it is the fragmented file with an extra moov at its end, which
// readers skip as a duplicate; after it, the ordinary file. Each step is
// flushed before the next one starts.
//
// source and sink are the same file. Returns DiskFull when the moov does not
// fit (the file is left as the muxer wrote it), WriteFailed when the file is
// not a fragmented MP4 this program wrote (a finished one included), goes
// beyond bounds, or cannot be written. Nothing is written outside the
// initial moov's first 16 bytes and the file's end.
CaptureError FinaliseFragmentedMp4(ByteSource& source, ByteSink& sink,
                                   const Mp4LayoutBounds& bounds = {});

// The two steps, exposed so that the state between them can be checked.
struct Mp4FinishPlan {
    // The file is cut here (dropping a fragment torn by a full disk) and the
    // regular moov written from here.
    uint64_t moovOffset = 0;
    std::vector<uint8_t> moov;
    // Where the initial moov starts, and the mdat header that, written there,
    // covers everything up to moovOffset.
    uint64_t mediaBoxOffset = 0;
    std::vector<uint8_t> mediaBoxHeader;
};

// Nothing when source is not a fragmented MP4 this program can finish
// within bounds.
std::optional<Mp4FinishPlan> PlanMp4Finish(ByteSource& source, const Mp4LayoutBounds& bounds = {});

// Step one: the fragmented file is flushed, then the moov appended and
// flushed. On failure the file is as before.
CaptureError AppendRegularMoov(ByteSink& sink, const Mp4FinishPlan& plan);

// Step two: the one write that makes the file an ordinary MP4, flushed.
CaptureError CommitRegularMoov(ByteSink& sink, const Mp4FinishPlan& plan);

}  // namespace kestrelia
