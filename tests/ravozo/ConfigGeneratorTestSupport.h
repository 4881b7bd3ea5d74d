// ConfigGeneratorTestSupport.h — configuration builders, a recording sysex sender and affinity shorthands for generator tests.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "ravozo/Zeb9ConfigGenerator.h"
#include "support/SysexWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace msgkit_test {

using Bytes = std::vector<uint8_t>;
using msgkit::Message;
using msgkit::MessageRef;

// Stands in for the frame link: keeps every sysex it is handed.
class RecordingSender : public msgkit::ISysexSender {
 public:
  int32_t SendSysex(const msgkit::SysexWriter& writer) override {
    sent.emplace_back(writer.GetData(), writer.GetData() + writer.GetLength());
    return 0;
  }
  std::vector<Bytes> sent;
};

// Raises the console level for one test so that debug and warning lines reach sinks.
class ScopedLogLevel {
 public:
  explicit ScopedLogLevel(int32_t level) : saved_(msgkit::ConsoleLogLevel()) {
    (void)msgkit::ChangeConsoleLogLevel(level);
  }
  ~ScopedLogLevel() { (void)msgkit::ChangeConsoleLogLevel(saved_); }

 private:
  int32_t saved_;
};

// ---- configuration builders (the keys the configuration editor writes) ----

inline MessageRef NewMessage() {
  MessageRef m = msgkit::ObtainMessageFromPool();
  EXPECT_TRUE(m);
  return m;
}

inline MessageRef Card(int32_t dspId) {
  MessageRef card = NewMessage();
  if (dspId >= 0) {
    EXPECT_EQ(card->AppendInt32("dspid", dspId), 0);
  }
  return card;
}

// A slot entry, holding `card` when it is not null.
inline MessageRef Slot(const MessageRef& card) {
  MessageRef slot = NewMessage();
  if (card) {
    EXPECT_EQ(slot->AppendMessage("card", card), 0);
  }
  return slot;
}

// A frame entry; `withState` false leaves out "state" (so the frame does not take part).
inline MessageRef Frame(bool enabled, std::initializer_list<MessageRef> slots, bool withState = true) {
  MessageRef frame = NewMessage();
  EXPECT_EQ(frame->AppendBool("enabled", enabled), 0);
  if (!withState) return frame;
  MessageRef state = NewMessage();
  for (const MessageRef& s : slots) EXPECT_EQ(state->AppendMessage("slot", s), 0);
  EXPECT_EQ(frame->AppendMessage("state", state), 0);
  return frame;
}

inline MessageRef Config(std::initializer_list<MessageRef> frames) {
  MessageRef config = NewMessage();
  for (const MessageRef& f : frames) EXPECT_EQ(config->AppendMessage("frame", f), 0);
  return config;
}

inline MessageRef EmptySlot() { return Slot(MessageRef()); }

// Frame sysex with its checksum (negated sum of every byte after F0, low 7 bits).
inline Bytes Sysex(Bytes body) {
  uint32_t sum = 0;
  for (uint8_t b : body) sum += b;
  body.insert(body.begin(), 0xF0);
  body.push_back(uint8_t((0u - sum) & 0x7F));
  body.push_back(0xF7);
  return body;
}

// ---- builders shared by the send and summary tests ----

inline MessageRef SetInt32(MessageRef m, const char* name, int32_t value) {
  EXPECT_EQ(m->AppendInt32(name, value), 0);
  return m;
}

inline MessageRef SetBool(MessageRef m, const char* name, bool value) {
  EXPECT_EQ(m->AppendBool(name, value), 0);
  return m;
}

inline MessageRef SetString(MessageRef m, const char* name, const char* value) {
  EXPECT_EQ(m->AppendString(name, value), 0);
  return m;
}

// A channel with "cdx" and, when `stp` is not kNoStp, "stp".
constexpr int32_t kNoStp = INT32_MIN;
inline MessageRef ChannelEntry(int32_t cdx, int32_t stp = kNoStp) {
  MessageRef channel = NewMessage();
  EXPECT_EQ(channel->AppendInt32("cdx", cdx), 0);
  if (stp != kNoStp) {
    EXPECT_EQ(channel->AppendInt32("stp", stp), 0);
  }
  return channel;
}

inline MessageRef RowOf(std::initializer_list<MessageRef> channels) {
  MessageRef row = NewMessage();
  for (const MessageRef& c : channels) EXPECT_EQ(row->AppendMessage("channel", c), 0);
  return row;
}

// A card of `cardType` (none when negative), with "dspid" unless negative, holding `rows`.
inline MessageRef CardOf(int32_t cardType, int32_t dspId, std::initializer_list<MessageRef> rows) {
  MessageRef card = Card(dspId);
  if (cardType >= 0) {
    EXPECT_EQ(card->AppendInt32("cardType", cardType), 0);
  }
  for (const MessageRef& r : rows) EXPECT_EQ(card->AppendMessage("row", r), 0);
  return card;
}

// An enabled frame: slot entries 0-3 empty, then `cards` from entry 4 (slot 3) on.
inline MessageRef FrameOfCards(std::initializer_list<MessageRef> cards) {
  MessageRef frame = NewMessage();
  EXPECT_EQ(frame->AppendBool("enabled", true), 0);
  MessageRef state = NewMessage();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(state->AppendMessage("slot", EmptySlot()), 0);
  for (const MessageRef& c : cards) EXPECT_EQ(state->AppendMessage("slot", Slot(c)), 0);
  EXPECT_EQ(frame->AppendMessage("state", state), 0);
  return frame;
}

// Appends `frames` as the "frame" array of `config`, entry by entry (null: a disabled frame).
inline MessageRef WithFrames(MessageRef config, std::initializer_list<MessageRef> frames) {
  for (const MessageRef& f : frames) EXPECT_EQ(config->AppendMessage("frame", f ? f : Frame(false, {})), 0);
  return config;
}

// The low-channel affinities, short enough for tables of I/O points.
constexpr auto kNeedsLow = msgkit::LowChannelAffinity::NeedsLow;
constexpr auto kPreferLow = msgkit::LowChannelAffinity::PreferLow;
constexpr auto kAnywhere = msgkit::LowChannelAffinity::Anywhere;
constexpr auto kNotUsed = msgkit::LowChannelAffinity::NotUsed;

}  // namespace msgkit_test
