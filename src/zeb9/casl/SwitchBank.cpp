// SwitchBank.cpp — mute, solo, invert, isolation and meta membership of one channel kind, and its recombined gains.
#include "zeb9/casl/SwitchBank.h"

#include "zeb9/casl/FaderBank.h"

#include <new>

namespace msgkit::engine {
namespace {

// Holds the switches of one channel kind and folds them with faders and metas into a gain per
// channel. Setters record the state and raise changed_; gains move when Recombine runs. Members
// point into the metas bank's records, so that bank must outlive them and be recombined first, or
// they use its previous gains.
const float kUnityGain = 1.0f;

}  // namespace

bool SwitchBits::Assign(int32_t bit, bool on) {
  // There is no range check here, so callers must pass a valid bit. Bit 37 is bit 5 of word 1.
  const uint32_t mask = 1u << (bit & 31);
  uint32_t& word = words[bit >> 5];
  if (((word & mask) != 0) == on) return false;
  word ^= mask;
  count += on ? 1 : -1;
  return true;
}

void SwitchBits::AssignAll(int32_t channels, bool on) {
  for (uint32_t& word : words) word = 0;
  count = 0;
  if (!on) return;
  for (int32_t bit = channels - 1; bit >= 0; --bit) (void)Assign(bit, true);
}

std::unique_ptr<SwitchBank> SwitchBank::Create(int32_t count, const SwitchBank* metas, bool isMetaBank) {
  // The upper limit keeps channels inside the 416 bits and the fixed isolation arrays.
  if (count < 0 || count > kMaxSwitchChannels || !StoreAllocationAllowed()) return nullptr;
  std::unique_ptr<SwitchBank> bank(new (std::nothrow) SwitchBank());
  if (!bank) return nullptr;
  bank->records_.reset(new (std::nothrow) SwitchRecord[count > 0 ? count : 1]);
  if (!bank->records_) return nullptr;
  bank->count_ = count;
  bank->metas_ = metas;
  bank->isMetaBank_ = isMetaBank;
  // Both slots point at a real 1.0, so Recombine can dereference them without a null test.
  for (int32_t i = 0; i < count; ++i) bank->records_[i].meta[0] = bank->records_[i].meta[1] = &kUnityGain;
  bank->notIsolated_[0].AssignAll(count, true);
  bank->notIsolated_[1].AssignAll(count, true);
  return bank;
}

void SwitchBank::SetMute(int32_t channel, bool on) {
  if (!Valid(channel)) return;
  (void)mute_.Assign(channel, on);
  changed_ = true;
}

void SwitchBank::SetSolo(int32_t channel, bool on) {
  if (!Valid(channel)) return;
  (void)solo_.Assign(channel, on);
  changed_ = true;
}

void SwitchBank::SetInvert(int32_t channel, bool on) {
  if (!Valid(channel)) return;
  (void)invert_.Assign(channel, on);
  changed_ = true;
}

void SwitchBank::SetIsolated(int32_t channel, int32_t kind, int32_t value) {
  if (!Valid(channel) || kind < 0 || kind > 1) return;
  // The value is kept for reading back, while the two bit sets hold only zero or non-zero and stay
  // each other's complement.
  isolationValues_[kind][channel] = value;
  (void)isolated_[kind].Assign(channel, value != 0);
  (void)notIsolated_[kind].Assign(channel, value == 0);
  changed_ = true;
}

void SwitchBank::SetAllMute(bool on) {
  mute_.AssignAll(count_, on);
  changed_ = true;
}

void SwitchBank::SetAllSolo(bool on) {
  solo_.AssignAll(count_, on);
  changed_ = true;
}

void SwitchBank::SetAllInvert(bool on) {
  invert_.AssignAll(count_, on);
  changed_ = true;
}

void SwitchBank::SetAllIsolated(int32_t kind, int32_t value) {
  if (kind < 0 || kind > 1) return;
  isolated_[kind].AssignAll(count_, value != 0);
  notIsolated_[kind].AssignAll(count_, value == 0);
  for (int32_t i = 0; i < count_; ++i) isolationValues_[kind][i] = value;
  changed_ = true;
}

int32_t SwitchBank::IsolationValue(int32_t channel, int32_t kind) const {
  if (!Valid(channel) || kind < 0 || kind > 1) return 0;
  return isolationValues_[kind][channel];
}

void SwitchBank::SetMetaMembership(int32_t channel, int32_t slot, int32_t meta) {
  if (!Valid(channel) || slot < 0 || slot > 1) return;
  SwitchRecord& record = records_[channel];
  if (metas_ != nullptr && meta > 0 && meta <= metas_->Count()) {
    // Storing the address rather than the gain lets later moves of the meta reach this member
    // without another call. Metas count from 1, so meta 3 is records_[2].
    record.meta[slot] = &metas_->records_[meta - 1].effective;
    record.metaNumber[slot] = float(meta);
  } else {
    record.meta[slot] = &kUnityGain;
    record.metaNumber[slot] = 0.0f;
  }
  changed_ = true;
}

void SwitchBank::SetAllMetaMembership(int32_t slot, int32_t meta) {
  for (int32_t i = 0; i < count_; ++i) SetMetaMembership(i, slot, meta);
}

int32_t SwitchBank::MetaNumber(int32_t channel, int32_t slot) const {
  if (!Valid(channel) || slot < 0 || slot > 1) return 0;
  return int32_t(records_[channel].metaNumber[slot]);
}

void SwitchBank::Recombine(FaderBank* faders, FaderBank* trims) {
  // Switch gains depend on switches alone, so they wait for a change. The second loop runs on each
  // call, because fader and meta gains move without raising this flag.
  if (changed_) {
    const bool anySolo = solo_.count > 0;
    for (int32_t i = 0; i < count_; ++i) {
      float gain;
      // Mute wins over solo, and one soloed channel silences the others that are not soloed.
      if (mute_.Test(i) || (anySolo && !solo_.Test(i))) {
        gain = 0.0f;
      } else {
        gain = invert_.Test(i) ? -1.0f : 1.0f;
      }
      records_[i].switchGain = gain;
    }
    changed_ = false;
  }
  for (int32_t i = 0; i < count_; ++i) {
    SwitchRecord& record = records_[i];
    const float fader = faders != nullptr ? faders->Gain(i) : 1.0f;
    if (isMetaBank_) {
      // An inverted meta with trim 0.5 and fader 0.8 gets a meta gain of -0.5 and an effective
      // gain of -0.4.
      record.metaGain = record.switchGain * (trims != nullptr ? trims->Gain(i) : 1.0f);
      record.effective = record.metaGain * fader;
    } else {
      // This stays 1.0 even for a muted channel, and pre-fader aux sends read it.
      record.metaGain = 1.0f;
      record.effective = record.switchGain * *record.meta[0] * *record.meta[1] * fader;
    }
  }
  if (faders != nullptr) faders->ClearChanged();
}

}  // namespace msgkit::engine
