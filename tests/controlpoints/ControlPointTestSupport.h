// ControlPointTestSupport.h — shared helpers of the control-point tests: log capture, bytes, translators.
#pragma once

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "msgkit/util/LogCallback.h"
#include "msgkit/util/Queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace msgkit::testkit {

using Bytes = std::vector<uint8_t>;

// Collects the lines logged at or below `maxLevel` while it lives.
class LogCapture : public LogLineCallback {
 public:
  explicit LogCapture(int32_t maxLevel = kLogError) : maxLevel_(maxLevel), ref_(this, false) {
    EXPECT_EQ(RegisterLogCallback(ref_), 0);
  }
  ~LogCapture() override { (void)UnregisterLogCallback(ref_); }
  void ReceiveLogLine(int64_t, int32_t level, const char* line) override {
    if (level <= maxLevel_) lines.emplace_back(line);
  }
  std::vector<std::string> lines;

 private:
  int32_t maxLevel_;
  LogCallbackRef ref_;
};

// Installs the frame translator for the life of a test and puts the null one back.
class FrameTranslatorScope {
 public:
  FrameTranslatorScope() { SetAddressProtocolTranslator(&translator_); }
  ~FrameTranslatorScope() { SetAddressProtocolTranslator(nullptr); }
  FrameTranslatorScope(const FrameTranslatorScope&) = delete;
  FrameTranslatorScope& operator=(const FrameTranslatorScope&) = delete;
  const IAddressProtocolTranslator& Get() const { return translator_; }

 private:
  Zeb9AddressProtocolTranslator translator_;
};

// Installs the frame translator for every test of a suite.
class WithFrameTranslator : public ::testing::Test {
 protected:
  FrameTranslatorScope scope_;
};

inline Bytes Flattened(const Flattenable& object) {
  Bytes bytes(object.FlattenedSize());
  object.Flatten(bytes.data());
  return bytes;
}

// Every address a set yields, in order (empty when it cannot be iterated).
inline std::vector<ControlPointAddress> Addresses(const IControlPointAddressSet& set) {
  std::vector<ControlPointAddress> out;
  AddressIteratorRef iterator;
  if (set.GetIterator(iterator) != 0) return out;
  for (const ControlPointAddress* a = iterator->GetNextAddress(); a != nullptr; a = iterator->GetNextAddress()) {
    out.push_back(*a);
  }
  return out;
}

inline std::vector<ControlPointAddress> Items(const Queue<ControlPointAddress>& queue) {
  std::vector<ControlPointAddress> out;
  for (uint32_t i = 0; i < queue.GetNumItems(); ++i) out.push_back(queue[i]);
  return out;
}

using A = ControlPointAddress;

// An address of up to eight components.
inline ControlPointAddress Make(std::initializer_list<int16_t> components) {
  ControlPointAddress address;
  uint32_t i = 0;
  for (int16_t c : components) address.SetComponent(i++, c);
  return address;
}

}  // namespace msgkit::testkit

namespace msgkit {
// Readable failures: addresses print as their eight components.
inline void PrintTo(const ControlPointAddress& a, std::ostream* os) {
  *os << "[";
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) *os << (i ? " " : "") << a[i];
  *os << "]";
}
}  // namespace msgkit
