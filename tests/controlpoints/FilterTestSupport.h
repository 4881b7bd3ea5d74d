// FilterTestSupport.h — shared pieces of the filtered address and value set tests: a channel filter, level addresses.
#pragma once

#include "controlpoints/IAddressFilter.h"
#include "controlpoints/ListAddressSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>

namespace msgkit::filtertest {

// Accepts the addresses whose third component (the channel) is listed; counts how often
// it was asked, so tests can see which addresses a set consulted it for.
class AcceptChannels final : public IAddressFilter {
 public:
  explicit AcceptChannels(std::set<int16_t> channels) : channels_(std::move(channels)) {}
  [[nodiscard]] bool AcceptsAddress(const ControlPointAddress& a) const override {
    ++asked;
    return channels_.count(a[2]) != 0;
  }
  mutable int32_t asked = 0;

 private:
  std::set<int16_t> channels_;
};

inline Ref<AcceptChannels> Accept(std::set<int16_t> channels) {
  return Ref<AcceptChannels>(NewObject<AcceptChannels>(std::move(channels)));
}

// Input Level 0..n-1.
inline ControlPointAddressSetRef Levels(int16_t n) {
  Ref<ListAddressSet> list(NewObject<ListAddressSet>());
  for (int16_t i = 0; i < n; ++i) EXPECT_EQ(list->GetAddresses().AppendItem(ControlPointAddress(-114, -94, i)), 0);
  return list;
}

}  // namespace msgkit::filtertest
