// TKModuleLogicTest.cpp — a module logic's output scheduler, live state, frame tables and its player and cue commands.
#include "tkd/ModuleLogicTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using msgkit::tktest::fakeNowMicros;
using msgkit::tktest::Int32Field;
using msgkit::tktest::ModuleLogicTest;
using msgkit::tktest::Queued;
using msgkit::tktest::StringField;
using msgkit::tktest::TestModuleLogic;

// A control that only records the masks it is asked to output.
class MaskRecordingControl : public msgkit::TKControl {
 public:
  MaskRecordingControl(msgkit::TKModuleLogic* owner, uint16_t id) : TKControl(owner, id) {}
  // Input is dropped, so flushes are the one thing a test can observe on this control.
  void HandleModuleCommand(uint8_t, const uint8_t*, uint8_t, uint16_t) override {}
  // One entry per call, in call order: the length counts the outputs, and each value holds the
  // bits merged into that output.
  void FlushUpdate(uint8_t mask) override { masks.push_back(mask); }
  std::vector<uint8_t> masks;
};

class TKModuleLogicTest : public ModuleLogicTest {
 protected:
  // The returned raw pointer is borrowed. The one reference made here is handed to the logic, so
  // the pointer is good only while the logic keeps the control.
  MaskRecordingControl* AddRecordingControl(uint16_t id, uint64_t delayMicros) {
    auto* control = new MaskRecordingControl(logic_, id);
    control->SetUpdateDelay(delayMicros);
    EXPECT_NE(logic_->AddControl(msgkit::TKControlRef(control)), nullptr);
    return control;
  }
  // A 22-byte display override record for control `id`.
  static std::vector<uint8_t> Override(uint16_t id, uint8_t low, uint8_t high, const char* l0, const char* l1,
                                      const char* l2) {
    // The id goes out as its low seven bits and then the rest: 20 becomes 20, 0 and 300 would
    // become 44, 2.
    std::vector<uint8_t> r = {uint8_t(id & 0x7F), uint8_t(id >> 7), low, high};
    for (const char* line : {l0, l1, l2}) {
      // Each line fills exactly six bytes: "AB" gets four spaces and longer text is cut, which
      // keeps the record at 4 + 3 x 6 = 22 bytes.
      const std::string padded = (std::string(line) + "      ").substr(0, 6);
      r.insert(r.end(), padded.begin(), padded.end());
    }
    return r;
  }
};

// Even with a delay of 0, requests are gathered until the flush: 0x01 and 0x04 merge into the
// single mask 0x05, and the second flush finds nothing left to output.
TEST_F(TKModuleLogicTest, RequestsBeforeTheFlushAreOutputOnceWithAllTheirBits) {
  MaskRecordingControl* control = AddRecordingControl(40, 0);
  control->RequestUpdate(0x01);
  control->RequestUpdate(0x04);
  control->RequestUpdate(0);  // no bits: no request
  EXPECT_TRUE(logic_->HasPendingUpdates());
  (void)logic_->Flush();
  EXPECT_EQ(control->masks, (std::vector<uint8_t>{0x05}));
  EXPECT_FALSE(logic_->HasPendingUpdates());
  (void)logic_->Flush();
  EXPECT_EQ(control->masks.size(), 1u);
}

TEST_F(TKModuleLogicTest, DelayedOutputWaitsForThePulseAtItsDueTime) {
  EXPECT_EQ(logic_->NextPulseTime(fakeNowMicros, 0), ~uint64_t{0});  // nothing due
  MaskRecordingControl* control = AddRecordingControl(40, 100000);
  const uint64_t due = fakeNowMicros + 100000;
  control->RequestUpdate(0x80);
  (void)logic_->Flush();
  EXPECT_TRUE(control->masks.empty());
  // The flush leaves the waiting request alone; it stays due 100,000 µs after it was made.
  EXPECT_EQ(logic_->NextPulseTime(fakeNowMicros, 0), due);
  control->RequestUpdate(0x02);  // already waiting: joins, keeps its due time
  fakeNowMicros += 60000;
  // This pulse comes 40,000 µs early. The current time decides, not the scheduled time passed
  // second, so nothing is output yet.
  logic_->OnPulse(fakeNowMicros, due);
  EXPECT_TRUE(control->masks.empty());
  fakeNowMicros = due;
  logic_->OnPulse(due, due);
  EXPECT_EQ(control->masks, (std::vector<uint8_t>{0x82}));
  EXPECT_EQ(logic_->NextPulseTime(fakeNowMicros, 0), ~uint64_t{0});
}

TEST_F(TKModuleLogicTest, NothingLeavesWhileNotLiveAndGoingLiveResendsEverything) {
  logic_->SetSelected(false);
  EXPECT_FALSE(logic_->IsLive());
  const uint8_t byte = 0x33;
  EXPECT_EQ(logic_->SendCommand(3, TestModuleLogic::kButton, 0, &byte, 1, false), -1);
  logic_->button->RequestUpdate(0x80);
  EXPECT_TRUE(logic_->Flush(true).empty());
  // A flush while not live uses up the request without sending it. The button's state still
  // reaches the module later, because going live outputs the controls again.
  EXPECT_FALSE(logic_->HasPendingUpdates());

  // Emptying the queue first makes sure that the commands checked below come from the selection.
  logic_->queued.clear();
  logic_->SetSelected(true);
  ASSERT_TRUE(logic_->IsLive());
  ASSERT_EQ(logic_->Of(2).size(), 1u);  // brightness, at once
  fakeNowMicros += 200000;              // past the LCD key's gathering time
  const std::vector<Queued> out = logic_->Flush();
  // Compares the command and control id but not the data, so the checks below prove that something
  // was resent, not what it contained.
  auto sent = [&](uint8_t command, uint16_t id) {
    for (const Queued& q : out) {
      if (q.command == command && q.controlId == id) return true;
    }
    return false;
  };
  EXPECT_TRUE(sent(3, TestModuleLogic::kButton));
  EXPECT_TRUE(sent(3, TestModuleLogic::kLCD));
  EXPECT_TRUE(sent(10, TestModuleLogic::kLCD));
  EXPECT_TRUE(sent(11, TestModuleLogic::kFader));
  EXPECT_TRUE(sent(10, TestModuleLogic::kDisplay));
}

// Level 2 would give 4 and is held at 3, so levels 1 and 2 send the same byte. The command is
// addressed to control id 1.
TEST_F(TKModuleLogicTest, BrightnessByteIsTheLevelPlusTwoWithinZeroToThree) {
  const struct {
    int32_t level;
    uint8_t byte;
  } cases[] = {{-2, 0}, {-1, 1}, {0, 2}, {1, 3}, {2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    msgkit::SetLEDBrightnessSteps(c.level);
    logic_->queued.clear();
    logic_->SendBrightness();
    ASSERT_EQ(logic_->Of(2).size(), 1u);
    EXPECT_EQ(logic_->Of(2)[0].controlId, 1);
    EXPECT_EQ(logic_->Of(2)[0].data, (std::vector<uint8_t>{c.byte}));
  }
}

TEST_F(TKModuleLogicTest, CueAssignmentsFireInPlaceOfTheKeysOwnAction) {
  // A cue record holds the key id in two 7-bit parts, the edge (0 press, 1 release), the
  // operation, a player byte if the operation has bit 0x40, the kind (0 cue, 1 subcue) and the
  // number in two 7-bit parts. Bit 0x01 of the operation makes it an update instead of a go.
  const uint16_t id = TestModuleLogic::kButton;
  // Update of cue 12 on the press, no player byte.
  Data(3, {uint8_t(id), 0, 0, 1, 0, 12, 0});
  Press(id);
  ASSERT_EQ(cues_.messages.size(), 1u);
  EXPECT_EQ(cues_.messages[0]->what, msgkit::TKModuleLogic::kCueUpdateWhat);
  EXPECT_EQ(StringField(cues_.messages[0], "!SnKy"), "default/cues/12");
  // -99999 shows here that the message has no player field, which differs from naming player 0.
  EXPECT_EQ(Int32Field(cues_.messages[0], "clplayerid"), -99999);
  EXPECT_FALSE(logic_->button->GetNormalizedValue().GetBool(false));  // no toggle
  Release(id);
  EXPECT_EQ(cues_.messages.size(), 1u);

  // Go of subcue 300 (300 = 44 + 2 x 128) on the release, player 5.
  cues_.Clear();
  Data(3, {uint8_t(id), 0, 1, 0x40, 5, 1, 44, 2});
  // Moves the clock on from the earlier press, so that debouncing does not swallow the next one.
  fakeNowMicros += 200000;
  Press(id);
  Release(id);
  // The press entry is still in place, because a record replaces just the entry for its own key
  // and edge. Message 0 is therefore the update of cue 12 and message 1 the new go.
  ASSERT_EQ(cues_.messages.size(), 2u);
  EXPECT_EQ(cues_.messages[1]->what, msgkit::TKModuleLogic::kCueGoWhat);
  EXPECT_EQ(StringField(cues_.messages[1], "!SnKy"), "default/subcues/300");
  EXPECT_EQ(Int32Field(cues_.messages[1], "clplayerid"), 5);

  // A go without a player byte names player 0; operation 2 removes the release entry;
  // a trailing partial record changes nothing.
  cues_.Clear();
  // Two whole records of seven bytes and four bytes left over. The first turns the press entry
  // from an update of cue 12 into a go of cue 7; the second is the removal.
  Data(3, {uint8_t(id), 0, 0, 0, 0, 7, 0, uint8_t(id), 0, 1, 2, 0, 0, 0, uint8_t(id), 0, 0, 1});
  EXPECT_EQ(logic_->FindCueAssignment(id, true), nullptr);
  const msgkit::CueAssignment* press = logic_->FindCueAssignment(id, false);
  ASSERT_NE(press, nullptr);
  EXPECT_FALSE(press->update);
  fakeNowMicros += 200000;
  Press(id);
  ASSERT_EQ(cues_.messages.size(), 1u);
  EXPECT_EQ(StringField(cues_.messages[0], "!SnKy"), "default/cues/7");
  EXPECT_EQ(Int32Field(cues_.messages[0], "clplayerid"), 0);

  Data(3, {});  // reset
  EXPECT_EQ(logic_->FindCueAssignment(id, false), nullptr);
}

// A record takes seven bytes, or eight when bit 0x40 announces a player byte. The second one has
// seven bytes and sets that bit, so the high part of its cue number is missing and no entry is
// made.
TEST_F(TKModuleLogicTest, ShortCueRecordsAreIgnored) {
  Data(3, {uint8_t(TestModuleLogic::kButton), 0, 0, 1, 0, 12});        // 6 bytes
  Data(3, {uint8_t(TestModuleLogic::kButton), 0, 0, 0x41, 3, 0, 12});  // player record cut short
  EXPECT_EQ(logic_->FindCueAssignment(TestModuleLogic::kButton, false), nullptr);
}

// The LED byte of an inactive button is 0x00 without an assignment and 0xFF with one, even if the
// assignment is for the release alone. Its own toggle stays off throughout.
TEST_F(TKModuleLogicTest, InactiveButtonsShowWhetherTheyHaveACueAssignmentAndTakeOnlyAssignedEdges) {
  logic_->button->SetActive(false);
  EXPECT_EQ(logic_->Flush(true).back().data, (std::vector<uint8_t>{0x00}));
  Press(TestModuleLogic::kButton);
  EXPECT_FALSE(logic_->button->GetNormalizedValue().GetBool(false));
  Data(3, {uint8_t(TestModuleLogic::kButton), 0, 1, 0, 0, 4, 0});  // a release go
  EXPECT_EQ(logic_->Flush(true).back().data, (std::vector<uint8_t>{0xFF}));
  fakeNowMicros += 200000;
  Press(TestModuleLogic::kButton);  // no press assignment: not delivered
  Release(TestModuleLogic::kButton);
  ASSERT_EQ(cues_.messages.size(), 1u);
  EXPECT_EQ(StringField(cues_.messages[0], "!SnKy"), "default/cues/4");
}

TEST_F(TKModuleLogicTest, DisplayOverridesReplaceLEDHalvesAndLines) {
  // A half is replaced when its override is below 16; 16 and 200 both mean "not given". A low half
  // given alone is used for both halves, so 5 turns 0xA7 into 0x55, while a high half of 9 given
  // alone makes it 0x97.
  const struct {
    const char* name;
    uint8_t low, high;
    uint8_t given, sent;
  } cases[] = {
      {"low half only, in both halves", 5, 200, 0xA7, 0x55},
      {"high half only, low kept", 200, 9, 0xA7, 0x97},
      {"both halves", 3, 4, 0xA7, 0x43},
      {"neither: no override", 16, 16, 0xA7, 0xA7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Hiding all three lines leaves just the LED halves in play, so the last case has nothing to
    // override and the byte passes unchanged.
    Data(4, Override(20, c.low, c.high, "######", "######", "######"));
    logic_->queued.clear();
    (void)logic_->SendCommand(3, 20, 0, &c.given, 1, false);
    ASSERT_EQ(logic_->Of(3, 20).size(), 1u);
    EXPECT_EQ(logic_->Of(3, 20)[0].data, (std::vector<uint8_t>{c.sent}));
  }

  // Lines: "######" hides a line's override, "&&&&&&" keeps the previous one.
  Data(4, Override(21, 16, 16, "HELLO", "######", "&&&&&&"));
  Data(4, Override(21, 16, 16, "&&&&&&", "AB", "&&&&&&"));
  const msgkit::DisplayOverride* entry = logic_->FindDisplayOverride(21);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->line[0].Cstr(), "HELLO ");
  EXPECT_TRUE(entry->linePresent[1]);
  EXPECT_STREQ(entry->line[2].Cstr(), "");  // kept from an override that had none
  // Two leading bytes, then six characters of two bytes each, low byte first: 2 + 6 x 2 = 14. The
  // override puts its text in place of the characters and leaves the leading bytes as given.
  const uint8_t line[14] = {0, 0, 'x', 0, 'x', 0, 'x', 0, 'x', 0, 'x', 0, 'x', 0};
  logic_->queued.clear();
  (void)logic_->SendCommand(10, 21, 0, line, 14, false);
  ASSERT_EQ(logic_->Of(10, 21).size(), 1u);
  EXPECT_EQ(logic_->Of(10, 21)[0].data,
            (std::vector<uint8_t>{0, 0, 'H', 0, 'E', 0, 'L', 0, 'L', 0, 'O', 0, ' ', 0}));
  // With neither LED half given and all lines hidden nothing is left to override, so the entry
  // itself is removed.
  Data(4, Override(21, 16, 16, "######", "######", "######"));
  EXPECT_EQ(logic_->FindDisplayOverride(21), nullptr);
}

TEST_F(TKModuleLogicTest, AnOverrideStartingWithThreeAmpersandsForcesALineSet) {
  const uint16_t id = TestModuleLogic::kLCD;
  // The digits after the ampersands are read as a number and the padding is ignored: "&&&2  "
  // gives 2 and "&&&13 " gives 13. -1 means that no line set is forced.
  Data(4, Override(id, 16, 16, "&&&2  ", "######", "######"));
  EXPECT_EQ(logic_->lcd->GetExplicitLineSet(), 2);
  fakeNowMicros += 200000;
  std::vector<Queued> out = logic_->Flush();
  bool picture = false;
  // The forced set goes out as a command 8 whose single data byte is the set number; it may stand
  // anywhere in the flushed output.
  for (const Queued& q : out) picture |= q.command == 8 && q.data == std::vector<uint8_t>{2};
  EXPECT_TRUE(picture);
  // Hiding the lines and resetting the table must both release the forced set as well, or the key
  // would stay on it after its override is gone.
  Data(4, Override(id, 16, 16, "######", "######", "######"));
  EXPECT_EQ(logic_->lcd->GetExplicitLineSet(), -1);
  Data(4, Override(id, 16, 16, "&&&13 ", "######", "######"));
  EXPECT_EQ(logic_->lcd->GetExplicitLineSet(), 13);
  Data(4, {});  // reset
  EXPECT_EQ(logic_->lcd->GetExplicitLineSet(), -1);
}

TEST_F(TKModuleLogicTest, DebounceRecordsSetOwnTimesAndAllOnesRestoresTheDefault) {
  const uint16_t id = TestModuleLogic::kButton;
  // Two id bytes are followed by the time in microseconds as five 7-bit groups, lowest first, so a
  // record has seven bytes.
  Data(8, {uint8_t(id), 0, 0, 0, 0, 0, 0});  // 0 µs: every press counts
  EXPECT_EQ(logic_->button->GetDebounceTime(), 0u);
  Press(id);
  Release(id);
  fakeNowMicros += 1000;
  Press(id);
  EXPECT_FALSE(logic_->button->GetNormalizedValue().GetBool(true));  // toggled twice
  // Four full groups and a last one of 0x0F make 4 x 7 + 4 = 32 one-bits, the value that selects
  // the default time.
  Data(8, {uint8_t(id), 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x0F});
  EXPECT_EQ(logic_->button->GetDebounceTime(), msgkit::TKDigitalLogicInputControl::kUseDefaultDebounce);
  // A short record is ignored whole: the default marker stays and 0x10 is not taken as a time.
  Data(8, {uint8_t(id), 0, 0x10, 0, 0, 0});  // one byte short
  EXPECT_EQ(logic_->button->GetDebounceTime(), msgkit::TKDigitalLogicInputControl::kUseDefaultDebounce);
}

// 0x8000 and 0xFFFE both have the top bit set, so their messages carry no player field. The delta
// is likewise left out when it is 0, as in the go for player 3.
TEST_F(TKModuleLogicTest, PlayerCommandsNameTheirPlayerUnlessItsTopBitIsSet) {
  ASSERT_EQ(logic_->SendPlayerGo(3), 0);
  ASSERT_EQ(logic_->SendPlayerMove(0x8000, -2), 0);
  ASSERT_EQ(logic_->SendPlayerStop(0xFFFE), 0);
  ASSERT_EQ(values_.messages.size(), 3u);
  EXPECT_EQ(values_.messages[0]->what, msgkit::TKModuleLogic::kPlayerGoWhat);
  EXPECT_EQ(Int32Field(values_.messages[0], "clplayerid"), 3);
  EXPECT_EQ(Int32Field(values_.messages[0], "delta"), -99999);  // only when not 0
  EXPECT_EQ(values_.messages[1]->what, msgkit::TKModuleLogic::kPlayerMoveWhat);
  EXPECT_EQ(Int32Field(values_.messages[1], "delta"), -2);
  EXPECT_EQ(Int32Field(values_.messages[1], "clplayerid"), -99999);
  EXPECT_EQ(Int32Field(values_.messages[2], "clplayerid"), -99999);
}

TEST_F(TKModuleLogicTest, TheConsoleLockLetsNoInputThrough) {
  msgkit::SetConsoleLocked(true);
  Press(TestModuleLogic::kButton);
  EXPECT_FALSE(logic_->button->GetNormalizedValue().GetBool(false));
  msgkit::SetConsoleLocked(false);
  // The press made under the lock is dropped, not held back: had it been delivered now as well,
  // the two toggles would have left the button off.
  Press(TestModuleLogic::kButton);
  EXPECT_TRUE(logic_->button->GetNormalizedValue().GetBool(false));
}

TEST_F(TKModuleLogicTest, CueCommandsWaitForTheModuleToBeLive) {
  logic_->SetSelected(false);
  EXPECT_EQ(logic_->GoCue(1, 0), -1);  // the logic's cue gateway is off
  logic_->SetSelected(true);
  EXPECT_EQ(logic_->GoCue(1, 0), 0);
  // One message in total shows that the refused go was not kept and sent on selection.
  EXPECT_EQ(cues_.messages.size(), 1u);
}

}  // namespace
