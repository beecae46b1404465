/*
 * Maps HRESULTs from opening or writing the output file onto capture error kinds by comparing them
 * with Win32 codes wrapped by HRESULT_FROM_WIN32.
 */
#include "capture/mf_failure.h"

#include <algorithm>
#include <array>

namespace kestrelia {

namespace {

constexpr std::array<DWORD, 16> kFileSystemRefusals = {
    ERROR_FILE_NOT_FOUND,       ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
    ERROR_INVALID_DRIVE,        ERROR_WRITE_PROTECT,  ERROR_NOT_READY,
    ERROR_SHARING_VIOLATION,    ERROR_LOCK_VIOLATION, ERROR_BAD_NETPATH,
    ERROR_BAD_NET_NAME,         ERROR_INVALID_NAME,   ERROR_BAD_PATHNAME,
    ERROR_FILENAME_EXCED_RANGE, ERROR_DIRECTORY,      ERROR_DISK_FULL,
    ERROR_HANDLE_DISK_FULL,
};

bool IsDiskFull(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL) ||
           hr == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL);
}

}  // namespace

bool IsFileSystemRefusal(HRESULT hr) {
    // E_ACCESSDENIED is HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), so the list covers it.
    return std::any_of(kFileSystemRefusals.begin(), kFileSystemRefusals.end(),
                       [hr](DWORD code) { return hr == HRESULT_FROM_WIN32(code); });
}

CaptureError OpenFailure(HRESULT hr) {
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) ||
        hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)) {
        return CaptureError::OutputExists;
    }
    // Disk full is checked before the refusal list. That list also holds both disk-full codes and
    // would otherwise turn them into OutputUnwritable.
    if (IsDiskFull(hr)) {
        return CaptureError::DiskFull;
    }
    // Anything unrecognised, including codes of other facilities, falls to EncoderUnavailable.
    return IsFileSystemRefusal(hr) ? CaptureError::OutputUnwritable
                                   : CaptureError::EncoderUnavailable;
}

// Unlike opening, a path refusal here is reported as WriteFailed.
CaptureError WriteFailure(HRESULT hr) {
    return IsDiskFull(hr) ? CaptureError::DiskFull : CaptureError::WriteFailed;
}

}  // namespace kestrelia
