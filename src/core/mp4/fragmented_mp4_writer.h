#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "core/capture/capture_error.h"
#include "core/mp4/byte_file.h"
#include "core/mp4/h264_annex_b.h"
#include "core/mp4/mp4_movie_fragment.h"

namespace kestrelia {

// Video times in the file count 90 kHz ticks: whole milliseconds exactly,
// and what MP4 tools expect for video.
inline constexpr uint32_t kVideoTimescale = 90'000;

// 100 ns units (the recording clock's) to 90 kHz ticks, rounded to nearest.
int64_t Ticks90kFrom100ns(int64_t time100ns);

// Sound times count samples at 48 kHz, the one rate recordings have.
inline constexpr uint32_t kAudioTimescale = 48'000;
// Samples in one AAC-LC frame.
inline constexpr uint32_t kAacFrameSamples = 1024;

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

struct AacTrackFormat {
    int32_t channelCount = 2;  // 1 or 2
    // As the encoder hands it out (2 bytes for AAC-LC).
    std::vector<uint8_t> audioSpecificConfig;
    // Samples of silence the encoder puts before the first sound it was
    // given; the file's edit list skips them.
    uint32_t primingSamples = 0;
    uint32_t averageBitrate = 128'000;
};

// The AudioSpecificConfig of AAC-LC at 48 kHz, for encoders that do not
// hand one out.
std::vector<uint8_t> AacLcAudioSpecificConfig(int32_t channelCount);

// One encoded AAC frame, raw (no ADTS header), and the recording clock's
// time of its first decoded sample, priming included: an encoder with
// priming P that was fed from time T starts its first frame at T - P.
struct AacSample {
    std::span<const uint8_t> frame;
    int64_t sampleTime48k = 0;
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
    // An AAC frame holds at most 768 bytes a channel.
    size_t maxAudioSampleBytes = 8192;
};

// Writes one H.264 track, and optionally one AAC track beside it, as a
// fragmented MP4 that stays playable while it grows and after a crash: ftyp
// and a moov with mvex go out with the first key frame, then one moof and
// mdat per fragment of about a second, each handed to the disk (flushed) as
// it closes. finish turns the file in place into an ordinary MP4 with a full
// index.
//
// Each picture is held until the next one arrives, so that it lasts until
// its successor starts: a pause leaves no gap in the timeline.
//
// Sound goes into the same fragments as the pictures of the same time: a
// fragment that holds the pictures up to time T holds the sound frames that
// start before T, so that a crash loses sound and picture from the same
// point. Frames that come before their pictures wait for them (bounded: a
// fragment closes anyway once the waiting sound spans maxFragmentSpan90k).
// Both tracks start at the first picture; sound from before it is dropped.
//
// One thread at a time. The file must be new and empty; it stays the
// caller's, open and locked, until finish has returned.
class FragmentedMp4Writer {
  public:
    FragmentedMp4Writer(ByteFile& file, VideoTrackFormat format,
                        FragmentedMp4WriterLimits limits = {});
    // With a sound track beside the pictures.
    FragmentedMp4Writer(ByteFile& file, VideoTrackFormat format, AacTrackFormat audio,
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

    // Takes one sound frame. Times must rise; one that does not is moved
    // just past its predecessor. Empty frames are dropped. A frame larger
    // than an AAC frame can be, or a call without a sound track, returns
    // WriteFailed and leaves the recording as it was. After a failure of the
    // file every call returns it again.
    CaptureError writeAudio(const AacSample& sample);

    // Writes what is held, the last picture lasting lastDuration90k, and the
    // sound frames given so far, then finishes the file in place. After a failed write the
    // fragments on disk are still finished; the first failure is returned. WriteFailed when no
    // picture ever made it into the file.
    CaptureError finish(int64_t lastDuration90k);

    // Whether the header is out, i.e. the file holds a recording.
    bool hasHeader() const { return headerWritten_; }

    // Whether a fragment with at least one picture is in the file and was
    // handed to the disk: only from then on would a crash leave a file that
    // shows anything.
    bool holdsPictures() const { return holdsPictures_; }

  private:
    struct HeldSample {
        std::vector<uint8_t> data;
        int64_t decodeTime90k = 0;
        int32_t compositionOffset = 0;
        bool isKeyFrame = false;
    };

    struct WaitingAudio {
        std::vector<uint8_t> frame;
        int64_t sampleTime48k = 0;
    };

    CaptureError writeHeader();
    // Puts the held sample into the open fragment, lasting until nextDecodeTime90k,
    // and closes the fragment when the next sample should start a new one.
    CaptureError appendHeld(int64_t nextDecodeTime90k, bool nextIsKeyFrame);
    // Closes the open fragment with the waiting sound that starts before
    // soundUntil90k on the file's timeline, or with all of it.
    CaptureError closeFragment(std::optional<int64_t> soundUntil90k);
    // Where a sound frame lies in the sound track's media.
    int64_t audioMediaTime(int64_t sampleTime48k) const;
    void placeWaitingAudio(std::optional<int64_t> soundUntil90k);
    bool audioWaitsTooLong() const;
    CaptureError fail(CaptureError error);

    ByteFile& file_;
    const VideoTrackFormat format_;
    const FragmentedMp4WriterLimits limits_;
    std::optional<H264ParameterSets> parameterSets_;
    bool headerWritten_ = false;
    bool holdsPictures_ = false;
    bool finished_ = false;
    uint64_t fileEnd_ = 0;
    uint32_t nextSequenceNumber_ = 1;

    const std::optional<AacTrackFormat> audio_;

    // The file's timeline starts at the first picture written.
    bool originKnown_ = false;
    int64_t origin90k_ = 0;
    std::optional<HeldSample> held_;

    // Sound frames not in a fragment yet, in the order they came.
    std::deque<WaitingAudio> waitingAudio_;
    uint64_t waitingAudioBytes_ = 0;
    int64_t lastAudioMediaTime_ = -1;  // of the last frame put into a fragment

    // The open fragment.
    int64_t fragmentStart90k_ = 0;
    std::vector<Mp4FragmentSample> fragmentSamples_;
    std::vector<uint8_t> fragmentData_;
    int64_t fragmentAudioStart_ = 0;  // sound media time
    std::vector<Mp4FragmentSample> fragmentAudioSamples_;
    std::vector<uint8_t> fragmentAudioData_;

    CaptureError failure_ = CaptureError::Ok;
};

}  // namespace kestrelia
