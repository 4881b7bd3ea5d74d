// Zeb9VirtualDecksTest.cpp — emulated playback decks: clocks, loading, triggers, completion and deck commands.
#include "RecordingScheduler.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace msgkit {
namespace {

namespace c = component;
constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
constexpr uint64_t kSecond = 1000000;
constexpr uint64_t kPulse = 100000;

const ControlPointAddress kSystemType(c::kSystem, c::kType);
const ControlPointAddress kSystemConfig(c::kSystem, c::kConfig);

ControlPointAddress Deck(int16_t what, int16_t unit, int16_t deck) {
  return ControlPointAddress(c::kReelix, c::kDeck, what, unit, deck);
}
ControlPointAddress Track(int16_t what, int16_t unit, int16_t index) {
  return ControlPointAddress(c::kReelix, c::kTrack, what, unit, index);
}

ReelixDeckEntryRef Entry(uint8_t kind, const char* file, int64_t playAt = 0) {
  ReelixDeckEntryRef entry(NewObject<ReelixDeckEntry>());
  EXPECT_NE(entry.GetItem(), nullptr);
  entry.GetItem()->SetKind(kind);
  entry.GetItem()->SetFileName(String(file));
  entry.GetItem()->SetPlayAt(playAt);
  return entry;
}

MessageRef Archive(const ReelixDeckData& data, bool compress) {
  MessageRef archive = ObtainMessageFromPool();
  EXPECT_EQ(data.SaveToMessage(*archive.GetItem()), 0);
  if (!compress) return archive;
  MessageRef packed = CompressMessage(archive, 9, true);
  EXPECT_TRUE(packed.GetItem() != nullptr && packed.GetItem()->LookupFieldArray("_zlib", kAnyTypeCode) != nullptr);
  return packed;
}

// The scheduler with a fake run-time clock and a record of recalled cues and subcues.
class DeckScheduler : public testkit::RecordingScheduler {
 public:
  uint64_t nowMicros = 0;
  bool localOnly = false;
  std::vector<int32_t> cues;
  std::vector<int32_t> subcues;

  DeckScheduler() { SetDeckClock([](void* self) { return static_cast<DeckScheduler*>(self)->nowMicros; }, this); }
  // Moves the clock to `micros` and runs the pulse there.
  void PulseAt(uint64_t micros) {
    nowMicros = micros;
    AdvanceDecks(micros);
  }

 protected:
  void SetActiveCueID(int32_t index, int32_t id) override {
    EXPECT_EQ(index, 0);
    cues.push_back(id);
  }
  void SetActiveSubcueID(int32_t index, int32_t id) override {
    EXPECT_EQ(index, 0);
    subcues.push_back(id);
  }
  [[nodiscard]] bool IsApplyingLocalOnlyValues() const override { return localOnly; }
};

class Zeb9VirtualDecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(s_.SetLocalValueAt(kSystemType, ControlPointValue(int32_t(0))), 0);
    ASSERT_TRUE(s_.IsVirtualSystem());
  }
  void Set(const ControlPointAddress& a, const ControlPointValue& v) { ASSERT_EQ(s_.SetLocalValueAt(a, v), 0); }
  const ControlPointValue* Get(const ControlPointAddress& a) { return s_.GetLocalValueTable().GetValuePointer(a); }
  int64_t Position(int16_t unit = 0, int16_t deck = 0) {
    const ControlPointValue* v = Get(Deck(c::kPosition, unit, deck));
    EXPECT_TRUE(v != nullptr && v->GetType() == kValueTypeInt64);
    return v != nullptr ? v->GetInt64(-1) : -1;
  }
  int32_t Status(int16_t unit = 0, int16_t deck = 0) {
    const ControlPointValue* v = Get(Deck(c::kStatus, unit, deck));
    return v != nullptr ? v->GetInt32(-1) : -1;
  }
  bool Running(int16_t unit = 0, int16_t deck = 0) {
    return s_.GetRunningDecks().ContainsKey(Zeb9SubscriptionScheduler::MakeDeckKey(unit, deck));
  }
  // Starts deck (0, 0) at `position` at the current clock, unbounded.
  void StartAt(int64_t position) {
    Set(Deck(c::kDuration, 0, 0), ControlPointValue(kNone));
    Set(Deck(c::kPosition, 0, 0), ControlPointValue(position));
    Set(Deck(c::kStatus, 0, 0), ControlPointValue(int32_t(2)));
    ASSERT_TRUE(Running());
  }
  void LoadMedia(const ReelixDeckData& data, bool compress = true, int16_t unit = 0, int16_t deck = 0) {
    Set(Deck(c::kMedia, unit, deck), ControlPointValue(Archive(data, compress)));
  }

  DeckScheduler s_;
};

TEST(TapxRunTimeBaseTest, FlattensToTwoLittleEndianInt64s) {
  const tapxd::TapxRunTimeBase base(0x0102030405060708, -2);
  EXPECT_EQ(base.TypeCode(), MakeTypeCode("rlrk"));
  ASSERT_EQ(base.FlattenedSize(), 16u);
  uint8_t bytes[16];
  base.Flatten(bytes);
  const uint8_t expected[16] = {8, 7, 6, 5, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(memcmp(bytes, expected, 16), 0);

  struct Case {
    const char* name;
    uint32_t size;
    int32_t result;
    int64_t startTime;
    int64_t startPosition;
  };
  const Case cases[] = {
      {"SevenBytesChangeNothing", 7, -1, 99, 98},
      {"EightBytesStoreOnlyTheTime", 8, -1, 0x0102030405060708, 98},
      {"FifteenBytesStoreOnlyTheTime", 15, -1, 0x0102030405060708, 98},
      {"SixteenBytesStoreBoth", 16, 0, 0x0102030405060708, -2},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    tapxd::TapxRunTimeBase back(99, 98);
    EXPECT_EQ(back.Unflatten(expected, row.size), row.result);
    EXPECT_EQ(back.GetStartTime(), row.startTime);
    EXPECT_EQ(back.GetStartPosition(), row.startPosition);
  }
}

TEST(TapxRunTimeBaseTest, PositionTruncatesAndNeverIsUnbounded) {
  const tapxd::TapxRunTimeBase base(1000, 48000);
  EXPECT_EQ(base.GetPositionAt(1000 + kSecond), 96000);
  EXPECT_EQ(base.GetPositionAt(1000 + 20), 48000);  // 0.96 samples
  EXPECT_EQ(base.GetPositionAt(1000 + 21), 48001);  // 1.008 samples
  EXPECT_EQ(base.GetPositionAt(tapxd::kNeverMicros), kNone);
  const tapxd::TapxRunTimeBase nearEnd(0, kNone - 10);
  EXPECT_EQ(nearEnd.GetPositionAt(kSecond), kNone);  // saturates, does not wrap negative
}

TEST_F(Zeb9VirtualDecksTest, RunningDeckAdvancesAt48kHzFromItsStart) {
  s_.nowMicros = 5 * kSecond;
  StartAt(48000);
  s_.PulseAt(6 * kSecond);
  EXPECT_EQ(Position(), 96000);
  s_.PulseAt(6 * kSecond + kPulse);
  EXPECT_EQ(Position(), 96000 + 4800);
  EXPECT_EQ(s_.GetDeckPulseTime(7 * kSecond), 7 * kSecond + kPulse);
}

TEST_F(Zeb9VirtualDecksTest, TenMinutesOfJitteredPulsesEndExactly) {
  StartAt(0);
  // Pulses arrive late by a varying amount, as a busy loop delivers them.
  uint64_t t = 0;
  for (int i = 1; i < 6000; ++i) {
    t = uint64_t(i) * kPulse + uint64_t((i * 7919) % 997);
    s_.PulseAt(t);
  }
  s_.PulseAt(600 * kSecond);
  EXPECT_EQ(Position(), 28800000);
  s_.PulseAt(600 * kSecond + 1234567);
  EXPECT_EQ(Position(), 28800000 + 59259);  // 1.234567 s x 48000, truncated
}

TEST_F(Zeb9VirtualDecksTest, SettingPositionOfARunningDeckRestartsItsClock) {
  StartAt(0);
  s_.PulseAt(2 * kSecond);
  s_.nowMicros = 2 * kSecond + 50000;
  Set(Deck(c::kPosition, 0, 0), ControlPointValue(int64_t(1000)));
  s_.PulseAt(3 * kSecond + 50000);
  EXPECT_EQ(Position(), 1000 + 48000);
}

TEST_F(Zeb9VirtualDecksTest, StatusZeroRewindsButStopDeckKeepsItsPosition) {
  StartAt(7000);
  Set(Deck(c::kStatus, 0, 0), ControlPointValue(int32_t(0)));
  EXPECT_EQ(Position(), 0);
  EXPECT_FALSE(Running());

  StartAt(7000);
  s_.StopDeck(Zeb9SubscriptionScheduler::MakeDeckKey(0, 0), 1000);
  EXPECT_EQ(Position(), 1000);
  EXPECT_EQ(Status(), 0);
  EXPECT_FALSE(Running());

  Set(Deck(c::kStatus, 0, 0), ControlPointValue(int32_t(2)));
  Set(Deck(c::kStatus, 0, 0), ControlPointValue(int32_t(1)));  // stopped where it is
  EXPECT_EQ(Position(), 1000);
  EXPECT_FALSE(Running());
}

TEST_F(Zeb9VirtualDecksTest, HoldFreezesTheDeckAndReleaseResumesFromItsPosition) {
  StartAt(0);
  s_.PulseAt(kSecond);
  Set(Deck(c::kHold, 0, 0), ControlPointValue(true));
  EXPECT_FALSE(Running());
  s_.PulseAt(5 * kSecond);
  EXPECT_EQ(Position(), 48000);
  Set(Deck(c::kHold, 0, 0), ControlPointValue(false));
  ASSERT_TRUE(Running());
  s_.PulseAt(6 * kSecond);
  EXPECT_EQ(Position(), 96000);
}

TEST_F(Zeb9VirtualDecksTest, CompletionActionsAtTheDuration) {
  struct Case {
    const char* name;
    int32_t action;
    int64_t position;
    int32_t status;
    bool running;
    size_t entriesAfter;
    bool enabledAfter;
  };
  // 21 pulses of 4800 samples: 100800 is the first position at or past 100000.
  const Case cases[] = {
      {"StopRewinds", 0, 0, 0, false, 1, true},
      {"PauseKeepsThePosition", 1, 100800, 0, false, 1, true},
      {"ClearRemovesTheEntries", 2, 0, 0, false, 0, true},
      {"DisableClearsTheEnableFlag", 3, 0, 0, false, 1, false},
      {"ContinueRunsOn", 4, 100800, 2, true, 1, true},
      {"ResetLoadsEmptyData", 5, 0, 0, false, 0, true},
      {"UnknownActionDoesNothing", 6, 96000, 2, true, 1, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    DeckScheduler& s = s_;
    s.ResetPlaybackState();
    s.nowMicros = 0;
    ReelixDeckData data;
    data.SetOnComplete(row.action);
    ASSERT_EQ(data.GetEntries().PutValue(uint8_t(0), Entry(5, "", 0)), 0);
    LoadMedia(data);
    Set(Deck(c::kDuration, 0, 0), ControlPointValue(int64_t(100000)));
    Set(Deck(c::kPosition, 0, 0), ControlPointValue(int64_t(0)));
    Set(Deck(c::kStatus, 0, 0), ControlPointValue(int32_t(2)));
    for (uint64_t i = 1; i <= 21; ++i) s.PulseAt(i * kPulse);
    EXPECT_EQ(Position(), row.position);
    EXPECT_EQ(Status(), row.status);
    EXPECT_EQ(Running(), row.running);
    const ReelixDeckDataRef* loaded = s.GetLoadedDecks().GetValuePointer(0);
    ASSERT_TRUE(loaded != nullptr && loaded->GetItem() != nullptr);
    EXPECT_EQ(loaded->GetItem()->GetEntries().GetNumItems(), row.entriesAfter);
    EXPECT_EQ(loaded->GetItem()->IsEnabled(), row.enabledAfter);
    if (row.action == 5) {
      EXPECT_EQ(loaded->GetItem()->GetOnComplete(), 0);
    }
  }
}

TEST_F(Zeb9VirtualDecksTest, TriggersFireOnceWhenPassed) {
  ReelixDeckData data;
  data.SetOnComplete(4);
  data.SetPlayOffset(1000);
  ASSERT_EQ(data.GetEntries().PutValue(uint8_t(0), Entry(9, "12", 49000)), 0);
  ASSERT_EQ(data.GetEntries().PutValue(uint8_t(1), Entry(10, " 7", 59000)), 0);
  ASSERT_EQ(data.GetEntries().PutValue(uint8_t(2), Entry(9, "", 1000)), 0);  // no number: no trigger
  LoadMedia(data);
  Set(Deck(c::kDuration, 0, 0), ControlPointValue(kNone));
  StartAt(0);
  for (uint64_t i = 1; i <= 10; ++i) s_.PulseAt(i * kPulse);  // up to 48000
  EXPECT_TRUE(s_.cues.empty());
  s_.PulseAt(11 * kPulse);  // 48000 -> 52800 passes 50000
  EXPECT_EQ(s_.cues, std::vector<int32_t>{12});
  s_.PulseAt(12 * kPulse);
  s_.PulseAt(13 * kPulse);  // 57600 -> 62400 passes 60000
  EXPECT_EQ(s_.cues, std::vector<int32_t>{12});
  EXPECT_EQ(s_.subcues, std::vector<int32_t>{7});
  for (uint64_t i = 14; i <= 30; ++i) s_.PulseAt(i * kPulse);
  EXPECT_EQ(s_.cues.size(), 1u);
  EXPECT_EQ(s_.subcues.size(), 1u);
}

TEST_F(Zeb9VirtualDecksTest, LoadingStoresTrackValuesAndTheDeckDuration) {
  ReelixDeckData data;
  data.SetPlayOffset(100);
  ReelixDeckEntryRef sine = Entry(5, "", 1000);
  sine.GetItem()->SetLengthHint(24000);
  ReelixDeckEntryRef looped = Entry(6, "", 2000);  // pink noise played 3 times
  looped.GetItem()->SetPlayLength(10000);
  looped.GetItem()->SetLoops(3);
  ReelixDeckEntryRef off = Entry(7, "", 0);
  off.GetItem()->SetEnabled(false);
  off.GetItem()->SetLengthHint(999999);
  ReelixDeckEntryRef recall = Entry(10, "4", 0);
  ASSERT_EQ(data.GetEntries().PutValue(uint8_t(3), sine), 0);
  ASSERT_EQ(data.GetEntries().PutValue(uint8_t(4), looped), 0);
  ASSERT_EQ(data.GetEntries().PutValue(uint8_t(5), off), 0);
  ASSERT_EQ(data.GetEntries().PutValue(uint8_t(6), recall), 0);

  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "Compressed" : "Plain");
    s_.ResetPlaybackState();
    LoadMedia(data, compress, 2, 1);
    struct Expect {
      int16_t id;
      int64_t duration;
      int64_t loops;
      const char* label;
      int32_t channels;
    };
    const Expect tracks[] = {
        {3, 24000, 1, "(Sine Wave)", 1},
        {4, 10000, 3, "(Pink Noise)", 1},
        {5, 0, 1, "", 1},
        {6, 4800, 1, "Recall Subcue #4", 1},
    };
    for (const Expect& t : tracks) {
      SCOPED_TRACE(t.label);
      const int16_t index = int16_t(1 * 128 + t.id);
      const ControlPointValue* duration = Get(Track(c::kDuration, 2, index));
      const ControlPointValue* loops = Get(Track(c::kLoopback, 2, index));
      const ControlPointValue* label = Get(Track(c::kLabel, 2, index));
      const ControlPointValue* channels = Get(Track(c::kCount, 2, index));
      ASSERT_TRUE(duration && loops && label && channels);
      EXPECT_EQ(duration->GetInt64(-1), t.duration);
      EXPECT_EQ(loops->GetInt64(-1), t.loops);
      EXPECT_STREQ(label->GetString(), t.label);
      EXPECT_EQ(channels->GetInt32(-1), t.channels);
    }
    // Largest end: 100 + 2000 + 3 x 10000.
    const ControlPointValue* deckDuration = Get(Deck(c::kDuration, 2, 1));
    ASSERT_NE(deckDuration, nullptr);
    EXPECT_EQ(deckDuration->GetInt64(-1), 32100);
    const auto* triggers = s_.GetDeckTriggers().GetValuePointer(Zeb9SubscriptionScheduler::MakeDeckKey(2, 1));
    ASSERT_NE(triggers, nullptr);
    ASSERT_EQ(triggers->GetNumItems(), 1u);
    EXPECT_EQ((*triggers)[0].position, 100);
    EXPECT_EQ((*triggers)[0].id, ~int32_t(4));
    EXPECT_FALSE(Running(2, 1));  // a client's media does not start the deck
  }
}

TEST_F(Zeb9VirtualDecksTest, UnboundedEntriesAndDisabledDecksSetTheDuration) {
  struct Case {
    const char* name;
    bool deckEnabled;
    int64_t lengthHint;
    int64_t loops;
    int64_t expected;
  };
  const Case cases[] = {
      {"UnresolvedFileIsUnbounded", true, -1, 1, kNone},
      {"EndlessLoopIsUnbounded", true, 500, -1, kNone},
      {"DisabledDeckIsEmpty", false, 500, 1, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ReelixDeckData data;
    data.SetEnabled(row.deckEnabled);
    ReelixDeckEntryRef file = Entry(0, "nowhere.wav", 10);
    file.GetItem()->SetLengthHint(row.lengthHint);
    file.GetItem()->SetLoops(row.loops);
    ASSERT_EQ(data.GetEntries().PutValue(uint8_t(0), file), 0);
    LoadMedia(data);
    const ControlPointValue* duration = Get(Deck(c::kDuration, 0, 0));
    ASSERT_NE(duration, nullptr);
    EXPECT_EQ(duration->GetInt64(-1), row.expected);
  }
}

TEST_F(Zeb9VirtualDecksTest, LocalOnlyMediaAppliesTheRunAction) {
  struct Case {
    const char* name;
    int32_t runAction;
    int64_t startPosition;
    bool hold;
    int32_t status;
    bool running;
    int64_t position;
  };
  const Case cases[] = {
      {"StopAtZeroGivesStatusZero", 1, 0, false, 0, false, 0},
      {"StopPastZeroGivesStatusOne", 1, 300, false, 1, false, 300},
      {"PlayRuns", 2, 300, false, 2, true, 300},
      {"PlayFromTopRuns", 6, 0, false, 2, true, 0},
      {"RecordRunsAsThree", 5, 0, false, 3, true, 0},
      {"HeldDeckDoesNotRun", 2, 0, true, 2, false, 0},
      {"ContinueDoesNothing", 0, kNone, false, -1, false, 777},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    s_.ResetPlaybackState();
    s_.localOnly = false;
    Set(Deck(c::kPosition, 0, 0), ControlPointValue(int64_t(777)));
    if (row.hold) Set(Deck(c::kHold, 0, 0), ControlPointValue(true));
    ReelixDeckData data;
    data.SetOnRecall(row.runAction);
    data.SetRecallPosition(row.startPosition);
    s_.localOnly = true;
    LoadMedia(data);
    EXPECT_EQ(Status(), row.status);
    EXPECT_EQ(Running(), row.running);
    EXPECT_EQ(Position(), row.position);
  }
}

TEST_F(Zeb9VirtualDecksTest, IsolatedDeckKeepsItsMediaDuringLocalOnlyChanges) {
  ReelixDeckData first;
  first.SetDeckKey(String("first"));
  LoadMedia(first);
  Set(Deck(c::kIsolate, 0, 0), ControlPointValue(true));
  s_.localOnly = true;
  ReelixDeckData second;
  second.SetDeckKey(String("second"));
  LoadMedia(second);
  const ReelixDeckDataRef* loaded = s_.GetLoadedDecks().GetValuePointer(0);
  ASSERT_TRUE(loaded != nullptr && loaded->GetItem() != nullptr);
  EXPECT_STREQ(loaded->GetItem()->GetDeckKey().Cstr(), "first");
}

TEST_F(Zeb9VirtualDecksTest, MediaThatIsNoDeckDataLeavesTheDeck) {
  ReelixDeckData data;
  data.SetDeckKey(String("kept"));
  LoadMedia(data);
  MessageRef broken = ObtainMessageFromPool();
  const uint8_t junk[] = {1, 2, 3, 4, 5};
  ASSERT_EQ(broken.GetItem()->AppendFlattened("_zlib", ByteBuffer(sizeof(junk), junk)), 0);
  Set(Deck(c::kMedia, 0, 0), ControlPointValue(broken));
  Set(Deck(c::kMedia, 0, 0), ControlPointValue("not a message"));
  const ReelixDeckDataRef* loaded = s_.GetLoadedDecks().GetValuePointer(0);
  ASSERT_TRUE(loaded != nullptr && loaded->GetItem() != nullptr);
  EXPECT_STREQ(loaded->GetItem()->GetDeckKey().Cstr(), "kept");
}

TEST_F(Zeb9VirtualDecksTest, MasterValueFansOutToAll32Decks) {
  Set(ControlPointAddress(c::kMaster, c::kReelix, c::kDeck, c::kDuration, 3), ControlPointValue(kNone));
  Set(ControlPointAddress(c::kMaster, c::kReelix, c::kDeck, c::kStatus, 3), ControlPointValue(int32_t(2)));
  EXPECT_EQ(s_.GetRunningDecks().GetNumItems(), 32u);
  for (int16_t d = 0; d < 32; ++d) EXPECT_TRUE(Running(3, d)) << d;
  EXPECT_FALSE(Running(3, 32));
  s_.PulseAt(kPulse);  // every fanned-out deck has its own clock
  for (int16_t d = 0; d < 32; ++d) EXPECT_EQ(Position(3, d), 4800) << d;
  s_.StopAllDecks();
  EXPECT_TRUE(s_.GetRunningDecks().IsEmpty());
  for (int16_t d = 0; d < 32; ++d) EXPECT_EQ(Status(3, d), 0) << d;
  EXPECT_EQ(s_.GetDeckPulseTime(0), tapxd::kNeverMicros);
}

TEST_F(Zeb9VirtualDecksTest, SubscribersSeeEveryPulsePositionAndThePulseStopsWithTheDeck) {
  StartAt(0);
  s_.ClearRecords();
  for (uint64_t i = 1; i <= 3; ++i) {
    s_.PulseAt(i * kPulse);
    ControlPointValue seen;
    ASSERT_TRUE(s_.LastDelivered(Deck(c::kPosition, 0, 0), seen));
    EXPECT_EQ(seen.GetInt64(-1), int64_t(i) * 4800);
  }
  EXPECT_EQ(s_.GetDeckPulseTime(3 * kPulse), 4 * kPulse);
  Set(Deck(c::kStatus, 0, 0), ControlPointValue(int32_t(1)));
  EXPECT_GT(s_.pulseChanges, 0);
  EXPECT_EQ(s_.GetDeckPulseTime(3 * kPulse), tapxd::kNeverMicros);
  EXPECT_EQ(Position(), 14400);
}

class Zeb9DeckCommandTest : public Zeb9VirtualDecksTest {
 protected:
  void SetUp() override {
    Zeb9VirtualDecksTest::SetUp();
    ConfigRef config(NewObject<Config>());
    ASSERT_NE(config.GetItem(), nullptr);
    IndexRangeSet units;
    ASSERT_EQ(units.AppendRange(IndexRange(0, 1)), 0);
    ASSERT_EQ(config.GetItem()->PutSingleMapping(ControlPointAddress(c::kReelix), units), 0);
    Set(kSystemConfig, ControlPointValue(config));
    for (int16_t unit = 0; unit < 2; ++unit) {
      for (int16_t deck = 0; deck < 3; ++deck) {
        ReelixDeckData data;
        data.SetDeckKey(String(deck == 2 ? "outro" : "intro"));
        LoadMedia(data, deck == 1, unit, deck);
        Set(Deck(c::kPosition, unit, deck), ControlPointValue(int64_t(4000)));
      }
    }
  }
  Zeb9SubscriptionScheduler::DeckCommand Command(int8_t kind, const char* pattern, int64_t position = kNone,
                                                 const char* selection = "") {
    Zeb9SubscriptionScheduler::DeckCommand command;
    command.kind = kind;
    command.keyPattern = String(pattern);
    command.position = position;
    command.deckSelection = String(selection);
    return command;
  }
};

TEST_F(Zeb9DeckCommandTest, CommandsActOnMatchingDecksOnly) {
  struct Case {
    const char* name;
    int8_t kind;
    const char* pattern;
    int64_t position;
    const char* selection;
    // per deck 0..2 of both units
    int64_t positions[3];
    int32_t statuses[3];
  };
  const Case cases[] = {
      {"PlayByKey", 2, "in*", kNone, "", {4000, 4000, 4000}, {2, 2, -1}},
      {"RecordByKey", 5, "outro", kNone, "", {4000, 4000, 4000}, {-1, -1, 3}},
      {"BackwardPastZeroClamps", 125, "*", 10000, "", {0, 0, 0}, {-1, -1, -1}},
      {"ForwardAdds", 126, "*", 500, "", {4500, 4500, 4500}, {-1, -1, -1}},
      {"AbsolutePositionThenStop", 1, "*", 250, "", {250, 250, 250}, {1, 1, 1}},
      {"NegativeTargetBecomesZero", 0, "*", -5, "", {0, 0, 0}, {-1, -1, -1}},
      {"SelectionLimitsTheDecks", 3, "*", kNone, "1", {4000, 4000, 4000}, {-1, 2, -1}},
      {"NoKeyMatches", 2, "verse", 9, "", {4000, 4000, 4000}, {-1, -1, -1}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    for (int16_t unit = 0; unit < 2; ++unit) {
      for (int16_t deck = 0; deck < 3; ++deck) {
        s_.StopDeck(Zeb9SubscriptionScheduler::MakeDeckKey(unit, deck), 4000);
        Set(Deck(c::kStatus, unit, deck), ControlPointValue());
      }
    }
    s_.RunDeckCommand(Command(row.kind, row.pattern, row.position, row.selection));
    for (int16_t unit = 0; unit < 2; ++unit) {
      for (int16_t deck = 0; deck < 3; ++deck) {
        SCOPED_TRACE("unit " + std::to_string(unit) + " deck " + std::to_string(deck));
        EXPECT_EQ(Position(unit, deck), row.positions[deck]);
        EXPECT_EQ(Status(unit, deck), row.statuses[deck]);
      }
    }
  }
}

TEST_F(Zeb9DeckCommandTest, NothingHappensWithoutConfigurationOrOutsideAVirtualSystem) {
  Set(kSystemConfig, ControlPointValue());
  s_.RunDeckCommand(Command(2, "*"));
  EXPECT_TRUE(s_.GetRunningDecks().IsEmpty());

  Set(kSystemType, ControlPointValue(int32_t(1)));
  ASSERT_FALSE(s_.IsVirtualSystem());
  s_.RunDeckCommand(Command(2, "*", 0));
  EXPECT_TRUE(s_.GetRunningDecks().IsEmpty());
  EXPECT_EQ(Position(1, 1), 4000);
}

// Kind 127 on the decks keyed "intro" (decks 0 and 1 of both units, option 9): each row's
// assignment must land on exactly the control point it names for each matching deck.
TEST_F(Zeb9DeckCommandTest, AssignmentSetsTheNamedControlPointOnMatchingDecks) {
  struct Case {
    const char* name;
    const char* assignment;
    int16_t what;  // Deck point, or 0 for the Track Label of entry index x
    ControlPointValue expected;
  };
  const Case cases[] = {
      {"PositionAsInt64", "4 u d=I96000", c::kPosition, ControlPointValue(int64_t(96000))},
      {"StatusStartsTheDeck", "2 u d = i2", c::kStatus, ControlPointValue(int32_t(2))},
      {"EntryLabelThroughX", "6 u x=sKick drum", 0, ControlPointValue("Kick drum")},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Zeb9SubscriptionScheduler::DeckCommand command = Command(127, "intro");
    command.option = 9;
    command.assignment = String(row.assignment);
    s_.RunDeckCommand(command);
    for (int16_t unit = 0; unit < 2; ++unit) {
      for (int16_t deck = 0; deck < 3; ++deck) {
        SCOPED_TRACE("unit " + std::to_string(unit) + " deck " + std::to_string(deck));
        const ControlPointAddress address =
            row.what != 0 ? Deck(row.what, unit, deck) : Track(c::kLabel, unit, int16_t(9 + deck * 128));
        const ControlPointValue* stored = Get(address);
        if (deck == 2) {  // "outro" does not match
          if (stored != nullptr) {
            EXPECT_NE(*stored, row.expected);
          }
          continue;
        }
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(*stored, row.expected) << stored->ToDebugString().Cstr();
      }
    }
  }
  EXPECT_TRUE(Running(1, 0));
  EXPECT_FALSE(Running(1, 2));
}

TEST_F(Zeb9DeckCommandTest, AssignmentBoolOnMediaSwitchesTheDeckOrOneEntry) {
  ReelixDeckData data;
  data.SetDeckKey(String("solo"));
  ReelixDeckEntryRef sine = Entry(5, "", 0);
  sine.GetItem()->SetLengthHint(24000);
  ASSERT_EQ(data.GetEntries().PutValue(uint8_t(4), sine), 0);
  LoadMedia(data, true, 1, 2);
  const ControlPointAddress entryDuration = Track(c::kDuration, 1, int16_t(2 * 128 + 4));
  ASSERT_NE(Get(entryDuration), nullptr);
  ASSERT_EQ(Get(entryDuration)->GetInt64(-1), 24000);

  struct Case {
    const char* name;
    uint8_t option;
    const char* assignment;
    bool deckEnabled;
    bool entryEnabled;
    int64_t entryDuration;
  };
  // Rows run in order on the same deck.
  const Case cases[] = {
      {"EntryOff", 4, "1 u d=b0", true, false, 0},
      {"MissingEntryChangesNothing", 7, "1 u d=b1", true, false, 0},
      {"EntryOn", 4, "1 u d=btrue", true, true, 24000},
      {"DeckOff", 127, "1 u d=b0", false, true, 0},
      {"UnparsableChangesNothing", 127, "1 u d=b", false, true, 0},
      {"DeckOn", 127, "1 u d=b1", true, true, 24000},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Zeb9SubscriptionScheduler::DeckCommand command = Command(127, "solo");
    command.option = row.option;
    command.assignment = String(row.assignment);
    s_.RunDeckCommand(command);
    const ReelixDeckDataRef* loaded = s_.GetLoadedDecks().GetValuePointer(Zeb9SubscriptionScheduler::MakeDeckKey(1, 2));
    ASSERT_TRUE(loaded != nullptr && loaded->GetItem() != nullptr);
    EXPECT_EQ(loaded->GetItem()->IsEnabled(), row.deckEnabled);
    const ReelixDeckEntryRef* entry = loaded->GetItem()->GetEntries().GetValuePointer(uint8_t(4));
    ASSERT_TRUE(entry != nullptr && entry->GetItem() != nullptr);
    EXPECT_EQ(entry->GetItem()->IsEnabled(), row.entryEnabled);
    EXPECT_EQ(loaded->GetItem()->GetEntries().GetNumItems(), 1u);
    EXPECT_EQ(Get(entryDuration)->GetInt64(-1), row.entryDuration);
    // The media stays deck data, stored compressed.
    const ControlPointValue* media = Get(Deck(c::kMedia, 1, 2));
    ASSERT_TRUE(media != nullptr && media->GetType() == kValueTypeMessage);
    EXPECT_NE(media->GetMessage()->LookupFieldArray("_zlib", kAnyTypeCode), nullptr);
  }
  // The other decks were never touched.
  const ReelixDeckDataRef* other = s_.GetLoadedDecks().GetValuePointer(Zeb9SubscriptionScheduler::MakeDeckKey(0, 0));
  ASSERT_TRUE(other != nullptr && other->GetItem() != nullptr);
  EXPECT_TRUE(other->GetItem()->IsEnabled());
}

TEST_F(Zeb9VirtualDecksTest, ResetForgetsDecksAndUnsetsReelixValuesSilently) {
  StartAt(100);
  Set(Track(c::kLabel, 0, 5), ControlPointValue("x"));
  s_.ClearRecords();
  s_.ResetPlaybackState();
  EXPECT_TRUE(s_.GetRunningDecks().IsEmpty());
  EXPECT_EQ(Get(Deck(c::kPosition, 0, 0)), nullptr);
  EXPECT_EQ(Get(Track(c::kLabel, 0, 5)), nullptr);
  EXPECT_NE(Get(kSystemType), nullptr);
  for (const auto& delivery : s_.deliveries) {
    for (const auto& [address, value] : delivery) EXPECT_NE(address[0], c::kReelix);
  }
}

TEST_F(Zeb9VirtualDecksTest, PulseOutsideAVirtualSystemEmptiesTheRunningTable) {
  StartAt(0);
  Set(kSystemType, ControlPointValue(int32_t(2)));
  EXPECT_EQ(s_.GetDeckPulseTime(0), tapxd::kNeverMicros);
  s_.PulseAt(kSecond);
  EXPECT_TRUE(s_.GetRunningDecks().IsEmpty());
}

}  // namespace
}  // namespace msgkit
