// Zeb9TrackFromTopTest.cpp — 'Cuej': a cue list's first entries merged into one recall for the mixer daemon.
#include "cued/Zeb9CueTestSupport.h"

#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvCueList.h"
#include "db/OrvSubcueHeader.h"
#include "db/SysexSubcueData.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>

namespace msgkit::test {
namespace {

// Builds small cue lists, sends 'Cuej' through Track and checks the merged recall that reaches the
// mixer gateway. A list entry names a cue, a cue's entries name subcues, and a subcue's "scd" node
// holds levels, externals or a deck; ListEntry, Cue, Subcue, Levels and Sysex store one layer
// each. Track clears the recorders, runs the command and returns the last reply. TrackedWrites and
// ExternalCommands then pick the merged values and externals out of what track_ recorded.
constexpr uint32_t kReplyTrackFromTop = 0x43726581;
constexpr int32_t kList = 7;

// Records what the session sends to the mixer daemon among its other calls.
class TrackGateway : public MixerLinkGateway {
 public:
  // Recorded before it is passed on to the base class, in the same list as the Set and batch
  // calls, so that a test can check the order of sends and writes together. The code is split from
  // its highest byte down, which gives texts such as "Send ovt8".
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber* s) override {
    char what[5] = {char(message->what >> 24), char(message->what >> 16), char(message->what >> 8),
                    char(message->what), 0};
    calls.push_back({std::string("Send ") + what, {}, {}, nullptr, 0, batchDepth});
    return MixerLinkGateway::SendMessageToServer(message, s);
  }
  // Gives the first message with this code, or an empty reference if none was sent.
  MessageRef SentOf(uint32_t what) const {
    for (const MessageRef& m : sent) {
      if (m->what == what) return m;
    }
    return MessageRef();
  }
};

// One external in short form, for Sysex. Mode 0 is replayed for each use, mode 1 is left out, and
// mode 2 keeps the latest entry per key.
struct Externals {
  const char* command;
  int32_t mode;
  const char* key;
  uint32_t waitMillis;
  bool active;
};

ControlPointAddress InputLevel(int16_t input) { return ControlPointAddress(component::kInput, component::kLevel, input); }
// p is the player; -1 addresses all players, which the test of the whole list relies on.
ControlPointAddress ActiveList(int16_t p) {
  return ControlPointAddress(component::kAutomation, component::kActive, component::kCueList, component::kID, p);
}
ControlPointAddress NextEntry(int16_t p) {
  return ControlPointAddress(component::kAutomation, component::kNext, component::kCueEntry, component::kIndex, p);
}

class TrackFromTopTest : public Zeb9CueProjectSessionTest {
 protected:
  void SetUp() override {
    Zeb9CueProjectSessionTest::SetUp();
    // Replaces the base class's gateway once the session exists, so the list stored next already
    // goes through track_.
    session_->IControlPointValueSubscriber::SetGateway(&track_);
    Store("cuelists/7", Saved(OrvCueList()));
  }
  void TearDown() override {
    // The session gets its former gateway back before it is taken down, so that it no longer
    // points to track_, which belongs to this fixture.
    session_->IControlPointValueSubscriber::SetGateway(&gateway_);
    Zeb9CueProjectSessionTest::TearDown();
  }

  static MessageRef Saved(const OrvDBObject& object) {
    MessageRef m = ObtainMessageFromPool();
    EXPECT_EQ(object.SaveToMessage(*m), 0);
    return m;
  }
  // Cue-list entry I<number> playing `cue`, appended to the list's order.
  void ListEntry(int32_t number, int32_t cue) {
    OrvCueEntry entry;
    entry.SetCueID(cue);
    // The place in the list follows the order of these calls, not the number: I4, I9, I5 stored in
    // this order play in this order.
    ASSERT_EQ(session_->StoreDataNode(String(("svproj/default/cuelists/7/I" + std::to_string(number)).c_str()),
                                      Saved(entry), true, true, false, true, nullptr),
              0);
  }
  // A cue whose entries play `subcues` with the given wait times.
  void Cue(int32_t cue, std::initializer_list<std::pair<int32_t, float>> subcues) {
    Store("cues/" + std::to_string(cue), Saved(OrvCue()));
    int32_t n = 0;
    for (const auto& [subcue, wait] : subcues) {
      OrvSubcueEntry entry;
      entry.SetSubcueID(subcue);
      // The wait time decides the order within a cue, ahead of the entry number. With 30 at 1.0 s
      // and 20 at 0.0 s, subcue 20 comes first.
      entry.SetWaitTimeSeconds(wait);
      Store("cues/" + std::to_string(cue) + "/" + std::to_string(++n), Saved(entry));
    }
  }
  // Header and data are separate nodes, so a test can remove "scd" and leave a subcue without
  // data.
  void Subcue(int32_t id, const MessageRef& data) {
    Store("subcues/" + std::to_string(id), Saved(OrvSubcueHeader()));
    Store("subcues/" + std::to_string(id) + "/scd", data);
  }
  static MessageRef Levels(std::initializer_list<std::pair<int16_t, float>> levels) {
    MixerParameterSubcueData data;
    for (const auto& [input, value] : levels) {
      MixerParameterAddressesEntryRef entry(new MixerParameterAddressesEntry);
      EXPECT_EQ(entry->SetAddresses(IndexedBlockAddressSet(InputLevel(input))), 0);
      entry->GetTarget().value = ControlPointValue(value);
      // The value counts when this flag is set beside it.
      entry->GetTarget().hasValue = true;
      EXPECT_EQ(data.GetEntries().AppendItem(entry), 0);
    }
    MessageRef m = ObtainMessageFromPool(0);
    EXPECT_EQ(data.SaveToMessage(*m), 0);
    // The code of the data node tells its kind: 0 for levels here, 1 for externals in Sysex, 3 for
    // a deck. It is set after saving, so it holds whatever SaveToMessage has left there.
    m->what = 0;
    return m;
  }
  static MessageRef Sysex(std::initializer_list<Externals> entries) {
    SysexSubcueData data;
    for (const Externals& e : entries) {
      SysexEntryRef entry(new SysexEntry);
      entry->SetCommand(String(e.command));
      entry->SetTrackFromTopMode(e.mode);
      entry->SetTrackFromTopKey(String(e.key));
      entry->SetWaitTimeMillis(e.waitMillis);
      entry->SetEnabled(e.active);
      EXPECT_EQ(data.GetEntries().AppendItem(entry), 0);
    }
    MessageRef m = ObtainMessageFromPool(1);
    EXPECT_EQ(data.SaveToMessage(*m), 0);
    m->what = 1;
    return m;
  }
  // Returns an empty reference if nothing was answered. entryIndex counts from 0 and is included:
  // index 1 tracks the first two entries.
  MessageRef Track(int32_t entryIndex, int32_t player, bool pingTag = true) {
    MessageRef command = Msg({{"cuelistid", kList}, {"cueentryidx", entryIndex}, {"clplayerid", player}},
                             MakeTypeCode("Cuej"));
    if (pingTag) EXPECT_EQ(command->AppendString("pingtag", "t1"), 0);
    // Storing the project has already caused calls; they are dropped so that the checks see this
    // command alone.
    client_->replies.clear();
    track_.calls.clear();
    track_.sent.clear();
    session_->calls.clear();
    Command(command);
    return client_->replies.empty() ? MessageRef() : client_->replies.back();
  }
  // The values written with the tracked-value flags, per address, in write order.
  std::vector<std::pair<ControlPointAddress, ControlPointValue>> TrackedWrites() const {
    std::vector<std::pair<ControlPointAddress, ControlPointValue>> out;
    for (const testkit::GatewayCall& c : track_.CallsOf("Set")) {
      // The writes that position the player are Set calls too, but don't carry these flags.
      // Without the filter they would be counted as tracked values.
      if (c.flags != 3) continue;
      for (size_t i = 0; i < c.addresses.size(); ++i) out.emplace_back(c.addresses[i], c.values[i]);
    }
    return out;
  }
  std::vector<std::string> ExternalCommands() const {
    // The externals go out as one message with a single data set in "ssd". No such message gives
    // an empty list, the same as a message without externals.
    const MessageRef recall = track_.SentOf(MakeTypeCode("ovtG"));
    std::vector<std::string> out;
    MessageRef ssd;
    if (!recall || recall->ReadMessage("ssd", 0, ssd) != 0) return out;
    SysexSubcueData data;
    EXPECT_EQ(data.SetFromMessage(*ssd), 0);
    for (uint32_t i = 0; i < data.GetEntries().GetNumItems(); ++i) {
      // The merged externals must not keep any wait time.
      EXPECT_EQ(data.GetEntries()[i]->GetWaitTimeMillis(), 0u);
      out.emplace_back(data.GetEntries()[i]->GetCommand().Cstr());
    }
    return out;
  }

  TrackGateway track_;
};

TEST_F(TrackFromTopTest, StopsPositionsRecallsInOneBatchAndAnswers) {
  Subcue(10, Levels({{1, 0.5f}}));
  Subcue(11, Levels({{2, 0.25f}}));
  Subcue(12, Levels({{3, 1.0f}}));
  Cue(1, {{10, 0}});
  Cue(2, {{11, 0}});
  Cue(3, {{12, 0}});
  ListEntry(4, 1);
  ListEntry(9, 2);
  ListEntry(5, 3);

  // Tracks I4 and I9, that is cues 1 and 2. Cue 3 lies behind the index and its level for input 3
  // must not appear.
  const MessageRef reply = Track(1, 2);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->what, kReplyTrackFromTop);
  int32_t id = 0;
  String tag;
  ASSERT_EQ(reply->ReadInt32("tftc", 0, id), 0);
  // The identifier starts from 666 in a new session and is raised before use.
  EXPECT_EQ(id, 667);
  ASSERT_EQ(reply->ReadString("pingtag", 0, tag), 0);
  EXPECT_STREQ(tag.Cstr(), "t1");

  // The player stops first, is positioned at the top, and after the batch behind the entries.
  ASSERT_FALSE(track_.sent.empty());
  EXPECT_EQ(track_.sent.front()->what, MakeTypeCode("ovt8"));
  IndexRangeSet players;
  ASSERT_EQ(players.SetFromMessageField("irs", *track_.sent.front()), 0);
  EXPECT_STREQ(players.ToString(false, false).Cstr(), "2");
  const std::vector<std::string> ops = track_.Ops();
  ASSERT_GE(ops.size(), 6u);
  EXPECT_EQ(ops[0], "Send ovt8");
  // The two Set calls ahead of the batch make list 7 active in player 2 and put its next entry at
  // 0; they are checked one by one below.
  EXPECT_EQ(ops[1], "Set");
  EXPECT_EQ(ops[2], "Set");
  EXPECT_EQ(ops[3], "BeginBatch");
  EXPECT_EQ(ops.back(), "EndBatch");
  const std::vector<testkit::GatewayCall> sets = track_.CallsOf("Set");
  EXPECT_EQ(sets.front().addresses, std::vector<ControlPointAddress>{ActiveList(2)});
  EXPECT_EQ(sets.front().values.front().GetInt32(-1), kList);
  EXPECT_EQ(sets[1].addresses, std::vector<ControlPointAddress>{NextEntry(2)});
  EXPECT_EQ(sets[1].values.front().GetInt32(-1), 0);
  EXPECT_EQ(sets.back().addresses, std::vector<ControlPointAddress>{NextEntry(2)});
  // Entry index 1 was the last one tracked, so the next to play is 1 + 1 = 2.
  EXPECT_EQ(sets.back().values.front().GetInt32(-1), 2);
  // Depth 1 shows that this write is made while the batch is still open.
  EXPECT_EQ(sets.back().batchDepth, 1);

  // The first two entries only.
  const auto writes = TrackedWrites();
  ASSERT_EQ(writes.size(), 2u);
  std::map<int16_t, float> levels;
  // Component 2 of the address is the input number, counted from 0 after kInput and kLevel.
  for (const auto& [address, value] : writes) levels[address.GetComponent(2)] = value.GetFloat(0);
  EXPECT_EQ(levels, (std::map<int16_t, float>{{1, 0.5f}, {2, 0.25f}}));
  // The numbers are player 2, list 7, entry I9 as the last one tracked, and identifier 667.
  EXPECT_EQ(session_->Texts(), std::vector<std::string>{"TFTDone 2 7 9 667"});
}

TEST_F(TrackFromTopTest, SharedSubcuesCountOnceButAlwaysExternalsReplayPerUse) {
  Subcue(20, Levels({{1, 0.5f}}));
  Subcue(21, Levels({{1, 0.75f}}));
  Subcue(30, Sysex({{"always", 0, "", 0, true},
                    {"never", 1, "", 0, true},
                    {"inactive", 0, "", 0, false},
                    {"keyA-old", 2, "A", 5, true}}));
  // "keyA-new" has the same key as "keyA-old" in subcue 30 and comes later, so the older one has
  // to go from both uses of 30.
  Subcue(31, Sysex({{"keyB", 2, "B", 0, true}, {"keyA-new", 2, "A", 0, true}}));
  // Cue 1: 20 then 30; cue 2: 21, 30 (shared), 31; cue 3: 20 again.
  Cue(1, {{30, 1.0f}, {20, 0.0f}});
  Cue(2, {{21, 0}, {30, 0}, {31, 0}});
  Cue(3, {{20, 0}});
  ListEntry(1, 1);
  ListEntry(2, 2);
  ListEntry(3, 3);

  ASSERT_TRUE(Track(100, -1));  // beyond the end: the whole list
  // Subcue 20 counts at its last use, after 21: its value wins.
  const auto writes = TrackedWrites();
  // The uses are 20, 30, 21, 30, 31, 20. Counting levels at the last use leaves 21 (0.75) before
  // 20 (0.5), and both set input 1, so a single write remains.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].first, InputLevel(1));
  EXPECT_FLOAT_EQ(writes[0].second.GetFloat(0), 0.5f);
  // Mode 0 once per use, mode 2 the latest per key moved behind the others.
  EXPECT_EQ(ExternalCommands(), (std::vector<std::string>{"always", "always", "keyB", "keyA-new"}));
  // Every player: an empty set, and the player component carries -1.
  IndexRangeSet players;
  ASSERT_EQ(players.SetFromMessageField("irs", *track_.sent.front()), 0);
  EXPECT_TRUE(players.IsEmpty());
  EXPECT_EQ(track_.CallsOf("Set").back().addresses, std::vector<ControlPointAddress>{NextEntry(-1)});
  // The position is held to the end of the list: 3 entries give 3, not 101.
  EXPECT_EQ(track_.CallsOf("Set").back().values.front().GetInt32(-1), 3);
}

TEST_F(TrackFromTopTest, DeckSubcuesBecomeDeckMediaAndLabels) {
  ReelixDeckData deck;
  // Unit 1 and deck 2 return as the last two parts of both addresses below.
  deck.SetUnits(IndexRangeSet(int16_t(1)));
  deck.SetDecks(IndexRangeSet(int16_t(2)));
  MessageRef data = ObtainMessageFromPool(3);
  ASSERT_EQ(deck.SaveToMessage(*data), 0);
  data->what = 3;
  OrvSubcueHeader header;
  header.SetName(String("Walk-in"));
  Store("subcues/40", Saved(header));
  Store("subcues/40/scd", data);
  Cue(1, {{40, 0}});
  ListEntry(1, 1);

  ASSERT_TRUE(Track(0, 0));
  const auto writes = TrackedWrites();
  const ControlPointAddress media(component::kReelix, component::kDeck, component::kMedia, 1, 2);
  const ControlPointAddress label(component::kReelix, component::kDeck, component::kLabel, 1, 2);
  bool sawMedia = false;
  bool sawLabel = false;
  for (const auto& [address, value] : writes) {
    // Any message will do here; what the media holds isn't compared.
    if (address == media) sawMedia = value.GetMessage().GetItem() != nullptr;
    if (address == label) sawLabel = value.GetString() == String("Walk-in");
  }
  EXPECT_TRUE(sawMedia);
  EXPECT_TRUE(sawLabel);
}

TEST_F(TrackFromTopTest, WhatIsTrackedAtTheEdges) {
  struct Case {
    const char* name;
    int32_t entryIndex;
    bool breakSubcue;
    bool replies;
    // Compared when there is a reply, so the failing case's 0 has no meaning. -1 is the identifier
    // when nothing was tracked.
    int32_t tftc;
    const char* logged;
  };
  const Case cases[] = {
      {"negative index tracks nothing", -1, false, true, -1, "TrackFromTop to index #0 of cue list #7 succeeded."},
      {"first entry", 0, false, true, 667, "TrackFromTop to index #1 of cue list #7 succeeded."},
      {"missing data fails with its code", 0, true, false, 0, "CreateTrackFromTopSet() failed, errCode=10050"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session per case starts the identifiers again, which is why the second case can expect
    // 667. The gateway and the project have to be set up again with it.
    Stop();
    Start(kCueOptionAutoSendProject);
    session_->IControlPointValueSubscriber::SetGateway(&track_);
    Store("cuelists/7", Saved(OrvCueList()));
    Subcue(50, Levels({{1, 0.5f}}));
    // The header stays, so the subcue is found but its data isn't.
    if (c.breakSubcue) Remove("subcues/50/scd");
    Cue(1, {{50, 0}});
    ListEntry(1, 1);
    msgkit_test::LogCapture log(kLogInfo);
    const MessageRef reply = Track(c.entryIndex, 0, false);
    EXPECT_EQ(bool(reply), c.replies);
    if (reply) {
      int32_t id = 0;
      ASSERT_EQ(reply->ReadInt32("tftc", 0, id), 0);
      EXPECT_EQ(id, c.tftc);
      EXPECT_FALSE(reply->HasField(String("pingtag")));
    }
    bool found = false;
    for (const std::string& line : log.lines) found = found || line.find(c.logged) != std::string::npos;
    EXPECT_TRUE(found) << c.logged;
    // The failure comes before the batch is opened, so no tracked value has been written in part.
    if (!c.replies) EXPECT_TRUE(track_.CallsOf("BeginBatch").empty());
  }
}

TEST_F(TrackFromTopTest, MissingCueListIsLoggedAndUnanswered) {
  msgkit_test::LogCapture log(kLogError);
  MessageRef command = Msg({{"cuelistid", 99}, {"cueentryidx", 0}}, MakeTypeCode("Cuej"));
  Command(command);
  EXPECT_TRUE(client_->replies.empty());
  // The list is looked for before anything is sent, so the player isn't even stopped.
  EXPECT_TRUE(track_.calls.empty());
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find("Couldn't find Cue List #99"), std::string::npos);
}

TEST_F(TrackFromTopTest, IdentifierRunsUpTo16383ThenStartsAtOne) {
  // A cue without entries is enough: the recall still takes an identifier, and the many runs stay
  // cheap.
  Cue(1, {});
  ListEntry(1, 1);
  int32_t last = 0;
  // 16383 - 666 + 1 = 15718 runs. Run 0 gives 667, run 15716 gives 16383, and the last, run 15717,
  // goes on at 1, leaving out 0.
  for (int32_t run = 0; run < 16383 - 666 + 1; ++run) {
    const MessageRef reply = Track(0, 0, false);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->ReadInt32("tftc", 0, last), 0);
    if (run == 0) EXPECT_EQ(last, 667);
  }
  EXPECT_EQ(last, 1);
  EXPECT_EQ(session_->GetTrackFromTopId(), 1);
}

}  // namespace
}  // namespace msgkit::test
