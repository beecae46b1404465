#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "capture/capture_error.h"
#include "mp4/byte_file.h"
#include "mp4/h264_annex_b.h"
#include "mp4/mp4_movie_fragment.h"

namespace kestrelia {

// Video times in the file count 90 kHz ticks: whole milliseconds exactly,
// and what MP4 tools expect for video.
inline constexpr uint32_t kVideoTimescale = 90'000;

// 100 ns units (the recording clock's) to 90 kHz ticks, rounded to nearest.
int64_t Ticks90kFrom100ns(int64_t time100ns);

struct VideoTrackFormat {
    int32_t width = 0;
    int32_t height = 0;
    // SPS and PPS in Annex B, when the encoder hands them out apart from
    // the pictures; empty when they come in band with the first key frame.
    std::vector<uint8_t> parameterSetsAnnexB;
};

// One encoded picture: an access unit in Annex B (start codes), as both
// encoders deliver them.
struct H264Sample {
    std::span<const uint8_t> annexB;
    int64_t decodeTime90k = 0;
    int64_t presentationTime90k = 0;  // differs only when the encoder reorders
    bool isKeyFrame = false;
};

struct FragmentedMp4WriterLimits {
    // A fragment closes at the first key frame once it spans this long;
    // encoders make one key frame a second, so fragments last about that.
    int64_t fragmentSpan90k = kVideoTimescale / 2;
    // Safety valves against an encoder that stops making key frames, so
    // that a crash never loses much: the fragment then closes anyway.
    int64_t maxFragmentSpan90k = 4 * int64_t{kVideoTimescale};
    uint64_t maxFragmentBytes = 64u << 20;
    size_t maxFragmentSamples = 1024;
    // Larger pictures are refused as damage: a 4K key frame is a few MB.
    size_t maxSampleBytes = 64u << 20;
};

// Writes one H.264 track as a fragmented MP4 that stays playable while it
// grows and after a crash: ftyp and a moov with mvex go out with the first
// key frame, then one moof and mdat per fragment of about a second, each
// handed to the disk (flushed) as it closes. finish turns the file in place
// into an ordinary MP4 with a full index.
//
// Each sample is held until the next one arrives, so that it lasts until
// its successor starts: a pause leaves no gap in the timeline.
//
// One thread at a time. The file must be new and empty; it stays the
// caller's, open and locked, until finish has returned.
class FragmentedMp4Writer {
  public:
    FragmentedMp4Writer(ByteFile& file, VideoTrackFormat format,
                        FragmentedMp4WriterLimits limits = {});

    // Writes the header at once when the format brought the parameter sets,
    // so that even a recording without pictures finishes into a sound file;
    // otherwise it goes out with the first key frame.
    CaptureError begin();

    // Takes one picture. Decode times must rise; one that does not is moved
    // just past its predecessor. Pictures before the first key frame with
    // known parameter sets cannot be decoded and are dropped, as are empty
    // ones. After a failure every call returns it again.
    CaptureError write(const H264Sample& sample);

    // Writes what is held, the last sample lasting lastDuration90k, then
    // finishes the file in place. After a failed write the fragments on
    // disk are still finished; the first failure is returned. WriteFailed
    // when no picture ever made it into the file.
    CaptureError finish(int64_t lastDuration90k);

    // Whether the header is out, i.e. the file holds a recording.
    bool hasHeader() const { return headerWritten_; }

  private:
    struct HeldSample {
        std::vector<uint8_t> data;
        int64_t decodeTime90k = 0;
        int32_t compositionOffset = 0;
        bool isKeyFrame = false;
    };

    CaptureError writeHeader();
    // Puts the held sample into the open fragment, lasting until nextDecodeTime90k,
    // and closes the fragment when the next sample should start a new one.
    CaptureError appendHeld(int64_t nextDecodeTime90k, bool nextIsKeyFrame);
    CaptureError closeFragment();
    CaptureError fail(CaptureError error);

    ByteFile& file_;
    const VideoTrackFormat format_;
    const FragmentedMp4WriterLimits limits_;
    std::optional<H264ParameterSets> parameterSets_;
    bool headerWritten_ = false;
    bool finished_ = false;
    uint64_t fileEnd_ = 0;
    uint32_t nextSequenceNumber_ = 1;

    // The file's timeline starts at the first sample written.
    int64_t origin90k_ = 0;
    std::optional<HeldSample> held_;

    // The open fragment.
    int64_t fragmentStart90k_ = 0;
    std::vector<Mp4FragmentSample> fragmentSamples_;
    std::vector<uint8_t> fragmentData_;

    CaptureError failure_ = CaptureError::Ok;
};

}  // namespace kestrelia
