#include "core/update/http_client.h"

#include <utility>

namespace kestrelia {

namespace {

// Hashes exactly the bytes that reached the file.
class HashingSink final : public DownloadSink {
  public:
    explicit HashingSink(DownloadSink& file) : file_(file) {}
    bool write(const uint8_t* data, size_t sizeBytes) override {
        if (!file_.write(data, sizeBytes)) {
            return false;
        }
        hash_.update(data, sizeBytes);
        return true;
    }
    Sha256Digest digest() { return hash_.finish(); }

  private:
    DownloadSink& file_;
    Sha256 hash_;
};

}  // namespace

void CancelToken::cancel() {
    cancelled_.store(true);
    const std::lock_guard<std::mutex> lock(interruptMutex_);
    if (interrupt_) {
        interrupt_();
    }
}

void CancelToken::setInterrupt(std::function<void()> interrupt) {
    const std::lock_guard<std::mutex> lock(interruptMutex_);
    interrupt_ = std::move(interrupt);
}

DownloadOutcome RunDownload(HttpClient& client, const std::u16string& url,
                            const std::optional<Sha256Digest>& expectedDigest, DownloadSink& file,
                            DownloadListener& listener, CancelToken& cancel) {
    HashingSink hashing(file);
    TransferResult transfer = client.download(url, hashing, listener, cancel);
    // A cancel that came as the last bytes arrived still counts: the user
    // said no.
    transfer.cancelled = transfer.cancelled || cancel.cancelled();
    const DownloadOutcome outcome =
        DecideDownloadOutcome(transfer, expectedDigest, hashing.digest());
    // The last bytes may still sit in buffers: only a file that is all on
    // disk is handed to the installer.
    if (outcome.end == DownloadEnd::Succeeded && !file.finish()) {
        return DownloadFailed(DownloadError::CannotWriteFile);
    }
    return outcome;
}

}  // namespace kestrelia
