#include "gdi_object_count.h"

#include <windows.h>
#include <winternl.h>

#include "capture_under_wine.h"

namespace kestrelia::test_support {

namespace {

// One cell of the GDI handle table, as Windows and Wine lay it out on x64.
struct GdiHandleCell {
    uint64_t object;
    uint16_t owner;
    uint16_t count;
    uint16_t unique;
    uint8_t type;  // 0 for a free cell
    uint8_t flags;
    uint64_t user;
};
static_assert(sizeof(GdiHandleCell) == 24);

constexpr size_t kGdiHandleCells = 0x10000;
constexpr size_t kPebGdiSharedHandleTableOffset = 0xf8;

// Wine keeps a table of its own for each process and points the process
// environment block at it, as Windows does with its session-wide one.
int64_t CountWineGdiHandleCells() {
    PROCESS_BASIC_INFORMATION process{};
    if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &process,
                                  sizeof(process), nullptr) != 0) {
        return -1;
    }
    const auto* peb = reinterpret_cast<const char*>(process.PebBaseAddress);
    const auto* cells =
        *reinterpret_cast<const GdiHandleCell* const*>(peb + kPebGdiSharedHandleTableOffset);
    if (cells == nullptr) {
        return -1;
    }
    int64_t live = 0;
    for (size_t i = 0; i < kGdiHandleCells; ++i) {
        live += cells[i].type != 0 ? 1 : 0;
    }
    return live;
}

}  // namespace

// Windows counts in GetGuiResources, which Wine 8 answers with 0.
int64_t LiveGdiObjects() {
    if (RunningUnderWine()) {
        return CountWineGdiHandleCells();
    }
    return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
}

}  // namespace kestrelia::test_support
