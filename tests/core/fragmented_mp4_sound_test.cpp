// The fragmented MP4 writer with a sound track beside the pictures, on
// files in memory: which sound goes into which fragment (what a crash
// keeps), the sound track's timeline, and what finishing lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/mp4/fragmented_mp4_layout.h"
#include "core/mp4/fragmented_mp4_writer.h"
#include "core/mp4/mp4_box.h"
#include "core/mp4/mp4_bytes.h"
#include "memory_byte_file.h"
#include "mp4_table_reader.h"

namespace kestrelia {
namespace {

using test_support::FindMp4Path;
using test_support::MemoryByteFile;
using test_support::Mp4Fields;
using test_support::TrackIndexedSamples;
using test_support::TrackSampleDeltas;
using test_support::TrakPayload;

constexpr int64_t kFrame90k = 3000;  // 30 pictures a second
constexpr int64_t kSoundFrame = kAacFrameSamples;

uint8_t SoundFill(int n) {
    return static_cast<uint8_t>(0x80 + n * 3);
}

// Sound frame n: 10 + n % 7 bytes of SoundFill(n).
std::vector<uint8_t> SoundFrame(int n) {
    return std::vector<uint8_t>(10 + n % 7, SoundFill(n));
}

// A key frame with its parameter sets, or another picture.
std::vector<uint8_t> Picture(bool key) {
    std::vector<uint8_t> stream = {0, 0, 0, 1, 0x09, 0xF0};
    if (key) {
        stream.insert(stream.end(), {0, 0, 0, 1, 0x67, 0x64, 0x00, 0x1F, 0xAC, 0xD9, 0x40});
        stream.insert(stream.end(), {0, 0, 0, 1, 0x68, 0xEE, 0x3C, 0x80});
    }
    stream.insert(stream.end(), {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x65 : 0x41), 1, 2, 3});
    return stream;
}

struct SoundRecording {
    MemoryByteFile file{std::vector<uint8_t>{}};
    FragmentedMp4Writer writer;

    explicit SoundRecording(uint32_t primingSamples = 0, FragmentedMp4WriterLimits limits = {})
        : writer(file, VideoTrackFormat{320, 240, {}},
                 AacTrackFormat{2, AacLcAudioSpecificConfig(2), primingSamples}, limits) {}

    CaptureError picture(int n, int64_t time90k, int keyInterval = 30) {
        const std::vector<uint8_t> stream = Picture(n % keyInterval == 0);
        return writer.write(H264Sample{stream, time90k, time90k, n % keyInterval == 0});
    }
    CaptureError sound(int n, int64_t time48k) {
        const std::vector<uint8_t> frame = SoundFrame(n);
        return writer.writeAudio(AacSample{frame, time48k});
    }

    // seconds of pictures and sound from time 0, handed over in the order
    // of their times with the sound soundLag48k late, as encoders would.
    void recordInterleaved(int seconds, int64_t soundLag48k = 0) {
        int picture = 0;
        int frame = 0;
        const int pictures = 30 * seconds;
        const int frames = static_cast<int>(seconds * 48'000 / kSoundFrame);
        while (picture < pictures || frame < frames) {
            const int64_t pictureAt48k = picture * int64_t{1600};
            const int64_t soundAt48k = frame * kSoundFrame + soundLag48k;
            if (picture < pictures && (frame >= frames || pictureAt48k <= soundAt48k)) {
                ASSERT_EQ(this->picture(picture, picture * kFrame90k), CaptureError::Ok);
                ++picture;
            } else {
                ASSERT_EQ(sound(frame, frame * kSoundFrame), CaptureError::Ok);
                ++frame;
            }
        }
    }
};

std::optional<FragmentedMp4Layout> LayoutOnDisk(MemoryByteFile& file) {
    MemoryByteFile copy(file.contents());
    return ReadFragmentedMp4Layout(copy);
}

// After each fragment, the file on disk holds every picture before the key
// frame that closed it and exactly the sound frames that start before that
// picture's time, as far as they had come: sound that comes early waits for
// its pictures, sound that comes late goes into the next fragment. A crash
// keeps both up to the same point, give or take the sound encoder's delay.
TEST(FragmentedMp4Sound, EachFragmentHoldsSoundUpToItsPictures) {
    for (const int64_t lag48k : {int64_t{0}, int64_t{48'000}, int64_t{-24'000}}) {
        SCOPED_TRACE(::testing::Message() << "sound handed over late by " << lag48k);
        SoundRecording recording;
        ASSERT_NO_FATAL_FAILURE(recording.recordInterleaved(4, lag48k));
        const auto layout = LayoutOnDisk(recording.file);
        ASSERT_TRUE(layout);
        ASSERT_EQ(layout->tracks.size(), 2u);
        const auto& pictures = layout->tracks[0].samples;
        const auto& sound = layout->tracks[1].samples;
        ASSERT_GE(pictures.size(), 60u);
        const int64_t picturesEnd48k = static_cast<int64_t>(pictures.size()) * 1600;
        const auto framesBefore = [](int64_t time48k) {
            return static_cast<size_t>(std::max<int64_t>(0, time48k + kSoundFrame - 1) /
                                       kSoundFrame);
        };
        const size_t handedOver = framesBefore(picturesEnd48k - std::max<int64_t>(lag48k, 0));
        EXPECT_EQ(sound.size(), std::min(framesBefore(picturesEnd48k), handedOver));
        for (size_t i = 0; i < sound.size(); ++i) {
            ASSERT_EQ(sound[i].decodeTime, i * kSoundFrame) << "frame " << i;
            EXPECT_TRUE(sound[i].isSync);
        }
    }
}

// The finished file lists both tracks, each sample where its bytes lie: the
// sound as AAC at 48 kHz in an mp4a entry, without a sync sample table and,
// starting with the pictures, without an edit list.
TEST(FragmentedMp4Sound, FinishesIntoAnOrdinaryMp4WithBothTracks) {
    SoundRecording recording;
    ASSERT_NO_FATAL_FAILURE(recording.recordInterleaved(3));
    ASSERT_EQ(recording.writer.finish(kFrame90k), CaptureError::Ok);
    const std::vector<uint8_t> bytes = recording.file.contents();

    const auto picture = TrakPayload(bytes, 0);
    const auto sound = TrakPayload(bytes, 1);
    ASSERT_FALSE(sound.empty());
    EXPECT_TRUE(TrakPayload(bytes, 2).empty());
    const int frames = 3 * 48'000 / kSoundFrame;
    const auto samples = TrackIndexedSamples(sound);
    ASSERT_EQ(samples.size(), static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        const auto data = std::span(bytes).subspan(samples[n].offset, samples[n].size);
        ASSERT_EQ(std::vector<uint8_t>(data.begin(), data.end()), SoundFrame(n)) << "frame " << n;
    }
    EXPECT_EQ(TrackSampleDeltas(sound), std::vector<uint32_t>(frames, kSoundFrame));
    EXPECT_EQ(TrackIndexedSamples(picture).size(), 90u);

    EXPECT_EQ(Mp4Fields(FindMp4Path(sound, {"mdia", "mdhd"}))[2], kAudioTimescale);
    EXPECT_EQ(Mp4Fields(FindMp4Path(sound, {"mdia", "hdlr"}))[1], Mp4Type("soun"));
    EXPECT_FALSE(FindMp4Path(sound, {"mdia", "minf", "smhd"}).empty());
    EXPECT_TRUE(FindMp4Path(sound, {"mdia", "minf", "stbl", "stss"}).empty());
    EXPECT_FALSE(FindMp4Path(picture, {"mdia", "minf", "stbl", "stss"}).empty());
    EXPECT_TRUE(FindMp4Path(sound, {"edts"}).empty());
    EXPECT_TRUE(FindMp4Path(picture, {"edts"}).empty());
    // The movie lasts as long as its longer track: 3 s of pictures.
    EXPECT_EQ(Mp4Fields(FindMp4Path(bytes, {"moov", "mvhd"}))[3], 3000u);

    // mp4a: two channels of 16 bits at 48 kHz, and the encoder's
    // configuration at the end of the esds.
    const auto stsd = FindMp4Path(sound, {"mdia", "minf", "stbl", "stsd"});
    const auto entries = SplitMp4Boxes(stsd.subspan(8));
    ASSERT_TRUE(entries && entries->size() == 1);
    EXPECT_EQ(entries->front().type, Mp4Type("mp4a"));
    Mp4Reader entry(entries->front().payload.subspan(16));
    EXPECT_EQ(entry.u16(), 2);
    EXPECT_EQ(entry.u16(), 16);
    entry.skip(4);
    EXPECT_EQ(entry.u32(), 48'000u << 16);
    const auto esds = SplitMp4Boxes(entry.rest());
    ASSERT_TRUE(esds && esds->size() == 1 && esds->front().type == Mp4Type("esds"));
    const auto& config = esds->front().payload;
    const std::vector<uint8_t> tail(config.end() - 7, config.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{0x05, 2, 0x11, 0x90, 0x06, 1, 0x02}));
}

// How sound times become the sound track's timeline in the finished file:
// both tracks start at the first picture, priming is skipped by an edit
// list, sound starting late waits behind an empty one, sound from before the
// first picture is dropped and times that do not rise move just past their
// predecessor.
TEST(FragmentedMp4Sound, SoundTimesBecomeTheSoundTimeline) {
    struct Case {
        const char* name;
        uint32_t priming;
        int64_t firstPicture90k;
        std::vector<int64_t> soundTimes48k;
        std::vector<uint32_t> deltas;
        std::vector<uint32_t> editList;  // elst fields after the entry count; empty: none
        std::vector<int> framesKept;
    };
    const std::vector<Case> cases = {
        {"with the pictures", 0, 0, {0, 1024, 2048}, {1024, 1024, 1024}, {}, {0, 1, 2}},
        {"pictures from 10 s", 0, 900'000, {480'000, 481'024}, {1024, 1024}, {}, {0, 1}},
        {"priming",
         1024,
         0,
         {-1024, 0, 1024},
         {1024, 1024, 1024},
         // 2048 samples played, from media time 1024
         {43, 1024, 0x00010000},
         {0, 1, 2}},
        {"half a second late",
         0,
         0,
         {24'000, 25'024},
         {1024, 1024},
         {500, 0xFFFFFFFF, 0x00010000, 43, 0, 0x00010000},
         {0, 1}},
        {"before the first picture", 0, 0, {-2048, -1024, -1, 0, 1024}, {1024, 1024}, {}, {3, 4}},
        {"not rising",
         0,
         0,
         {0, 1024, 1024, 500, 3072},
         {1024, 1, 1, 2046, 1024},
         {},
         {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundRecording recording(c.priming);
        for (size_t n = 0; n < c.soundTimes48k.size(); ++n) {
            ASSERT_EQ(recording.sound(static_cast<int>(n), c.soundTimes48k[n]), CaptureError::Ok);
        }
        ASSERT_EQ(recording.picture(0, c.firstPicture90k), CaptureError::Ok);
        ASSERT_EQ(recording.writer.finish(3 * kFrame90k), CaptureError::Ok);
        const std::vector<uint8_t> bytes = recording.file.contents();
        const auto sound = TrakPayload(bytes, 1);
        EXPECT_EQ(TrackSampleDeltas(sound), c.deltas);
        const auto samples = TrackIndexedSamples(sound);
        ASSERT_EQ(samples.size(), c.framesKept.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(bytes[samples[i].offset], SoundFill(c.framesKept[i])) << "sample " << i;
        }
        const auto elst = FindMp4Path(sound, {"edts", "elst"});
        if (c.editList.empty()) {
            EXPECT_TRUE(elst.empty());
        } else {
            const std::vector<uint32_t> fields = Mp4Fields(elst);
            ASSERT_FALSE(fields.empty());
            EXPECT_EQ(fields[0], c.editList.size() / 3);
            EXPECT_EQ(std::vector<uint32_t>(fields.begin() + 1, fields.end()), c.editList);
        }
        EXPECT_TRUE(FindMp4Path(TrakPayload(bytes, 0), {"edts"}).empty());
    }
}

// Pictures that stall (an encoder holding them back) do not hold the sound
// in memory for ever: once the waiting sound spans the longest fragment, a
// fragment of sound alone goes to the disk.
TEST(FragmentedMp4Sound, StalledPicturesLetTheSoundGoOutAlone) {
    FragmentedMp4WriterLimits limits;
    limits.maxFragmentSpan90k = 2 * 90'000;
    SoundRecording recording(0, limits);
    ASSERT_EQ(recording.picture(0, 0), CaptureError::Ok);
    const int frames = 5 * 48'000 / kSoundFrame;
    for (int n = 0; n < frames; ++n) {
        ASSERT_EQ(recording.sound(n, n * kSoundFrame), CaptureError::Ok);
    }
    const auto layout = LayoutOnDisk(recording.file);
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->tracks[0].samples.empty());  // the one picture is still held
    const size_t onDisk = layout->tracks[1].samples.size();
    EXPECT_GE(onDisk, static_cast<size_t>(2 * 48'000 / kSoundFrame));
    EXPECT_LT(onDisk, static_cast<size_t>(frames));

    ASSERT_EQ(recording.writer.finish(kFrame90k), CaptureError::Ok);
    EXPECT_EQ(TrackIndexedSamples(TrakPayload(recording.file.contents(), 1)).size(),
              static_cast<size_t>(frames));
}

// A sound frame that cannot be one, or sound for a recording without a
// sound track, is refused without ending the recording; a full disk ends
// both tracks, keeping the fragments written before it.
TEST(FragmentedMp4Sound, RefusedSoundAndAFullDisk) {
    SoundRecording recording;
    ASSERT_EQ(recording.picture(0, 0), CaptureError::Ok);
    const std::vector<uint8_t> huge(9000, 1);
    EXPECT_EQ(recording.writer.writeAudio(AacSample{huge, 0}), CaptureError::WriteFailed);
    EXPECT_EQ(recording.writer.writeAudio(AacSample{{}, 0}), CaptureError::Ok);
    ASSERT_EQ(recording.sound(0, 0), CaptureError::Ok);
    ASSERT_EQ(recording.picture(1, kFrame90k), CaptureError::Ok);
    ASSERT_EQ(recording.writer.finish(kFrame90k), CaptureError::Ok);
    EXPECT_EQ(TrackIndexedSamples(TrakPayload(recording.file.contents(), 1)).size(), 1u);

    MemoryByteFile silentFile(std::vector<uint8_t>{});
    FragmentedMp4Writer silent(silentFile, VideoTrackFormat{320, 240, {}});
    const std::vector<uint8_t> frame = SoundFrame(0);
    EXPECT_EQ(silent.writeAudio(AacSample{frame, 0}), CaptureError::WriteFailed);
    const std::vector<uint8_t> key = Picture(true);
    EXPECT_EQ(silent.write(H264Sample{key, 0, 0, true}), CaptureError::Ok);
    ASSERT_EQ(silent.finish(kFrame90k), CaptureError::Ok);
    EXPECT_TRUE(TrakPayload(silentFile.contents(), 1).empty());

    SoundRecording full;
    ASSERT_NO_FATAL_FAILURE(full.recordInterleaved(2));
    full.file.failNextWrite = CaptureError::DiskFull;
    EXPECT_EQ(full.picture(60, 60 * kFrame90k), CaptureError::DiskFull);
    EXPECT_EQ(full.sound(200, 200 * kSoundFrame), CaptureError::DiskFull);
    EXPECT_EQ(full.writer.finish(kFrame90k), CaptureError::DiskFull);
    const std::vector<uint8_t> bytes = full.file.contents();
    EXPECT_EQ(TrackIndexedSamples(TrakPayload(bytes, 0)).size(), 30u);
    EXPECT_EQ(TrackIndexedSamples(TrakPayload(bytes, 1)).size(), 47u);  // those before 1 s
}

}  // namespace
}  // namespace kestrelia
