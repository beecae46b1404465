#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/update/sha256.h"

namespace kestrelia {

// Why a download failed, as the transfer or the checks after it found.
enum class DownloadError : uint8_t {
    None,
    InvalidUrl,
    SessionFailed,
    ConnectFailed,
    RequestFailed,
    NoResponse,
    HttpStatus,  // anything but 200
    CannotWriteFile,
    NothingReceived,
    Incomplete,  // fewer bytes than the server announced
    ChecksumMismatch,
};

// How a transfer ended, as the HTTP client reports it.
struct TransferResult {
    DownloadError error = DownloadError::None;
    uint32_t httpStatus = 0;
    uint64_t receivedBytes = 0;
    std::optional<uint64_t> announcedBytes;  // the Content-Length, when there was one
    bool cancelled = false;
    // A Content-Length came that could not be used (too large for 64 bits,
    // not a number): the size the body should have is unknown, so however
    // it ends it cannot be shown to be whole.
    bool unusableLength = false;
};

enum class DownloadEnd : uint8_t { Succeeded, Failed, Cancelled };

struct DownloadOutcome {
    DownloadEnd end = DownloadEnd::Failed;
    DownloadError error = DownloadError::None;
    std::u16string failureText;  // for the "Update Failed" box
};

// The text of a failure; the status is used for HttpStatus only.
std::u16string DownloadErrorText(DownloadError error, uint32_t httpStatus);

// A failure with its text (for any error but HttpStatus), and a cancel.
DownloadOutcome DownloadFailed(DownloadError error);
DownloadOutcome DownloadCancelled();

// Decides whether the received file may be installed. A transfer that
// broke off early, announced a length it could not be held to, or whose
// bytes differ from the announced checksum, is a failure: the file is never
// launched.
DownloadOutcome DecideDownloadOutcome(const TransferResult& transfer,
                                      const std::optional<Sha256Digest>& expectedDigest,
                                      const Sha256Digest& receivedDigest);

}  // namespace kestrelia
