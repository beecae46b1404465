#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kestrelia::test_support {

// Sets or clears one environment variable for a test's lifetime and puts the
// old value back afterwards.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(name_, value);
    }
    ~ScopedEnvironment() { Set(name_, old_); }

    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    static void Set(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace kestrelia::test_support
