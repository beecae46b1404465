/*
 * Maps GetLastError codes from creating or writing a recording's file to CaptureError values, both
 * sharing IsDiskFull's two disk-full codes.
 */
#include "win32/capture/file_failure.h"

namespace kestrelia {

namespace {

bool IsDiskFull(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

}  // namespace

CaptureError FileCreateFailure(DWORD error) {
    // Either code means a file of that name is already there.
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        return CaptureError::OutputExists;
    }
    return IsDiskFull(error) ? CaptureError::DiskFull : CaptureError::OutputUnwritable;
}

CaptureError FileWriteFailure(DWORD error) {
    return IsDiskFull(error) ? CaptureError::DiskFull : CaptureError::WriteFailed;
}

}  // namespace kestrelia
