// DBObjectTestSupport.h — shared helpers of the database object tests: round trips, random fields and object-id sets.
#pragma once

#include "controlpoints/IndexedBlockAddressSet.h"
#include "db/OrvDBObject.h"
#include "msgkit/message/Message.h"
#include "msgkit/message/MessagePeer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace msgkit::dbtest {

/// Archives `in`, flattens the archive to bytes, unflattens them into a fresh Message
/// and restores `out` from it: what a project file or a peer does to an object.
inline void RoundTrip(const OrvDBObject& in, OrvDBObject& out) {
  Message archive;
  ASSERT_EQ(in.SaveToMessage(archive), 0);
  ASSERT_EQ(archive.what, in.GetTypeCode());
  const Bytes bytes = FlattenedBytes(archive);
  Message restored;
  ASSERT_EQ(restored.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  ASSERT_EQ(out.SetFromMessage(restored), 0);
}

/// The flattened archive of an object (for comparing with a peer's bytes).
inline Bytes ArchiveBytes(const OrvDBObject& object) {
  Message archive;
  EXPECT_EQ(object.SaveToMessage(archive), 0);
  return FlattenedBytes(archive);
}

/// Restores `out` from bytes a peer wrote; returns SetFromMessage's result (-2 when
/// the bytes are not a Message).
inline int32_t RestoreFromBytes(const Bytes& bytes, OrvDBObject& out) {
  Message archive;
  if (archive.Unflatten(bytes.data(), uint32_t(bytes.size())) != 0) return -2;
  return out.SetFromMessage(archive);
}

/// Object ids `first`..`last` as one-component addresses: the form the rules of the
/// object privileges take.
inline IndexedBlockAddressSet ObjectIds(int16_t first, int16_t last) {
  IndexedBlockAddressSet set;
  IndexRangeSet ids;
  EXPECT_EQ(ids.AppendRange(IndexRange(first, last)), 0);
  EXPECT_EQ(set.GetComponents().AppendItem(ids), 0);
  return set;
}

/// Random values for property tests; seeded, so a failure repeats.
class RandomFields {
 public:
  explicit RandomFields(uint32_t seed) : engine_(seed) {}

  int32_t Int(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(engine_); }
  uint32_t Uint() { return uint32_t(engine_()); }
  uint64_t Uint64() { return (uint64_t(engine_()) << 32) | engine_(); }
  bool Bool() { return (engine_() & 1u) != 0; }
  /// Half the time 0, else any finite float of moderate size.
  float Float() { return Bool() ? 0.0f : std::uniform_real_distribution<float>(-1e6f, 1e6f)(engine_); }
  /// Half the time empty, else 1-40 bytes from 1 to 255 (placeholders, slashes and
  /// bytes above 127 included).
  String Text() {
    if (Bool()) return String();
    std::string text;
    const int32_t length = Int(1, 40);
    for (int32_t i = 0; i < length; ++i) text.push_back(char(Int(1, 255)));
    return String(text.c_str());
  }
  /// Fills the common fields; half of them stay at their defaults.
  void FillCommon(OrvDBObject& object) {
    object.SetName(Text());
    object.SetComment(Text());
    object.SetUseCount(Bool() ? 0 : int32_t(Uint()));
    object.SetPermissionBits(Bool() ? -1 : int32_t(Uint()));
    object.SetCreationTime(Bool() ? 0 : Uint64());
    object.SetModificationTime(Bool() ? 0 : Uint64());
  }
  std::mt19937& Engine() { return engine_; }

 private:
  std::mt19937 engine_;
};

/// Objects per kind in the round-trip property tests.
constexpr int32_t kRoundTripCount = 300;

}  // namespace msgkit::dbtest
