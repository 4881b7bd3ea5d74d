// TKTransporterModuleLogicTest.cpp — the transport module's controls, the frame's type-2 and type-48 data and the followed player.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvCueList.h"
#include "db/OrvLogEntry.h"
#include "tkd/ModuleLogicTestSupport.h"
#include "tkd/TKPageGroup.h"
#include "tkd/TKTransporterControls.h"
#include "tkd/TKTransporterModuleLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace msgkit;
namespace cp = msgkit::component;
using tktest::Queued;

// A 24-byte recall record.
std::vector<uint8_t> Recall(uint8_t key, uint16_t number, uint8_t kind, uint8_t a, uint8_t b, const char* name) {
  // The cue number travels as two 7-bit halves, low half first: 300 is 2 * 128 + 44 and becomes
  // the bytes 44, 2, while 0x3FFF becomes 127, 127. Bits above the fourteenth are masked away, so
  // numbers over 16383 do not survive.
  std::vector<uint8_t> r = {key, uint8_t(number & 0x7F), uint8_t((number >> 7) & 0x7F), kind, a, b};
  r.resize(24, 0);
  // Six header bytes leave 18 for the name in a 24-byte record. The resize before this has already
  // zeroed them, so a short name ends in zeros, but a name of 18 characters or more fills the
  // field with no terminator.
  memcpy(r.data() + 6, name, std::min<size_t>(strlen(name), 18));
  return r;
}

// A 48-byte settings record with a zero label address.
std::vector<uint8_t> Settings(uint8_t offset, uint8_t group, bool stopAll, bool numbers) {
  // Zero filling comes first because the lines below set just part of the record: four header
  // bytes, the two addresses at 4 and 20, and the flag in the last byte. Bytes between the second
  // address and 47 keep their zeros.
  std::vector<uint8_t> r(48, 0);
  r[0] = 125;
  r[1] = offset;
  r[2] = group;
  r[3] = stopAll ? 1 : 0;
  tktest::PutFrameAddress(r.data() + 4, ControlPointAddress());
  tktest::PutFrameAddress(r.data() + 20, ControlPointAddress());
  r[47] = numbers ? 1 : 0;
  return r;
}

// Parts are appended in the order given, which matters because the parser reads records in
// sequence. Type-2 data needs one leading byte before its first record, hence the {0} that opens
// most calls; the fader test passes {5} there and then pages the strip with group 5.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Fixture for the module without a view of the show. The base supplies the logic, the fake servers
// and the Data, Input and Flush helpers; this class adds a way to change the mixer configuration
// and one to read back a single LED.
class TKTransporterTest : public tktest::ConsoleLogicTest<TKTransporterModuleLogic, kTKModuleTypeTransporter> {
 protected:
  // The mixer configuration with players 0..count-1 (none when count is 0) and frames
  // 0..frames-1.
  void SetPlayers(int16_t count, int16_t frames = 0) {
    // A fresh Config replaces the earlier one completely, so a player or frame range from a
    // previous call cannot linger. A count of 4 maps players 0..3; a count of 0 leaves the mapping
    // out instead of building the range 0..-1.
    ConfigRef config(new Config());
    if (count > 0) {
      ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(cp::kAutomation), IndexRangeSet(IndexRange(0, int16_t(count - 1)))), 0);
    }
    if (frames > 0) {
      ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(cp::kFrame), IndexRangeSet(IndexRange(0, int16_t(frames - 1)))), 0);
    }
    SetConfig(config);
  }
  // The last LED byte queued for `id` after a flush, -1 when none.
  int32_t FlushedLED(uint16_t id) {
    // Later bytes overwrite earlier ones, so the result is the state the key ends in after several
    // changes. A result of -1 means that this flush held no LED byte for the key, which is
    // different from 0, an LED sent as dark.
    int32_t led = -1;
    for (const Queued& q : Flush()) {
      if (q.command == 3 && q.controlId == id && !q.data.empty()) led = q.data[0];
    }
    return led;
  }
};

TEST_F(TKTransporterTest, ControlMapHasEveryIdWithItsClass) {
  using namespace transport;
  // Keys are grouped in fours: k / 4 gives the column, so keys 0 to 3 share switch 0 and keys 4 to
  // 7 share switch 1.
  for (int32_t k = 0; k < kNumRecallKeys; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NE(Control<RecallCueLCDButton>(RecallKeyId(k)), nullptr);
    auto* update = Control<UpdateEnableLEDButton>(UpdateKeyId(k));
    ASSERT_NE(update, nullptr);
    EXPECT_FALSE(update->IsColumnOn());  // column switches start off until the frame or a press
    EXPECT_NE(Control<TKLEDButtonControl>(ColumnSwitchId(k / 4)), nullptr);
    // The negative check tells the column switch apart from the update keys it governs. The LED
    // check before it could not, as a cast also succeeds for a class derived from the one asked
    // for.
    EXPECT_EQ(Control<UpdateEnableLEDButton>(ColumnSwitchId(k / 4)), nullptr);
  }
  // Ids are not consecutive over the sixteen keys. The value here and 0xC08 for key 6, checked in
  // a later test, both fit 0xC01 + k + k / 4: 1 + 15 + 3 is 0x13 and 1 + 6 + 1 is 8.
  EXPECT_EQ(UpdateKeyId(15), 0xC13);
  EXPECT_EQ(RecallKeyId(15), 0xC23);
  struct Expected {
    uint16_t id;
    // A plain function pointer is enough because the lambdas in the table capture nothing; one
    // with a capture would not convert.
    bool (*isClass)(TKControl*);
  };
  // A missing control fails these checks too, since dynamic_cast of a null pointer gives null. A
  // derived class passes, so the table proves a minimum class for an id and not the exact one.
  auto led = [](TKControl* c) { return dynamic_cast<TKLEDButtonControl*>(c) != nullptr; };
  auto transportKey = [](TKControl* c) { return dynamic_cast<TransportButton*>(c) != nullptr; };
  const Expected table[] = {
      {kSystemMute, led},
      {kSystemAuxMute, led},
      {kLock, [](TKControl* c) { return dynamic_cast<LockConsoleButton*>(c) != nullptr; }},
      {kBrighter, [](TKControl* c) { return dynamic_cast<BrightnessButton*>(c) != nullptr; }},
      {kDarker, [](TKControl* c) { return dynamic_cast<BrightnessButton*>(c) != nullptr; }},
      {kLog, led},
      {0xE06, led},
      {0xE07, led},
      {kTrackFromTop, led},
      {kEncoder, [](TKControl* c) { return dynamic_cast<TKEncoderControl*>(c) != nullptr; }},
      {kTransportMode, led},
      {kBrowseMode, led},
      {kStop, transportKey},
      {kTop, transportKey},
      {kPrevious, transportKey},
      {kNext, transportKey},
      {kGo, transportKey},
      {kFaderLabel, [](TKControl* c) { return dynamic_cast<TKLCDButtonControl*>(c) != nullptr; }},
      {0xE12, led},
      {kFader, [](TKControl* c) { return dynamic_cast<TKFaderControl*>(c) != nullptr; }},
      {kActiveDisplay, [](TKControl* c) { return dynamic_cast<TimeCodeTextDisplayControl*>(c) != nullptr; }},
      {kStandbyDisplay, [](TKControl* c) { return dynamic_cast<TimeCodeTextDisplayControl*>(c) != nullptr; }},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.id);
    EXPECT_TRUE(e.isClass(logic_->GetControl(e.id)));
  }
  // Transport keys: LED bytes from their nibbles.
  EXPECT_EQ(Control<TransportButton>(kStop)->GetOffColour(), 0x33);
  EXPECT_EQ(Control<TransportButton>(kTop)->GetOnColour(), 0xFF);
  EXPECT_EQ(Control<TransportButton>(kGo)->GetOffColour(), 0xCC);
  EXPECT_STREQ(logic_->GetModuleTypeName(), "transporter");
}

TEST_F(TKTransporterTest, WhileLockedOnlyTheLockKeyGetsThrough) {
  // The lock is set directly here, not through the key, so the first press further down has to be
  // the one that opens the console.
  SetConsoleLocked(true);
  for (uint16_t id : {transport::kStop, transport::kGo, transport::RecallKeyId(0), transport::kEncoder}) {
    EXPECT_FALSE(logic_->IsInputAllowed(id)) << id;
  }
  EXPECT_TRUE(logic_->IsInputAllowed(transport::kLock));
  Input(3, transport::kLock, {1});  // unlocks
  EXPECT_FALSE(IsConsoleLocked());
  EXPECT_TRUE(logic_->IsInputAllowed(transport::kStop));
  EXPECT_EQ(FlushedLED(transport::kLock), 0);
  Input(3, transport::kLock, {0});
  // One simulated second passes between the release and the next press, so the two presses of the
  // lock key do not carry the same time.
  tktest::fakeNowMicros += 1000000;
  Input(3, transport::kLock, {1});  // locks again; its LED goes out unmapped
  EXPECT_TRUE(IsConsoleLocked());
  EXPECT_EQ(FlushedLED(transport::kLock), 255);
}

TEST_F(TKTransporterTest, RecallColourTakesTheOtherNibbleWhenOneIsOutOfRange) {
  struct Case {
    uint8_t a, b, expected;
  };
  for (const Case& c : {Case{20, 5, 0x55}, Case{3, 20, 0x33}, Case{20, 20, 0xCC}, Case{1, 2, 0x21}, Case{16, 15, 0xFF}}) {
    // The first value is the low nibble and the second the high one: 1 and 2 give 0x21. Values
    // from 16 up are out of range and are replaced by the other value, so 16 and 15 give 0xFF;
    // with both out of range the colour falls back to 0xCC.
    EXPECT_EQ(RecallColour(c.a, c.b), c.expected) << int(c.a) << "/" << int(c.b);
  }
}

TEST_F(TKTransporterTest, RecallRecordsSetTheirKeysAndUpdateKeys) {
  Data(2, Join({{0}, Recall(0, 5, 0, 3, 20, "Intro"), Recall(6, 0x3FFF, 1, 1, 2, ""), Recall(7, 9, 2, 1, 1, "x"),
                Recall(20, 1, 0, 1, 1, "none")}));
  auto* key0 = Control<RecallCueLCDButton>(transport::RecallKeyId(0));
  EXPECT_EQ(key0->GetCueNumber(), 5);
  EXPECT_FALSE(key0->IsSubcue());
  EXPECT_STREQ(key0->GetName().Cstr(), "Intro");
  // The record carried 3 and 20 as its colours. 20 does not fit a nibble, so 3 is used for both
  // halves.
  EXPECT_EQ(key0->GetOnColour(), 0x33);
  EXPECT_TRUE(key0->IsWantedActive());
  EXPECT_TRUE(logic_->GetControl(transport::UpdateKeyId(0))->IsWantedActive());
  // 0x3FFF: the number shows, the update key stays dark.
  auto* key6 = Control<RecallCueLCDButton>(transport::RecallKeyId(6));
  // Both number bytes of this record are 127, and 127 * 128 + 127 is 16383, the largest number the
  // two halves can hold.
  EXPECT_EQ(key6->GetCueNumber(), 16383);
  EXPECT_TRUE(key6->IsSubcue());
  EXPECT_FALSE(logic_->GetControl(transport::UpdateKeyId(6))->IsWantedActive());
  // Ties the key index to the literal id, so an error in UpdateKeyId that this test would
  // otherwise share with the logic shows up.
  EXPECT_EQ(logic_->GetControl(transport::UpdateKeyId(6)), logic_->GetControl(0xC08));
  // Kind 2: not lit.
  EXPECT_FALSE(Control<RecallCueLCDButton>(transport::RecallKeyId(7))->IsWantedActive());
  // Untouched keys stay without a cue.
  EXPECT_EQ(Control<RecallCueLCDButton>(transport::RecallKeyId(1))->GetCueNumber(), -1);
}

TEST_F(TKTransporterTest, TypeTwoReadsOnlyWholeRecords) {
  // A fader record is 33 bytes: the type byte 127, the base address from byte 1 and the offset
  // address from byte 17. The offset stays zero here because this test asks just whether the
  // record is found.
  std::vector<uint8_t> fader = {127};
  fader.resize(33, 0);
  tktest::PutFrameAddress(fader.data() + 1, ControlPointAddress(cp::kInput, cp::kLevel, 3));
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    // Found and used are separate results: a settings record that is one byte short is recognised
    // by its type but its fields are not taken, so the configuration keeps its defaults.
    bool settingsFound, settingsUsed, faderFound;
    int32_t recallKey0;
  };
  // The vector is taken by value, so the caller's record stays whole. It must not be empty, as
  // pop_back on an empty vector is undefined.
  auto cut = [](std::vector<uint8_t> v) {
    v.pop_back();
    return v;
  };
  const std::vector<uint8_t> shortSettings = cut(Settings(2, 9, false, false));
  // Lengths include the leading byte, so 24 bytes hold 23 bytes of record and one recall needs 25.
  // A settings record ends the reading: the recall placed behind it is not reported. The block of
  // 0x90 is exactly as long as a recall record, which shows that an unknown type stops the parser
  // even where skipping 24 bytes would reach a good record.
  const Case cases[] = {
      {"empty", {}, false, false, false, -1},
      {"24 bytes", std::vector<uint8_t>(24, 0), false, false, false, -1},
      {"one recall", Join({{0}, Recall(0, 7, 0, 1, 1, "")}), false, false, false, 7},
      {"recall cut", Join({{0}, cut(Recall(0, 7, 0, 1, 1, ""))}),
       false, false, false, -1},
      {"fader cut", Join({{0}, cut(fader)}), false, false, false, -1},
      {"fader", Join({{0}, fader}), false, false, true, -1},
      {"short settings", Join({{0}, shortSettings}), true, false, false, -1},
      {"settings then recall", Join({{0}, Settings(1, 9, false, false), Recall(0, 7, 0, 1, 1, "")}), true, true, false,
       -1},
      {"unknown type stops", Join({{0}, std::vector<uint8_t>(24, 0x90), Recall(0, 7, 0, 1, 1, "")}), false, false, false,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new configuration for each case, so the defaults checked below cannot be values left
    // behind by the case before.
    TransportConfiguration config;
    int32_t key0 = -1;
    // The parser hands each recall record to a plain callback with an untyped context pointer. The
    // lambda therefore captures nothing and writes through the pointer; key0 keeps its -1 if no
    // record for key 0 is delivered.
    ParseTransportData(
        c.data.empty() ? nullptr : c.data.data(), uint32_t(c.data.size()), config,
        [](const RecallRecord& r, void* out) {
          if (r.key == 0) *static_cast<int32_t*>(out) = r.number;
        },
        &key0);
    EXPECT_EQ(config.settingsFound, c.settingsFound);
    EXPECT_EQ(config.settingsUsed, c.settingsUsed);
    EXPECT_EQ(config.faderFound, c.faderFound);
    EXPECT_EQ(key0, c.recallKey0);
    if (!c.settingsUsed) {
      EXPECT_EQ(config.pageGroup, 126);
      EXPECT_TRUE(config.showEntryNumbers);
      EXPECT_EQ(config.labelAddress, ControlPointAddress(cp::kSystem, cp::kMute));
      EXPECT_STREQ(config.labelText.Cstr(), " MUTE ");
    } else {
      EXPECT_EQ(config.pageGroup, 9);
      EXPECT_FALSE(config.stopAll);
      EXPECT_FALSE(config.showEntryNumbers);
      // The record held a zero label address, and the parser reports that through a flag of its
      // own.
      EXPECT_TRUE(config.labelAddressZero);
    }
  }
}

TEST_F(TKTransporterTest, SettingsChooseThePlayerWhenTheConfigurationHasIt) {
  EXPECT_EQ(logic_->GetFollowedPlayer(), -1);  // before any type-2 data
  EXPECT_FALSE(logic_->GetControl(transport::kBrowseMode)->IsWantedActive());
  // The group gets its page before any settings name it, so the logic has to read the current page
  // when it joins the group and cannot rely on a later change.
  StepPageGroup(9, PageIndexOffsets(1, 0, 0), PageIndexOffsets(), 0);
  struct Case {
    int16_t players;
    int16_t expected;
  };
  // The followed player is the settings offset plus the page, here 2 + 1 = 3. Four players are
  // 0..3 and include it, three are 0..2 and do not. The last case follows a configuration without
  // players and shows that the player comes back.
  for (const Case& c : {Case{4, 3}, Case{3, -1}, Case{0, -1}, Case{8, 3}}) {
    SCOPED_TRACE(c.players);
    SetPlayers(c.players);
    Data(2, Join({{0}, Settings(2, 9, true, true)}));
    EXPECT_EQ(logic_->GetPage(), 1);
    EXPECT_EQ(logic_->GetFollowedPlayer(), c.expected);
    EXPECT_EQ(logic_->GetControl(transport::kTransportMode)->IsWantedActive(), c.expected >= 0);
    EXPECT_EQ(logic_->GetControl(transport::kBrowseMode)->IsWantedActive(), c.expected >= 0);
    EXPECT_EQ(Control<TimeCodeTextDisplayControl>(transport::kActiveDisplay)->GetPlayer(), c.expected);
  }
  // A page change moves the player; a new configuration without it drops it.
  StepPageGroup(9, PageIndexOffsets(0, 0, 0), PageIndexOffsets(), 0);
  // Offset 2 plus page 0; the page change alone is enough, with no new type-2 data.
  EXPECT_EQ(logic_->GetFollowedPlayer(), 2);
  SetPlayers(2);
  // Two players are 0 and 1, so player 2 is gone. The logic drops to -1 and does not pick a
  // neighbour.
  EXPECT_EQ(logic_->GetFollowedPlayer(), -1);
  // Without settings the logic pages with group 126.
  Data(2, std::vector<uint8_t>(24, 0));
  EXPECT_EQ(logic_->GetPageGroup(), 126);
}

TEST_F(TKTransporterTest, TypeFortyEightSetsColumnSwitchesAndTheirUpdateKeysFollow) {
  Data(2, Join({{0}, Recall(0, 1, 0, 1, 1, ""), Recall(8, 1, 0, 1, 1, ""), Recall(4, 1, 0, 1, 1, "")}));
  // Byte n belongs to column n and any nonzero value tested switches it on. After {0, 2, 0, 5}
  // columns 1 and 3 are on and 0 and 2 off, which keys 0 and 4 show, being in columns 0 and 1.
  Data(48, {1, 1, 1, 1});
  Data(48, {0, 2, 0, 5});
  EXPECT_FALSE(Control<UpdateEnableLEDButton>(transport::UpdateKeyId(0))->IsColumnOn());
  EXPECT_TRUE(Control<UpdateEnableLEDButton>(transport::UpdateKeyId(4))->IsColumnOn());
  EXPECT_EQ(FlushedLED(transport::UpdateKeyId(0)), 0);
  // Two messages in a row turn column 2 on and off again, so key 8 shows that the later one
  // counts, while column 0 is on in both.
  Data(48, {1, 2, 1, 5});
  Data(48, {1, 2, 0, 5});
  EXPECT_TRUE(Control<UpdateEnableLEDButton>(transport::UpdateKeyId(0))->IsColumnOn());
  EXPECT_FALSE(Control<UpdateEnableLEDButton>(transport::UpdateKeyId(8))->IsColumnOn());
  EXPECT_TRUE(Control<UpdateEnableLEDButton>(transport::UpdateKeyId(4))->IsColumnOn());
  EXPECT_EQ(FlushedLED(transport::UpdateKeyId(0)), 255);
  Data(48, {0, 0, 0});  // too short: nothing
  // Three bytes do not cover the four columns, so the message is dropped whole; otherwise its
  // leading 0 would have switched column 0 off.
  EXPECT_TRUE(Control<UpdateEnableLEDButton>(transport::UpdateKeyId(0))->IsColumnOn());
  // A press of the column switch toggles it and its update keys follow.
  Input(3, transport::ColumnSwitchId(0), {1});
  EXPECT_FALSE(Control<UpdateEnableLEDButton>(transport::UpdateKeyId(0))->IsColumnOn());
  // Key 1 has no cue, yet a dark LED byte is still queued for it: a column change reaches its keys
  // whether or not they hold a cue.
  EXPECT_EQ(FlushedLED(transport::UpdateKeyId(1)), 0);
}

TEST_F(TKTransporterTest, RecallKeyLinesShowNumberAndBottomAlignedName) {
  struct Case {
    int32_t number;
    bool subcue;
    const char* name;
    std::string line0, line1, line2;  // six bytes each, zero bytes as '_'
  };
  // A line has six characters, so the prefix shrinks as the number grows: "Su #42", "S #999",
  // "S#1000", "#12345". A name is cut into pieces of six and pushed to the bottom; 20 letters make
  // four pieces, of which the last three show and the number gives way. Number -1 hides the name
  // as well.
  const Case cases[] = {
      {5, false, "", "Cue #5", "______", "______"},
      {42, true, "", "Su #42", "______", "______"},
      {999, true, "", "S #999", "______", "______"},
      {1000, true, "", "S#1000", "______", "______"},
      {12345, true, "", "#12345", "______", "______"},
      {7, false, "Seventh", "Cue #7", "Sevent", "h_____"},
      {7, false, "Intro", "Cue #7", "______", "Intro_"},
      {3, false, "abcdefghijklmnopqrst", "ghijkl", "mnopqr", "st____"},
      {-1, false, "hidden", "______", "______", "______"},
  };
  auto* key = Control<RecallCueLCDButton>(transport::RecallKeyId(2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One key serves the whole table, so number, kind and name are all set again in each round.
    key->SetCue(c.number, c.subcue);
    key->SetName(c.name);
    const std::string* expected[3] = {&c.line0, &c.line1, &c.line2};
    for (uint32_t line = 0; line < 3; ++line) {
      char text[6] = {0, 0, 0, 0, 0, 0};
      uint8_t attributes = 0;
      // Starts at a value other than the expected 0, so the check below passes only if FormatLine
      // really writes the alignment.
      int32_t alignment = 2;
      key->FormatLine(line, text, attributes, alignment);
      // The six bytes carry no terminator when a line is full, so the length is passed explicitly.
      // Zero bytes then become '_' to make padding visible and comparable.
      std::string shown(text, 6);
      for (char& ch : shown) ch = ch == 0 ? '_' : ch;
      EXPECT_EQ(shown, *expected[line]) << "line " << line;
      EXPECT_EQ(alignment, 0);
    }
  }
}

TEST_F(TKTransporterTest, BrightnessKeysStepWithinTheLimitsAndGoDarkAtThem) {
  auto* brighter = Control<BrightnessButton>(transport::kBrighter);
  auto* darker = Control<BrightnessButton>(transport::kDarker);
  // The brightness is shared state outside the logic, so the test sets its own starting point, one
  // step below the upper limit of 2.
  SetLEDBrightnessSteps(1);
  EXPECT_EQ(brighter->GetLEDColour(), 204);
  Input(3, transport::kBrighter, {1});
  EXPECT_EQ(GetLEDBrightnessSteps(), 2);
  // At the limit the key goes dark while its counterpart stays lit, as there is still room to go
  // down.
  EXPECT_EQ(brighter->GetLEDColour(), 0);
  EXPECT_EQ(darker->GetLEDColour(), 204);
  Input(3, transport::kBrighter, {0});
  tktest::fakeNowMicros += 1000000;
  Input(3, transport::kBrighter, {1});
  // The key still accepts a press at the limit, but the value does not move past 2.
  EXPECT_EQ(GetLEDBrightnessSteps(), 2);
  SetLEDBrightnessSteps(-2);
  EXPECT_EQ(darker->GetLEDColour(), 0);
}

TEST_F(TKTransporterTest, TimeCodeDisplayAppendsTheCodeOnlyWhenBothSwitchesAreOn) {
  auto* display = Control<TimeCodeTextDisplayControl>(transport::kActiveDisplay);
  // Stores the cue text on the display without going through a server; the time code is added to
  // this text when it is formatted.
  display->SetRawValue(ControlPointValue(String("Intro")), kSendFlagStoreOnly);
  display->SetPlayer(0);
  const ControlPointValue on(true);
  const ControlPointAddress systemEnable(cp::kSystem, cp::kTimeCode, cp::kEnable);
  const ControlPointAddress playerEnable(cp::kAutomation, cp::kTimeCode, cp::kEnable, 0);
  const ControlPointAddress otherPlayerEnable(cp::kAutomation, cp::kTimeCode, cp::kEnable, 1);
  // The code arrives before either switch is on and is not sent again, so the display has to keep
  // it while hidden for the later steps to show it.
  display->ControlPointValueUpdated(ControlPointAddress(cp::kTimeCode), ControlPointValue(int32_t{0x01020304}));
  EXPECT_STREQ(display->FormatValueText().Cstr(), "Intro");
  display->ControlPointValueUpdated(systemEnable, on);
  // An enable for player 1 must not count for a display that follows player 0, otherwise the next
  // line would already show the code.
  display->ControlPointValueUpdated(otherPlayerEnable, on);
  EXPECT_STREQ(display->FormatValueText().Cstr(), "Intro");
  display->ControlPointValueUpdated(playerEnable, on);
  const std::string text = display->FormatValueText().Cstr();
  // The name is padded to 20 characters and the time code part takes the other 12, beginning with
  // a space. The fixed width keeps the code in place whatever the length of the name.
  ASSERT_EQ(text.size(), 32u);
  EXPECT_EQ(text.substr(0, 20), "Intro               ");
  EXPECT_EQ(text[20], ' ');
  // A zero code hides the whole time code part even with both switches on, and the padding goes
  // with it.
  display->ControlPointValueUpdated(ControlPointAddress(cp::kTimeCode), ControlPointValue(int32_t{0}));
  EXPECT_STREQ(display->FormatValueText().Cstr(), "Intro");
  display->ControlPointValueUpdated(ControlPointAddress(cp::kTimeCode), ControlPointValue(int32_t{0x01020304}));
  display->SetPlayer(-1);  // the player switch goes with the player
  EXPECT_STREQ(display->FormatValueText().Cstr(), "Intro");
}

TEST_F(TKTransporterTest, TransportKeysSendPlayerCommandsOnlyWithAPlayer) {
  Input(3, transport::kGo, {1});
  EXPECT_TRUE(values_.messages.empty());  // no player yet
  SetPlayers(4);
  // Page 1 with settings offset 0 gives player 1, so a command that carried a fixed player 0 would
  // be noticed below.
  StepPageGroup(9, PageIndexOffsets(1, 0, 0), PageIndexOffsets(), 0);
  Data(2, Join({{0}, Settings(0, 9, false, true)}));
  ASSERT_EQ(logic_->GetFollowedPlayer(), 1);
  EXPECT_FALSE(logic_->GetControl(transport::kGo)->IsWantedActive());  // no cue list yet
  logic_->SetFollowedCueList(7);
  // Following a player is not enough for the key to be lit; it also takes a cue list.
  EXPECT_TRUE(logic_->GetControl(transport::kGo)->IsWantedActive());
  struct Case {
    uint16_t id;
    uint32_t what;
    // Int32Field gives -99999 for a field that is not in the message, so one comparison covers
    // both a wrong value and a field that should be absent.
    int32_t delta;  // -99999: no field
  };
  // TOP uses the same move message as PREVIOUS and NEXT, just with a step of minus one million in
  // place of one entry.
  const Case cases[] = {
      {transport::kStop, TKModuleLogic::kPlayerStopWhat, -99999},
      {transport::kTop, TKModuleLogic::kPlayerMoveWhat, -1000000},
      {transport::kPrevious, TKModuleLogic::kPlayerMoveWhat, -1},
      {transport::kNext, TKModuleLogic::kPlayerMoveWhat, 1},
      {transport::kGo, TKModuleLogic::kPlayerGoWhat, -99999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    values_.messages.clear();
    tktest::fakeNowMicros += 1000000;
    Input(3, c.id, {1});
    Input(3, c.id, {0});  // releases send nothing
    ASSERT_EQ(values_.messages.size(), 1u);
    EXPECT_EQ(values_.messages[0]->what, c.what);
    EXPECT_EQ(tktest::Int32Field(values_.messages[0], "delta"), c.delta);
    EXPECT_EQ(tktest::Int32Field(values_.messages[0], "clplayerid"), 1);
  }
  // Stop-all: STOP is lit without a cue list and names no player.
  logic_->SetFollowedCueList(-1);
  // Without a cue list STOP is dark like the others, and the stop-all flag in the next settings is
  // what lights it again.
  EXPECT_FALSE(logic_->GetControl(transport::kStop)->IsWantedActive());
  Data(2, Join({{0}, Settings(0, 9, true, true)}));
  EXPECT_TRUE(logic_->GetControl(transport::kStop)->IsWantedActive());
  values_.messages.clear();
  tktest::fakeNowMicros += 1000000;
  Input(3, transport::kStop, {1});
  ASSERT_EQ(values_.messages.size(), 1u);
  EXPECT_EQ(tktest::Int32Field(values_.messages[0], "clplayerid"), -99999);
}

// Database nodes as the cue server sends them.
MessageRef Archive(const OrvDBObject& object) {
  // The reference to the base class lets one helper archive cues, lists, entries and log entries.
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
  // returns one.
  MessageRef message = ObtainMessageFromPool();
  EXPECT_EQ(object.SaveToMessage(*message), 0);
  return message;
}
// A comment, when given, appears in brackets behind the name on the displays, as in "Verse
// [loud]".
MessageRef CueNode(const char* name, const char* comment = "") {
  OrvCue cue;
  cue.SetName(name);
  cue.SetComment(comment);
  return Archive(cue);
}
MessageRef ListNode(const char* name) {
  OrvCueList list;
  list.SetName(name);
  return Archive(list);
}
// The node carries just the cue to play. The entry's number comes from its path and its position
// from the index updates, so a test has to send all three.
MessageRef EntryNode(int32_t cueId) {
  OrvCueEntry entry;
  entry.SetCueID(cueId);
  return Archive(entry);
}
MessageRef LogNode(uint8_t severity) { return Archive(OrvLogEntry(severity, String("x"), -1)); }

// The followed player's state: the entry id carries its list in the high half.
int32_t EntryId(int32_t list, int32_t entry) { return int32_t((uint32_t(list) << 16) | uint32_t(entry)); }

// Player 0 followed; database bursts go through the logic's own automation gateway, so
// only subscribed paths arrive.
class TKTransporterViewTest : public TKTransporterTest {
 protected:
  void SetUp() override {
    TKTransporterTest::SetUp();
    // Players and frames must be configured before the settings arrive, as the logic follows a
    // player only if the configuration has it. The two frames are what the track-from-top test
    // later waits for.
    SetPlayers(4, 2);
    StepPageGroup(9, PageIndexOffsets(0, 0, 0), PageIndexOffsets(), 0);
    Data(2, Join({{0}, Settings(0, 9, false, true)}));
    ASSERT_EQ(logic_->GetFollowedPlayer(), 0);
  }
  struct Node {
    const char* path;
    MessageRef data;  // null: removed
  };
  // Begin and done bracket the nodes into one burst. The refresh count depends on this: however
  // many nodes a burst holds, the displays are refreshed at most once, when it is done.
  void Nodes(std::initializer_list<Node> nodes) {
    BasicAutomationUpdateGateway& gateway = logic_->GetAutomationGateway();
    gateway.NodeUpdatesBegin();
    for (const Node& node : nodes) gateway.NodeDataUpdated(String(node.path), node.data);
    gateway.NodeUpdatesDone();
  }
  void Order(int32_t list, std::initializer_list<const char*> ids) {
    char path[40];
    snprintf(path, sizeof(path), "default/cuelists/%d", list);
    BasicAutomationUpdateGateway& gateway = logic_->GetAutomationGateway();
    gateway.NodeUpdatesBegin();
    // Positions count up from 0, so each id is appended to the order built so far. Calling this
    // for a list that already has an order would insert in front of the old entries.
    int32_t position = 0;
    for (const char* id : ids) gateway.IndexEntryInserted(String(path), position++, String(id));
    gateway.NodeUpdatesDone();
  }
  struct State {
    ControlPointAddress address;
    ControlPointValue value;
  };
  void Player(std::initializer_list<State> values) {
    // Values are handed over one by one and the closing call ends the batch, so several changes of
    // player state lead to one refresh.
    for (const State& v : values) logic_->ControlPointValueUpdated(v.address, v.value);
    logic_->ControlPointValueUpdatesDone();
  }
  static ControlPointAddress P(int16_t which, int16_t kind, int16_t field, int16_t player = 0) {
    return ControlPointAddress(cp::kAutomation, which, kind, field, player);
  }
  // Cues 11 Intro, 12 Verse [loud], 13 Direct; lists 7 Main and 9 Encore; list 7 has the
  // entries I100..I104 playing cues 11, 12, 13, 11, 12; player 0 plays list 7.
  void Show() {
    // The order of these steps matters. Entry nodes pass the gateway only once their list is
    // subscribed, and that happens when player 0 reports list 7. Sent before the player state,
    // I100 to I104 would be lost.
    Nodes({{"default/cues/11", CueNode("Intro")},
           {"default/cues/12", CueNode("Verse", "loud")},
           {"default/cues/13", CueNode("Direct")},
           {"default/cuelists/7", ListNode("Main")},
           {"default/cuelists/9", ListNode("Encore")}});
    Player({{P(cp::kActive, cp::kCueList, cp::kID), ControlPointValue(int32_t{7})}});
    Nodes({{"default/cuelists/7/I100", EntryNode(11)},
           {"default/cuelists/7/I101", EntryNode(12)},
           {"default/cuelists/7/I102", EntryNode(13)},
           {"default/cuelists/7/I103", EntryNode(11)},
           {"default/cuelists/7/I104", EntryNode(12)}});
    Order(7, {"I100", "I101", "I102", "I103", "I104"});
  }
  void At(int32_t active, int32_t next, int32_t size = 5, int32_t list = 7) {
    // Index and id are kept in step with the entries from Show: active 2 in list 7 gives the id 7
    // * 65536 + 102, which is I102. A next index of -1 means that there is no next entry.
    Player({{P(cp::kActive, cp::kCueEntry, cp::kIndex), ControlPointValue(active)},
            {P(cp::kNext, cp::kCueEntry, cp::kIndex), ControlPointValue(next)},
            {P(cp::kActive, cp::kCueEntry, cp::kID), ControlPointValue(EntryId(list, 100 + active))},
            {P(cp::kNext, cp::kCueEntry, cp::kID), ControlPointValue(EntryId(list, 100 + next))},
            {P(cp::kActive, cp::kCueList, cp::kSize), ControlPointValue(size)}});
  }
  std::string Text(uint16_t id) {
    return Control<TimeCodeTextDisplayControl>(id)->FormatValueText().Cstr();
  }
  std::vector<std::string> CueCalls() const { return cues_.calls; }
  bool Called(const std::string& call) const {
    return std::find(cues_.calls.begin(), cues_.calls.end(), call) != cues_.calls.end();
  }
  void Press(uint16_t id) {
    // The fake clock moves on a second before the key event, so presses made one after another in
    // a test do not share a time.
    tktest::fakeNowMicros += 1000000;
    Input(3, id, {1});
  }
  void Release(uint16_t id) {
    tktest::fakeNowMicros += 1000000;
    Input(3, id, {0});
  }
  // The last message the cue server got, unwrapped from a window request.
  MessageRef LastCueMessage() const { return cues_.messages.empty() ? MessageRef() : cues_.messages.back(); }
};

TEST_F(TKTransporterViewTest, SubscribesToCuesListsTheFollowedListsEntriesAndNewLogEntries) {
  EXPECT_TRUE(Called("Subscribe default/cues/* -"));
  EXPECT_TRUE(Called("Subscribe default/cuelists/* -"));
  EXPECT_TRUE(Called("Subscribe log/* - quiet"));
  // SetUp has already caused the general subscriptions, so the record is cleared to make the calls
  // below belong to the list change alone.
  cues_.Clear();
  Player({{P(cp::kActive, cp::kCueList, cp::kID), ControlPointValue(int32_t{7})}});
  EXPECT_TRUE(Called("Subscribe default/cuelists/7/* -"));
  Player({{P(cp::kActive, cp::kCueList, cp::kID), ControlPointValue(int32_t{8})}});
  // The old list's entries are dropped when the followed list changes, otherwise nodes of both
  // lists would keep arriving.
  EXPECT_TRUE(Called("Unsubscribe default/cuelists/7/* -"));
  EXPECT_TRUE(Called("Subscribe default/cuelists/8/* -"));
  // An unset list id follows list 0.
  Player({{P(cp::kActive, cp::kCueList, cp::kID), ControlPointValue()}});
  EXPECT_EQ(logic_->GetFollowedCueList(), 0);
  // Another player's state is not ours.
  Player({{P(cp::kActive, cp::kCueList, cp::kID, 1), ControlPointValue(int32_t{5})}});
  EXPECT_EQ(logic_->GetFollowedCueList(), 0);
  // The log subscription goes with the cue server's connection and comes back quietly;
  // a pending track from top is forgotten.
  logic_->SetButtonValue(transport::kTrackFromTop, true);
  cues_.SetConnected(false);
  EXPECT_FALSE(logic_->GetControlBoolValue(transport::kTrackFromTop));
  cues_.Clear();
  cues_.SetConnected(true);
  EXPECT_TRUE(Called("Subscribe log/* - quiet"));
}

TEST_F(TKTransporterViewTest, DisplaysShowTheActiveAndStandbyCuesOfTheFollowedList) {
  Show();
  struct Case {
    const char* name;
    int32_t active, next, nextList;
    bool numbers;
    const char* activeText;
    const char* standbyText;
  };
  // Numbers and cues come from the position in the list's order: position 3 is I103, which plays
  // cue 11, Intro. The id of the next entry matters for its list half: with list 9 there the
  // standby display stays empty, although position 3 exists in list 7.
  const Case cases[] = {
      {"numbers on", 0, 1, 7, true, "#0: Intro", "#1: Verse [loud]"},
      {"numbers off", 3, 4, 7, false, "Intro", "Verse [loud]"},
      {"no next entry", 3, -1, 7, true, "#3: Intro", ""},
      {"next entry of another list", 2, 3, 9, true, "#2: Direct", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data(2, Join({{0}, Settings(0, 9, false, c.numbers)}));
    At(c.active, c.next);
    // Overrides the id that At just sent, with 0 as the entry half. The standby text still comes
    // out right, so it is found by index and not by this half.
    Player({{P(cp::kNext, cp::kCueEntry, cp::kID), ControlPointValue(EntryId(c.nextList, 0))}});
    EXPECT_EQ(Text(transport::kActiveDisplay), c.activeText);
    EXPECT_EQ(Text(transport::kStandbyDisplay), c.standbyText);
  }
  // A cue recalled directly has no entry: its label without a number.
  Player({{P(cp::kActive, cp::kCueEntry, cp::kIndex), ControlPointValue(int32_t{-1})},
          {P(cp::kActive, cp::kCue, cp::kID), ControlPointValue(int32_t{13})}});
  EXPECT_EQ(Text(transport::kActiveDisplay), "Direct");
  // Renaming the active cue shows at once; removing it empties the display.
  Nodes({{"default/cues/13", CueNode("Finale")}});
  EXPECT_EQ(Text(transport::kActiveDisplay), "Finale");
  Nodes({{"default/cues/13", MessageRef()}});
  EXPECT_EQ(Text(transport::kActiveDisplay), "");
  // Without a player both displays are empty.
  SetPlayers(0);
  EXPECT_EQ(logic_->GetFollowedCueList(), -1);
  EXPECT_EQ(Text(transport::kActiveDisplay), "");
  EXPECT_FALSE(logic_->GetControl(transport::kActiveDisplay)->IsWantedActive());
}

TEST_F(TKTransporterViewTest, OneRefreshPerBurstAndOnlyForWhatIsShown) {
  Show();
  At(0, 1);
  struct Case {
    const char* name;
    std::function<void()> burst;
    uint64_t refreshes;
  };
  // Cases build on each other. I101 is the standby entry when it is changed to cue 13, and the
  // player state case then makes it the active one. A write to I1 refreshes although no list
  // position holds it, because its number equals the active position.
  const Case cases[] = {
      {"many nodes", [&] {
         Nodes({{"default/cues/12", CueNode("Verse 2")}, {"default/cues/11", CueNode("Intro 2")},
                {"default/cuelists/9", ListNode("Encore 2")}});
       }, 1},
      {"a cue that is neither active nor standby", [&] { Nodes({{"default/cues/13", CueNode("Other")}}); }, 0},
      {"the standby entry", [&] { Nodes({{"default/cuelists/7/I101", EntryNode(13)}}); }, 1},
      {"another entry", [&] { Nodes({{"default/cuelists/7/I104", EntryNode(13)}}); }, 0},
      {"an entry of another list", [&] { Nodes({{"default/cuelists/9/I101", EntryNode(11)}}); }, 0},
      {"player state", [&] { At(1, 2); }, 1},
      {"the entry numbered as the active position", [&] { Nodes({{"default/cuelists/7/I1", EntryNode(12)}}); }, 1},
      {"a node nobody shows", [&] { Nodes({{"default/other/1", CueNode("x")}}); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter runs on for the life of the logic, so a case is judged by the difference.
    const uint64_t before = logic_->GetDisplayRefreshCount();
    c.burst();
    EXPECT_EQ(logic_->GetDisplayRefreshCount() - before, c.refreshes);
  }
  EXPECT_EQ(Text(transport::kActiveDisplay), "#1: Other");  // I101 now plays cue 13
  // Five entries from Show plus I1. The I101 of list 9 is not among them, since that list's
  // entries are not subscribed.
  EXPECT_EQ(logic_->GetNumEntries(), 6u);
}

TEST_F(TKTransporterViewTest, NodesThatDoNotReadLeaveNoCopy) {
  Show();
  At(0, 1);
  MessageRef wrongKind = ListNode("not a cue");
  // Both nodes replace good copies with a kind that does not fit their path. The old copies must
  // go too: cues fall from three to two, and the displays empty instead of showing outdated names.
  Nodes({{"default/cues/11", wrongKind}, {"default/cuelists/7/I101", CueNode("not an entry")}});
  EXPECT_EQ(logic_->GetNumCues(), 2u);
  EXPECT_EQ(Text(transport::kActiveDisplay), "");
  EXPECT_EQ(Text(transport::kStandbyDisplay), "");
  // A key that is not a number reads as 0, as the server's own tools read it.
  Nodes({{"default/cues/x", CueNode("zero")}});
  // The key "x" becomes cue 0, which is new, so the count rises from two to three.
  EXPECT_EQ(logic_->GetNumCues(), 3u);
}

TEST_F(TKTransporterViewTest, EntryOrderFollowsTheIndexUpdates) {
  Show();
  BasicAutomationUpdateGateway& gateway = logic_->GetAutomationGateway();
  const String list("default/cuelists/7");
  gateway.IndexEntryInserted(list, 1, String("X9"));    // not an entry: ignored
  gateway.IndexEntryInserted(list, 99, String("I200"));  // past the end: refused
  gateway.IndexEntryInserted(list, 0, String("I105"));
  // The order is 105, 100, 101, 102, 103, 104 at this point, so I101 stands at position 2. The
  // next removal names a position far past the end and must change nothing.
  gateway.IndexEntryRemoved(list, 2, String("I101"));
  gateway.IndexEntryRemoved(list, 40, String("I1"));
  gateway.IndexEntryInserted(String("default/cues/7"), 0, String("I1"));  // not a list
  // An assertion, because the pointer is dereferenced right after and a null would end the whole
  // test program.
  ASSERT_NE(logic_->GetEntryOrder(7), nullptr);
  EXPECT_EQ(*logic_->GetEntryOrder(7), (std::vector<int32_t>{105, 100, 102, 103, 104}));
  gateway.IndexCleared(list);
  // A cleared index leaves the list known with an empty order, not a null pointer.
  EXPECT_TRUE(logic_->GetEntryOrder(7)->empty());
  EXPECT_EQ(CueListIdFromPath(String("default/cuelists/12/I3")), 12);
  EXPECT_EQ(CueListIdFromPath(String("default/cues/12")), -1);
}

TEST_F(TKTransporterViewTest, TransportKeysShowWhetherTheyCanAct) {
  Show();
  struct Case {
    int32_t active;
    bool top, previous, next, go;
  };
  // The list has five entries. At 0 nothing lies before the active one, so TOP and PREVIOUS are
  // off. At 4, the last one, NEXT is off but GO stays on. Position 7 is past the end and turns GO
  // off as well.
  for (const Case& c : {Case{0, false, false, true, true}, Case{2, true, true, true, true},
                        Case{4, true, true, false, true}, Case{7, true, true, false, false}}) {
    SCOPED_TRACE(c.active);
    At(c.active, c.active + 1);
    EXPECT_EQ(logic_->GetControlBoolValue(transport::kTop), c.top);
    EXPECT_EQ(logic_->GetControlBoolValue(transport::kPrevious), c.previous);
    EXPECT_EQ(logic_->GetControlBoolValue(transport::kNext), c.next);
    EXPECT_EQ(logic_->GetControlBoolValue(transport::kGo), c.go);
    EXPECT_EQ(FlushedLED(transport::kNext), c.next ? 0xFF : 0);
  }
  // NEXT at the end of the list still sends when pressed.
  At(4, 5);
  // The dark LED is a hint for the operator and does not block the key; the command goes out for
  // player 0 with a step of 1.
  values_.messages.clear();
  Press(transport::kNext);
  ASSERT_EQ(values_.messages.size(), 1u);
  EXPECT_EQ(tktest::Int32Field(values_.messages[0], "delta"), 1);
  EXPECT_EQ(tktest::Int32Field(values_.messages[0], "clplayerid"), 0);
}

TEST_F(TKTransporterViewTest, TheGoKeyShowsTheTimeLeftWhileAStepRuns) {
  auto* go = Control<TransportButton>(transport::kGo);
  EXPECT_EQ(go->GetShownPicture(), 1);
  Player({{P(cp::kActive, cp::kDuration, 0, 0), ControlPointValue(int32_t{42})}});
  // With a duration running there is no picture, which leaves room for the seconds as text; back
  // at rest, picture 1 returns.
  EXPECT_EQ(go->GetShownPicture(), -1);
  char text[6] = {};
  uint8_t attributes = 0;
  int32_t alignment = 0;
  go->FormatLine(1, text, attributes, alignment);
  // Compares two characters because the line buffer is a six-byte field and not a terminated
  // string.
  EXPECT_EQ(std::string(text, 2), "42");
  EXPECT_EQ(alignment, kLineAlignCentre);
  // Two values end the countdown: zero and a value that is not an integer. The duration is set to
  // 42 before each, so both start from a running step and the second cannot pass on the result of
  // the first.
  for (const ControlPointValue& v : {ControlPointValue(int32_t{0}), ControlPointValue(String("5"))}) {
    Player({{P(cp::kActive, cp::kDuration, 0, 0), ControlPointValue(int32_t{42})}});
    Player({{P(cp::kActive, cp::kDuration, 0, 0), v}});
    EXPECT_EQ(go->GetShownPicture(), 1);
  }
}

TEST_F(TKTransporterViewTest, BrowsingChoosesAnotherCueListForThePlayer) {
  Show();
  auto* encoder = Control<TKEncoderControl>(transport::kEncoder);
  Press(transport::kBrowseMode);
  EXPECT_TRUE(logic_->IsBrowsing());
  EXPECT_EQ(logic_->GetBrowsePosition(), 0);  // list 7 is the first of 7, 9
  // The player index is 0 but the display counts from 1. ACTIVE marks the list the player is
  // already on; for another list the same width is filled with blanks.
  EXPECT_EQ(Text(transport::kStandbyDisplay), "P1 ACTIVE: #7: Main");
  EXPECT_TRUE(logic_->GetControlBoolValue(transport::kBrowseMode));
  EXPECT_FALSE(logic_->GetControlBoolValue(transport::kTransportMode));
  values_.messages.clear();
  // A turn of 5 from position 0 stops at 1, the last of the two lists, and the turn of -3 below
  // stops at 0. Browsing clamps at the ends and does not wrap round.
  logic_->ButtonEvent(kButtonEventTurn, 5, encoder);
  EXPECT_EQ(logic_->GetBrowsePosition(), 1);
  EXPECT_EQ(Text(transport::kStandbyDisplay), "P1         #9: Encore");
  logic_->ButtonEvent(kButtonEventTurn, -3, encoder);
  EXPECT_EQ(logic_->GetBrowsePosition(), 0);
  EXPECT_TRUE(values_.messages.empty());  // browsing moves no player
  // Goes back to list 9 so that the press has a choice different from the active list.
  logic_->ButtonEvent(kButtonEventTurn, 1, encoder);
  values_.calls.clear();
  Press(transport::kEncoder);
  // The choice is sent as a value for the player's active list id, not as a player command; the
  // press also leaves browse mode.
  const auto sets = values_.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].addresses[0], P(cp::kActive, cp::kCueList, cp::kID));
  EXPECT_EQ(sets[0].values[0], ControlPointValue(int32_t{9}));
  EXPECT_FALSE(logic_->IsBrowsing());
  EXPECT_TRUE(logic_->GetControlBoolValue(transport::kTransportMode));
  // Not browsing, the encoder moves the player.
  logic_->ButtonEvent(kButtonEventTurn, -2, encoder);
  ASSERT_EQ(values_.messages.size(), 1u);
  EXPECT_EQ(tktest::Int32Field(values_.messages[0], "delta"), -2);
  // The transport-mode key ends browsing too.
  Press(transport::kBrowseMode);
  Press(transport::kTransportMode);
  EXPECT_FALSE(logic_->IsBrowsing());
  EXPECT_TRUE(logic_->GetControlBoolValue(transport::kTransportMode));
}

TEST_F(TKTransporterViewTest, BrowsingWithoutCueListsShowsOnlyThePlayer) {
  Player({{P(cp::kActive, cp::kCueList, cp::kID), ControlPointValue(int32_t{7})}});
  Press(transport::kBrowseMode);
  EXPECT_EQ(Text(transport::kStandbyDisplay), "P1         ");
  logic_->ButtonEvent(kButtonEventTurn, 2, Control<TKEncoderControl>(transport::kEncoder));
  // With no lists there is no valid position, so the turn leaves it at -1, and the encoder press
  // that follows must not send a list.
  EXPECT_EQ(logic_->GetBrowsePosition(), -1);
  values_.calls.clear();
  Press(transport::kEncoder);
  EXPECT_TRUE(values_.CallsOf("Set").empty());
  // With no list followed either, nothing is the active list.
  Player({{P(cp::kActive, cp::kCueList, cp::kID), ControlPointValue(int32_t{-1})}});
  Press(transport::kBrowseMode);
  // Position and followed list are both -1 here. Comparing the two without checking for -1 would
  // wrongly show ACTIVE.
  EXPECT_EQ(Text(transport::kStandbyDisplay), "P1         ");
}

TEST_F(TKTransporterViewTest, RecallAndUpdateKeysSendTheirCues) {
  // The recalls stand in front of the settings because the parser reads nothing behind a settings
  // record. Key 0 lies in column 0 and key 5 in column 1.
  Data(2, Join({{0}, Recall(0, 5, 0, 1, 1, ""), Recall(5, 42, 1, 1, 1, ""), Settings(0, 9, false, true)}));
  cues_.Clear();
  Press(transport::RecallKeyId(0));
  Press(transport::RecallKeyId(5));
  Press(transport::RecallKeyId(1));  // empty: nothing
  ASSERT_EQ(cues_.messages.size(), 2u);
  EXPECT_EQ(cues_.messages[0]->what, TKModuleLogic::kCueGoWhat);
  EXPECT_EQ(tktest::StringField(cues_.messages[0], "!SnKy"), "default/cues/5");
  EXPECT_EQ(tktest::Int32Field(cues_.messages[0], "clplayerid"), 0);
  // Kind 1 in the recall record makes the key a subcue, which changes the path from default/cues
  // to default/subcues.
  EXPECT_EQ(tktest::StringField(cues_.messages[1], "!SnKy"), "default/subcues/42");
  // Update keys act on release, only with their column switched on and a cue on the key.
  const uint16_t update0 = transport::UpdateKeyId(0);
  const uint16_t update1 = transport::UpdateKeyId(1);
  const uint16_t update5 = transport::UpdateKeyId(5);
  cues_.Clear();
  Press(update0);
  Release(update0);
  EXPECT_TRUE(cues_.messages.empty());  // column 0 off
  // Columns 0 and 1 go on, covering keys 0, 1 and 5, so key 1 stays silent for lack of a cue and
  // not because of its column.
  Data(48, {1, 1, 0, 0});
  Press(update0);
  EXPECT_TRUE(cues_.messages.empty());  // not before the release
  Release(update0);
  Press(update1);
  Release(update1);  // no cue on recall key 1
  Press(update5);
  Release(update5);
  ASSERT_EQ(cues_.messages.size(), 2u);
  EXPECT_EQ(cues_.messages[0]->what, TKModuleLogic::kCueUpdateWhat);
  EXPECT_EQ(tktest::StringField(cues_.messages[0], "!SnKy"), "default/cues/5");
  // An update changes a stored cue and names no player, unlike the recall above.
  EXPECT_EQ(tktest::Int32Field(cues_.messages[0], "clplayerid"), -99999);
  EXPECT_EQ(tktest::StringField(cues_.messages[1], "!SnKy"), "default/subcues/42");
}

TEST_F(TKTransporterTest, RecallKeysWorkWithoutAPlayer) {
  Data(2, Join({{0}, Recall(3, 8, 0, 1, 1, "")}));
  ASSERT_EQ(logic_->GetFollowedPlayer(), -1);
  cues_.Clear();
  Input(3, transport::RecallKeyId(3), {1});
  ASSERT_EQ(cues_.messages.size(), 1u);
  // With no player followed the recall still needs a player in its message, so the id is 0 and not
  // the -1 of the followed state.
  EXPECT_EQ(tktest::Int32Field(cues_.messages[0], "clplayerid"), 0);
  EXPECT_EQ(tktest::StringField(cues_.messages[0], "!SnKy"), "default/cues/8");
}

TEST_F(TKTransporterViewTest, LogEntriesRaiseTheLogKeyUntilItIsPressed) {
  const msgkit::IPAliasTable aliases;
  const char all[13] = "255255255255";
  // The array has 13 elements to hold the literal's terminator, but only the 12 characters are
  // passed on.
  module_->HandleControlMessage(14, 0, reinterpret_cast<const uint8_t*>(all), 12, aliases);
  EXPECT_EQ(FlushedLED(transport::kLog), 0);
  struct Step {
    uint8_t severity;
    int32_t level;
    int32_t led;
  };
  // Lower numbers are more severe, and the alert level keeps the lowest seen: 4, 3, 3, 1, 1 over
  // these steps. Severity 4 leaves the level at rest, a later 4 does not lower an alert, and
  // severity 0 counts as 1.
  for (const Step& s : {Step{4, 4, 0}, Step{3, 3, 0xFF}, Step{4, 3, 0xFF}, Step{1, 1, 0x0F}, Step{0, 1, 0x0F}}) {
    SCOPED_TRACE(int(s.severity));
    Nodes({{"log/entry", LogNode(s.severity)}});
    EXPECT_EQ(logic_->GetLogAlertLevel(), s.level);
    EXPECT_EQ(Control<TKButtonControl>(transport::kLog)->GetLEDColour(), s.led);
    const int32_t sent = FlushedLED(transport::kLog);  // -1: unchanged, not sent again
    if (sent != -1) EXPECT_EQ(sent, s.led);
  }
  cues_.Clear();
  Press(transport::kLog);
  // A press acknowledges the alert, putting the level back to its resting value 4, so that a later
  // severity 3 raises it again.
  EXPECT_EQ(logic_->GetLogAlertLevel(), 4);
  EXPECT_EQ(FlushedLED(transport::kLog), 0);
  ASSERT_EQ(cues_.messages.size(), 1u);
  // The window request sits inside an outer message, in the field "msgs", so it has to be unpacked
  // before its code and fields can be read.
  MessageRef request;
  ASSERT_EQ(cues_.messages[0]->ReadMessage("msgs", 0, request), 0);
  EXPECT_EQ(request->what, 0x43726574u);  // 'Cret'
  EXPECT_EQ(tktest::Int32Field(request, "wintype"), 0x6F767731);  // 'ovw1'
  int8_t action = 0;
  EXPECT_EQ(request->ReadInt8("winaction", action), 0);
  EXPECT_EQ(action, 3);
}

TEST_F(TKTransporterViewTest, TrackFromTopStaysLitUntilEveryFrameReportsTheCount) {
  Show();
  At(2, 3);
  const uint16_t key = transport::kTrackFromTop;
  cues_.Clear();
  Press(key);  // from idle: only lights
  EXPECT_TRUE(logic_->GetControlBoolValue(key));
  EXPECT_TRUE(cues_.messages.empty());
  Press(key);
  ASSERT_EQ(cues_.messages.size(), 1u);
  // Keeping a reference to the request is needed for the replies below, which copy its tag so that
  // the gateway can match them.
  const MessageRef request = cues_.messages[0];
  EXPECT_EQ(request->what, 0x4375656Au);  // 'Cuej'
  EXPECT_EQ(tktest::Int32Field(request, "cuelistid"), 7);
  EXPECT_EQ(tktest::Int32Field(request, "cueentryidx"), 2);
  EXPECT_EQ(tktest::Int32Field(request, "clplayerid"), 0);
  EXPECT_TRUE(logic_->GetControlBoolValue(key));
  // The reply comes back through the gateway by the request's tag.
  auto reply = [&](std::optional<int32_t> count) {
    // The tag is what leads the reply to the logic. Leaving out the count field when none is given
    // lets the same helper build the incomplete reply of the failure cases.
    MessageRef message = ObtainMessageFromPool(0x43726581);
    String tag;
    EXPECT_EQ(request->ReadString(kPingTagField, tag), 0);
    EXPECT_EQ(message->AppendString(kPingTagField, tag), 0);
    if (count) EXPECT_EQ(message->AppendInt32("tftc", *count), 0);
    return logic_->GetAutomationGateway().HandleServerReply(message);
  };
  values_.calls.clear();
  // The reply names the count 17 to wait for. The logic then watches the track count of the two
  // configured frames, 0 and 1, in one subscription.
  EXPECT_EQ(reply(17), 0);
  const auto watches = values_.CallsOf("Subscribe");
  ASSERT_EQ(watches.size(), 1u);
  EXPECT_EQ(watches[0].addresses,
            (std::vector<ControlPointAddress>{ControlPointAddress(cp::kDSP, cp::kTrack, cp::kCount, 0),
                                              ControlPointAddress(cp::kDSP, cp::kTrack, cp::kCount, 1)}));
  const ControlPointAddress frame0(cp::kDSP, cp::kTrack, cp::kCount, 0);
  const ControlPointAddress frame1(cp::kDSP, cp::kTrack, cp::kCount, 1);
  // Frame 0 still reports 16, so the key stays lit. Frame 1 repeating its 17 must not count as a
  // second frame; the wait ends when frame 0 reaches 17 too.
  Player({{frame0, ControlPointValue(int32_t{16})}, {frame1, ControlPointValue(int32_t{17})}});
  EXPECT_TRUE(logic_->GetControlBoolValue(key));
  Player({{frame1, ControlPointValue(int32_t{17})}});
  EXPECT_TRUE(logic_->GetControlBoolValue(key));
  Player({{frame0, ControlPointValue(int32_t{17})}});
  EXPECT_FALSE(logic_->GetControlBoolValue(key));
  // The end of the wait gives up the watch and resets the count to -1, so later values for these
  // frames cannot touch the key.
  EXPECT_EQ(values_.CallsOf("Unsubscribe").size(), 1u);
  EXPECT_EQ(logic_->GetPendingTrackCount(), -1);

  // Replies that cannot be waited for end the pending state at once.
  struct Case {
    const char* name;
    std::optional<int32_t> count;
    int32_t systemType;
    int16_t frames;
    int32_t subscribeResult;
  };
  // Each case breaks a single condition and keeps the others good: the count in the reply, the
  // system type, at least one frame, and a watch the server accepts.
  const Case failures[] = {
      {"no count", std::nullopt, 1, 2, 0},
      {"system type unset", 17, 0, 2, 0},
      {"no frames", 17, 1, 0, 0},
      {"watch refused", 17, 1, 2, -1},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    SetPlayers(4, c.frames);
    values_.subscribeResult = c.subscribeResult;
    Player({{ControlPointAddress(cp::kSystem, cp::kType), ControlPointValue(c.systemType)}});
    // Lights the key directly, without presses, so no new request goes out and the replies can go
    // on using the first request's tag.
    logic_->SetButtonValue(key, true);
    EXPECT_EQ(reply(c.count), 0);
    EXPECT_FALSE(logic_->GetControlBoolValue(key));
    EXPECT_EQ(logic_->GetPendingTrackCount(), -1);
  }
  // The refusal from the last case is undone so that it does not carry on into what follows.
  values_.subscribeResult = 0;
  // Other replies are not the logic's.
  MessageRef other = ObtainMessageFromPool(0x43726582);
  // A reply with another code is handed back as not handled, with -1 and not 0.
  EXPECT_EQ(logic_->HandleServerReply(other), -1);
}

TEST_F(TKTransporterViewTest, TrackFromTopNeedsAListANextEntryAndASentRequest) {
  Show();
  const uint16_t key = transport::kTrackFromTop;
  At(2, -1);
  cues_.Clear();
  // The first press just lights the key and the second is the one that would send, so both are
  // needed before an empty record means a refusal.
  Press(key);
  Press(key);
  EXPECT_TRUE(cues_.messages.empty());  // no next entry
  At(2, 3);
  // Puts the key back to dark, so the next two presses again begin with the one that lights it.
  logic_->SetButtonValue(key, false);
  // The list and the next entry are valid by now, so the failing send is the one thing left that
  // can turn the key dark.
  cues_.results["Send"] = -1;
  Press(key);
  Press(key);
  EXPECT_FALSE(logic_->GetControlBoolValue(key));  // the send failed: dark
}

TEST_F(TKTransporterTest, FaderStripFollowsTheFramesFaderRecord) {
  std::vector<uint8_t> fader = {127};
  fader.resize(33, 0);
  tktest::PutFrameAddress(fader.data() + 1, ControlPointAddress(cp::kInput, cp::kAux, cp::kLevel));
  // The offset address has a 1 in component 3, the one that moves with the first number of the
  // page.
  tktest::PutFrameAddress(fader.data() + 17, ControlPointAddress(0, 0, 0, 1));
  Data(2, Join({{5}, fader}));
  auto* control = Control<TKFaderControl>(transport::kFader);
  EXPECT_EQ(control->GetBaseAddress(), ControlPointAddress(cp::kInput, cp::kAux, cp::kLevel));
  EXPECT_EQ(control->GetOffsetAddress(0), ControlPointAddress(0, 0, 0, 1));
  // The second offset is derived, not sent: the 1 moves from component 3 to component 4, so the
  // second page number steps the neighbouring component.
  EXPECT_EQ(control->GetOffsetAddress(1), ControlPointAddress(0, 0, 0, 0, 1));  // moved toward the end
  EXPECT_TRUE(control->GetNormalizer());
  EXPECT_TRUE(control->IsWantedActive());
  auto* label = Control<TKLCDButtonControl>(transport::kFaderLabel);
  auto* value = dynamic_cast<TKSingleAddressLinePolicy*>(label->GetLinePolicy(2));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetBaseAddress(), control->GetBaseAddress());
  EXPECT_TRUE(value->GetNormalizer());
  // The strip pages with its group.
  StepPageGroup(5, PageIndexOffsets(2, 3, 0), PageIndexOffsets(), 0);
  // Page 2, 3 is applied through the two offsets: 2 times the first fills component 3 and 3 times
  // the second fills component 4.
  EXPECT_EQ(control->GetSubscribedAddress(), ControlPointAddress(cp::kInput, cp::kAux, cp::kLevel, 2, 3));

  // A bus output's partner without component 3 moves toward the front.
  tktest::PutFrameAddress(fader.data() + 1, ControlPointAddress(cp::kBus, cp::kOutput, cp::kLevel));
  tktest::PutFrameAddress(fader.data() + 17, ControlPointAddress(0, 0, 1));
  Data(2, Join({{5}, fader}));
  // With the 1 in component 2, the derived offset has it in component 1, the opposite direction to
  // the input case.
  EXPECT_EQ(control->GetOffsetAddress(1), ControlPointAddress(0, 1));
  // A point without a category has no normalizer (logged).
  tktest::PutFrameAddress(fader.data() + 1, ControlPointAddress(cp::kFrame, 1));
  Data(2, Join({{5}, fader}));
  EXPECT_FALSE(control->GetNormalizer());
  // The derived second offset is empty for this point, and the one from the bus output must not be
  // left over.
  EXPECT_EQ(control->GetOffsetAddress(1), ControlPointAddress());
}

}  // namespace
