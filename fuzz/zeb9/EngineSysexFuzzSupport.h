// EngineSysexFuzzSupport.h — how the engine's fuzz targets frame their inputs as engine sysex messages.
#pragma once

#include "zeb9/subsys/MIDISysEx.h"

#include <cstddef>
#include <cstdint>

namespace zeb9_fuzz {

/// Fills `sysex` with F0, the `headLength` bytes of `head`, the `n` fuzz bytes cut to seven bits, the checksum
/// over both (the negated 7-bit sum) and F7.
inline void BuildEngineSysex(msgkit::engine::MIDISysEx* sysex, const uint8_t* head, size_t headLength,
                             const uint8_t* bytes, size_t n) {
  sysex->Clear();
  uint32_t sum = 0;
  (void)sysex->AppendUncounted(0xF0);
  for (size_t i = 0; i < headLength; ++i) {
    (void)sysex->AppendUncounted(head[i]);
    sum += head[i];
  }
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i] & 0x7F;
    (void)sysex->AppendUncounted(b);
    sum += b;
  }
  (void)sysex->AppendUncounted(uint8_t(-int32_t(sum) & 0x7F));
  (void)sysex->AppendUncounted(0xF7);
}

}  // namespace zeb9_fuzz
