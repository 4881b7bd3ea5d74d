// SwitchBank.h — mute, solo, invert, isolation and meta membership of one channel kind, and its recombined gains.
#pragma once

#include <cstdint>
#include <memory>

namespace msgkit::engine {

class FaderBank;

constexpr int32_t kMaxSwitchChannels = 400;
constexpr int32_t kSwitchWords = 13;

/// A fixed vector of 416 bits with its set count.
struct SwitchBits {
  uint32_t words[kSwitchWords] = {};
  int32_t count = 0;

  [[nodiscard]] bool Test(int32_t bit) const { return (words[bit >> 5] >> (bit & 31)) & 1u; }
  /// Sets or clears one bit; true when it changed (the count follows).
  bool Assign(int32_t bit, bool on);
  void AssignAll(int32_t channels, bool on);
};

/// One channel's gains: its switch gain (mute, solo, invert), the recombined effective
/// gain, its meta gain (metas only), and the effective gains of its two metas.
struct SwitchRecord {
  float switchGain = 1.0f;
  float effective = 0.0f;
  float metaGain = 1.0f;
  const float* meta[2] = {nullptr, nullptr};
  float metaNumber[2] = {0.0f, 0.0f};
};

/// The switches of one channel kind (inputs, buses, outputs, aux outputs, metas or the
/// system) and the gains recombined from them, the metas and the kind's faders. Owned by
/// the mixer store; engine thread only. Bad channels change nothing and read as 0.
class SwitchBank {
 public:
  /// `metas` is the metas bank whose effective gains members follow (null for none).
  [[nodiscard]] static std::unique_ptr<SwitchBank> Create(int32_t count, const SwitchBank* metas, bool isMetaBank);

  void SetMute(int32_t channel, bool on);
  void SetSolo(int32_t channel, bool on);
  void SetInvert(int32_t channel, bool on);
  void SetIsolated(int32_t channel, int32_t kind, int32_t value);
  void SetAllMute(bool on);
  void SetAllSolo(bool on);
  void SetAllInvert(bool on);
  void SetAllIsolated(int32_t kind, int32_t value);
  /// Points slot 0 or 1 at meta `meta` (1..meta count) or at the constant 1.0.
  void SetMetaMembership(int32_t channel, int32_t slot, int32_t meta);
  void SetAllMetaMembership(int32_t slot, int32_t meta);

  [[nodiscard]] float Mute(int32_t channel) const { return Valid(channel) && mute_.Test(channel) ? 1.0f : 0.0f; }
  [[nodiscard]] float Solo(int32_t channel) const { return Valid(channel) && solo_.Test(channel) ? 1.0f : 0.0f; }
  [[nodiscard]] float Invert(int32_t channel) const {
    return Valid(channel) && invert_.Test(channel) ? 1.0f : 0.0f;
  }
  [[nodiscard]] int32_t IsolationValue(int32_t channel, int32_t kind) const;
  [[nodiscard]] bool IsIsolated(int32_t channel, int32_t kind) const {
    return Valid(channel) && kind >= 0 && kind <= 1 && isolated_[kind].Test(channel);
  }
  [[nodiscard]] int32_t MetaNumber(int32_t channel, int32_t slot) const;
  [[nodiscard]] int32_t SoloCount() const { return solo_.count; }

  /// When changed, recomputes each switch gain; then the effective gains from `faders`
  /// (for the metas bank: × `trims` into the meta gain first). Clears the faders' changed flag.
  void Recombine(FaderBank* faders, FaderBank* trims = nullptr);

  [[nodiscard]] const SwitchRecord* Record(int32_t channel) const { return Valid(channel) ? &records_[channel] : nullptr; }
  [[nodiscard]] float Effective(int32_t channel) const { return Valid(channel) ? records_[channel].effective : 0.0f; }
  [[nodiscard]] float SwitchGain(int32_t channel) const {
    return Valid(channel) ? records_[channel].switchGain : 0.0f;
  }
  [[nodiscard]] float MetaGain(int32_t channel) const { return Valid(channel) ? records_[channel].metaGain : 0.0f; }
  [[nodiscard]] int32_t Count() const { return count_; }
  [[nodiscard]] bool Changed() const { return changed_; }

 private:
  SwitchBank() = default;
  [[nodiscard]] bool Valid(int32_t channel) const { return channel >= 0 && channel < count_; }

  std::unique_ptr<SwitchRecord[]> records_;
  const SwitchBank* metas_ = nullptr;
  int32_t count_ = 0;
  bool isMetaBank_ = false;
  bool changed_ = true;
  int32_t isolationValues_[2][kMaxSwitchChannels] = {};
  SwitchBits mute_;
  SwitchBits solo_;
  SwitchBits invert_;
  SwitchBits isolated_[2];
  SwitchBits notIsolated_[2];
};

}  // namespace msgkit::engine
