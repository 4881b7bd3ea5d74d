// EngineSysexFuzzSupport.h — how the engine's fuzz targets frame their inputs as engine sysex messages.
#pragma once

#include "zeb9/casl/MixerCore.h"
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

/// Reads a fuzz input as chunks: a header byte h, then up to (h & 0x3F) bytes — times 16 when
/// `scaled` and h & 0x80 — cut at the input's end.
class ChunkReader {
 public:
  ChunkReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  /// False once the input is spent.
  bool Next(uint8_t* header, const uint8_t** bytes, size_t* n, bool scaled = false) {
    if (at_ >= size_) return false;
    *header = data_[at_++];
    size_t count = size_t(*header & 0x3F) * (scaled && (*header & 0x80) != 0 ? 16 : 1);
    if (count > size_ - at_) count = size_ - at_;
    *bytes = data_ + at_;
    *n = count;
    at_ += count;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

/// Reads the input as chunks (see ChunkReader) and frames each as an engine sysex after the
/// head 1F 7E c 38, c = `classOf(header, bytes, n)`, then calls `handle(header, sysex)`; a
/// chunk whose class is negative is skipped.
template <typename ClassOf, typename Handle>
void ForEachEngineSysex(const uint8_t* data, size_t size, bool scaled, ClassOf classOf, Handle handle) {
  msgkit::engine::MIDISysEx sysex;
  ChunkReader chunks(data, size);
  uint8_t header = 0;
  const uint8_t* bytes = nullptr;
  size_t n = 0;
  while (chunks.Next(&header, &bytes, &n, scaled)) {
    const int32_t sysexClass = classOf(header, bytes, n);
    if (sysexClass < 0) continue;
    const uint8_t head[4] = {0x1F, 0x7E, uint8_t(sysexClass), 56};
    BuildEngineSysex(&sysex, head, sizeof(head), bytes, n);
    handle(header, sysex);
  }
}

/// The same with every chunk in class `sysexClass` and unscaled chunk sizes.
template <typename Handle>
void ForEachEngineSysex(const uint8_t* data, size_t size, uint8_t sysexClass, Handle handle) {
  ForEachEngineSysex(
      data, size, false, [sysexClass](uint8_t, const uint8_t*, size_t) { return int32_t(sysexClass); }, handle);
}

/// Brings the mixer core up with `inputs` inputs, `outputs` outputs, `buses` buses and
/// `auxOutputs` aux outputs in the given mode.
inline bool StartMixerCore(int32_t inputs, int32_t outputs, int32_t buses, int32_t auxOutputs, int32_t mode) {
  msgkit::engine::MixerCore& core = msgkit::engine::GetMixerCore();
  if (!core.Init()) return false;
  msgkit::engine::MixerCounts counts;
  counts.inputs = inputs;
  counts.outputs = outputs;
  counts.buses = buses;
  counts.auxOutputs = auxOutputs;
  return core.ApplyConfiguration(counts, 760.0f, mode) == 0;
}

}  // namespace zeb9_fuzz
