// SysexTimeStampScanFuzz.cpp — feeds outside sysex payloads to the clock-skew time-stamp walk.
#include "support/FuzzSetup.h"
#include "support/ClockSkewDetector.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  static msgkit::ClockSkewDetector detectors[msgkit::ClockSkewDetector::kNumSources];
  const uint32_t checked =
      msgkit::ClockSkewDetector::ScanSysexTimeStamps(data, uint32_t(size), detectors, 1234, 100);
  // Every stamp takes six bytes after the six-byte head.
  if (size < 6 ? checked != 0 : checked > (size - 6) / 6) __builtin_trap();
  return 0;
}
