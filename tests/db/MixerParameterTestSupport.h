// MixerParameterTestSupport.h — shared helpers of the mixer-settings tests: patterns from text, entries, (address, target) maps.
#pragma once

#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/IWildcardLookup.h"
#include "controlpoints/IndexRangeSet.h"
#include "db/MixerParameterSubcueData.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/AllocationFailure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace msgkit::mptest {

using msgkit::testkit::FrameTranslatorScope;

/// A wildcard look-up with single mappings per dimension address and no double mappings.
class FixedLookup : public IWildcardLookup {
 public:
  void Map(const ControlPointAddress& dimension, const char* zeroBasedIndices) {
    Ref<IndexRangeSet> set(NewObject<IndexRangeSet>());
    ASSERT_TRUE(set);
    ASSERT_EQ(set->SetFromString(String(zeroBasedIndices), false), 0);
    ASSERT_EQ(singles_.PutValue(dimension, set), 0);
  }
  Ref<IndexRangeSet> GetSingleMapping(const ControlPointAddress& address) const override {
    const Ref<IndexRangeSet>* set = singles_.GetValuePointer(address);
    return set != nullptr ? Ref<IndexRangeSet>(set->GetItem(), false) : Ref<IndexRangeSet>();
  }
  Ref<DoubleMapping> GetDoubleMappings(const ControlPointAddress&) const override { return Ref<DoubleMapping>(); }

 private:
  Hashtable<ControlPointAddress, Ref<IndexRangeSet>> singles_;
};

/// A pattern from one-based text in stored (names-first) order: "Input Level 1-8".
inline IndexedBlockAddressSet Pattern(const char* text) {
  IndexedBlockAddressSet set;
  EXPECT_EQ(set.SetFromString(String(text), true), 0);
  return set;
}

/// An address from one-based text: "Input Level 3".
inline ControlPointAddress Addr(const char* text) {
  ControlPointAddress address;
  EXPECT_EQ(address.SetFromString(String(text), true), 0) << text;
  return address;
}

inline MixerParameterTarget Target(const ControlPointValue& value, uint32_t wait = 0, uint32_t fade = 0,
                                   bool enabled = true) {
  MixerParameterTarget target;
  target.value = value;
  target.wait = wait;
  target.fade = fade;
  target.enabled = enabled;
  target.hasValue = value.GetType() != kValueTypeUnset;
  return target;
}

inline MixerParameterAddressesEntryRef Entry(const char* pattern, const MixerParameterTarget& target) {
  MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
  EXPECT_TRUE(entry);
  EXPECT_EQ(entry->SetAddresses(Pattern(pattern)), 0);
  entry->GetTarget() = target;
  return entry;
}

inline MixerParameterAddressesEntryRef Entry(const char* pattern, float value, uint32_t wait = 0, uint32_t fade = 0,
                                             bool enabled = true) {
  return Entry(pattern, Target(ControlPointValue(value), wait, fade, enabled));
}

inline void Add(MixerParameterSubcueData& data, const MixerParameterAddressesEntryRef& entry) {
  ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
}

/// "0.5 w0 f0" (" off" when disabled): the compared fields of a target.
inline std::string TargetText(const MixerParameterTarget& target) {
  std::string text = target.value.ToDebugString().Cstr();
  text += " w" + std::to_string(target.wait) + " f" + std::to_string(target.fade);
  if (!target.enabled) text += " off";
  return text;
}

inline std::string TargetText(float value, uint32_t wait = 0, uint32_t fade = 0, bool enabled = true) {
  return TargetText(Target(ControlPointValue(value), wait, fade, enabled));
}

using PairMap = std::map<std::string, std::string>;

/// Every (address, target) pair the entries name, by one-based address text; a later
/// entry wins, as on recall. Expanded here by plain iteration of each pattern; entries
/// naming no concrete address are left out (see WildcardTexts).
inline PairMap Pairs(const MixerParameterEntryQueue& entries) {
  PairMap pairs;
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    for (const ControlPointAddress& address : msgkit::testkit::Addresses(entries[i]->GetAddresses())) {
      pairs[address.ToString(true).Cstr()] = TargetText(entries[i]->GetTarget());
    }
  }
  return pairs;
}

inline PairMap Pairs(const MixerParameterSubcueData& data) { return Pairs(data.GetEntries()); }

/// One pair per address of each one-based pattern text, all with `target`.
inline void Expect(PairMap& pairs, const char* pattern, const std::string& target) {
  for (const ControlPointAddress& address : msgkit::testkit::Addresses(Pattern(pattern))) {
    pairs[address.ToString(true).Cstr()] = target;
  }
}

/// The texts of the entries that name no concrete address, in order, with their targets.
inline std::vector<std::string> WildcardTexts(const MixerParameterSubcueData& data) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < data.GetEntries().GetNumItems(); ++i) {
    const MixerParameterAddressesEntry& entry = *data.GetEntries()[i];
    if (!entry.NamesNoAddress()) continue;
    texts.push_back(std::string(entry.GetAddresses().ToString(true, true).Cstr()) + " = " +
                    TargetText(entry.GetTarget()));
  }
  return texts;
}

/// The pattern texts of the entries, in order (one-based, "*" for wildcards).
inline std::vector<std::string> PatternTexts(const MixerParameterEntryQueue& entries) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    texts.push_back(entries[i]->GetAddresses().ToString(true, true).Cstr());
  }
  return texts;
}

inline std::vector<std::string> PatternTexts(const MixerParameterSubcueData& data) {
  return PatternTexts(data.GetEntries());
}

}  // namespace msgkit::mptest
