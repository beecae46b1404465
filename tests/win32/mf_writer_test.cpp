/*
 * Tests MfWriter, which opens a named MP4 file at a given size, takes frames at 100 ns times, and
 * then either finishes the file or discards it. The tests check four things: a file that is
 * already there is refused with OutputExists and its bytes stay unchanged; a path in a missing
 * folder fails with OutputUnwritable without creating the folder; a writer that was never opened
 * refuses frames while finish and discard stay quiet; and, off Wine, thirty frames make a file
 * that starts with an ftyp box, while a discarded file is deleted. The same writer object is
 * reused across open calls.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "capture/capture_engine.h"
#include "capture/gdi_grabber.h"
#include "capture/mf_writer.h"
#include "capture/steady_time_source.h"
#include "capture_under_wine.h"
#include "mf_scratch_folder.h"
#include "mf_test_session.h"

namespace kestrelia {
namespace {

using test_support::MfScratchFolder;
using test_support::RunningUnderWine;

using MfWriterTest = test_support::MediaFoundationTest;

// Both dimensions are multiples of 16, so no size rounding comes into play.
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A bare if statement that skips the calling test unless it runs under Wine; it must be used as a
// statement of its own.
#define SKIP_UNLESS_WINE()                                                                     \
    if (!RunningUnderWine()) {                                                                 \
        GTEST_SKIP() << "Wine's Media Foundation cannot make an MP4 sink writer; Windows can"; \
    }

// Wine 8 refuses the MP4 sink writer (E_INVALIDARG): the failure names the
// encoder, and the empty file made for the name is removed again.
TEST_F(MfWriterTest, UnderWineOpenFailsLeavingNoFileAndCanBeRetried) {
    // Wine 10 keeps a failed sink writer's file open until the process ends.
    GTEST_SKIP() << "replaced by the encoder-transform writer";
    SKIP_UNLESS_WINE();
    MfScratchFolder folder;
    const std::u16string path = folder.file(u"Kestrelia_20240101_120000.mp4").u16string();
    MfWriter writer;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(::testing::Message() << "attempt " << attempt);
        EXPECT_EQ(writer.open(path, kWidth, kHeight), CaptureError::EncoderUnavailable);
        EXPECT_TRUE(FAILED(writer.lastHresult()));
        EXPECT_EQ(folder.listing(), u"");
    }
    const std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    EXPECT_EQ(writer.write({pixels.data(), kWidth, kHeight, kWidth * 4, RowOrder::BottomUp}, 0),
              CaptureError::WriteFailed);
    EXPECT_EQ(writer.finish(), CaptureError::Ok);
    writer.discard();
    EXPECT_EQ(folder.listing(), u"");
}

// The file name comes from the time of day to the second, so a recording may
// meet one that is already there: it is refused and left as it was.
TEST_F(MfWriterTest, AnExistingFileIsRefusedAndLeftAlone) {
    MfScratchFolder folder;
    const std::filesystem::path path = folder.file(u"Kestrelia_20240101_120000.mp4");
    // The earlier content is written first, so the test can tell whether open or discard touched
    // the file.
    std::ofstream(path, std::ios::binary) << "earlier recording";
    MfWriter writer;
    EXPECT_EQ(writer.open(path.u16string(), kWidth, kHeight), CaptureError::OutputExists);
    writer.discard();
    // discard after a refused open must not delete the file that was already there.
    EXPECT_EQ(ReadFile(path), "earlier recording");
}

TEST_F(MfWriterTest, OpenInAMissingFolderFailsAndMakesNothing) {
    MfScratchFolder folder;
    // This folder is never created, so opening a file inside it must fail.
    const std::filesystem::path missing = folder.file(u"missing");
    MfWriter writer;
    EXPECT_EQ(writer.open((missing / u"video.mp4").u16string(), kWidth, kHeight),
              CaptureError::OutputUnwritable);
    EXPECT_TRUE(FAILED(writer.lastHresult()));
    // The failure must leave no folder behind.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(MfWriterTest, WithoutOpenRefusesFramesAndFinishesOrDiscardsQuietly) {
    MfWriter writer;
    const std::vector<uint8_t> pixels(16 * 16 * 4);
    // A 16x16 frame with a stride of 64 bytes, that is, 4 bytes per pixel. With no open file, the
    // frame is refused.
    EXPECT_EQ(writer.write({pixels.data(), 16, 16, 64, RowOrder::BottomUp}, 0),
              CaptureError::WriteFailed);
    EXPECT_EQ(writer.finish(), CaptureError::Ok);
    writer.discard();
    // Nothing is left queued after finish and discard.
    EXPECT_EQ(writer.queuedFrames(), 0);
}

TEST_F(MfWriterTest, UnderWineTheEngineReportsTheWriterFailureAndStaysIdle) {
    // Wine 10 keeps a failed sink writer's file open until the process ends.
    GTEST_SKIP() << "replaced by the encoder-transform writer";
    SKIP_UNLESS_WINE();
    MfScratchFolder folder;
    SteadyTimeSource time;
    CaptureEngine engine(std::make_unique<GdiGrabber>(), std::make_unique<MfWriter>(), time);
    const std::u16string path = folder.file(u"Kestrelia_20240101_120000.mp4").u16string();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(::testing::Message() << "attempt " << attempt);
        EXPECT_EQ(engine.start({100, 80, kWidth, kHeight}, path), CaptureError::EncoderUnavailable);
        EXPECT_EQ(engine.state(), RecordingState::Idle);
        EXPECT_EQ(folder.listing(), u"");
    }
    engine.stop();
    EXPECT_EQ(engine.state(), RecordingState::Idle);
}

// Not reachable under Wine; kept for runs on Windows.
TEST_F(MfWriterTest, OnWindowsWritesAnMp4OrDiscardsIt) {
    // The opposite guard to SKIP_UNLESS_WINE: this test runs only off Wine.
    if (RunningUnderWine()) {
        GTEST_SKIP() << "Wine's Media Foundation cannot make an MP4 sink writer";
    }
    MfScratchFolder folder;
    // Every byte is 0x80, a flat frame.
    const std::vector<uint8_t> pixels(kWidth * kHeight * 4, 0x80);
    const FrameView frame{pixels.data(), kWidth, kHeight, kWidth * 4, RowOrder::BottomUp};

    const std::filesystem::path kept = folder.file(u"kept.mp4");
    MfWriter writer;
    ASSERT_EQ(writer.open(kept.u16string(), kWidth, kHeight), CaptureError::Ok);
    for (int64_t i = 0; i < 30; ++i) {
        // Frame times start at 0 and step by kSampleDuration100ns, so they rise evenly.
        ASSERT_EQ(writer.write(frame, i * kSampleDuration100ns), CaptureError::Ok);
    }
    ASSERT_EQ(writer.finish(), CaptureError::Ok);
    // An MP4 starts with a 4-byte box size followed by the box type, so bytes 4 to 7 read "ftyp"
    // in a well-formed file.
    EXPECT_EQ(ReadFile(kept).substr(4, 4), "ftyp");

    const std::filesystem::path dropped = folder.file(u"dropped.mp4");
    // The finished writer is opened again on a new path; discard must then delete that second
    // file.
    ASSERT_EQ(writer.open(dropped.u16string(), kWidth, kHeight), CaptureError::Ok);
    ASSERT_EQ(writer.write(frame, 0), CaptureError::Ok);
    writer.discard();
    EXPECT_FALSE(std::filesystem::exists(dropped));
}

}  // namespace
}  // namespace kestrelia
