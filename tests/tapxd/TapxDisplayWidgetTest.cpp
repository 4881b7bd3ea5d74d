// TapxDisplayWidgetTest.cpp — deck data in and out, subscriptions, file information of drops, window state, unit requests.
#include "tapxd/TapxDisplayWidget.h"

#include "automation/AutomationTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/RecordingGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvInputDialog.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QUrl>

#include <zlib.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;

constexpr int16_t kUnit = 1;
constexpr int16_t kDeckIndex = 2;

/// Records the keyed requests too.
class KeyedRecordingGateway : public testkit::RecordingGateway {
 public:
  struct Request {
    std::string key;
    std::vector<ControlPointAddress> addresses;
  };
  std::vector<Request> requests;
  std::vector<std::string> cancelled;
  int32_t requestResult = 0;

  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses, int32_t,
                                           IControlPointValueSubscriber*) override {
    Request r{key.Cstr(), {}};
    AddressIteratorRef it;
    if (addresses && addresses->GetIterator(it) == 0) {
      for (const ControlPointAddress* a = it->GetNextAddress(); a != nullptr; a = it->GetNextAddress()) {
        r.addresses.push_back(*a);
      }
    }
    requests.push_back(r);
    return requestResult;
  }
  [[nodiscard]] int32_t CancelKeyedValues(const String& key, IControlPointValueSubscriber*) override {
    cancelled.push_back(key.Cstr());
    return 0;
  }
};

ControlPointAddress DeckAt(int16_t kind) { return ControlPointAddress(kReelix, kDeck, kind, kUnit, kDeckIndex); }
ControlPointAddress TrackAt(int16_t kind, uint8_t t) {
  return ControlPointAddress(kReelix, kTrack, kind, kUnit, int16_t(128 * kDeckIndex + t));
}
ControlPointAddress TrackInfoAddress() { return ControlPointAddress(kReelix, kTrack, kPath, kLabel, kUnit); }

ReelixDeckEntryRef MakeEntry(const char* name, std::vector<int16_t> channels, int64_t playAt = 0,
                             int64_t length = 48000, uint8_t kind = 0) {
  ReelixDeckEntryRef e(NewObject<ReelixDeckEntry>());
  e->SetFileName(String(name));
  e->SetPlayAt(playAt);
  e->SetPlayLength(length);
  e->SetKind(kind);
  for (int16_t c : channels) (void)e->GetChannels().AppendItem(c);
  return e;
}

MessageRef SavedDeck(const ReelixDeckData& data) {
  MessageRef m = ObtainMessageFromPool();
  EXPECT_EQ(data.SaveToMessage(*m), 0);
  return m;
}

ControlPointValue DeckValue(const ReelixDeckData& data) {
  return ControlPointValue(CompressMessage(SavedDeck(data), 9, true));
}

/// The bytes of a compressed block as zlib itself inflates them: [magic][size] then one
/// zlib stream, which must announce the highest compression level. Empty on any mismatch.
std::vector<uint8_t> Inflated(const ByteBuffer& block) {
  constexpr uint32_t kHeader = 8;
  const uint8_t* z = block.GetBuffer();
  if (block.GetNumBytes() <= kHeader + 2) return {};
  EXPECT_EQ(z[kHeader] & 0x0f, 8) << "deflate";
  EXPECT_EQ(z[kHeader + 1] >> 6, 3) << "compression level 9";
  const uint32_t size = uint32_t(z[4]) | uint32_t(z[5]) << 8 | uint32_t(z[6]) << 16 | uint32_t(z[7]) << 24;
  std::vector<uint8_t> out(size);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  stream.next_in = const_cast<uint8_t*>(z + kHeader);
  stream.avail_in = block.GetNumBytes() - kHeader;
  stream.next_out = out.data();
  stream.avail_out = size;
  const int result = inflate(&stream, Z_SYNC_FLUSH);
  const bool whole = (result == Z_OK || result == Z_STREAM_END) && stream.avail_out == 0;
  inflateEnd(&stream);
  return whole ? out : std::vector<uint8_t>{};
}

std::vector<uint8_t> FlattenedBytes(const Message& m) {
  std::vector<uint8_t> bytes(m.FlattenedSize());
  m.Flatten(bytes.data());
  return bytes;
}

class TapxDisplayWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    widget = std::make_unique<TapxDisplayWidget>(&nodes, &gateway, nullptr, nullptr);
    widget->resize(600, 200);
    widget->show();
    widget->SetPageIndices(kUnit, kDeckIndex, 0);
    ASSERT_EQ(widget->GetSubscribedAddress(), DeckAt(kMedia));
    gateway.calls.clear();
    nodes.Clear();
  }
  void TearDown() override { widget.reset(); }

  void Deliver(const ReelixDeckData& data) { widget->ControlPointValueUpdated(DeckAt(kMedia), DeckValue(data)); }

  std::vector<testkit::GatewayCall> Sets() const { return gateway.CallsOf("Set"); }

  /// The deck data a recorded set carried, inflated as a peer would.
  static ReelixDeckData SentDeck(const testkit::GatewayCall& call) {
    ReelixDeckData out;
    EXPECT_EQ(call.values.size(), 1u);
    if (call.values.empty()) return out;
    const MessageRef plain = DecompressMessage(call.values[0].GetMessage());
    EXPECT_TRUE(plain);
    if (plain) EXPECT_EQ(out.SetFromMessage(*plain), 0);
    return out;
  }

  KeyedRecordingGateway gateway;
  autotest::RecordingAutomationGateway nodes;
  bool allowPosition = true;
  std::unique_ptr<TapxDisplayWidget> widget;
};

TEST_F(TapxDisplayWidgetTest, DeckValueSortsEntriesAndSwapsSubscriptionsInOneBatch) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(3, MakeEntry("c.wav", {5}));
  (void)data.GetEntries().PutValue(7, MakeEntry("a.wav", {}));
  (void)data.GetEntries().PutValue(1, MakeEntry("b.wav", {2, 0}));
  Deliver(data);

  std::vector<uint8_t> order;
  ReelixDeckData::EntryTable::Iterator it(widget->GetDeckData().GetEntries());
  for (const uint8_t* t = it.NextKey(); t != nullptr; t = it.NextKey()) order.push_back(*t);
  EXPECT_EQ(order, (std::vector<uint8_t>{7, 1, 3}));  // no sends first, then lowest channel

  std::vector<ControlPointAddress> expected = {DeckAt(kPosition), DeckAt(kDuration), DeckAt(kStatus)};
  for (uint8_t t : order) {
    for (int16_t kind : {kDuration, kLabel, kLoopback}) expected.push_back(TrackAt(kind, t));
  }
  // The empty deck of the page change held the three deck points.
  EXPECT_EQ(gateway.Ops(), (std::vector<std::string>{"BeginBatch", "Unsubscribe", "Subscribe", "EndBatch"}));
  ASSERT_EQ(gateway.CallsOf("Unsubscribe").size(), 1u);
  EXPECT_EQ(gateway.CallsOf("Unsubscribe")[0].addresses,
            (std::vector<ControlPointAddress>{DeckAt(kPosition), DeckAt(kDuration), DeckAt(kStatus)}));
  ASSERT_EQ(gateway.CallsOf("Subscribe").size(), 1u);
  EXPECT_EQ(gateway.CallsOf("Subscribe")[0].addresses, expected);
  EXPECT_EQ(gateway.CallsOf("Subscribe")[0].batchDepth, 1);

  // The next value drops the old table and takes the new one inside one batch.
  gateway.calls.clear();
  (void)data.GetEntries().RemoveEntry(3);
  Deliver(data);
  EXPECT_EQ(gateway.Ops(), (std::vector<std::string>{"BeginBatch", "Unsubscribe", "Subscribe", "EndBatch"}));
  EXPECT_EQ(gateway.CallsOf("Unsubscribe")[0].addresses.size(), 12u);
  EXPECT_EQ(gateway.CallsOf("Subscribe")[0].addresses.size(), 9u);
}

TEST_F(TapxDisplayWidgetTest, ValuesWithoutDeckDataGiveAnEmptyDeck) {
  MessageRef other = ObtainMessageFromPool(MakeTypeCode("abcd"));
  (void)other->AppendInt32("rld_x", 1);
  MessageRef broken = ObtainMessageFromPool(MakeTypeCode("dbow"));
  ByteBufferRef junk = ObtainByteBufferFromPool(12);
  for (uint32_t i = 0; i < 12; ++i) junk->GetBuffer()[i] = uint8_t(i);
  (void)broken->AppendFlatReference("_zlib", FlatCountableRef(junk));
  struct Case {
    const char* what;
    ControlPointValue value;
  };
  const Case cases[] = {
      {"int32", ControlPointValue(int32_t(4))},
      {"string", ControlPointValue("deck")},
      {"another what-code", ControlPointValue(CompressMessage(other, 9, true))},
      {"bytes that do not inflate", ControlPointValue(broken)},
  };
  for (const Case& c : cases) {
    ReelixDeckData data;
    (void)data.GetEntries().PutValue(0, MakeEntry("a.wav", {1}));
    Deliver(data);
    ASSERT_EQ(widget->GetDeckData().GetEntries().GetNumItems(), 1u);
    gateway.calls.clear();
    widget->ControlPointValueUpdated(DeckAt(kMedia), c.value);
    EXPECT_EQ(widget->GetDeckData().GetEntries().GetNumItems(), 0u) << c.what;
    ASSERT_EQ(gateway.CallsOf("Subscribe").size(), 1u) << c.what;
    EXPECT_EQ(gateway.CallsOf("Subscribe")[0].addresses,
              (std::vector<ControlPointAddress>{DeckAt(kPosition), DeckAt(kDuration), DeckAt(kStatus)}))
        << c.what;
  }
}

TEST_F(TapxDisplayWidgetTest, CommitSendsTheWorkingCopyAsOneLevel9DeckMessage) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(4, MakeEntry("a.wav", {1}, 4800, 96000));
  (void)data.GetEntries().PutValue(9, MakeEntry("b.wav", {2, 3}, 0, -1));
  data.SetLockedToTimeCode(true);
  data.SetLockTime(96000);
  Deliver(data);
  gateway.calls.clear();

  widget->CommitDeckChanges(true);
  EXPECT_TRUE(Sets().empty()) << "nothing modified, nothing sent";

  (*widget->GetWorkingDeckData().GetEntries().GetValuePointer(4))->SetPlayAt(9600);
  widget->SetDeckModified(true);
  widget->CommitDeckChanges(true);
  ASSERT_EQ(Sets().size(), 1u);
  const testkit::GatewayCall set = Sets()[0];
  EXPECT_EQ(set.addresses, (std::vector<ControlPointAddress>{DeckAt(kMedia)}));
  EXPECT_FALSE(widget->IsDeckModified());

  // The payload is zlib data at the highest level (FLEVEL 3) that inflates to the flattened
  // "dbow" Message of the working copy, field by field.
  const MessageRef sent = set.values[0].GetMessage();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->what, MakeTypeCode("dbow"));
  FlatCountableRef payload;
  ASSERT_EQ(sent->ReadFlatReference("_zlib", 0, payload), 0);
  const ByteBufferRef block(payload);
  ASSERT_TRUE(block);
  const std::vector<uint8_t> expected = FlattenedBytes(*SavedDeck(widget->GetDeckData()));
  EXPECT_EQ(Inflated(*block), expected);
  const ReelixDeckData back = SentDeck(set);
  EXPECT_EQ((*back.GetEntries().GetValuePointer(4))->GetPlayAt(), 9600);
  EXPECT_TRUE(back.IsLockedToTimeCode());
  EXPECT_EQ(back.GetLockTime(), 96000);

  // Without sendNow the value goes through the subscriber, which sends it as its own.
  gateway.calls.clear();
  widget->SetDeckModified(true);
  widget->CommitDeckChanges(false);
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].addresses, (std::vector<ControlPointAddress>{DeckAt(kMedia)}));
}

TEST_F(TapxDisplayWidgetTest, ACommitThatCannotBeBuiltKeepsTheEdit) {
  ReelixDeckData data;
  for (uint8_t t = 0; t < 4; ++t) (void)data.GetEntries().PutValue(t, MakeEntry("a.wav", {int16_t(t)}));
  Deliver(data);
  gateway.calls.clear();
  (*widget->GetWorkingDeckData().GetEntries().GetValuePointer(2))->SetPlayAt(777);
  // Each allocation of the commit in turn fails: until one gets through, nothing is sent
  // and the edit stays modified for the next commit.
  bool sent = false;
  for (uint32_t n = 1; n < 400 && !sent; ++n) {
    widget->SetDeckModified(true);
    SetAllocationFailureCountdown(n);
    widget->CommitDeckChanges(true);
    SetAllocationFailureCountdown(0);
    sent = !Sets().empty();
    if (!sent) {
      EXPECT_TRUE(widget->IsDeckModified()) << "allocation " << n;
    }
  }
  ASSERT_TRUE(sent);
  EXPECT_EQ(Sets().size(), 1u);
  EXPECT_FALSE(widget->IsDeckModified());
  EXPECT_EQ((*SentDeck(Sets()[0]).GetEntries().GetValuePointer(2))->GetPlayAt(), 777);
}

TEST_F(TapxDisplayWidgetTest, DropsAreAcceptedOnlyWithDeckEntriesOnAnEnabledWidget) {
  struct Case {
    const char* what;
    bool files;
    bool permitted;
    bool accepted;
  };
  const Case cases[] = {
      {"files", true, true, true},
      {"plain text", false, true, false},
      {"files on a widget the policy locks", true, false, false},
  };
  for (const Case& c : cases) {
    gateway.permits = [&](const ControlPointAddress&) { return c.permitted; };
    widget->UpdateEnabledState();
    QMimeData mime;
    if (c.files) {
      mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/d/tapxaudio/a.wav"))});
    } else {
      mime.setText(QStringLiteral("a.wav"));
    }
    EXPECT_EQ(widget->CanAcceptDrop(&mime), c.accepted) << c.what;
  }
}

TEST_F(TapxDisplayWidgetTest, CaptureTakesTheDeckAtItsPositionForThisUnitAndDeck) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(0, MakeEntry("a.wav", {1}));
  IndexRangeSet manyUnits;
  ASSERT_EQ(manyUnits.AppendRange(IndexRange(0, 5)), 0);
  data.SetUnits(manyUnits);
  Deliver(data);
  struct Case {
    const char* what;
    bool position;
    int64_t recall;
  };
  for (const Case& c : {Case{"no position yet", false, 0}, Case{"at the position", true, 96000}}) {
    if (c.position) widget->ControlPointValueUpdated(DeckAt(kPosition), ControlPointValue(int64_t(96000)));
    ControlPointValueTable table;
    ASSERT_EQ(widget->CollectAddressValues(table, 0), 0) << c.what;
    ASSERT_EQ(table.GetNumItems(), 1u) << c.what;
    const ControlPointValue* value = table.GetValuePointer(DeckAt(kMedia));
    ASSERT_NE(value, nullptr) << c.what;
    const MessageRef plain = DecompressMessage(value->GetMessage());
    ASSERT_TRUE(plain) << c.what;
    ReelixDeckData captured;
    ASSERT_EQ(captured.SetFromMessage(*plain), 0);
    EXPECT_EQ(captured.GetRecallPosition(), c.recall) << c.what;
    EXPECT_EQ(captured.GetUnits().GetNumIndices(), 1) << c.what;
    EXPECT_TRUE(captured.GetUnits().ContainsIndex(kUnit)) << c.what;
    EXPECT_EQ(captured.GetDecks().GetNumIndices(), 1) << c.what;
    EXPECT_TRUE(captured.GetDecks().ContainsIndex(kDeckIndex)) << c.what;
    EXPECT_EQ(captured.GetEntries().GetNumItems(), 1u) << c.what;
  }
  EXPECT_EQ(widget->GetDeckData().GetUnits().GetNumIndices(), 6) << "the working copy keeps its units";
}

TEST_F(TapxDisplayWidgetTest, LockOffsetIsAnnouncedWhenItChanges) {
  QSignalSpy spy(widget.get(), &TapxDisplayWidget::TimeCodeLockOffsetChanged);
  struct Step {
    bool locked;
    int64_t time;
    std::vector<int64_t> emitted;
  };
  const Step steps[] = {
      {false, 96000, {}},              // off: no lock, as before
      {true, 96000, {96000}},
      {true, 96000, {}},               // unchanged
      {true, 48000, {48000}},          // only the time changes
      {false, 48000, {INT64_MAX}},     // off again: none
  };
  for (const Step& s : steps) {
    spy.clear();
    ReelixDeckData data;
    data.SetLockedToTimeCode(s.locked);
    data.SetLockTime(s.time);
    Deliver(data);
    std::vector<int64_t> got;
    for (const QList<QVariant>& args : spy) got.push_back(args[0].toLongLong());
    EXPECT_EQ(got, s.emitted) << s.locked << " " << s.time;
  }
}

TEST_F(TapxDisplayWidgetTest, ReferencedCuesAndSubcuesAreSubscribedWhileEntriesNameThem) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(0, MakeEntry("12", {}, 0, 0, 9));
  (void)data.GetEntries().PutValue(1, MakeEntry("12", {}, 0, 0, 10));
  (void)data.GetEntries().PutValue(2, MakeEntry("abc", {}, 0, 0, 9));
  (void)data.GetEntries().PutValue(3, MakeEntry("40", {}, 0, 0, 0));  // a playback entry names a file
  Deliver(data);
  std::vector<std::string> subscribes;
  for (const std::string& call : nodes.calls) {
    if (call.rfind("Subscribe", 0) == 0) subscribes.push_back(call.substr(0, call.find(' ', 10)));
  }
  EXPECT_EQ(subscribes, (std::vector<std::string>{"Subscribe default/cues/12", "Subscribe default/subcues/12"}));
  ASSERT_NE(widget->GetReferenceName(12, false), nullptr);
  EXPECT_EQ(*widget->GetReferenceName(12, true), QStringLiteral("???"));
  EXPECT_EQ(widget->GetReferenceName(40, false), nullptr);

  MessageRef cue = ObtainMessageFromPool();
  (void)cue->AppendString("o_name", String("Opening"));
  widget->NodeDataUpdated(String("default/cues/12"), cue);
  widget->NodeDataUpdated(String("default/subcues/12"), MessageRef());
  widget->NodeDataUpdated(String("default/cues/99"), cue);  // not referenced: ignored
  EXPECT_EQ(*widget->GetReferenceName(12, false), QStringLiteral("Opening"));
  EXPECT_EQ(*widget->GetReferenceName(12, true), QStringLiteral("???"));
  EXPECT_EQ(widget->GetReferenceName(99, false), nullptr);

  nodes.Clear();
  (void)data.GetEntries().RemoveEntry(1);
  Deliver(data);
  ASSERT_EQ(nodes.calls.size(), 3u);
  EXPECT_EQ(nodes.calls[0].rfind("BeginBatch", 0), 0u);
  EXPECT_EQ(nodes.calls[1].rfind("Unsubscribe default/subcues/12", 0), 0u);
  EXPECT_EQ(nodes.calls[2], "EndBatch");
  EXPECT_EQ(widget->GetReferenceName(12, true), nullptr);
}

TEST_F(TapxDisplayWidgetTest, PositionUpdatesNeverDirtyTheLayout) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(0, MakeEntry("a.wav", {1}));
  Deliver(data);
  widget->ControlPointValueUpdatesDone();
  ASSERT_FALSE(widget->IsLayoutDirty());
  struct Case {
    const char* what;
    ControlPointAddress address;
    ControlPointValue value;
    bool dirty;
  };
  const Case cases[] = {
      {"position", DeckAt(kPosition), ControlPointValue(int64_t(48000)), false},
      {"position again", DeckAt(kPosition), ControlPointValue(int64_t(96000)), false},
      {"deck duration", DeckAt(kDuration), ControlPointValue(int64_t(480000)), true},
      {"track label", TrackAt(kLabel, 0), ControlPointValue("clips/a.wav"), true},
      {"an unsubscribed address", ControlPointAddress(kInput, kLevel, 1), ControlPointValue(1.0f), true},
  };
  for (const Case& c : cases) {
    widget->ControlPointValueUpdatesDone();
    widget->ControlPointValueUpdated(c.address, c.value);
    EXPECT_EQ(widget->IsLayoutDirty(), c.dirty) << c.what;
  }
  EXPECT_EQ(widget->GetDeckPosition(), 96000);
  EXPECT_EQ(widget->GetDeckDuration(), 480000);

  struct Status {
    int32_t status;
    bool flag;
  };
  for (const Status& s : {Status{3, true}, Status{1, true}, Status{2, false}, Status{4, false}}) {
    widget->ControlPointValueUpdated(DeckAt(kStatus), ControlPointValue(s.status));
    EXPECT_EQ(widget->GetDeckStatusFlag(), s.flag) << s.status;
  }
}

TEST_F(TapxDisplayWidgetTest, OverlapsOnOneChannelCollide) {
  struct Case {
    const char* what;
    std::vector<int16_t> channelsA, channelsB;
    int64_t playAtB;
    bool enabledB;
    std::vector<uint8_t> colliding;
  };
  const Case cases[] = {
      {"same channel, overlapping", {1}, {1}, 24000, true, {0, 1}},
      {"different channels", {1}, {2}, 24000, true, {}},
      {"same channel, one after the other", {1}, {1}, 48000, true, {}},
      {"one of several channels shared", {0, 3}, {3, 4}, 0, true, {0, 1}},
      {"disabled entry", {1}, {1}, 24000, false, {}},
  };
  for (const Case& c : cases) {
    ReelixDeckData data;
    (void)data.GetEntries().PutValue(0, MakeEntry("a.wav", c.channelsA, 0, 48000));
    ReelixDeckEntryRef b = MakeEntry("b.wav", c.channelsB, c.playAtB, 48000);
    b->SetEnabled(c.enabledB);
    (void)data.GetEntries().PutValue(1, b);
    Deliver(data);
    widget->UpdateCollidingEntries(false);
    std::vector<uint8_t> got;
    for (uint8_t t : {0, 1}) {
      if (widget->GetCollidingTrackIDs().ContainsKey(t)) got.push_back(t);
    }
    EXPECT_EQ(got, c.colliding) << c.what;
  }
}

class TrackInfoTest : public TapxDisplayWidgetTest {
 protected:
  static std::unique_ptr<QMimeData> Files(const std::vector<const char*>& paths) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const char* p : paths) urls.append(QUrl::fromLocalFile(QString::fromUtf8(p)));
    mime->setUrls(urls);
    return mime;
  }
  /// A unit's answer: one entry of deck data under the info address (or `address`).
  static void Reply(TapxDisplayWidget& w, const std::string& key, int64_t playAt, int64_t lengthHint,
                    int32_t channels, const ControlPointAddress& address = TrackInfoAddress(), int32_t pairs = 1) {
    ReelixDeckData info;
    ReelixDeckEntryRef e = MakeEntry("x", {});
    e->SetPlayAt(playAt);
    e->SetLengthHint(lengthHint);
    for (int32_t i = 0; i < channels; ++i) (void)e->GetChannels().AppendItem(int16_t(i));
    (void)info.GetEntries().PutValue(0, e);
    Ref<ListAddressSet> addresses(NewObject<ListAddressSet>());
    Ref<ListValueSet> values(NewObject<ListValueSet>());
    for (int32_t i = 0; i < pairs; ++i) {
      (void)addresses->GetAddresses().AppendItem(address);
      (void)values->GetValues().AppendItem(DeckValue(info));
    }
    w.KeyedValuesReceived(String(key.c_str()), ControlPointAddressSetRef(addresses), ControlPointValueSetRef(values));
  }
  const ReelixDeckEntry& Entry(uint8_t t) const { return **widget->GetDeckData().GetEntries().GetValuePointer(t); }
};

TEST_F(TrackInfoTest, DropAsksPerFileAndTheLastReplyMergesAndCommits) {
  Deliver(ReelixDeckData());
  gateway.calls.clear();
  ASSERT_EQ(widget->DropIntoDeck(Files({"/d/tapxaudio/a.wav", "/d/tapxaudio/b.wav"}).get(), 4800, -1), 0);
  ASSERT_EQ(gateway.requests.size(), 2u);
  EXPECT_EQ(gateway.requests[0].key, "__tapx_ti_a.wav");
  EXPECT_EQ(gateway.requests[1].key, "__tapx_ti_b.wav");
  for (const auto& r : gateway.requests) EXPECT_EQ(r.addresses, (std::vector<ControlPointAddress>{TrackInfoAddress()}));
  ASSERT_EQ(Sets().size(), 1u) << "the drop itself commits once";
  EXPECT_EQ(SentDeck(Sets()[0]).GetEntries().GetNumItems(), 2u);

  Reply(*widget, "__tapx_ti_nothing.wav", 0, 0, 1);  // not asked: ignored
  Reply(*widget, "__tapx_ti_a.wav", 1000, 96000, 2);
  EXPECT_EQ(Sets().size(), 1u) << "merged only when the last reply is in";
  Reply(*widget, "__tapx_ti_b.wav", 2000, 0, 1);  // a zero length hint is no hint
  ASSERT_EQ(Sets().size(), 2u);
  const ReelixDeckData merged = SentDeck(Sets()[1]);
  ASSERT_EQ(merged.GetEntries().GetNumItems(), 2u);
  EXPECT_EQ((*merged.GetEntries().GetValuePointer(0))->GetPlayAt(), 1000);
  EXPECT_EQ((*merged.GetEntries().GetValuePointer(0))->GetLengthHint(), 96000);
  EXPECT_EQ((*merged.GetEntries().GetValuePointer(1))->GetPlayAt(), 2000);
  EXPECT_EQ((*merged.GetEntries().GetValuePointer(1))->GetLengthHint(), Entry(1).GetLengthHint());
  EXPECT_EQ(widget->GetPendingTrackInfoCount(), 0u);
}

TEST_F(TrackInfoTest, MalformedRepliesAreDroppedAndTheEntryKeepsItsValues) {
  struct Case {
    const char* what;
    ControlPointAddress address;
    int32_t pairs;
  };
  const Case cases[] = {
      {"two pairs", TrackInfoAddress(), 2},
      {"another unit's address", ControlPointAddress(kReelix, kTrack, kPath, kLabel, kUnit + 1), 1},
      {"another kind", ControlPointAddress(kReelix, kTrack, kPath, kMedia, kUnit), 1},
  };
  for (const Case& c : cases) {
    Deliver(ReelixDeckData());
    gateway.calls.clear();
    gateway.requests.clear();
    ASSERT_EQ(widget->DropIntoDeck(Files({"/d/tapxaudio/a.wav"}).get(), 4800, -1), 0);
    const int64_t playAt = Entry(0).GetPlayAt();
    Reply(*widget, "__tapx_ti_a.wav", playAt + 5000, 96000, 2, c.address, c.pairs);
    EXPECT_EQ(widget->GetPendingTrackInfoCount(), 0u) << c.what;
    EXPECT_EQ(Sets().size(), 1u) << c.what << ": only the drop's commit";
    EXPECT_EQ(Entry(0).GetPlayAt(), playAt) << c.what;
  }
}

TEST_F(TrackInfoTest, UnansweredRequestsTimeOutAndWhatCameIsMerged) {
  const int32_t saved = TapxDisplayWidget::GetTrackInfoTimeoutMillis();
  TapxDisplayWidget::SetTrackInfoTimeoutMillis(20);
  Deliver(ReelixDeckData());
  gateway.calls.clear();
  ASSERT_EQ(widget->DropIntoDeck(Files({"/d/tapxaudio/a.wav", "/d/tapxaudio/b.wav"}).get(), 0, -1), 0);
  Reply(*widget, "__tapx_ti_a.wav", 7000, 96000, 1);
  EXPECT_EQ(Sets().size(), 1u);
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return Sets().size() == 2u; }));
  TapxDisplayWidget::SetTrackInfoTimeoutMillis(saved);
  EXPECT_EQ(widget->GetPendingTrackInfoCount(), 0u);
  EXPECT_EQ(gateway.cancelled, (std::vector<std::string>{"__tapx_ti_b.wav"}));
  ASSERT_EQ(Sets().size(), 2u);
  EXPECT_EQ((*SentDeck(Sets()[1]).GetEntries().GetValuePointer(0))->GetPlayAt(), 7000);
}

TEST_F(TrackInfoTest, ARequestThatCannotBeSentLeavesNoPendingKey) {
  Deliver(ReelixDeckData());
  gateway.requestResult = -1;
  ASSERT_EQ(widget->DropIntoDeck(Files({"/d/tapxaudio/a.wav"}).get(), 0, -1), 0);
  EXPECT_EQ(widget->GetPendingTrackInfoCount(), 0u);
}

TEST_F(TapxDisplayWidgetTest, WindowStateRestoresTheRangeFromZero) {
  struct Case {
    std::vector<int64_t> saved;
    int64_t start, end;
  };
  const Case cases[] = {
      {{48000, 50000}, 0, 12000},
      {{0, 100}, 0, 100},
      {{96000}, 0, 2784000},
      {{}, 0, kDefaultVisibleEnd},
  };
  for (const Case& c : cases) {
    widget->SetVisibleRange(5, 10, false);
    Message state;
    for (int64_t v : c.saved) ASSERT_EQ(state.AppendInt64("tdpy_range", v), 0);
    widget->RestoreState(state);
    EXPECT_EQ(widget->GetVisibleStart(), c.start);
    EXPECT_EQ(widget->GetVisibleEnd(), c.end);
  }
  widget->SetVisibleRange(1000, 49000, false);
  Message out;
  ASSERT_EQ(widget->SaveState(out), 0);
  int64_t start = 0;
  int64_t end = 0;
  ASSERT_EQ(out.ReadInt64("tdpy_range", 0, start), 0);
  ASSERT_EQ(out.ReadInt64("tdpy_range", 1, end), 0);
  EXPECT_EQ(start, 1000);
  EXPECT_EQ(end, 49000);
}

TEST_F(TapxDisplayWidgetTest, RangeSlotsUseTheDeckPositionAndAnnounceTheLayout) {
  QSignalSpy layout(widget.get(), &TapxDisplayWidget::LayoutChanged);
  QSignalSpy scale(widget.get(), &TapxDisplayWidget::HorizontalScaleOffsetChanged);
  widget->ControlPointValueUpdated(DeckAt(kDuration), ControlPointValue(int64_t(28800000)));
  widget->ControlPointValueUpdated(DeckAt(kPosition), ControlPointValue(int64_t(1000)));
  widget->SetVisibleRange(0, 48000, false);
  widget->ZoomDisplayIn();
  EXPECT_EQ(widget->GetVisibleStart(), 0);
  EXPECT_EQ(widget->GetVisibleEnd(), 24000);
  widget->SetVisibleRange(0, 2880000, false);
  widget->MoveDisplayForward();
  EXPECT_EQ(widget->GetVisibleStart(), 720000);
  EXPECT_EQ(layout.count(), 2);
  scale.clear();
  widget->SetVisibleRange(0, 2880000, false);
  ASSERT_EQ(widget->GetDeckDuration(), 28800000);
  widget->HorizontalSliderChanged(50000);
  EXPECT_EQ(widget->GetVisibleStart(), 12960000);
  EXPECT_EQ(scale.count(), 1) << "the scroll bar that moved the range is not written back";
}

TEST_F(TapxDisplayWidgetTest, ChannelCountAndPositionPermissionFollowTheUnit) {
  ConfigRef config(NewObject<Config>());
  DoubleMappingRef mapping(NewObject<DoubleMapping>());
  IndexRangeSet unit0;
  IndexRangeSet channels;
  IndexRangeSet unit1;
  IndexRangeSet channels1;
  ASSERT_EQ(unit0.AppendRange(IndexRange(0, 0)), 0);
  ASSERT_EQ(channels.AppendRange(IndexRange(0, 23)), 0);
  ASSERT_EQ(unit1.AppendRange(IndexRange(1, 1)), 0);
  ASSERT_EQ(channels1.AppendRange(IndexRange(24, 31)), 0);
  ASSERT_EQ(mapping->PutValue(unit0, channels), 0);
  ASSERT_EQ(mapping->PutValue(unit1, channels1), 0);
  ASSERT_EQ(config->PutDoubleMapping(ControlPointAddress(kReelix, kChannel), mapping), 0);
  widget->ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), ControlPointValue(config));
  EXPECT_EQ(widget->GetUnitChannelCount(), 8);
  widget->SetPageIndices(0, kDeckIndex, 0);
  EXPECT_EQ(widget->GetUnitChannelCount(), 24);
  widget->ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), ControlPointValue(int32_t(0)));
  EXPECT_EQ(widget->GetUnitChannelCount(), 0);

  widget->SetPageIndices(kUnit, kDeckIndex, 0);
  std::vector<ControlPointAddress> asked;
  gateway.permits = [&](const ControlPointAddress& a) {
    asked.push_back(a);
    return a != DeckAt(kPosition) || allowPosition;
  };
  allowPosition = true;
  EXPECT_TRUE(widget->CanSetDeckPosition());
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), DeckAt(kPosition));
  allowPosition = false;
  EXPECT_FALSE(widget->CanSetDeckPosition());
  widget->SetPageIndices(kUnit, kDeckIndex, 1);  // an empty page: no address
  EXPECT_FALSE(widget->CanSetDeckPosition());
}

TEST_F(TapxDisplayWidgetTest, BatchFileFromATrackGoesToTheUnitOrIsAskedAgain) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(5, MakeEntry("take1.wav", {1}));
  Deliver(data);
  widget->ControlPointValueUpdated(TrackAt(kLabel, 5), ControlPointValue("clips/take1.wav"));
  widget->MakeBatchFileFromTrack(5);
  auto* dialog = widget->findChild<OrvInputDialog*>();
  ASSERT_NE(dialog, nullptr);
  auto* edit = dialog->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), QStringLiteral("clips/take1.wav.bat"));
  delete dialog;

  MessageRef request = ObtainMessageFromPool();
  (void)request->AppendString("trackName", String("clips/take1.wav.bat"));
  (void)request->AppendString("bat", String(".bat"));
  (void)request->AppendInt32("entryid", 5);
  const ControlPointAddress target = [] {
    ControlPointAddress a(kReelix, kTrack, kPath, kMedia, kUnit);
    a[5] = 128 * kDeckIndex + 5;
    return a;
  }();
  struct Case {
    int result;
    const char* text;
    const char* sent;  // null: nothing sent
    bool askedAgain;
  };
  const Case cases[] = {
      {1, "run", "clips/run.bat", false},
      {1, "run.bat", "clips/run.bat", false},
      {1, "other/run.bat", "other/run.bat", false},
      {0, "run", nullptr, false},
      {1, "   ", nullptr, false},
      {1, "/tmp/run.bat", nullptr, true},
      {1, "..\\run", nullptr, true},
      {1, "../run", nullptr, true},
  };
  for (const Case& c : cases) {
    gateway.calls.clear();
    widget->MakeBatchFileComplete(c.result, QString::fromUtf8(c.text), request, kUnit, kDeckIndex);
    if (c.sent != nullptr) {
      ASSERT_EQ(Sets().size(), 1u) << c.text;
      EXPECT_EQ(Sets()[0].addresses, (std::vector<ControlPointAddress>{target})) << c.text;
      EXPECT_STREQ(Sets()[0].values[0].GetString(), c.sent);
    } else {
      EXPECT_TRUE(Sets().empty()) << c.text;
    }
    OrvInputDialog* again = widget->findChild<OrvInputDialog*>();
    EXPECT_EQ(again != nullptr, c.askedAgain) << c.text;
    if (again != nullptr) {
      EXPECT_EQ(again->findChild<QLineEdit*>()->text(), QString::fromUtf8(c.text)) << "kept for correcting";
      delete again;
    }
  }
}

TEST_F(TapxDisplayWidgetTest, EnvelopePointLabelsShowLevelAndTime) {
  struct Case {
    float level;
    int64_t time;
    const char* prefix;
  };
  widget->SetTimeCodeFormat(5);
  const QString infinity = GetSymbolText(9, widget->fontMetrics());
  EXPECT_EQ(widget->EnvelopePointLabelText(-90.0f, 0).left(2 + infinity.size()),
            QStringLiteral("-") + infinity + QStringLiteral("d"));
  EXPECT_EQ(widget->EnvelopePointLabelText(-120.0f, 0).left(2 + infinity.size()),
            QStringLiteral("-") + infinity + QStringLiteral("d"));
  EXPECT_TRUE(widget->EnvelopePointLabelText(-89.96f, 0).startsWith(QStringLiteral("-90.0dB @ ")));
  EXPECT_EQ(widget->EnvelopePointLabelText(-6.0f, 48000 + 12 * 1600), QStringLiteral("-6.0dB @ 00:00:01:12.00"));

  struct Box {
    QPoint mouse;
    QRect expected;
  };
  const QSize size(100, 20);
  const Box boxes[] = {
      {{200, 100}, QRect(210, 75, 100, 20)},   // right and above
      {{550, 100}, QRect(440, 75, 100, 20)},   // left and above
      {{200, 10}, QRect(210, 15, 100, 20)},    // right and below
      {{580, 10}, QRect(470, 15, 100, 20)},    // near the top right corner: left and below
  };
  for (const Box& b : boxes) {
    widget->SetLastMousePos(b.mouse);
    EXPECT_EQ(widget->EnvelopePointLabelBox(size), b.expected) << b.mouse.x() << "," << b.mouse.y();
  }
  EXPECT_TRUE(widget->EnvelopePointLabelBox(QSize(700, 20)).isNull()) << "wider than the widget";
}

TEST_F(TapxDisplayWidgetTest, DrawingOperationsMarkTheirPixels) {
  QImage image(600, 100, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    widget->DrawPositionMarker(painter, 1440000, Qt::red, 100);
    widget->DrawPositionMarker(painter, -1, Qt::green, 100);
    widget->DrawPositionMarker(painter, kNoTime, Qt::green, 100);
  }
  EXPECT_EQ(QColor(image.pixel(300, 1)), QColor(Qt::red)) << "triangle";
  EXPECT_EQ(QColor(image.pixel(295, 1)), QColor(Qt::red));
  EXPECT_EQ(QColor(image.pixel(300, 50)), QColor(Qt::red)) << "line";
  EXPECT_EQ(QColor(image.pixel(310, 50)), QColor(Qt::black));
  EXPECT_EQ(QColor(image.pixel(0, 50)), QColor(Qt::black)) << "negative and no times draw nothing";

  image.fill(Qt::black);
  {
    QPainter painter(&image);
    widget->SetGesture(4);
    widget->SetGrabbedPoint(3, -1, 48000);
    EXPECT_TRUE(widget->DrawEnvelopeHandle(painter, 50, 50, 3, -1, 48000, Qt::blue));
    EXPECT_FALSE(widget->DrawEnvelopeHandle(painter, 80, 50, 3, -1, 96000, Qt::blue));
    widget->SetShowGainEnvelopeDragHandles(false);
    EXPECT_TRUE(widget->DrawEnvelopeHandle(painter, 110, 50, 3, -1, 48000, Qt::blue));
  }
  EXPECT_EQ(QColor(image.pixel(47, 47)), QColor(Qt::white)) << "grabbed: white square";
  EXPECT_EQ(QColor(image.pixel(50, 50)), QColor(Qt::red)) << "grabbed: red centre";
  EXPECT_EQ(QColor(image.pixel(77, 47)), QColor(Qt::blue));
  EXPECT_EQ(QColor(image.pixel(80, 50)), QColor(Qt::white));
  EXPECT_EQ(QColor(image.pixel(110, 50)), QColor(Qt::black)) << "handles off: nothing drawn";

  int32_t y = 20;
  widget->DrawTrackSeparator(nullptr, y);
  EXPECT_EQ(y, 24);
}

/// An entry editor's clipboard that records what it was asked.
class RecordingClipboard : public IClipboardTarget {
 public:
  std::vector<std::string> calls;
  uint32_t GetEditOperationFlags(uint32_t& selected, uint32_t& marked) override {
    selected = 2;
    marked = 1;
    return 0x7;
  }
  int32_t New() override { return Note("New"); }
  int32_t Duplicate() override { return Note("Duplicate"); }
  int32_t Delete(bool force) override { return Note(force ? "Delete!" : "Delete"); }
  int32_t Copy() override { return Note("Copy"); }
  int32_t Paste() override { return Note("Paste"); }
  int32_t SelectAll() override { return Note("SelectAll"); }
  int32_t Select() override { return Note("Select"); }
  int32_t LockItems() override { return Note("Lock"); }
  String GetItemTypeName(bool plural) const override { return String(plural ? "Entries" : "Entry"); }

 private:
  int32_t Note(const char* op) {
    calls.push_back(op);
    return 0;
  }
};

TEST_F(TapxDisplayWidgetTest, ClipboardGoesToTheEntryEditor) {
  IClipboardTarget& target = *widget;
  uint32_t selected = 9;
  uint32_t marked = 9;
  EXPECT_EQ(target.GetEditOperationFlags(selected, marked), 0u) << "no delegate: nothing possible";
  EXPECT_EQ(target.Copy(), -1);
  EXPECT_EQ(target.Paste(), -1);
  EXPECT_EQ(target.Delete(true), -1);
  EXPECT_STREQ(target.GetItemTypeName(false).Cstr(), "???");

  RecordingClipboard editor;
  widget->SetClipboardDelegate(&editor);
  EXPECT_EQ(target.GetEditOperationFlags(selected, marked), 0x7u);
  EXPECT_EQ(selected, 2u);
  EXPECT_EQ(marked, 1u);
  for (int32_t r : {target.New(), target.Duplicate(), target.Delete(true), target.Cut(), target.Paste(),
                    target.SelectAll(), target.Select(), target.LockItems()}) {
    EXPECT_EQ(r, 0);
  }
  EXPECT_EQ(editor.calls, (std::vector<std::string>{"New", "Duplicate", "Delete!", "Copy", "Delete", "Paste",
                                                    "SelectAll", "Select", "Lock"}));
  EXPECT_EQ(target.UnlockItems(), -1) << "what the editor does not support";
  EXPECT_STREQ(target.GetItemTypeName(true).Cstr(), "Entries");
}

std::vector<uint8_t> Selected(const TapxDisplayWidget& w) {
  std::vector<uint8_t> out;
  for (uint8_t t = 0; t < 128; ++t) {
    if (w.GetSelectedTrackIDs().ContainsKey(t)) out.push_back(t);
  }
  return out;
}

TEST_F(TapxDisplayWidgetTest, ArrowKeysWalkTheRowsInTheirOrder) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(3, MakeEntry("c.wav", {5}));
  (void)data.GetEntries().PutValue(7, MakeEntry("a.wav", {}));
  (void)data.GetEntries().PutValue(1, MakeEntry("b.wav", {2}));
  Deliver(data);  // rows: 7, 1, 3
  QSignalSpy spy(widget.get(), &TapxDisplayWidget::SelectedTracksChanged);
  struct Step {
    int32_t direction;
    bool add;
    std::vector<uint8_t> selected;
  };
  const Step steps[] = {
      {1, false, {7}},      // nothing selected: the first row
      {1, false, {1}},
      {1, true, {1, 3}},    // added
      {1, false, {7}},      // past the last row: the first again
      {-1, false, {3}},     // before the first row: the last
      {-1, true, {1, 3}},
      {-1, false, {7}},     // from the first selected one
  };
  int expectedSignals = 0;
  for (const Step& s : steps) {
    widget->SelectAdjacentTrack(s.direction, s.add);
    EXPECT_EQ(Selected(*widget), s.selected) << s.direction << (s.add ? " add" : "");
    EXPECT_EQ(spy.count(), ++expectedSignals);
  }
  // An empty deck selects nothing.
  Deliver(ReelixDeckData());
  widget->SelectAdjacentTrack(1, false);
  EXPECT_EQ(spy.count(), expectedSignals);
}

TEST_F(TapxDisplayWidgetTest, SelectionScrollsIntoViewInPerTrackRows) {
  ReelixDeckData data;
  for (uint8_t t = 0; t < 40; ++t) (void)data.GetEntries().PutValue(t, MakeEntry("a.wav", {int16_t(t)}));
  Deliver(data);
  const int32_t row = widget->GetTrackRowHeight();
  TapxDisplayWidget::TrackIDSet ids;
  (void)ids.PutValue(30, true);
  widget->SetSelectedTrackIDs(ids);
  // Row 30 spans 13 + 30 rows down; its bottom lands on the widget's last line.
  EXPECT_EQ(widget->GetVerticalOffset(), 13 + 31 * row - (widget->height() - 1));
  ids.Clear();
  (void)ids.PutValue(2, true);
  widget->SetSelectedTrackIDs(ids);
  EXPECT_EQ(widget->GetVerticalOffset(), std::max(0, 13 + 2 * row - 13 - 13));
}

TEST_F(TapxDisplayWidgetTest, SelectedEntriesMoveInTimeAndSnapToTheFormat) {
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(0, MakeEntry("a.wav", {1}, 1000));
  (void)data.GetEntries().PutValue(1, MakeEntry("b.wav", {2}, 5000));
  Deliver(data);
  EXPECT_FALSE(widget->MoveSelectedEntries(100, false, false)) << "nothing selected";
  EXPECT_FALSE(widget->IsDeckModified());
  TapxDisplayWidget::TrackIDSet ids;
  (void)ids.PutValue(1, true);
  widget->SetSelectedTrackIDs(ids);
  const auto playAt = [&](uint8_t t) { return (*widget->GetDeckData().GetEntries().GetValuePointer(t))->GetPlayAt(); };
  ASSERT_TRUE(widget->MoveSelectedEntries(48000, false, false));
  EXPECT_EQ(playAt(1), 53000);
  EXPECT_EQ(playAt(0), 1000) << "not selected";
  EXPECT_TRUE(widget->IsDeckModified());
  ASSERT_TRUE(widget->MoveSelectedEntries(96000, true, false));
  EXPECT_EQ(playAt(1), 96000);
  // Samples display every sample: snapping keeps the time; 25 fps lands on its grid
  // (the display text is unchanged, and snapping again moves nothing).
  widget->SetTimeCodeFormat(0);
  ASSERT_TRUE(widget->MoveSelectedEntries(1001, true, true));
  EXPECT_EQ(playAt(1), 1001);
  widget->SetTimeCodeFormat(2);
  ASSERT_TRUE(widget->MoveSelectedEntries(48000 + 1234, true, true));
  const int64_t snapped = playAt(1);
  EXPECT_LE(std::abs(snapped - (48000 + 1234)), 1920 / 100 + 1);
  ASSERT_TRUE(widget->MoveSelectedEntries(0, false, true));
  EXPECT_EQ(playAt(1), snapped);
}

TEST_F(TapxDisplayWidgetTest, CursorFollowsTheGesture) {
  struct Case {
    int32_t gesture;
    bool dragging;
    Qt::CursorShape shape;  // ArrowCursor: the widget's own removed
  };
  const Case cases[] = {
      {1, true, Qt::SplitHCursor},      {2, true, Qt::SizeHorCursor}, {2, false, Qt::ForbiddenCursor},
      {3, true, Qt::ClosedHandCursor},  {4, true, Qt::CrossCursor},   {0, true, Qt::ArrowCursor},
      {9, true, Qt::ArrowCursor},
  };
  for (const Case& c : cases) {
    widget->SetEnableTrackPositionDragging(c.dragging);
    widget->SetGesture(c.gesture);
    widget->UpdateCursor();
    EXPECT_EQ(widget->cursor().shape(), c.shape) << c.gesture;
  }
}

TEST_F(TapxDisplayWidgetTest, GrabFocusAnnouncesTheFocusOnlyWhenItTakesIt) {
  widget->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
  widget->clearFocus();  // the active window may have handed it the focus
  ASSERT_FALSE(widget->hasFocus());
  QSignalSpy spy(widget.get(), &TapxDisplayWidget::FocusStateChanged);
  widget->GrabFocus();
  EXPECT_TRUE(widget->hasFocus());
  ASSERT_GE(spy.count(), 1);
  for (const QList<QVariant>& args : spy) EXPECT_TRUE(args[0].toBool());
  spy.clear();
  widget->GrabFocus();
  EXPECT_EQ(spy.count(), 0) << "already focused";
  widget->clearFocus();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_FALSE(spy[0][0].toBool());
}

TEST_F(TapxDisplayWidgetTest, GroupedLayoutMakesRoomForChannelNumbers) {
  widget->SetPerTrackModeEnabled(false);
  EXPECT_EQ(widget->GetLabelColumnWidth(), widget->fontMetrics().horizontalAdvance(QStringLiteral("88")) + 10);
  EXPECT_EQ(widget->GetTimeAreaWidth(), 600 - widget->GetLabelColumnWidth());
  widget->SetPerTrackModeEnabled(true);
  EXPECT_EQ(widget->GetLabelColumnWidth(), 0);
}

TEST_F(TapxDisplayWidgetTest, RulerLabelsAddTheLockOffset) {
  ReelixDeckData data;
  data.SetLockedToTimeCode(true);
  data.SetLockTime(48000 * 3600);
  Deliver(data);
  widget->SetTimeCodeFormat(5);
  QString text;
  int32_t position = 0;
  ASSERT_EQ(widget->GetLabelInfoImpl(0, 0, 2000, text, position), 0);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(text, QStringLiteral("01:00:00:00.00"));
  EXPECT_NE(widget->GetLabelInfoImpl(1, 0, 2000, text, position), 0) << "no vertical labels";
  EXPECT_NE(widget->GetLabelInfoImpl(0, 0, 10, text, position), 0) << "too narrow for one";
}

TEST_F(TapxDisplayWidgetTest, PaintedWidgetShowsTheRulerAndThePlayPosition) {
  // Grouped layout: the position marker sits right of the channel-number column.
  widget->SetPerTrackModeEnabled(false);
  widget->ControlPointValueUpdated(DeckAt(kPosition), ControlPointValue(int64_t(1440000)));
  const QImage shot = widget->grab().toImage();
  const int32_t x = widget->GetLabelColumnWidth() + 300;
  const QColor marker = AdjustColorForScheme(QColor(Qt::red));
  EXPECT_EQ(QColor(shot.pixel(x, 100)), marker);
  EXPECT_EQ(QColor(shot.pixel(x, 2)), marker) << "the triangle on the ruler";
  EXPECT_NE(QColor(shot.pixel(x + 20, 100)), marker);
  EXPECT_NE(QColor(shot.pixel(x + 20, 5)), QColor(shot.pixel(x + 20, 100))) << "the ruler stands out";

  // Past the visible end the marker is off the widget.
  widget->ControlPointValueUpdated(DeckAt(kPosition), ControlPointValue(int64_t(2880000 * 2)));
  const QImage later = widget->grab().toImage();
  for (int32_t px = 0; px < later.width(); px += 7) EXPECT_NE(QColor(later.pixel(px, 100)), marker) << px;
}

}  // namespace
}  // namespace msgkit
