/*
 * Pins down how each Media Foundation failure code is turned into the error the user is shown. The
 * code may come from opening the output or from writing to it, and each case lists both outcomes.
 * The test traces each code in hex and checks that OpenFailure and WriteFailure each give the
 * expected CaptureError.
 */
#include <gtest/gtest.h>

#include <mferror.h>

#include "capture/mf_failure.h"

namespace kestrelia {
namespace {

// One HRESULT with the error expected when it comes from opening and the error expected when it
// comes from writing.
struct FailureCase {
    HRESULT hr;
    CaptureError onOpen;
    CaptureError onWrite;
};

// Path and permission codes are OutputUnwritable at open but only WriteFailed mid-recording.
// Disk-full codes are DiskFull in both. Name clashes matter only at open, and every code listed
// that is not about the path is EncoderUnavailable at open.
const FailureCase kFailureCases[] = {
    {E_ACCESSDENIED, CaptureError::OutputUnwritable, CaptureError::WriteFailed},
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), CaptureError::OutputUnwritable,
     CaptureError::WriteFailed},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), CaptureError::OutputUnwritable,
     CaptureError::WriteFailed},
    {HRESULT_FROM_WIN32(ERROR_INVALID_NAME), CaptureError::OutputUnwritable,
     CaptureError::WriteFailed},
    {HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), CaptureError::OutputUnwritable,
     CaptureError::WriteFailed},
    {HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT), CaptureError::OutputUnwritable,
     CaptureError::WriteFailed},
    {HRESULT_FROM_WIN32(ERROR_DISK_FULL), CaptureError::DiskFull, CaptureError::DiskFull},
    {HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL), CaptureError::DiskFull, CaptureError::DiskFull},
    // Another recording has the name: the next one is tried.
    {HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), CaptureError::OutputExists, CaptureError::WriteFailed},
    {HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), CaptureError::OutputExists,
     CaptureError::WriteFailed},
    // The encoder or the container, not the path.
    {E_INVALIDARG, CaptureError::EncoderUnavailable, CaptureError::WriteFailed},
    {MF_E_TOPO_CODEC_NOT_FOUND, CaptureError::EncoderUnavailable, CaptureError::WriteFailed},
    {MF_E_INVALIDMEDIATYPE, CaptureError::EncoderUnavailable, CaptureError::WriteFailed},
    {E_OUTOFMEMORY, CaptureError::EncoderUnavailable, CaptureError::WriteFailed},
    {E_FAIL, CaptureError::EncoderUnavailable, CaptureError::WriteFailed},
};

TEST(MfFailure, MapsEachResultToTheReasonTheUserIsGiven) {
    for (const FailureCase& c : kFailureCases) {
        // HRESULTs are negative as signed values, so casting to uint32_t prints them as hex codes
        // such as 0x80070005.
        SCOPED_TRACE(::testing::Message() << "hr 0x" << std::hex << static_cast<uint32_t>(c.hr));
        EXPECT_EQ(OpenFailure(c.hr), c.onOpen);
        EXPECT_EQ(WriteFailure(c.hr), c.onWrite);
    }
}

}  // namespace
}  // namespace kestrelia
