// Finishing fragmented MP4 files on disk in place, on files made by the ffmpeg
// program so that the finaliser is judged against an independent muxer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/mp4/mp4_finaliser.h"
#include "linux/encode/posix_byte_file.h"
#include "media_probe.h"
#include "scratch_directory.h"

namespace kestrelia {
namespace {

using namespace test_support;
namespace fs = std::filesystem;

// Finishes the file at path in place, as recovery does.
CaptureError FinaliseFragmentedMp4File(const std::string& path) {
    const auto file = PosixByteFile::openUnlessInUse(path);
    // A falsy handle, as for a missing path, maps to WriteFailed; passing the same file as both
    // source and destination is what makes the finish happen in place.
    return file ? FinaliseFragmentedMp4(*file, *file) : CaptureError::WriteFailed;
}

// One way of making a fragmented file: name is used both for the file names and for the test
// names, and ffmpegArguments is spliced into the ffmpeg command line as it stands.
struct Fixture {
    const char* name;
    const char* ffmpegArguments;

    friend void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }
};

// Three seconds at 30 fps with a key frame every 30 frames gives 90 pictures in three one-second
// fragments; the non-parameterised tests below rely on those counts.
const Fixture kConstantRate{"ConstantRate", "-t 3 -bf 0 -g 30"};
const Fixture kFixtures[] = {
    kConstantRate,
    // Reordered frames carry composition offsets (ctts).
    {"BFrames", "-t 3 -bf 2 -g 30"},
    // Two seconds of nothing inside a fragment (before frame 45) and two
    // between fragments (before frame 60), where only tfdt tells.
    {"TimeLeaps",
     "-frames:v 90 -bf 0 -g 30 -fps_mode passthrough"
     " -vf 'setpts=PTS+(gte(N\\,45)+gte(N\\,60))*2/TB'"},
    // A nanosecond clock: five seconds need 64-bit media durations.
    {"HugeTimescale", "-t 5 -bf 0 -g 30 -video_track_timescale 1000000000"},
};

// Reads the whole file; a missing file gives an empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// The fragmented originals are made once per suite in the shared directory_ and never changed;
// each test works only on copies in its own scratch_.
class FragmentedFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        directory_ = new ScratchDirectory();
        for (const Fixture& fixture : kFixtures) {
            // empty_moov writes a moov without samples up front, frag_keyframe starts a fragment
            // at each key frame, and default_base_moof makes data offsets relative to each moof;
            // 2>&1 puts ffmpeg's errors into the failure message.
            const CommandResult made =
                RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=30 " +
                           std::string(fixture.ffmpegArguments) +
                           " -c:v libx264 -pix_fmt yuv420p"
                           " -movflags frag_keyframe+empty_moov+default_base_moof " +
                           ShellQuote(Original(fixture)) + " 2>&1");
            // A failed assertion here returns from SetUpTestSuite, so later fixtures are not made.
            ASSERT_EQ(made.exitCode, 0) << fixture.name << ": " << made.output;
        }
    }
    static void TearDownTestSuite() {
        delete directory_;
        directory_ = nullptr;
    }

    static std::string Original(const Fixture& fixture) {
        return directory_->file(std::string(fixture.name) + ".mp4");
    }

    // A private copy to finish, so that tests do not disturb each other.
    std::string copyOf(const Fixture& fixture) {
        const std::string copy = scratch_.file(std::string(fixture.name) + "-copy.mp4");
        // overwrite_existing lets a test copy the same fixture again under the same name, as the
        // loop over cuts does.
        fs::copy_file(Original(fixture), copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    // Compares only the first count packets: the expected file must have at least that many and
    // the finished one exactly that many, checked before any indexing; ptsSeconds is not compared.
    static void ExpectSamePackets(const std::string& expectedPath, const std::string& path,
                                  size_t count) {
        const std::vector<ProbedPacket> expected = ProbePackets(expectedPath);
        const std::vector<ProbedPacket> actual = ProbePackets(path);
        ASSERT_GE(expected.size(), count);
        ASSERT_EQ(actual.size(), count);
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(::testing::Message() << "packet " << i);
            EXPECT_EQ(actual[i].pts, expected[i].pts);
            EXPECT_EQ(actual[i].dts, expected[i].dts);
            EXPECT_EQ(actual[i].size, expected[i].size);
            EXPECT_EQ(actual[i].isKeyframe, expected[i].isKeyframe);
        }
    }

    // An ordinary MP4 here has no fragments, exactly one moov at the very end, and decodes with no
    // complaint from ffmpeg.
    static void ExpectOrdinaryMp4(const std::string& path) {
        const std::vector<std::string> boxes = TopLevelBoxTypes(path);
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 0);
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moov"), 1);
        EXPECT_EQ(boxes.back(), "moov");
        EXPECT_EQ(DecodeComplaints(path), "");
    }

    static ScratchDirectory* directory_;
    ScratchDirectory scratch_;
};

ScratchDirectory* FragmentedFiles::directory_ = nullptr;

class FinishingFragmentedFiles : public FragmentedFiles,
                                 public ::testing::WithParamInterface<Fixture> {};

TEST_P(FinishingFragmentedFiles, KeepsEveryPacketAndTheDuration) {
    const Fixture& fixture = GetParam();
    const std::string path = copyOf(fixture);
    ASSERT_EQ(FinaliseFragmentedMp4File(path), CaptureError::Ok);

    // The count comes from the original, so every packet must survive; the duration must agree to
    // a millisecond and the stream's duration field exactly.
    ExpectSamePackets(Original(fixture), path, ProbePackets(Original(fixture)).size());
    ExpectOrdinaryMp4(path);
    EXPECT_NEAR(ProbeDurationSeconds(path), ProbeDurationSeconds(Original(fixture)), 0.001);
    EXPECT_EQ(ProbeVideoStream(path)["duration"], ProbeVideoStream(Original(fixture))["duration"]);
}

INSTANTIATE_TEST_SUITE_P(MadeByFfmpeg, FinishingFragmentedFiles, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& info) {
                             // Gives each instance the fixture's name, e.g.
                             // MadeByFfmpeg/FinishingFragmentedFiles.KeepsEveryPacketAndTheDuration/BFrames.
                             return std::string(info.param.name);
                         });

// Finishing is split into PlanMp4Finish, AppendRegularMoov and CommitRegularMoov; the file must
// play every packet without complaint after the append alone, and be an ordinary MP4 once the
// commit is done.
TEST_F(FragmentedFiles, PlaysInFullBetweenTheTwoSteps) {
    const std::string path = copyOf(kConstantRate);
    const size_t frameCount = ProbePackets(path).size();
    auto file = PosixByteFile::openUnlessInUse(path);
    ASSERT_TRUE(file);
    const auto plan = PlanMp4Finish(*file);
    ASSERT_TRUE(plan.has_value());

    ASSERT_EQ(AppendRegularMoov(*file, *plan), CaptureError::Ok);
    ExpectSamePackets(Original(kConstantRate), path, frameCount);
    EXPECT_EQ(DecodeComplaints(path), "");

    ASSERT_EQ(CommitRegularMoov(*file, *plan), CaptureError::Ok);
    // Releases the file before ffprobe and ffmpeg read it for the final checks.
    file.reset();
    ExpectSamePackets(Original(kConstantRate), path, frameCount);
    ExpectOrdinaryMp4(path);
}

// A fragment's own decode time (tfdt) wins over the running sum of sample
// durations: here the last fragment is moved two seconds later.
TEST_F(FragmentedFiles, FollowsTheDecodeTimeOfEachFragment) {
    const std::string shifted = copyOf(kConstantRate);
    std::vector<uint8_t> bytes = ReadBytes(shifted);
    const std::string text(bytes.begin(), bytes.end());
    // The last "tfdt" in the file is taken as the last fragment's box; its version byte, three
    // flag bytes and then the 64-bit big-endian time follow the type.
    const size_t tfdt = text.rfind("tfdt");
    ASSERT_NE(tfdt, std::string::npos);
    ASSERT_EQ(bytes[tfdt + 4], 1);  // version 1: a 64-bit time follows the flags
    uint64_t time = 0;
    // Big-endian read of bytes tfdt+8 to tfdt+15.
    for (size_t i = tfdt + 8; i < tfdt + 16; ++i) {
        time = time << 8 | bytes[i];
    }
    time *= 2;  // the fragment starts at 2 s; now at 4 s
    for (size_t i = tfdt + 8; i < tfdt + 16; ++i) {
        // Writes the time back big-endian: at i = tfdt+8 the shift is 8*7 = 56, the top byte.
        bytes[i] = static_cast<uint8_t>(time >> (8 * (tfdt + 15 - i)));
    }
    std::ofstream(shifted, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::string path = scratch_.file("finished.mp4");
    // The shifted fragmented file is kept as the reference, so the finished result goes to another
    // copy.
    fs::copy_file(shifted, path);

    ASSERT_EQ(FinaliseFragmentedMp4File(path), CaptureError::Ok);
    ExpectSamePackets(shifted, path, 90);
    // Frame 89 would be at 89/30 ≈ 2.967 s; the moved fragment puts it at about 4.967 s.
    EXPECT_NEAR(ProbePackets(path).back().ptsSeconds, 89 / 30.0 + 2, 0.001);
}

TEST_F(FragmentedFiles, DropsAFragmentTornAtTheEnd) {
    // ftyp, moov, three moof+mdat pairs and the mfra index ffmpeg adds.
    const std::vector<TopLevelBox> boxes = TopLevelBoxes(Original(kConstantRate));
    // Indexes 0 and 1 are ftyp and moov, 2 to 7 are the three moof+mdat pairs and 8 is mfra.
    ASSERT_EQ(boxes.size(), 9u);
    const TopLevelBox& lastMoof = boxes[6];
    const TopLevelBox& lastMdat = boxes[7];
    ASSERT_EQ(lastMoof.type, "moof");
    ASSERT_EQ(lastMdat.type, "mdat");
    struct Cut {
        const char* where;
        uint64_t length;
    };
    // Each cut removes the mfra and leaves the third fragment incomplete: half its mdat, half its
    // moof, or a whole moof with no mdat at all.
    const Cut cuts[] = {
        {"inside the last mdat", lastMdat.offset + lastMdat.size / 2},
        {"inside the last moof", lastMoof.offset + lastMoof.size / 2},
        {"between moof and mdat", lastMdat.offset},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.where);
        const std::string path = copyOf(kConstantRate);
        fs::resize_file(path, cut.length);
        ASSERT_EQ(FinaliseFragmentedMp4File(path), CaptureError::Ok);
        // Only the two whole fragments remain: 2 × 30 = 60 packets.
        ExpectSamePackets(Original(kConstantRate), path, 60);
        ExpectOrdinaryMp4(path);
    }
}

TEST_F(FragmentedFiles, LeavesAloneWhatItCannotFinish) {
    const std::string finished = copyOf(kConstantRate);
    // A finished file must be refused when it is finished a second time.
    ASSERT_EQ(FinaliseFragmentedMp4File(finished), CaptureError::Ok);
    const std::string text = scratch_.file("notes.mp4");
    std::ofstream(text) << "not a video at all";
    const std::string empty = scratch_.file("empty.mp4");
    // Braces make this a temporary that creates the empty file; with parentheses it would declare
    // a variable named empty.
    std::ofstream{empty};
    // Fragments without the moov that describes them.
    const std::string headless = copyOf(kConstantRate);
    {
        std::vector<uint8_t> bytes = ReadBytes(headless);
        const std::vector<TopLevelBox> boxes = TopLevelBoxes(headless);
        // Cuts out boxes[1], the moov, leaving ftyp followed by the fragments.
        bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(boxes[1].offset),
                    bytes.begin() + static_cast<ptrdiff_t>(boxes[1].offset + boxes[1].size));
        std::ofstream(headless, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    for (const std::string& path : {finished, text, empty, headless}) {
        SCOPED_TRACE(path);
        const std::vector<uint8_t> before = ReadBytes(path);
        EXPECT_EQ(FinaliseFragmentedMp4File(path), CaptureError::WriteFailed);
        // A refused file must stay byte for byte as it was.
        EXPECT_EQ(ReadBytes(path), before);
    }
    // A path with no file behind it is refused too.
    EXPECT_EQ(FinaliseFragmentedMp4File(scratch_.file("missing.mp4")), CaptureError::WriteFailed);
}

// Media beyond 4 GiB needs co64 chunk offsets and a 64-bit mdat size. A hole
// in a sparse file puts it there without writing gigabytes.
TEST_F(FragmentedFiles, ReachesMediaBeyondFourGibibytes) {
    const std::vector<uint8_t> original = ReadBytes(Original(kConstantRate));
    const std::vector<TopLevelBox> boxes = TopLevelBoxes(Original(kConstantRate));
    const uint64_t headerEnd = boxes[1].offset + boxes[1].size;  // after ftyp and moov
    // 2^32 + 4096 bytes, so that everything after the hole starts past 4 GiB.
    constexpr uint64_t kHoleBytes = (uint64_t{1} << 32) + 4096;

    const std::string path = scratch_.file("far.mp4");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Size field 1 means a 64-bit size follows the type, which is filled in big-endian below, as
    // kHoleBytes.
    uint8_t freeBox[16] = {0, 0, 0, 1, 'f', 'r', 'e', 'e'};
    for (int i = 0; i < 8; ++i) {
        freeBox[8 + i] = static_cast<uint8_t>(kHoleBytes >> (56 - 8 * i));
    }
    ASSERT_EQ(pwrite(fd, original.data(), headerEnd, 0), static_cast<ssize_t>(headerEnd));
    // The free box spans from headerEnd to headerEnd + kHoleBytes, its own 16 header bytes
    // included; the rest of it is never written and stays a hole.
    ASSERT_EQ(pwrite(fd, freeBox, sizeof freeBox, static_cast<off_t>(headerEnd)), 16);
    const size_t fragmentBytes = original.size() - headerEnd;
    // The fragments move as a whole, which works because default_base_moof makes their data
    // offsets relative to their own moof.
    ASSERT_EQ(pwrite(fd, original.data() + headerEnd, fragmentBytes,
                     static_cast<off_t>(headerEnd + kHoleBytes)),
              static_cast<ssize_t>(fragmentBytes));
    close(fd);

    ASSERT_EQ(FinaliseFragmentedMp4File(path), CaptureError::Ok);
    ExpectSamePackets(Original(kConstantRate), path, 90);
    ExpectOrdinaryMp4(path);

    const std::vector<TopLevelBox> finished = TopLevelBoxes(path);
    // The hole is carried into the single mdat, so its size must exceed kHoleBytes and so needs
    // the 64-bit form.
    ASSERT_EQ(finished.size(), 3u);  // ftyp, one mdat over everything, moov
    EXPECT_EQ(finished[1].type, "mdat");
    EXPECT_GT(finished[1].size, kHoleBytes);
    std::vector<uint8_t> moov(finished[2].size);
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(finished[2].offset));
    file.read(reinterpret_cast<char*>(moov.data()), static_cast<std::streamsize>(moov.size()));
    const std::string moovText(moov.begin(), moov.end());
    // A plain text search of the moov's bytes: the chunk offsets must be 64-bit co64, with no
    // 32-bit stco anywhere.
    EXPECT_NE(moovText.find("co64"), std::string::npos);
    EXPECT_EQ(moovText.find("stco"), std::string::npos);
}

}  // namespace
}  // namespace kestrelia
