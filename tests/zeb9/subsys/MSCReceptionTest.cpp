// MSCReceptionTest.cpp — MIDI Show Control reception: filters, the numbers of the texts, and the operations each command starts.
#include "zeb9/subsys/MSCReception.h"

#include "support/PythonPeer.h"
#include "zeb9/subsys/EngineTestSupport.h"
#include "zeb9/subsys/SV4TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

// Named, so that its helpers never meet other tests' in a unity build.
namespace msc_reception_test {

using namespace msgkit::engine;
using engine_test::Bytes;
using engine_test::Cat;

/// F0 7F <device> 02 <format> <command> <data> F7, the data being the Q_number text, and
/// after a NUL the Q_list text when one is given.
Bytes Msc(uint8_t command, const std::string& number, const std::string& list = "", uint8_t device = 5,
          uint8_t format = 1, const Bytes& timeBytes = {}) {
  // The order of the appended parts matters: a timed command has its time bytes between the
  // command and the number text. Without time, number and list the message is 7 bytes long, which
  // is why the tests can cut 6 bytes off the front and 1 off the end.
  Bytes b{0xF0, 0x7F, device, 0x02, format, command};
  b.insert(b.end(), timeBytes.begin(), timeBytes.end());
  b.insert(b.end(), number.begin(), number.end());
  // The NUL is written just when a list follows it: number "12" with list "2" gives '1' '2' 00
  // '2', and an empty number with list "3" gives 00 '3'.
  if (!list.empty()) {
    b.push_back(0);
    b.insert(b.end(), list.begin(), list.end());
  }
  b.push_back(0xF7);
  return b;
}
// The first byte 0x21 is rate bits 01 above hour 1, so the whole stands for 01:00:05:00.
const Bytes kTime = {0x21, 0x00, 0x05, 0x00, 0x00};  // hours with the rate bits, minutes, seconds, frames, fraction

/// The operations show control started, as text.
std::vector<std::string>& Calls() {
  // One list for the whole process, which lets the recording operations reach it without a
  // capture. It keeps growing until cleared, so SetUp clears it and the loops below clear it
  // before each message.
  static std::vector<std::string> calls;
  return calls;
}
// Stores the name and the values separated by blanks, such as "recallCue 12 2", and hands back the
// result that the operation should answer with.
int32_t Note(const std::string& what, std::initializer_list<int32_t> values, int32_t result = 0) {
  std::string text = what;
  for (int32_t v : values) text += " " + std::to_string(v);
  Calls().push_back(text);
  return result;
}

MscCueOperations Recording() {
  MscCueOperations o;
  o.recallCue = [](int32_t c, int32_t p) { return Note("recallCue", {c, p}); };
  o.recallCueSubcueEntry = [](int32_t c, int32_t e, int32_t p) { return Note("recallEntry", {c, e, p}); };
  o.recallSubcue = [](int32_t s, int32_t p) { return Note("recallSubcue", {s, p}); };
  o.playEntryByPosition = [](int32_t l, int32_t i, int32_t p) { return Note("playPosition", {l, i, p}); };
  o.playEntryById = [](int32_t l, int32_t e, int32_t p) { return Note("playId", {l, e, p}); };
  o.goPlayer = [](int32_t p) { return Note("go", {p}); };
  // List 99 is the one that cannot be selected. Its 14 lets a LOAD test see that the error becomes
  // the result and that no entry is loaded after it.
  o.selectCueList = [](int32_t p, int32_t l) { return Note("select", {p, l}, l == 99 ? 14 : 0); };
  o.loadEntryByIndex = [](int32_t p, int32_t i) { return Note("loadIndex", {p, i}); };
  o.loadEntryById = [](int32_t p, int32_t e) { return Note("loadId", {p, e}); };
  o.moveStandby = [](int32_t p, int32_t s) { return Note("standby", {p, s}); };
  o.stopPlayer = [](int32_t p) { (void)Note("stop", {p}); };
  // Player 0 follows list 9 and the others follow none, so a GO that names a position but no list
  // has both a working and a failing case.
  o.currentCueList = [](int32_t p) { return p == 0 ? 9 : -1; };
  // Two players bound the commands that go over all of them: RESET loads on 0 and 1, and CHASE_OFF
  // without a list clears 1 and then 0.
  o.playerCount = [] { return int32_t(2); };
  return o;
}

class MSCReceptionTest : public sv4_test::SV4Fixture {
 protected:
  // The base fixture comes first because Sv4() works on what it sets up. Command 62 then sets the
  // filters as enabled, device and format; 127 lets any device or format through, so tests that do
  // not care about filters get their messages accepted.
  void SetUp() override {
    SV4Fixture::SetUp();
    Calls().clear();
    SetMscCueOperations(Recording());
    ASSERT_EQ(Sv4(62, {1, 127, 127}), 0);
  }
  // The operations are installed by a free function and outlive the fixture object, so an empty
  // set replaces them here; otherwise the recording ones would stay in place for later tests.
  void TearDown() override {
    SetMscCueOperations(MscCueOperations());
    SV4Fixture::TearDown();
  }
  // Returns the dispatch result unchanged, so the tests compare the value that the command itself
  // answered with.
  int32_t Receive(const Bytes& bytes) {
    engine_test::Fill(&input, bytes);
    return manager.DispatchMidiMessage(&input, input.Data(), -1, -1);
  }
  engine_test::ScopedLogStorage log_;
};

TEST(MSCNumbersTest, QNumberSplitsAtRunsOfDotsAndQListNamesThePlayer) {
  struct Case {
    Bytes message;
    int32_t e, f, g, h;
    int32_t type, item, player;
  };
  // One number alone is an item of type 0; with two or more the first is the type and the second
  // the item, so "14" gives type 0, item 14 and "1.14" gives type 1, item 14. A missing list
  // leaves h at -1, which Player() turns into 0. Standby and chase commands carry just a list, so
  // their first text goes to h: "4" gives player 4 and no item.
  const Case cases[] = {
      {Msc(kMscGo, "14"), 14, -1, -1, -1, 0, 14, 0},
      {Msc(kMscGo, "1.14"), 1, 14, -1, -1, 1, 14, 0},
      {Msc(kMscGo, "3.2.5"), 3, 2, 5, -1, 3, 2, 0},
      {Msc(kMscGo, "3..5"), 3, 5, -1, -1, 3, 5, 0},
      {Msc(kMscGo, "12", "2"), 12, -1, -1, 2, 0, 12, 2},
      {Msc(kMscGo, ""), -1, -1, -1, -1, 0, -1, 0},
      {Msc(kMscGo, "", "3"), -1, -1, -1, 3, 0, -1, 3},
      {Msc(kMscTimedGo, "7", "1", 5, 1, kTime), 7, -1, -1, 1, 0, 7, 1},
      {Msc(kMscStandbyPlus, "4"), -1, -1, -1, 4, 0, -1, 4},
      {Msc(kMscChaseOff, "2.5"), -1, -1, -1, 2, 0, -1, 2},
  };
  for (const Case& c : cases) {
    MIDISysEx m;
    engine_test::Fill(&m, c.message);
    const MscNumbers n = ReadMscNumbers(m);
    const std::string text(c.message.begin() + 6, c.message.end() - 1);
    EXPECT_EQ(n.e, c.e) << text;
    EXPECT_EQ(n.f, c.f) << text;
    EXPECT_EQ(n.g, c.g) << text;
    EXPECT_EQ(n.h, c.h) << text;
    EXPECT_EQ(n.ItemType(), c.type) << text;
    EXPECT_EQ(n.ItemId(), c.item) << text;
    EXPECT_EQ(n.Player(), c.player) << text;
  }
}

TEST_F(MSCReceptionTest, FiltersDecideWhatIsAccepted) {
  struct Case {
    Bytes filters;  // enabled, device, format
    Bytes message;
    int32_t result;
    bool acted;
  };
  // Reception switched off answers 0 like an accepted message, so the result alone cannot tell
  // them apart and each row also says whether an operation ran. The timed rows mark the shortest
  // length taken: 6 bytes before the time, 3 time bytes and F7 make 10 and are refused; a fourth
  // time byte makes 11 and passes.
  const Case cases[] = {
      {{1, 5, 127}, Msc(kMscGo, "", "", 6), -1, false},
      {{1, 5, 127}, Msc(kMscGo, "", "", 5), 0, true},
      {{1, 5, 127}, Msc(kMscGo, "", "", 0x7F), 0, true},  // all-call reaches every device
      {{1, 127, 127}, Msc(kMscGo, "", "", 0x7F), 0, true},
      {{1, 127, 1}, Msc(kMscGo, "", "", 5, 2), -1, false},
      {{1, 127, 1}, Msc(kMscGo, "", "", 5, 1), 0, true},
      {{0, 127, 127}, Msc(kMscGo, ""), 0, false},  // reception off
      {{1, 127, 127}, Msc(kMscTimedGo, "", "", 5, 1, {0x21, 0x00, 0x05}), -1, false},  // 10 bytes
      {{1, 127, 127}, Msc(kMscTimedGo, "", "", 5, 1, {0x21, 0x00, 0x05, 0x00}), 0, true},  // 11 bytes
      {{1, 127, 127}, Bytes{0xF0, 0x7F, 5, 2, 0xF7}, -1, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Sv4(62, c.filters), 0);
    Calls().clear();
    EXPECT_EQ(Receive(c.message), c.result) << c.message.size();
    EXPECT_EQ(!Calls().empty(), c.acted) << c.message.size();
  }
  // The last row left the filters open to any device and format, so this refusal comes from the
  // sub-id 3 and not from a filter.
  EXPECT_EQ(Receive(Bytes{0xF0, 0x7F, 5, 3, 1, 1, 0xF7}), -1);  // another universal sub-id
  EXPECT_TRUE(Calls().empty());
}

TEST_F(MSCReceptionTest, CommandsStartTheirPlayerOperations) {
  struct Case {
    Bytes message;
    int32_t result;
    std::vector<std::string> calls;
  };
  // For GO the type picks the operation: "2.7" recalls subcue 7, "1.4.2" recalls entry 2 of cue 4,
  // and types 3 and 4 play from a list by position or by id. "3.5" has no list number, so the
  // player's current list 9 is used. GO without a list means player 0, but STOP without one passes
  // -1 on. LOAD with a list first selects it and then loads, and stops at a failed select.
  const Case cases[] = {
      {Msc(kMscGo, "12", "2"), 0, {"recallCue 12 2"}},
      {Msc(kMscGo, "2.7"), 0, {"recallSubcue 7 0"}},
      {Msc(kMscGo, "1.4.2"), 0, {"recallEntry 4 2 0"}},
      {Msc(kMscGo, ""), 0, {"go 0"}},
      {Msc(kMscGo, "", "1"), 0, {"go 1"}},
      {Msc(kMscGo, "3.5"), 0, {"playPosition 9 5 0"}},  // the player's own list
      {Msc(kMscGo, "3.2.5"), 0, {"playPosition 2 5 0"}},
      {Msc(kMscGo, "4.2.8", "1"), 0, {"playId 2 8 1"}},
      {Msc(kMscGo, "3.5", "1"), -1, {}},  // player 1 follows no list
      {Msc(kMscGoJamClock, "6"), 0, {"recallCue 6 0"}},
      {Msc(kMscTimedGo, "12", "", 5, 1, kTime), 0, {"recallCue 12 0"}},
      {Msc(kMscStop, ""), 0, {"stop -1"}},
      {Msc(kMscStop, "", "3"), 0, {"stop 3"}},
      {Msc(kMscLoad, "6"), 0, {"loadIndex 0 6"}},
      {Msc(kMscLoad, "3.2.5"), 0, {"select 0 2", "loadIndex 0 5"}},
      {Msc(kMscLoad, "4.2.5", "1"), 0, {"select 1 2", "loadId 1 5"}},
      {Msc(kMscLoad, "3.99.5"), 14, {"select 0 99"}},
      {Msc(kMscLoad, ""), -1, {}},
      {Msc(kMscReset, ""), 0, {"stop -1", "loadIndex 0 0", "loadIndex 1 0"}},
      {Msc(kMscStandbyPlus, "2"), 0, {"standby 2 1"}},
      {Msc(kMscStandbyMinus, ""), 0, {"standby 0 -1"}},
      {Msc(3, "1"), -1, {}},  // RESUME is not acted upon
  };
  for (const Case& c : cases) {
    Calls().clear();
    const std::string text(c.message.begin() + 6, c.message.end() - 1);
    EXPECT_EQ(Receive(c.message), c.result) << int(c.message[5]) << " " << text;
    // Comparing the whole list checks the order of the operations and also that no further one was
    // started.
    EXPECT_EQ(Calls(), c.calls) << int(c.message[5]) << " " << text;
  }
}

TEST_F(MSCReceptionTest, UnknownAndUnsupportedItemTypesAreLogged) {
  struct Case {
    Bytes message;
    const char* line;
  };
  // Types 1 and 2 are known to GO but cannot be loaded, which gives "Unsupported"; a type that the
  // command does not know at all gives "Unknown".
  const Case cases[] = {
      {Msc(kMscGo, "7.3"), "&eMIDI_MSC_GO:  Unknown item type 7"},
      {Msc(kMscLoad, "9.1"), "&eMIDI_MSC_LOAD:  Unknown item type 9"},
      {Msc(kMscLoad, "1.5"), "&eMIDI_MSC_LOAD:  Unsupported item type 1"},
      {Msc(kMscLoad, "2.5"), "&eMIDI_MSC_LOAD:  Unsupported item type 2"},
  };
  for (const Case& c : cases) {
    Calls().clear();
    EXPECT_EQ(Receive(c.message), -1) << c.line;
    EXPECT_TRUE(Calls().empty()) << c.line;
    // The four texts differ, so a count of 1 holds although the log is not emptied between the
    // rows.
    EXPECT_EQ(engine_test::CountLinesContaining(c.line), 1) << c.line;
  }
}

TEST_F(MSCReceptionTest, AllOffRestoreAndChaseSetSystemItems) {
  struct Case {
    Bytes message;
    std::vector<uint32_t> keys;
    uint32_t value;
  };
  // ALL_OFF and RESTORE write the same two items, once with 1 and once with 0. The third key field
  // of the chase items is the player: "1" names player 1 alone, and no number means each player,
  // counted down from 1 to 0.
  const Case cases[] = {
      {Msc(kMscAllOff, ""), {sv4_test::Key(6, 3, 0, 0), sv4_test::Key(6, 6, 0, 0)}, 1},
      {Msc(kMscRestore, ""), {sv4_test::Key(6, 3, 0, 0), sv4_test::Key(6, 6, 0, 0)}, 0},
      {Msc(kMscChaseOn, "1"), {sv4_test::Key(6, 27, 1, 0)}, 1},
      {Msc(kMscChaseOff, ""), {sv4_test::Key(6, 27, 1, 0), sv4_test::Key(6, 27, 0, 0)}, 0},  // last player first
  };
  for (const Case& c : cases) {
    table.sets.clear();
    EXPECT_EQ(Receive(c.message), 0);
    // Has to stop the test on a mismatch, because the loop below indexes the recorded sets by the
    // number of expected keys.
    ASSERT_EQ(table.sets.size(), c.keys.size()) << int(c.message[5]);
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(table.sets[i].key, c.keys[i]) << int(c.message[5]);
      EXPECT_EQ(table.sets[i].number, c.value) << int(c.message[5]);
    }
  }
}

TEST_F(MSCReceptionTest, OperationsNotInstalledAnswerMinusOne) {
  SetMscCueOperations(MscCueOperations());
  // LOAD gets a number because it answers -1 to an empty one even with the operations installed,
  // which would hide what is tested here.
  for (uint8_t command : {kMscGo, kMscStop, kMscLoad, kMscReset, kMscStandbyPlus}) {
    EXPECT_EQ(Receive(Msc(command, command == kMscLoad ? "4" : "")), -1) << int(command);
  }
}

// Messages framed by mido (python3-mido), an independent MIDI library, by name.
std::map<std::string, Bytes> MidoMessages() {
  msgkit_test::PythonPeer peer(std::string(SONAVO_SOURCE_DIR) + "/tests/zeb9/subsys/msc_peer.py", "messages", 0);
  std::map<std::string, Bytes> messages;
  // A peer that does not start or ends with an error gives an empty map, which the test below
  // reports as a failure.
  if (!peer.Started() || peer.Finish() != 0) return messages;
  std::istringstream lines(peer.Output());
  std::string name;
  std::string hex;
  while (lines >> name >> hex) {
    Bytes bytes;
    // Two hex digits make one byte, so "F07F" becomes F0 and 7F; a single digit left at the end is
    // dropped.
    for (size_t at = 0; at + 1 < hex.size(); at += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(at, 2), nullptr, 16)));
    messages[name] = bytes;
  }
  return messages;
}

// With reception filtered to device 5 and the lighting format, each message mido framed
// is taken or refused, and starts the player operations or system items it names.
TEST_F(MSCReceptionTest, MessagesFramedByAnIndependentMidiLibraryAreReceived) {
  const std::map<std::string, Bytes> messages = MidoMessages();
  ASSERT_FALSE(messages.empty()) << "python3-mido missing?";
  ASSERT_EQ(Sv4(62, {1, 5, 1}), 0);
  struct Row {
    const char* name;
    int32_t result;
    std::vector<std::string> calls;
    // ALL_OFF, RESTORE and CHASE act through system items and leave the recorded calls empty, so
    // this count is what tells them from a message without effect.
    size_t systemItemSets;
  };
  const Row rows[] = {
      {"GoCue", 0, {"recallCue 14 0"}, 0},
      {"GoCueOnPlayer", 0, {"recallCue 14 2"}, 0},
      {"GoTypeOneCue", 0, {"recallCue 14 0"}, 0},
      {"GoListPosition", 0, {"playPosition 2 5 0"}, 0},
      {"GoOtherDevice", -1, {}, 0},
      {"GoAllCall", 0, {"recallCue 14 0"}, 0},  // all-call passes the device filter
      {"GoOtherFormat", -1, {}, 0},
      {"TimedGo", 0, {"recallCue 12 0"}, 0},
      {"TimedGoTenBytes", -1, {}, 0},
      {"StopPlayer", 0, {"stop 3"}, 0},
      {"LoadListPosition", 0, {"select 0 2", "loadIndex 0 5"}, 0},
      {"AllOff", 0, {}, 2},
      {"Restore", 0, {}, 2},
      {"Reset", 0, {"stop -1", "loadIndex 0 0", "loadIndex 1 0"}, 0},
      {"StandbyPlus", 0, {"standby 2 1"}, 0},
      {"StandbyMinus", 0, {"standby 0 -1"}, 0},
      {"ChaseOn", 0, {}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto found = messages.find(row.name);
    // Stops before the iterator is used, so a name that the script does not print fails here.
    ASSERT_NE(found, messages.end());
    Calls().clear();
    table.sets.clear();
    EXPECT_EQ(Receive(found->second), row.result);
    EXPECT_EQ(Calls(), row.calls);
    EXPECT_EQ(table.sets.size(), row.systemItemSets);
  }
}

}  // namespace msc_reception_test
