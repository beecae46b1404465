// Recordings with sound: the core's writer fed with pictures and AAC frames
// that the ffmpeg program encoded, read back by ffprobe, ffmpeg and
// GStreamer as a crash leaves them (fragmented), as recovery finishes them
// and as a recording that stops normally finishes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "core/mp4/fragmented_mp4_writer.h"
#include "core/mp4/mp4_finaliser.h"
#include "linux/encode/posix_byte_file.h"
#include "media_probe.h"
#include "scratch_directory.h"

namespace kestrelia {
namespace {

using namespace test_support;
namespace fs = std::filesystem;

constexpr int kSeconds = 3;
constexpr int64_t kFrame90k = 3000;
// What FFmpeg's AAC encoder puts before the first sound.
constexpr uint32_t kFfmpegAacPriming = 1024;

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

struct Picture {
    std::vector<uint8_t> annexB;
    bool isKeyFrame = false;
};

// An H.264 stream with access unit delimiters, cut at each delimiter.
std::vector<Picture> SplitPictures(const std::vector<uint8_t>& stream) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 &&
            (stream[i + 3] & 0x1F) == 9) {
            starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
        }
    }
    std::vector<Picture> pictures;
    for (size_t n = 0; n < starts.size(); ++n) {
        const size_t end = n + 1 < starts.size() ? starts[n + 1] : stream.size();
        Picture picture{{stream.begin() + starts[n], stream.begin() + end}, false};
        for (size_t i = 0; i + 3 < picture.annexB.size(); ++i) {
            if (picture.annexB[i] == 0 && picture.annexB[i + 1] == 0 &&
                picture.annexB[i + 2] == 1 && (picture.annexB[i + 3] & 0x1F) == 5) {
                picture.isKeyFrame = true;
            }
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

struct SoundStream {
    std::vector<std::vector<uint8_t>> frames;  // raw AAC, ADTS headers taken off
    int32_t channelCount = 0;
    std::vector<uint8_t> audioSpecificConfig;
};

SoundStream SplitAdts(const std::vector<uint8_t>& adts) {
    SoundStream sound;
    size_t at = 0;
    while (at + 7 <= adts.size() && adts[at] == 0xFF && (adts[at + 1] & 0xF0) == 0xF0) {
        const bool noChecksum = adts[at + 1] & 1;
        const int profile = (adts[at + 2] >> 6) + 1;
        const int rateIndex = (adts[at + 2] >> 2) & 0xF;
        const int channels = (adts[at + 2] & 1) << 2 | adts[at + 3] >> 6;
        const size_t length = (adts[at + 3] & 3) << 11 | adts[at + 4] << 3 | adts[at + 5] >> 5;
        const size_t header = noChecksum ? 7 : 9;
        if (length <= header || at + length > adts.size()) {
            break;
        }
        sound.frames.emplace_back(adts.begin() + at + header, adts.begin() + at + length);
        sound.channelCount = channels;
        sound.audioSpecificConfig = {static_cast<uint8_t>(profile << 3 | rateIndex >> 1),
                                     static_cast<uint8_t>((rateIndex & 1) << 7 | channels << 3)};
        at += length;
    }
    return sound;
}

// Where each stream of a file ends, and what it is, as ffprobe reads the
// packets: the last packet's time plus its duration.
struct ProbedStream {
    std::string type;
    std::string codec;
    std::string sampleRate;
    std::string channels;
    double startSeconds = 0;
    double endSeconds = 0;
    int64_t packets = 0;
};

std::vector<ProbedStream> ProbeStreams(const std::string& path) {
    std::vector<ProbedStream> streams;
    std::istringstream described(
        RunCommand("ffprobe -v error -show_entries "
                   "stream=codec_type,codec_name,sample_rate,channels,start_time "
                   "-of csv=p=0:nk=0 " +
                   ShellQuote(path))
            .output);
    std::string line;
    while (std::getline(described, line)) {
        ProbedStream stream;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) {
            const size_t equals = field.find('=');
            const std::string key = field.substr(0, equals);
            const std::string value = field.substr(equals + 1);
            if (key == "codec_type") {
                stream.type = value;
            } else if (key == "codec_name") {
                stream.codec = value;
            } else if (key == "sample_rate") {
                stream.sampleRate = value;
            } else if (key == "channels") {
                stream.channels = value;
            } else if (key == "start_time" && value != "N/A") {
                stream.startSeconds = std::stod(value);
            }
        }
        streams.push_back(stream);
    }
    std::istringstream packets(
        RunCommand("ffprobe -v error -show_entries packet=stream_index,pts_time,duration_time "
                   "-of csv=p=0:nk=0 " +
                   ShellQuote(path))
            .output);
    while (std::getline(packets, line)) {
        size_t index = 0;
        double pts = 0;
        double duration = 0;  // N/A for a priming frame before the edit list's start
        const int fields =
            std::sscanf(line.c_str(), "stream_index=%zu,pts_time=%lf,duration_time=%lf", &index,
                        &pts, &duration);
        if (fields >= 2 && index < streams.size()) {
            streams[index].endSeconds = std::max(streams[index].endSeconds, pts + duration);
            ++streams[index].packets;
        }
    }
    return streams;
}

// Buffers that GStreamer's qtdemux hands to a sink on each of its pads. One
// sink reports at a time: two reporting from their own threads would mix
// their lines.
std::map<std::string, int64_t> GStreamerBuffersPerPad(const std::string& path) {
    std::map<std::string, int64_t> buffers;
    for (const std::string counted : {"picture", "sound"}) {
        const auto sink = [&](const std::string& name) {
            return " ! queue ! fakesink name=" + name +
                   (name == counted ? " silent=false" : " silent=true");
        };
        const CommandResult demuxed =
            RunCommand("gst-launch-1.0 filesrc " + ShellQuote("location=\"" + path + "\"") +
                       " ! qtdemux name=d d.video_0" + sink("picture") + " d.audio_0" +
                       sink("sound") + " -v 2>&1");
        if (demuxed.exitCode != 0) {
            continue;
        }
        const std::string message = "GstFakeSink:" + counted + ": last-message = chain";
        for (size_t at = demuxed.output.find(message); at != std::string::npos;
             at = demuxed.output.find(message, at + 1)) {
            ++buffers[counted];
        }
    }
    return buffers;
}

class TwoTrackFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        directory_ = new ScratchDirectory();
        const std::string video = directory_->file("pictures.h264");
        const std::string audio = directory_->file("tone.aac");
        const CommandResult madeVideo =
            RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=30 -t " +
                       std::to_string(kSeconds) +
                       " -c:v libx264 -bf 0 -g 30 -pix_fmt yuv420p -x264-params aud=1 -f h264 " +
                       ShellQuote(video) + " 2>&1");
        ASSERT_EQ(madeVideo.exitCode, 0) << madeVideo.output;
        const CommandResult madeAudio = RunCommand(
            "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=1000:sample_rate=48000 -t " +
            std::to_string(kSeconds) + " -c:a aac -b:a 128k -f adts " + ShellQuote(audio) +
            " 2>&1");
        ASSERT_EQ(madeAudio.exitCode, 0) << madeAudio.output;
        pictures_ = new std::vector<Picture>(SplitPictures(ReadBytes(video)));
        sound_ = new SoundStream(SplitAdts(ReadBytes(audio)));
        ASSERT_EQ(pictures_->size(), 30u * kSeconds);
        ASSERT_TRUE(pictures_->front().isKeyFrame);
        ASSERT_GT(sound_->frames.size(), 48000u * kSeconds / kAacFrameSamples);
    }
    static void TearDownTestSuite() {
        delete pictures_;
        delete sound_;
        delete directory_;
    }

    // Writes pictures and sound in the order of their times, as a recording
    // hands them over, up to untilSeconds; copies the file as it is on disk
    // to crashedCopy when given, then finishes it unless told not to.
    void record(const std::string& path, double untilSeconds, const std::string& crashedCopy,
                bool finish) {
        CaptureError error = CaptureError::Ok;
        auto file = PosixByteFile::createNew(path, error);
        ASSERT_TRUE(file);
        AacTrackFormat format{sound_->channelCount, sound_->audioSpecificConfig, kFfmpegAacPriming};
        FragmentedMp4Writer writer(*file, VideoTrackFormat{160, 120, {}}, format);
        size_t picture = 0;
        size_t frame = 0;
        const auto pictureSeconds = [](size_t n) { return n / 30.0; };
        const auto frameTime48k = [](size_t n) {
            return static_cast<int64_t>(n * kAacFrameSamples) - int64_t{kFfmpegAacPriming};
        };
        while (true) {
            const bool picturesLeft =
                picture < pictures_->size() && pictureSeconds(picture) < untilSeconds;
            const bool soundLeft =
                frame < sound_->frames.size() && frameTime48k(frame) / 48000.0 < untilSeconds;
            if (!picturesLeft && !soundLeft) {
                break;
            }
            if (picturesLeft &&
                (!soundLeft || pictureSeconds(picture) <= frameTime48k(frame) / 48000.0)) {
                const Picture& p = (*pictures_)[picture];
                const int64_t time = static_cast<int64_t>(picture) * kFrame90k;
                ASSERT_EQ(writer.write(H264Sample{p.annexB, time, time, p.isKeyFrame}),
                          CaptureError::Ok);
                ++picture;
            } else {
                ASSERT_EQ(writer.writeAudio(AacSample{sound_->frames[frame], frameTime48k(frame)}),
                          CaptureError::Ok);
                ++frame;
            }
        }
        if (!crashedCopy.empty()) {
            fs::copy_file(path, crashedCopy, fs::copy_options::overwrite_existing);
        }
        if (finish) {
            ASSERT_EQ(writer.finish(kFrame90k), CaptureError::Ok);
        }
    }

    // FFmpeg shows the priming frame of a fragmented file before the start,
    // where the edit list puts it, and hides it in an ordinary one.
    static void ExpectPictureAndTone(const std::vector<ProbedStream>& streams, bool fragmented) {
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0].type, "video");
        EXPECT_EQ(streams[0].codec, "h264");
        EXPECT_EQ(streams[1].type, "audio");
        EXPECT_EQ(streams[1].codec, "aac");
        EXPECT_EQ(streams[1].sampleRate, "48000");
        EXPECT_EQ(streams[1].channels, "1");
        // The priming is skipped: the tone starts with the first picture.
        const double primingSeconds = fragmented ? kFfmpegAacPriming / 48000.0 : 0;
        EXPECT_EQ(streams[0].startSeconds, 0);
        EXPECT_NEAR(streams[1].startSeconds, -primingSeconds, 0.001);
    }

    static ScratchDirectory* directory_;
    static std::vector<Picture>* pictures_;
    static SoundStream* sound_;
    ScratchDirectory scratch_;
};

ScratchDirectory* TwoTrackFiles::directory_ = nullptr;
std::vector<Picture>* TwoTrackFiles::pictures_ = nullptr;
SoundStream* TwoTrackFiles::sound_ = nullptr;

TEST_F(TwoTrackFiles, AFinishedRecordingHasBothStreamsToTheEnd) {
    const std::string path = scratch_.file("finished.mp4");
    ASSERT_NO_FATAL_FAILURE(record(path, kSeconds, "", true));

    const std::vector<ProbedStream> streams = ProbeStreams(path);
    ASSERT_NO_FATAL_FAILURE(ExpectPictureAndTone(streams, false));
    EXPECT_NEAR(streams[0].endSeconds, kSeconds, 0.001);
    EXPECT_NEAR(streams[1].endSeconds, kSeconds, 0.05);
    EXPECT_EQ(streams[0].packets, 30 * kSeconds);
    EXPECT_EQ(streams[1].packets, static_cast<int64_t>(sound_->frames.size()));
    EXPECT_EQ(DecodeComplaints(path), "");
    EXPECT_EQ(TopLevelBoxTypes(path), (std::vector<std::string>{"ftyp", "mdat", "moov"}));

    const std::map<std::string, int64_t> buffers = GStreamerBuffersPerPad(path);
    EXPECT_EQ(buffers.count("picture") ? buffers.at("picture") : -1, 30 * kSeconds);
    // All but the priming frame, which lies before the edit list's start,
    // give or take the frame that the list's millisecond end cuts.
    EXPECT_GE(buffers.count("sound") ? buffers.at("sound") : -1,
              static_cast<int64_t>(sound_->frames.size()) - 2);
}

// A recording killed after two and a half seconds: its fragments hold sound
// and picture up to the same point, both as the crash left the file and
// once recovery has finished it.
TEST_F(TwoTrackFiles, AKilledRecordingKeepsSoundAndPictureToTheSamePoint) {
    const std::string path = scratch_.file("recording.mp4");
    const std::string crashed = scratch_.file("crashed.mp4");
    ASSERT_NO_FATAL_FAILURE(record(path, 2.5, crashed, false));

    for (const bool recovered : {false, true}) {
        SCOPED_TRACE(recovered ? "finished by recovery" : "as the crash left it");
        if (recovered) {
            const auto file = PosixByteFile::openUnlessInUse(crashed);
            ASSERT_TRUE(file);
            ASSERT_EQ(FinaliseFragmentedMp4(*file, *file), CaptureError::Ok);
        }
        const std::vector<ProbedStream> streams = ProbeStreams(crashed);
        ASSERT_NO_FATAL_FAILURE(ExpectPictureAndTone(streams, !recovered));
        // Fragments close at the key frames, one a second.
        EXPECT_NEAR(streams[0].endSeconds, 2.0, 0.001);
        EXPECT_NEAR(streams[1].endSeconds, streams[0].endSeconds, 0.025);
        EXPECT_EQ(DecodeComplaints(crashed), "");
        const std::map<std::string, int64_t> buffers = GStreamerBuffersPerPad(crashed);
        EXPECT_EQ(buffers.count("picture") ? buffers.at("picture") : -1, 60);
        EXPECT_GT(buffers.count("sound") ? buffers.at("sound") : -1, 90);
        // Those starting before the last picture's end, priming included.
        EXPECT_EQ(streams[1].packets, 95);
    }
}

}  // namespace
}  // namespace kestrelia
