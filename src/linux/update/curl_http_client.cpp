#include "linux/update/curl_http_client.h"

#include <string>
#include <utility>

#include "linux/update/curl_download_error.h"
#include "linux/update/curl_options.h"
#include "linux/update/curl_target.h"

namespace kestrelia {

namespace {

struct BoundedText {
    std::string text;
    size_t maxBytes;
};

// Returning less than offered ends the transfer, which then gives nothing.
size_t AppendToText(char* data, size_t size, size_t count, void* state) {
    auto& bounded = *static_cast<BoundedText*>(state);
    const size_t sizeBytes = size * count;
    if (sizeBytes > bounded.maxBytes - bounded.text.size()) {
        return 0;
    }
    bounded.text.append(data, sizeBytes);
    return sizeBytes;
}

// libcurl reads a Content-Length past 63 bits as no length at all and takes
// the body to the connection's end; the header's presence tells the two
// apart.
bool AnnouncedAnUnusableLength(CURL* easy, curl_off_t lengthBytes) {
    curl_header* header = nullptr;
    return lengthBytes < 0 &&
           curl_easy_header(easy, "Content-Length", 0, CURLH_HEADER, -1, &header) == CURLHE_OK;
}

// Shared by the callbacks of one download, all of which libcurl runs on the
// thread inside curl_easy_perform, so nothing here is atomic.
struct Download {
    CURL* easy;
    DownloadSink& sink;
    DownloadListener& listener;
    CancelToken& cancel;
    uint64_t receivedBytes = 0;
    uint64_t reportedBytes = 0;
    bool sinkFailed = false;

    void report(uint64_t announcedBytes) {
        if (receivedBytes != reportedBytes) {
            reportedBytes = receivedBytes;
            listener.onProgress(receivedBytes, announcedBytes);
        }
    }
};

// Returning fewer bytes than offered makes libcurl end the transfer.
size_t WriteToSink(char* data, size_t size, size_t count, void* state) {
    auto& download = *static_cast<Download*>(state);
    long status = 0;
    curl_easy_getinfo(download.easy, CURLINFO_RESPONSE_CODE, &status);
    // An error page is never stored as the installer; the status is reported
    // once the transfer has stopped.
    if (status != 200 || download.cancel.cancelled()) {
        return 0;
    }
    const size_t sizeBytes = size * count;
    if (!download.sink.write(reinterpret_cast<const uint8_t*>(data), sizeBytes)) {
        download.sinkFailed = true;
        return 0;
    }
    download.receivedBytes += sizeBytes;
    return sizeBytes;
}

// libcurl calls this at least about once a second even while the server
// sends nothing, which is what lets a cancel end a stalled transfer.
int ReportProgress(void* state, curl_off_t announcedBytes, curl_off_t, curl_off_t, curl_off_t) {
    auto& download = *static_cast<Download*>(state);
    if (download.cancel.cancelled()) {
        return 1;
    }
    download.report(announcedBytes > 0 ? static_cast<uint64_t>(announcedBytes) : 0);
    return 0;
}

}  // namespace

std::string CurlHttpClient::getText(const std::u16string& url) {
    const std::optional<CurlTarget> target = CurlTargetFromUrl(url);
    if (!target) {
        return {};
    }
    const CurlEasy easy(curl_easy_init());
    if (!easy || ApplyUpdaterOptions(easy.get(), *target) != CURLE_OK) {
        return {};
    }
    BoundedText bounded{{}, replyLimits_.maxBytes};
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, AppendToText);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &bounded);
    // A reply that announces more than the limit is refused before its body.
    curl_easy_setopt(easy.get(), CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(replyLimits_.maxBytes));
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(replyLimits_.total.count()));
    if (curl_easy_perform(easy.get()) != CURLE_OK) {
        return {};
    }
    return std::move(bounded.text);
}

TransferResult CurlHttpClient::download(const std::u16string& url, DownloadSink& sink,
                                        DownloadListener& listener, CancelToken& cancel) {
    TransferResult result;
    if (cancel.cancelled()) {
        result.cancelled = true;
        return result;
    }
    const std::optional<CurlTarget> target = CurlTargetFromUrl(url);
    if (!target) {
        result.error = DownloadError::InvalidUrl;
        return result;
    }
    const CurlEasy easy(curl_easy_init());
    if (!easy || ApplyUpdaterOptions(easy.get(), *target) != CURLE_OK) {
        result.error = DownloadError::SessionFailed;
        return result;
    }
    // The progress callback, not CancelToken::setInterrupt, ends a stalled
    // transfer: libcurl offers no call that is safe from another thread.
    Download download{easy.get(), sink, listener, cancel};
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, WriteToSink);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &download);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, ReportProgress);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, &download);
    curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(easy.get());

    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_off_t lengthBytes = -1;
    curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &lengthBytes);
    result.httpStatus = static_cast<uint32_t>(status);
    result.receivedBytes = download.receivedBytes;
    if (status == 200 && lengthBytes >= 0) {
        result.announcedBytes = static_cast<uint64_t>(lengthBytes);
    }
    result.unusableLength = status == 200 && AnnouncedAnUnusableLength(easy.get(), lengthBytes);
    // The last pieces may have come after the last progress call.
    download.report(result.announcedBytes.value_or(0));

    if (cancel.cancelled()) {
        result.cancelled = true;
    } else if (download.sinkFailed) {
        result.error = DownloadError::CannotWriteFile;
    } else if (status != 0 && status != 200) {
        result.error = DownloadError::HttpStatus;
    } else {
        result.error = DownloadErrorFromCurl(code, status != 0, download.receivedBytes);
    }
    return result;
}

}  // namespace kestrelia
