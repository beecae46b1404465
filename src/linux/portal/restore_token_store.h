#pragma once

#include <string>

namespace kestrelia {

// Where the ScreenCast portal's restore token is kept between recordings
// and runs, so that the next session starts without asking for a screen.
class RestoreTokenStore {
  public:
    virtual ~RestoreTokenStore() = default;
    // Empty when none was saved.
    virtual std::string loadRestoreToken() = 0;
    virtual void saveRestoreToken(const std::string& token) = 0;
};

}  // namespace kestrelia
