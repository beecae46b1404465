#pragma once

#include <windows.h>

namespace kestrelia {

inline constexpr wchar_t kSingleInstanceMutexName[] = L"Ctqwtqbvu_KuekvmUjlahybf_3U1M";

// Held for the whole run by the first copy of the program.
class SingleInstance {
  public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Another copy already runs in this session.
    bool anotherCopyRuns() const { return anotherCopyRuns_; }

  private:
    HANDLE mutex_;
    bool anotherCopyRuns_;
};

// The second copy's part: bring the first copy's window forward (restored,
// even from the tray) and say so in a box above all windows.
void HandOverToRunningCopy(HINSTANCE instance);

}  // namespace kestrelia
