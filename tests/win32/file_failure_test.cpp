/*
 * Checks, row by row, how FileCreateFailure and FileWriteFailure turn a Windows error code into
 * the CaptureError reported for a recording's output file.
 */
#include <gtest/gtest.h>

#include "win32/capture/file_failure.h"

namespace kestrelia {
namespace {

// One Windows error with the CaptureError expected when it comes from creating the file and when
// it comes from writing to it.
struct FailureCase {
    DWORD error;
    CaptureError onCreate;
    CaptureError onWrite;
};

// The same error can map differently: an existing name gives OutputExists on create but
// WriteFailed on write, while both disk-full codes give DiskFull either way.
const FailureCase kFailureCases[] = {
    // Another recording has the name: the next one is tried.
    {ERROR_FILE_EXISTS, CaptureError::OutputExists, CaptureError::WriteFailed},
    {ERROR_ALREADY_EXISTS, CaptureError::OutputExists, CaptureError::WriteFailed},
    {ERROR_DISK_FULL, CaptureError::DiskFull, CaptureError::DiskFull},
    {ERROR_HANDLE_DISK_FULL, CaptureError::DiskFull, CaptureError::DiskFull},
    // The folder: missing, refused, read-only, a bad name, anything else.
    {ERROR_PATH_NOT_FOUND, CaptureError::OutputUnwritable, CaptureError::WriteFailed},
    {ERROR_ACCESS_DENIED, CaptureError::OutputUnwritable, CaptureError::WriteFailed},
    {ERROR_WRITE_PROTECT, CaptureError::OutputUnwritable, CaptureError::WriteFailed},
    {ERROR_INVALID_NAME, CaptureError::OutputUnwritable, CaptureError::WriteFailed},
    {ERROR_SHARING_VIOLATION, CaptureError::OutputUnwritable, CaptureError::WriteFailed},
    {ERROR_GEN_FAILURE, CaptureError::OutputUnwritable, CaptureError::WriteFailed},
};

TEST(FileFailure, MapsEachErrorToTheReasonTheUserIsGiven) {
    for (const FailureCase& c : kFailureCases) {
        // Labels each check with its error number, so a failure names its row.
        SCOPED_TRACE(::testing::Message() << "error " << c.error);
        EXPECT_EQ(FileCreateFailure(c.error), c.onCreate);
        EXPECT_EQ(FileWriteFailure(c.error), c.onWrite);
    }
}

}  // namespace
}  // namespace kestrelia
