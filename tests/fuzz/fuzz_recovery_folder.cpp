// Recovery at a start, over an output folder holding one input under every
// guise the rule tells apart: a recording's name or another, long unchanged
// or just written, held by a writer, or sparse (most of it holes). Whatever
// the file, recovery returns, in the memory the test is run with; it writes
// only what the rule allows, and what it finishes is an ordinary MP4 that a
// second recovery leaves alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "core/app/recording_recovery.h"
#include "core/mp4/mp4_box.h"
#include "core/mp4/mp4_bytes.h"
#include "core/mp4/mp4_file_head.h"
#include "forwarding_byte_file.h"
#include "memory_byte_file.h"

using kestrelia::ByteFile;
using kestrelia::CaptureError;
using kestrelia::Mp4Type;
using kestrelia::RecoveryCandidate;
using kestrelia::test_support::ForwardingByteFile;
using kestrelia::test_support::MemoryByteFile;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr int64_t kLongAgoMs = 24 * 3'600'000;

// A memory file that says only a quarter of it is on disk, as a sparse
// file with holes would.
class SparseFile final : public MemoryByteFile {
  public:
    using MemoryByteFile::MemoryByteFile;
    std::optional<uint64_t> allocatedBytes() override { return *sizeBytes() / 4; }
};

struct Guise {
    std::u16string name;
    std::optional<int64_t> unchangedForMs;
    bool inUse = false;
    bool sparse = false;
};

const Guise kGuises[] = {
    {u"Kestrelia_20240101_120000.mp4", kLongAgoMs},
    {u"Kestrelia_20240101_120001.mp4", 0},
    {u"Kestrelia_20240101_120002.mp4", std::nullopt},
    {u"Kestrelia_20240101_120003.mp4", kLongAgoMs, true},
    {u"Kestrelia_20240101_120004_2.mp4", kLongAgoMs, false, true},
    {u"clip.mp4", kLongAgoMs},
};

class FuzzFolder final : public kestrelia::RecoveryFolder {
  public:
    explicit FuzzFolder(const std::vector<uint8_t>& bytes) {
        for (const Guise& guise : kGuises) {
            files_.emplace(guise.name, guise.sparse ? std::make_unique<SparseFile>(bytes)
                                                    : std::make_unique<MemoryByteFile>(bytes));
        }
    }

    std::vector<std::u16string> mp4FileNames() override {
        std::vector<std::u16string> names;
        for (const Guise& guise : kGuises) {
            names.push_back(guise.name);
        }
        return names;
    }
    RecoveryCandidate openUnlessInUse(const std::u16string& name) override {
        const Guise& guise = find(name);
        if (guise.inUse) {
            return {};
        }
        return {std::make_unique<ForwardingByteFile>(*files_.at(name)), guise.unchangedForMs};
    }
    void reportRefused(const std::u16string& name) override { refused.push_back(name); }

    MemoryByteFile& file(const std::u16string& name) { return *files_.at(name); }
    std::vector<std::u16string> refused;

  private:
    static const Guise& find(const std::u16string& name) {
        for (const Guise& guise : kGuises) {
            if (guise.name == name) {
                return guise;
            }
        }
        std::abort();
    }

    std::map<std::u16string, std::unique_ptr<MemoryByteFile>> files_;
};

bool Untouched(MemoryByteFile& file) {
    return file.writes.empty() && file.truncations.empty() && file.flushes == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> original(data, data + size);
    MemoryByteFile probe(original);
    const bool marked = kestrelia::ReadMp4FileHead(probe).writtenHere;

    FuzzFolder folder(original);
    const kestrelia::RecoveryReport report = kestrelia::RecoverUnfinishedRecordings(folder);
    Require(report.failed == 0);
    Require(report.refused == static_cast<int32_t>(folder.refused.size()));

    int32_t finished = 0;
    for (const Guise& guise : kGuises) {
        MemoryByteFile& file = folder.file(guise.name);
        const bool allowed = !guise.inUse && guise.name != u"clip.mp4" &&
                             (marked || guise.unchangedForMs.value_or(0) >= 60'000);
        if (Untouched(file)) {
            Require(file.contents() == original);
            continue;
        }
        Require(allowed);
        ++finished;
        const std::vector<uint8_t> bytes = file.contents();
        const auto boxes = kestrelia::SplitMp4Boxes(bytes);
        Require(boxes && !boxes->empty() && boxes->back().type == Mp4Type("moov"));
        // Finished, it is no candidate for the next start.
        FuzzFolder again(bytes);
        const kestrelia::RecoveryReport second = kestrelia::RecoverUnfinishedRecordings(again);
        Require(second.finished == 0 && second.refused == 0);
    }
    Require(finished == report.finished);
    return 0;
}
