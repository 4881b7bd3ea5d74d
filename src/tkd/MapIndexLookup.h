// MapIndexLookup.h — dense module positions to the channel indices a configuration lists, and back.
#pragma once

#include "msgkit/util/Hashtable.h"

#include <cstdint>

namespace msgkit {

/// Turns a module's dense stepping position (0, 1, 2 ...) into the channel index an
/// address uses, and back. Look-ups never fail: what the lookup lacks gives -1.
class IIndexLookup {
 public:
  virtual ~IIndexLookup() = default;
  [[nodiscard]] virtual int32_t GetChannelIndex(int32_t position) const = 0;
  [[nodiscard]] virtual int32_t GetPosition(int16_t channelIndex) const = 0;
  [[nodiscard]] virtual bool IsPanned(int16_t channelIndex) const = 0;
  [[nodiscard]] virtual uint32_t GetCount() const = 0;
};

/// The stereo partner of a channel: the other position of its pair (0-1, 2-3 ...); -1
/// when the channel or its partner is not listed.
[[nodiscard]] int32_t GetPartnerChannel(const IIndexLookup& lookup, int16_t channelIndex);

/// Positions are the channel indices 0 .. count - 1.
class TrivialIndexLookup : public IIndexLookup {
 public:
  explicit TrivialIndexLookup(uint32_t count = 0) : count_(count) {}
  [[nodiscard]] int32_t GetChannelIndex(int32_t position) const override {
    return static_cast<uint32_t>(position) < count_ ? position : -1;
  }
  [[nodiscard]] int32_t GetPosition(int16_t channelIndex) const override {
    return channelIndex >= 0 && static_cast<uint32_t>(channelIndex) < count_ ? channelIndex : -1;
  }
  [[nodiscard]] bool IsPanned(int16_t) const override { return false; }
  [[nodiscard]] uint32_t GetCount() const override { return count_; }
  void SetCount(uint32_t count) { count_ = count; }

 private:
  uint32_t count_;
};

/// Positions mapped one by one to channel indices, both ways.
class MapIndexLookup : public IIndexLookup {
 public:
  [[nodiscard]] int32_t GetChannelIndex(int32_t position) const override;
  [[nodiscard]] int32_t GetPosition(int16_t channelIndex) const override;
  [[nodiscard]] bool IsPanned(int16_t) const override { return false; }
  [[nodiscard]] uint32_t GetCount() const override { return forward_.GetNumItems(); }
  virtual void Clear();
  /// Maps both ways (a present key is overwritten); -1 (tables as they were) when a table
  /// cannot grow.
  [[nodiscard]] int32_t AddMapping(int32_t position, int16_t channelIndex);

 private:
  Hashtable<int32_t, int16_t> forward_;
  Hashtable<int16_t, int32_t> reverse_;
};

/// A map lookup that also knows which auxes are panned.
class PanMapIndexLookup : public MapIndexLookup {
 public:
  [[nodiscard]] bool IsPanned(int16_t channelIndex) const override { return panned_.ContainsKey(channelIndex); }
  void Clear() override;
  /// -1 when the set cannot grow.
  [[nodiscard]] int32_t AddPanned(int16_t channelIndex) { return panned_.PutValue(channelIndex, true); }

 private:
  Hashtable<int16_t, bool> panned_;
};

}  // namespace msgkit
