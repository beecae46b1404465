#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "core/app/recording_recovery.h"
#include "core/encode/recording_writer.h"
#include "mf_test_session.h"
#include "mp4_table_reader.h"
#include "scratch_folder.h"
#include "win32/capture/mft_recording_encoders.h"
#include "win32/capture/win32_recording_files.h"
#include "win32/capture/win32_recovery_folder.h"
#include "windows_recording_parts.h"

namespace kestrelia {
namespace {

using test_support::ScratchFolder;

using RecordingWriterWin32Test = test_support::MediaFoundationTest;

// Neither a multiple of 16 nor of 4, as a dragged region often is.
constexpr int32_t kWidth = 322;
constexpr int32_t kHeight = 242;

// Grabbed frames as GDI delivers them: bottom-up BGRX, a bar moving along.
class BottomUpFrames {
  public:
    BottomUpFrames() : pixels_(size_t{kWidth} * kHeight * 4) {}

    FrameView frame(int index) {
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                uint8_t* pixel = &pixels_[(size_t{static_cast<uint32_t>(y)} * kWidth + x) * 4];
                const bool onBar = (x + 4 * index) % 64 < 16;
                pixel[0] = onBar ? 255 : static_cast<uint8_t>(y);
                pixel[1] = onBar ? 255 : static_cast<uint8_t>(x);
                pixel[2] = onBar ? 255 : 40;
            }
        }
        return {pixels_.data(), kWidth, kHeight, kWidth * 4, RowOrder::BottomUp};
    }

  private:
    std::vector<uint8_t> pixels_;
};

std::vector<uint8_t> ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// An ordinary MP4: its index at the end, no fragments left.
bool IsFinishedMp4(const std::vector<uint8_t>& bytes) {
    return !test_support::FindMp4Path(bytes, {"moov", "trak", "mdia", "minf", "stbl", "stsz"})
                .empty() &&
           test_support::FindMp4Path(bytes, {"moof"}).empty();
}

// Frames on the engine's 33 ms grid, one grab late.
int64_t FrameTime100ns(int index) {
    return (int64_t{index} * 33 + (index > 20 ? 18 : 0)) * 10'000;
}

TEST_F(RecordingWriterWin32Test, WritesEveryFrameIntoAnOrdinaryMp4) {
    ScratchFolder folder;
    const std::filesystem::path path = folder.file(u"Kestrelia_20240101_120000.mp4");
    test_support::WindowsRecordingParts parts;
    RecordingWriter writer(parts.encoders, parts.files);
    ASSERT_EQ(writer.open(path.u16string(), kWidth, kHeight), CaptureError::Ok);
    BottomUpFrames frames;
    constexpr int kFrames = 45;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(writer.write(frames.frame(i), FrameTime100ns(i)), CaptureError::Ok) << i;
    }
    ASSERT_EQ(writer.finish(), CaptureError::Ok);

    const std::vector<uint8_t> bytes = ReadWhole(path);
    ASSERT_TRUE(IsFinishedMp4(bytes));
    const std::vector<uint32_t> deltas = test_support::SampleDeltas(bytes);
    ASSERT_EQ(deltas.size(), size_t{kFrames});
    // The frames' own spacing, the last one lasting a nominal frame.
    int64_t total90k = 0;
    for (uint32_t delta : deltas) {
        total90k += delta;
    }
    EXPECT_EQ(total90k, Ticks90kFrom100ns(FrameTime100ns(kFrames - 1)) +
                            Ticks90kFrom100ns(kSampleDuration100ns));
}

TEST_F(RecordingWriterWin32Test, RefusesWhatItCannotWriteAndDiscardsWithoutATrace) {
    ScratchFolder folder;
    BottomUpFrames frames;
    test_support::WindowsRecordingParts parts;
    RecordingWriter writer(parts.encoders, parts.files);
    EXPECT_EQ(writer.write(frames.frame(0), 0), CaptureError::WriteFailed) << "not open";
    writer.discard();

    const std::filesystem::path earlier = folder.file(u"earlier.mp4");
    std::ofstream(earlier, std::ios::binary) << "earlier recording";
    EXPECT_EQ(writer.open(earlier.u16string(), kWidth, kHeight), CaptureError::OutputExists);
    EXPECT_EQ(ReadWhole(earlier).size(), 17u);
    EXPECT_EQ(writer.open(folder.file(u"missing\\video.mp4").u16string(), kWidth, kHeight),
              CaptureError::OutputUnwritable);
    EXPECT_EQ(writer.open(folder.file(u"odd.mp4").u16string(), kWidth + 1, kHeight),
              CaptureError::EncoderUnavailable);
    EXPECT_EQ(folder.listing(), u"earlier.mp4 ") << "nothing made by the failed opens";

    ASSERT_EQ(writer.open(folder.file(u"dropped.mp4").u16string(), kWidth, kHeight),
              CaptureError::Ok);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(writer.write(frames.frame(i), FrameTime100ns(i)), CaptureError::Ok) << i;
    }
    const FrameView wrongSize{frames.frame(0).pixels, kWidth - 2, kHeight, kWidth * 4,
                              RowOrder::BottomUp};
    EXPECT_EQ(writer.write(wrongSize, FrameTime100ns(40)), CaptureError::WriteFailed);
    writer.discard();
    EXPECT_EQ(folder.listing(), u"earlier.mp4 ");
}

// A folder renamed under a recording: the file is finished where it is now,
// and the writer says that its path no longer holds it.
TEST_F(RecordingWriterWin32Test, AFileWhoseFolderWasRenamedIsFinishedThereAndSaidToBeMoved) {
    ScratchFolder folder;
    const std::filesystem::path sub = folder.file(u"takes");
    const std::filesystem::path moved = folder.file(u"moved");
    std::filesystem::create_directory(sub);
    BottomUpFrames frames;
    test_support::WindowsRecordingParts parts;
    RecordingWriter writer(parts.encoders, parts.files);
    for (const bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "renamed" : "stayed");
        ASSERT_EQ(writer.open((sub / u"take.mp4").u16string(), kWidth, kHeight), CaptureError::Ok);
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(writer.write(frames.frame(i), FrameTime100ns(i)), CaptureError::Ok) << i;
        }
        if (rename) {
            ASSERT_TRUE(MoveFileW(sub.c_str(), moved.c_str())) << GetLastError();
        }
        ASSERT_EQ(writer.finish(), CaptureError::Ok);
        EXPECT_EQ(writer.outputMoved(), rename);
        EXPECT_TRUE(IsFinishedMp4(ReadWhole((rename ? moved : sub) / u"take.mp4")));
        if (!rename) {
            std::filesystem::remove(sub / u"take.mp4");
        }
    }
}

// Stopped before the first grab: nothing to keep, nothing to report.
TEST_F(RecordingWriterWin32Test, ARecordingWithoutFramesLeavesNoFile) {
    ScratchFolder folder;
    test_support::WindowsRecordingParts parts;
    RecordingWriter writer(parts.encoders, parts.files);
    ASSERT_EQ(writer.open(folder.file(u"empty.mp4").u16string(), kWidth, kHeight),
              CaptureError::Ok);
    EXPECT_EQ(writer.finish(), CaptureError::Ok);
    EXPECT_EQ(folder.listing(), u"");
}

// Recording files as a crash leaves them: a process that dies never gets
// to discard one, so discarding does nothing here.
class FilesLeftByACrash final : public RecordingFiles {
  public:
    std::unique_ptr<RecordingFile> createNew(const std::u16string& path,
                                             CaptureError& error) override {
        std::unique_ptr<RecordingFile> file = files_.createNew(path, error);
        return file ? std::make_unique<Kept>(std::move(file)) : nullptr;
    }

  private:
    class Kept final : public RecordingFile {
      public:
        explicit Kept(std::unique_ptr<RecordingFile> file) : file_(std::move(file)) {}
        ByteFile& bytes() override { return file_->bytes(); }
        void discard() override {}
        bool wasMoved() override { return file_->wasMoved(); }
        CaptureError moveOverTarget() override { return file_->moveOverTarget(); }

      private:
        std::unique_ptr<RecordingFile> file_;
    };

    Win32RecordingFiles files_;
};

// A recording that ends without finishing, as in a crash, leaves its
// fragments on disk, and the next start's recovery makes them an ordinary
// MP4.
TEST_F(RecordingWriterWin32Test, AFileLeftUnfinishedIsFinishedByRecovery) {
    ScratchFolder folder;
    const std::filesystem::path path = folder.file(u"Kestrelia_20240101_120000.mp4");
    {
        MftRecordingEncoders encoders;
        FilesLeftByACrash files;
        RecordingWriter writer(encoders, files);
        ASSERT_EQ(writer.open(path.u16string(), kWidth, kHeight), CaptureError::Ok);
        BottomUpFrames frames;
        for (int i = 0; i < 120; ++i) {
            ASSERT_EQ(writer.write(frames.frame(i), FrameTime100ns(i)), CaptureError::Ok) << i;
        }
        // Every frame with the encoder before the end, however busy the
        // machine: the crash comes after the writer thread has caught up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (writer.queuedFrames() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(writer.queuedFrames(), 0);
    }
    ASSERT_FALSE(IsFinishedMp4(ReadWhole(path)));
    Win32RecoveryFolder recoveryFolder(folder.file(u"").u16string());
    const RecoveryReport report = RecoverUnfinishedRecordings(recoveryFolder);
    EXPECT_EQ(report.finished, 1);
    EXPECT_EQ(report.failed, 0);
    const std::vector<uint8_t> bytes = ReadWhole(path);
    ASSERT_TRUE(IsFinishedMp4(bytes));
    // Wine's encoder holds about 46 frames back; what it gave out by the
    // last whole second is there.
    EXPECT_GE(test_support::SampleDeltas(bytes).size(), 30u);
}

}  // namespace
}  // namespace kestrelia
