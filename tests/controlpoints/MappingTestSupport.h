// MappingTestSupport.h — shared helpers of the mapping, wildcard and view tests: sets and mappings from text, small configurations.
#pragma once

#include "controlpoints/Config.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/IndexRangeSet.h"
#include "msgkit/util/AllocationFailure.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace msgkit::testkit {

// A set from zero-based text ("0-7,9", "None", "" for the empty set).
inline IndexRangeSet Set(const char* text) {
  IndexRangeSet set;
  EXPECT_EQ(set.SetFromString(String(text), false), 0);
  return set;
}

// The set of one range, first..last.
inline IndexRangeSet Range(int16_t first, int16_t last) {
  IndexRangeSet set;
  EXPECT_EQ(set.AppendRange(IndexRange(first, last)), 0);
  return set;
}

inline Ref<IndexRangeSet> SetRef(const char* text) {
  Ref<IndexRangeSet> set(NewObject<IndexRangeSet>(Set(text)));
  EXPECT_TRUE(set);
  return set;
}

// A mapping of zero-based source texts to target texts, in order.
inline DoubleMappingRef Mapping(std::initializer_list<std::pair<const char*, const char*>> entries) {
  DoubleMappingRef mapping(NewObject<DoubleMapping>());
  EXPECT_TRUE(mapping);
  for (const auto& entry : entries) EXPECT_EQ(mapping->PutValue(Set(entry.first), Set(entry.second)), 0);
  return mapping;
}

// One-based text with empty sets as "", the form that shows emptied targets.
inline std::string Text(const DoubleMapping& mapping) { return mapping.ToString(false).Cstr(); }

/// One kind's channels first..last.
struct KindChannels {
  int16_t kind;
  int16_t first;
  int16_t last;
};

/// A configuration value that maps each kind to its channels.
inline ControlPointValue ConfigOf(std::initializer_list<KindChannels> kinds) {
  ConfigRef config(new Config);
  for (const KindChannels& k : kinds) {
    EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(k.kind), Range(k.first, k.last)), 0);
  }
  return ControlPointValue(config);
}

}  // namespace msgkit::testkit
