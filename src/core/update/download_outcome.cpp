/*
 * Turns a finished HTTP transfer into the outcome shown to the user, together with the failure
 * text used when there is one.
 */
#include "core/update/download_outcome.h"

#include "core/app/text_format.h"

namespace kestrelia {

std::u16string DownloadErrorText(DownloadError error, uint32_t httpStatus) {
    switch (error) {
        case DownloadError::None:
            return {};
        case DownloadError::InvalidUrl:
            return u"Invalid download URL.";
        case DownloadError::SessionFailed:
            return u"Failed to open HTTP session.";
        case DownloadError::ConnectFailed:
            return u"Cannot connect to server.";
        case DownloadError::RequestFailed:
            return u"Cannot create HTTP request.";
        case DownloadError::NoResponse:
            return u"No response from server.";
        case DownloadError::HttpStatus: {
            std::u16string text = u"Server returned HTTP ";
            AppendDecimal(text, httpStatus);
            text += u". Check the download URL.";
            return text;
        }
        case DownloadError::CannotWriteFile:
            return u"Cannot write to temp file.";
        case DownloadError::NothingReceived:
            // Nothing received gets the generic connection message below.
            break;
        case DownloadError::Incomplete:
            return u"The download was incomplete. Please try again.";
        case DownloadError::ChecksumMismatch:
            return u"The download is damaged (checksum mismatch).";
    }
    return u"Download failed. Please check your internet connection and try again.";
}

DownloadOutcome DownloadFailed(DownloadError error) {
    // Passes status 0 because only HttpStatus uses the status, and that case needs the transfer's
    // real status.
    return {DownloadEnd::Failed, error, DownloadErrorText(error, 0)};
}

DownloadOutcome DownloadCancelled() {
    return {DownloadEnd::Cancelled, DownloadError::None, {}};
}

DownloadOutcome DecideDownloadOutcome(const TransferResult& transfer,
                                      const std::optional<Sha256Digest>& expectedDigest,
                                      const Sha256Digest& receivedDigest) {
    // A cancel counts as a cancel, even when the transfer also reported an error.
    if (transfer.cancelled) {
        return DownloadCancelled();
    }
    DownloadError error = transfer.error;
    // The checks run only when the transfer itself reported no error, and the first one that fails
    // decides the outcome. For example, 999 bytes received against 1000 announced is Incomplete,
    // and the digest is never compared.
    if (error == DownloadError::None) {
        if (transfer.receivedBytes == 0) {
            error = DownloadError::NothingReceived;
        } else if (transfer.unusableLength ||
                   (transfer.announcedBytes &&
                    *transfer.announcedBytes != transfer.receivedBytes)) {
            error = DownloadError::Incomplete;
        } else if (expectedDigest && *expectedDigest != receivedDigest) {
            error = DownloadError::ChecksumMismatch;
        }
    }
    if (error == DownloadError::None) {
        return {DownloadEnd::Succeeded, DownloadError::None, {}};
    }
    // An error the transfer reported keeps its own status, so HttpStatus text shows the status the
    // server sent.
    return {DownloadEnd::Failed, error, DownloadErrorText(error, transfer.httpStatus)};
}

}  // namespace kestrelia
