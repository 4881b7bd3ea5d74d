// TimeZoneOverride.h — sets the TZ variable for one test and restores it afterwards.
#pragma once

#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace msgkit_test {

// Local-time conversions read TZ; tests that expect given local times pin it here.
class TimeZoneOverride {
 public:
  explicit TimeZoneOverride(const char* zone) {
    if (const char* old = getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZoneOverride() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  TimeZoneOverride(const TimeZoneOverride&) = delete;
  TimeZoneOverride& operator=(const TimeZoneOverride&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace msgkit_test
