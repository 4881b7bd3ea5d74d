// ConsoleControlSettings.cpp — console-wide values every console control reads: debounce time, LED brightness, lock.
#include "support/ConsoleControlSettings.h"

#include "msgkit/util/Log.h"

namespace msgkit {

namespace {
uint64_t defaultDebounceMicros = kDefaultDebounceMicros;
int32_t ledBrightnessSteps = 0;
bool consoleLocked = false;
}  // namespace

void SetDefaultDebounceTime(uint64_t micros) {
  defaultDebounceMicros = micros == ~uint64_t{0} ? kDefaultDebounceMicros : micros;
  (void)WriteLogLine(kLogInfo, "Set Tactora control debounce time to %Lums\n",
                     static_cast<unsigned long long>(defaultDebounceMicros / 1000));
}
uint64_t GetDefaultDebounceTime() { return defaultDebounceMicros; }
void SetLEDBrightnessSteps(int32_t steps) { ledBrightnessSteps = steps; }
int32_t GetLEDBrightnessSteps() { return ledBrightnessSteps; }
void SetConsoleLocked(bool locked) { consoleLocked = locked; }
bool IsConsoleLocked() { return consoleLocked; }

}  // namespace msgkit
