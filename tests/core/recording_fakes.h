#pragma once

// Scripted encoders and files in memory for the recording pipeline's tests.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/encode/recording_encoders.h"
#include "core/encode/recording_file.h"
#include "memory_byte_file.h"

namespace kestrelia::testing {

// What the scripted encoders saw, from the writer thread; read by the test
// once the writer thread has ended, or through the atomics meanwhile.
struct EncoderLog {
    std::mutex mutex;
    std::vector<std::thread::id> threads;  // of every call, construction and destruction
    std::vector<uint8_t> encodedLuma;      // the first luma sample of each picture encoded
    std::vector<int64_t> encodedTimes90k;
    std::atomic<int> picturesEncoded{0};
    std::atomic<int> encodersAlive{0};
    std::atomic<int> scopesAlive{0};
    bool encoderOutlivedScope = false;

    void note() {
        const std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
    }
};

struct PictureScript {
    ChromaLayout layout = ChromaLayout::Planar;
    int keyInterval = 15;
    // Pictures the encoder holds back before handing the first one out, as
    // encoders with a lookahead do; drain hands them out.
    size_t heldBack = 0;
    int64_t maxFragmentSpan90k = 0;
    // The encode call (from 0) that fails, and how.
    std::optional<int> failAt;
    CaptureError failure = CaptureError::EncoderUnavailable;
    bool unavailable = false;
};

// One access unit per picture, its parameter sets in band with each key
// frame; the picture's first luma sample is its payload, so that the file
// shows which picture each sample came from.
class ScriptedPictureEncoder final : public PictureEncoder {
  public:
    ScriptedPictureEncoder(PictureScript script, EncoderLog& log) : script_(script), log_(log) {
        log_.note();
        ++log_.encodersAlive;
    }
    ~ScriptedPictureEncoder() override {
        log_.note();
        --log_.encodersAlive;
    }
    ChromaLayout inputLayout() const override { return script_.layout; }
    std::vector<uint8_t> parameterSetsAnnexB() const override { return {}; }
    int64_t maxFragmentSpan90k() const override { return script_.maxFragmentSpan90k; }

    CaptureError encode(const YuvPicture& picture, int64_t presentationTime90k,
                        const EncodedPictureSink& sink) override {
        log_.note();
        const int index = calls_++;
        if (script_.failAt && index >= *script_.failAt) {
            return script_.failure;
        }
        {
            const std::lock_guard lock(log_.mutex);
            log_.encodedLuma.push_back(picture.luma[0]);
            log_.encodedTimes90k.push_back(presentationTime90k);
        }
        ++log_.picturesEncoded;
        held_.push_back({picture.luma[0], presentationTime90k, index % script_.keyInterval == 0});
        if (held_.size() <= script_.heldBack) {
            return CaptureError::Ok;
        }
        return handOut(sink);
    }

    CaptureError drain(const EncodedPictureSink& sink) override {
        log_.note();
        while (!held_.empty()) {
            if (const CaptureError error = handOut(sink); error != CaptureError::Ok) {
                return error;
            }
        }
        return CaptureError::Ok;
    }

    // The access unit of a picture whose first luma sample is luma.
    static std::vector<uint8_t> AccessUnit(uint8_t luma, bool key) {
        std::vector<uint8_t> stream = {0, 0, 0, 1, 0x09, 0xF0};
        if (key) {
            stream.insert(stream.end(), {0, 0, 0, 1, 0x67, 0x64, 0x00, 0x1F, 0xAC, 0xD9, 0x40});
            stream.insert(stream.end(), {0, 0, 0, 1, 0x68, 0xEE, 0x3C, 0x80});
        }
        stream.insert(stream.end(), {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x65 : 0x41), luma});
        return stream;
    }

  private:
    struct Held {
        uint8_t luma = 0;
        int64_t time90k = 0;
        bool key = false;
    };

    CaptureError handOut(const EncodedPictureSink& sink) {
        const Held next = held_.front();
        held_.erase(held_.begin());
        const std::vector<uint8_t> unit = AccessUnit(next.luma, next.key);
        return sink(H264Sample{unit, next.time90k, next.time90k, next.key});
    }

    const PictureScript script_;
    EncoderLog& log_;
    int calls_ = 0;
    std::vector<Held> held_;
};

// One AAC frame per block, eight bytes that hold the block's time (its
// first sample on the recording clock), so that the file shows where each
// frame came from.
class ScriptedSoundEncoder final : public SoundEncoder {
  public:
    ScriptedSoundEncoder(int32_t channels, EncoderLog& log) : channels_(channels), log_(log) {
        log_.note();
        ++log_.encodersAlive;
    }
    ~ScriptedSoundEncoder() override {
        log_.note();
        --log_.encodersAlive;
    }
    AacTrackFormat trackFormat() const override {
        return AacTrackFormat{channels_, AacLcAudioSpecificConfig(channels_), 0};
    }
    CaptureError encode(const PcmBlock& block, const EncodedSoundSink& sink) override {
        log_.note();
        return sink(AacSample{Frame(block.sampleTime48k), block.sampleTime48k});
    }
    CaptureError drain(const EncodedSoundSink&) override {
        log_.note();
        return CaptureError::Ok;
    }
    static std::vector<uint8_t> Frame(int64_t time48k) {
        std::vector<uint8_t> bytes(8);
        for (size_t i = 0; i < 8; ++i) {
            bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(time48k) >> (8 * i));
        }
        return bytes;
    }

  private:
    const int32_t channels_;
    EncoderLog& log_;
};

class ScriptedEncoders final : public RecordingEncoders {
  public:
    class Scope final : public WriterThreadScope {
      public:
        explicit Scope(EncoderLog& log) : log_(log) { ++log_.scopesAlive; }
        ~Scope() override {
            if (log_.encodersAlive.load() != 0) {
                log_.encoderOutlivedScope = true;
            }
            --log_.scopesAlive;
        }

      private:
        EncoderLog& log_;
    };

    std::unique_ptr<WriterThreadScope> enterWriterThread() override {
        return std::make_unique<Scope>(log);
    }
    std::unique_ptr<PictureEncoder> openPictureEncoder(int32_t, int32_t,
                                                       CaptureError& error) override {
        if (pictures.unavailable) {
            error = CaptureError::EncoderUnavailable;
            return nullptr;
        }
        return std::make_unique<ScriptedPictureEncoder>(pictures, log);
    }
    std::unique_ptr<SoundEncoder> openSoundEncoder(int32_t channelCount) override {
        return std::make_unique<ScriptedSoundEncoder>(channelCount, log);
    }

    PictureScript pictures;
    EncoderLog log;
};

// Files in memory by name. A file discarded or moved away is gone from its
// name; one made to replace a target has no name until it takes its place.
class MemoryRecordingFiles final : public RecordingFiles {
  public:
    using Bytes = test_support::MemoryByteFile;

    class File final : public RecordingFile {
      public:
        File(MemoryRecordingFiles& files, std::shared_ptr<Bytes> bytes, std::u16string name,
             std::u16string target)
            : files_(files),
              bytes_(std::move(bytes)),
              name_(std::move(name)),
              target_(std::move(target)) {}
        ByteFile& bytes() override { return *bytes_; }
        void discard() override {
            const std::lock_guard lock(files_.mutex_);
            if (!name_.empty() && files_.byName_[name_] == bytes_) {
                files_.byName_.erase(name_);
            }
        }
        bool wasMoved() override {
            const std::lock_guard lock(files_.mutex_);
            const auto found = files_.byName_.find(name_);
            return !name_.empty() && (found == files_.byName_.end() || found->second != bytes_);
        }
        CaptureError moveOverTarget() override {
            const std::lock_guard lock(files_.mutex_);
            files_.byName_[target_] = bytes_;
            name_ = target_;
            return CaptureError::Ok;
        }

      private:
        MemoryRecordingFiles& files_;
        std::shared_ptr<Bytes> bytes_;
        std::u16string name_;
        std::u16string target_;
    };

    std::unique_ptr<RecordingFile> createNew(const std::u16string& path,
                                             CaptureError& error) override {
        const std::lock_guard lock(mutex_);
        ++created;
        if (byName_.count(path) != 0) {
            error = CaptureError::OutputExists;
            return nullptr;
        }
        auto bytes = std::make_shared<Bytes>(std::vector<uint8_t>{});
        bytes->failNextWrite = failFirstWrite;
        byName_[path] = bytes;
        return std::make_unique<File>(*this, bytes, path, u"");
    }
    std::unique_ptr<RecordingFile> createReplacing(const std::u16string& targetPath,
                                                   CaptureError&) override {
        const std::lock_guard lock(mutex_);
        ++created;
        return std::make_unique<File>(*this, std::make_shared<Bytes>(std::vector<uint8_t>{}), u"",
                                      targetPath);
    }

    // The contents of the file of that name; nothing when there is none.
    std::optional<std::vector<uint8_t>> contents(const std::u16string& path) {
        const std::lock_guard lock(mutex_);
        const auto found = byName_.find(path);
        if (found == byName_.end()) {
            return std::nullopt;
        }
        return found->second->contents();
    }
    size_t fileCount() {
        const std::lock_guard lock(mutex_);
        return byName_.size();
    }
    // The file's bytes, for a test to make it fail; only from the writer
    // thread once recording.
    std::shared_ptr<Bytes> bytesOf(const std::u16string& path) {
        const std::lock_guard lock(mutex_);
        return byName_.at(path);
    }
    // Someone else takes the name: the recording was moved away.
    void moveAway(const std::u16string& path) {
        const std::lock_guard lock(mutex_);
        byName_.erase(path);
    }
    void put(const std::u16string& path) {
        const std::lock_guard lock(mutex_);
        byName_[path] = std::make_shared<Bytes>(std::vector<uint8_t>{1, 2, 3});
    }

    std::optional<CaptureError> failFirstWrite;
    int created = 0;

  private:
    std::mutex mutex_;
    std::map<std::u16string, std::shared_ptr<Bytes>> byName_;
};

}  // namespace kestrelia::testing
