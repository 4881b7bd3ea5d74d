// TKMeterModuleLogicTest.cpp — meter strips from the frame's mapping data, the aux list, EQ keys and the menu keys' functions and lines.
#include "tkd/TKMeterModuleLogic.h"

#include "tkd/ModuleLogicTestSupport.h"
#include "tkd/MeterModuleMenuButton.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKMeterControl.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit::tktest {
namespace {

namespace cp = component;
using Logic = TKMeterModuleLogic;

// Builds the mapping data for strips first to last: the two bounds in bytes 1 and 2, the address
// of the first channel from byte 3 on, and zeros elsewhere for a test to overwrite.
std::vector<uint8_t> StripData(uint8_t first, uint8_t last, const ControlPointAddress& channel, uint32_t length) {
  // Starts with at least 48 bytes so that the writes below fit even when a short block is asked
  // for; the resize afterwards cuts it to the length under test.
  std::vector<uint8_t> b(std::max<uint32_t>(length, 48), 0);
  b[1] = first;
  b[2] = last;
  PutFrameAddress(b.data() + 3, channel);
  b.resize(length);
  return b;
}

// Cells are six characters without a terminator, so the length is given explicitly. Padding counts
// in comparisons: "Trim  " needs its two blanks.
std::string Cell(const char* cell) { return std::string(cell, 6); }

class TKMeterModuleLogicTest : public ConsoleLogicTest<TKMeterModuleLogic, kTKModuleTypeMeter> {
 protected:
  MeterModuleMenuButton* Menu(uint32_t p) { return Control<MeterModuleMenuButton>(Logic::MenuId(p)); }
  TKMeterControl* Meter(uint32_t p) { return Control<TKMeterControl>(Logic::MeterId(p)); }
  // Formats one line of a strip's menu display. The buffer starts as zeros, so characters the
  // formatter does not write come back as zero bytes, not blanks.
  std::string Line(uint32_t p, uint32_t line) {
    char text[6] = {0, 0, 0, 0, 0, 0};
    uint8_t attributes = 0;
    int32_t alignment = 0;
    Menu(p)->FormatLine(line, text, attributes, alignment);
    return Cell(text);
  }
  // Auxes 0 and 1 listed as level sends, 2 panned; aux 3 typed but not in the aux set.
  void ConfigureAuxes() {
    // Ranges include both ends, so the aux set holds three auxes. The type table reaches to aux 3
    // on purpose: an aux with a type but outside the set must not be offered. The tables are
    // filled before SetConfig hands the configuration over.
    ConfigRef config(new Config());
    ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(cp::kAux), IndexRangeSet(IndexRange(0, 2))), 0);
    auto types = DoubleValueRangeMappingRef(new DoubleValueRangeMapping());
    ASSERT_EQ(types->PutValue(IndexRangeSet(IndexRange(0, 1)), MessageRef(new Message(1))), 0);
    ASSERT_EQ(types->PutValue(IndexRangeSet(IndexRange(2, 3)), MessageRef(new Message(2))), 0);
    ASSERT_EQ(config->PutDoubleValueRangeMapping(ControlPointAddress(cp::kAux, cp::kType), types), 0);
    PutChannelTables(*config);
    SetConfig(config);
  }
  // Inputs 0-7 have EQ bands 0-3 and dynamics, 8-15 bands 0-7 and none (a later entry for
  // input 3 loses to the first); dynamics types for inputs 0-3; delays for inputs 0-11.
  static void PutChannelTables(Config& config) {
    // Keeps the entries in the order given, which matters because the first match for a channel
    // wins. It uses EXPECT because a failed ASSERT returns without a value, which a lambda
    // returning a mapping does not allow.
    auto pairs = [](std::initializer_list<std::pair<IndexRange, IndexRange>> entries) {
      DoubleMappingRef mapping(new DoubleMapping());
      for (const auto& [from, to] : entries) EXPECT_EQ(mapping->PutValue(IndexRangeSet(from), IndexRangeSet(to)), 0);
      return mapping;
    };
    EXPECT_EQ(config.PutDoubleMapping(ControlPointAddress(cp::kInput, cp::kEQ),
                                      pairs({{IndexRange(0, 7), IndexRange(0, 3)},
                                             {IndexRange(8, 15), IndexRange(0, 7)},
                                             {IndexRange(3, 3), IndexRange(0, 7)}})),
              0);
    EXPECT_EQ(config.PutDoubleMapping(ControlPointAddress(cp::kInput, cp::kDynamics),
                                      pairs({{IndexRange(0, 7), IndexRange(0, 0)}})),
              0);
    EXPECT_EQ(config.PutDoubleMapping(ControlPointAddress(cp::kInput, cp::kDelay),
                                      pairs({{IndexRange(0, 11), IndexRange(0, 0)}})),
              0);
    EXPECT_EQ(config.PutSingleMapping(ControlPointAddress(cp::kInput, cp::kDynamics, cp::kType),
                                      IndexRangeSet(IndexRange(0, 3))),
              0);
  }
  // Goes through the module logic with the strip's EQ key as the source, which is how the logic
  // learns which strip was pressed.
  void PressEQ(uint32_t p) { logic_->ButtonEvent(kButtonEventPress, 1, Control<ShowEQButtonControl>(Logic::EQId(p))); }
};

TEST_F(TKMeterModuleLogicTest, CreatesEveryStripControl) {
  EXPECT_STREQ(logic_->GetModuleTypeName(), "meter");
  for (uint32_t p = 0; p < 16; ++p) {
    SCOPED_TRACE(p);
    EXPECT_NE(Control<ClipLCDButtonControl>(Logic::ClipId(p)), nullptr);
    ASSERT_NE(Meter(p), nullptr);
    EXPECT_EQ(Meter(p)->GetSegments(), 32u);
    EXPECT_NE(Control<DynamicsLEDButtonControl>(Logic::DynamicsId(p)), nullptr);
    EXPECT_NE(Menu(p), nullptr);
    EXPECT_NE(Control<TKEncoderControl>(Logic::PushEncoderId(p)), nullptr);
    EXPECT_NE(Control<ShowEQButtonControl>(Logic::EQId(p)), nullptr);
  }
  // The families number their strips differently: strip 9 has low byte 0x01 as a meter but 0x09 as
  // a menu, and EQ strip 8 ends in 0x10. Take ids from these functions instead of adding the strip
  // to a base.
  EXPECT_EQ(Logic::MeterId(9), 0x801);
  EXPECT_EQ(Logic::MenuId(9), 0x909);
  EXPECT_EQ(Logic::EQId(8), 0xB10);
}

TEST_F(TKMeterModuleLogicTest, StripDataBindsItsRange) {
  const ControlPointAddress inputs(cp::kInput, cp::kLevel, 10);
  // Both bounds lie beyond the last strip and are brought down to 15, so strip 15 alone is bound.
  // It gets the first channel, index 10, and the meter point in place of the level point.
  Data(2, StripData(20, 30, inputs, 36));
  for (uint32_t p = 0; p < 15; ++p) EXPECT_FALSE(Meter(p)->IsWantedActive()) << p;
  EXPECT_TRUE(Meter(15)->IsWantedActive());
  EXPECT_EQ(Meter(15)->GetBaseAddress(), ControlPointAddress(cp::kInput, cp::kMeter, 10));

  Data(2, StripData(0, 3, inputs, 35));  // too short: ignored
  EXPECT_FALSE(Meter(0)->IsWantedActive());

  std::vector<uint8_t> data = StripData(0, 1, inputs, 36);
  // Byte 35 is the meter mode and the last byte of the shortest accepted block, which is why 35
  // bytes are refused and 36 are enough.
  data[35] = 9;  // above 4 counts as 4
  Data(2, data);
  EXPECT_EQ(Meter(1)->GetMode(), 4);
  // Strips count up from the first channel: strip 1 of a range starting at 0 gets 10 + 1 = 11.
  EXPECT_EQ(Meter(1)->GetBaseAddress(), ControlPointAddress(cp::kInput, cp::kMeter, 11));
  // A 36-byte block ends before the function bytes, so the menu falls back to Fader, with Trim on
  // a push.
  EXPECT_EQ(Menu(1)->GetFunction(), kMeterFunctionFader);
  EXPECT_EQ(Menu(1)->GetPushFunction(), kMeterFunctionTrim);
  EXPECT_EQ(Control<ClipLCDButtonControl>(Logic::ClipId(1))->GetBaseAddress(),
            ControlPointAddress(cp::kInput, cp::kListen, cp::kEnable, 11, 0));
}

TEST_F(TKMeterModuleLogicTest, MenuFunctionsAndKeptIndices) {
  const ControlPointAddress inputs(cp::kInput, cp::kLevel, 0);
  // The full 48 bytes are needed to reach the menu bytes: 36 to 38 choose the functions, 39 and 41
  // start their indices.
  std::vector<uint8_t> data = StripData(0, 0, inputs, 48);
  data[36] = 7;  // AuxSnd
  data[37] = 1;  // VGrp A on a push
  data[38] = 8;  // Scale on a press
  data[39] = 2;
  data[41] = 5;
  Data(2, data);
  EXPECT_EQ(Menu(0)->GetFunction(), kMeterFunctionAuxSend);
  EXPECT_EQ(Menu(0)->GetIndex(), 2);
  EXPECT_EQ(Menu(0)->GetPushFunction(), kMeterFunctionVGroupA);
  EXPECT_EQ(Menu(0)->GetPushIndex(), 5);
  EXPECT_EQ(Menu(0)->GetPressFunction(), kMeterFunctionScale);
  data[41] = 0x7F;
  // An index is two 7-bit halves, low half first: 0x7F and 0x7F give 127 * 128 + 127 = 0x3FFF, the
  // mark for "leave as it is". The 5 from the block before therefore stays.
  data[42] = 0x7F;  // 0x3FFF keeps the index
  Data(2, data);
  EXPECT_EQ(Menu(0)->GetPushIndex(), 5);

  // The codes in the data are not the function numbers: 8 means function 1, 1 means 2, and codes
  // above 8 are treated like 7, the aux send.
  const struct {
    uint8_t code;
    int32_t function;
  } codes[] = {{0, 0}, {1, 2}, {7, 8}, {8, 1}, {9, 8}, {200, 8}};
  for (const auto& c : codes) EXPECT_EQ(MeterMenuFunctionFromCode(c.code), c.function) << int(c.code);
}

TEST_F(TKMeterModuleLogicTest, InputMuteLEDFollowsChannelEnableInverted) {
  const ControlPointAddress inputs(cp::kInput, cp::kLevel, 4);
  Data(2, StripData(0, 0, inputs, 48));
  auto* mute = Control<TKLEDButtonControl>(Logic::MuteId(0));
  EXPECT_EQ(mute->GetBaseAddress(), ControlPointAddress(cp::kInput, cp::kChannel, cp::kEnable, 4));
  // Channel enable has the opposite sense of a mute, so the LED has to invert the value it
  // follows.
  EXPECT_TRUE(mute->GetNormalizer());
  std::vector<uint8_t> data = StripData(0, 0, inputs, 48);
  // Byte 47 set makes an input use its real mute point, and the inversion must go with it. An
  // output takes the mute point even from a 36-byte block.
  data[47] = 1;
  Data(2, data);
  EXPECT_EQ(mute->GetBaseAddress(), ControlPointAddress(cp::kInput, cp::kMute, 4));
  EXPECT_FALSE(mute->GetNormalizer());
  Data(2, StripData(0, 0, ControlPointAddress(cp::kOutput, cp::kLevel, 4), 36));
  EXPECT_EQ(mute->GetBaseAddress(), ControlPointAddress(cp::kOutput, cp::kMute, 4));
}

TEST_F(TKMeterModuleLogicTest, EQKeysOpenMoveAndCloseTheEditor) {
  const ControlPointAddress inputs(cp::kInput, cp::kLevel, 0);
  std::vector<uint8_t> data = StripData(0, 2, inputs, 47);
  // Byte 46 permits the editor, and 47 bytes is the shortest block that contains it. Strip 3 gets
  // a shorter block and so no permission.
  data[46] = 1;
  Data(2, data);
  Data(2, StripData(3, 3, inputs, 36));  // strip 3: editor not allowed
  PressEQ(1);
  EXPECT_EQ(logic_->GetEditorKind(), cp::kInput);
  EXPECT_EQ(logic_->GetEditorChannel(), 1);
  // The editor takes over the menus of all strips, also strip 5, which has no channel bound.
  EXPECT_TRUE(Menu(5)->IsEditorOpen());
  EXPECT_EQ(Control<ShowEQButtonControl>(Logic::EQId(0))->GetOnColour(), 192);
  // With the editor open, the key of another permitted strip moves it to that channel; the same
  // key again closes it, after which the kind reads -1.
  PressEQ(2);
  EXPECT_EQ(logic_->GetEditorChannel(), 2);
  PressEQ(2);
  EXPECT_EQ(logic_->GetEditorKind(), -1);
  EXPECT_FALSE(Menu(5)->IsEditorOpen());
  PressEQ(0);
  // The key of a strip without permission does not move the editor but closes the one opened on
  // strip 0.
  PressEQ(3);
  EXPECT_EQ(logic_->GetEditorKind(), -1);
  // New strip data close the editor too.
  PressEQ(0);
  // The range runs backwards and binds no strip, yet the arrival of the data is enough to close
  // the editor.
  Data(2, StripData(5, 3, inputs, 36));
  EXPECT_EQ(logic_->GetEditorKind(), -1);
}

TEST_F(TKMeterModuleLogicTest, AuxListMarksPannedAuxes) {
  ConfigureAuxes();
  ASSERT_EQ(logic_->GetAuxCount(), 3u);
  // Starts as true, so the false expected for aux 1 must have been written by the lookup.
  bool panned = true;
  EXPECT_EQ(logic_->LookupAuxSend(1, panned), 1);
  EXPECT_FALSE(panned);
  EXPECT_EQ(logic_->LookupAuxSend(2, panned), 2);
  EXPECT_TRUE(panned);
  // Aux 3 has a type but is missing from the aux set, and the set decides.
  EXPECT_EQ(logic_->LookupAuxSend(3, panned), -1);
}

TEST_F(TKMeterModuleLogicTest, PushEncoderWalksTheFunctionList) {
  ConfigureAuxes();
  Data(2, StripData(0, 0, ControlPointAddress(cp::kInput, cp::kLevel, 0), 36));
  MeterModuleMenuButton* menu = Menu(0);
  // The list holds one entry per aux after the plain functions. Five steps from Fader reach the
  // second aux, index 1, shown one-based as "LAUX 2".
  menu->ButtonEvent(kButtonEventTurn, 5, nullptr);
  EXPECT_EQ(menu->GetFunction(), kMeterFunctionAuxSend);
  EXPECT_EQ(menu->GetIndex(), 1);
  EXPECT_EQ(Line(0, 1), "LAUX 2");
  EXPECT_EQ(Control<TKEncoderControl>(Logic::ValueEncoderId(0))->GetBaseAddress(),
            ControlPointAddress(cp::kInput, cp::kAux, cp::kLevel, 0, 1));
  // Turns stop at the ends of the list instead of wrapping: +10 stays on the last aux, which is
  // panned and so labelled P, and -100 stops at Scale.
  menu->ButtonEvent(kButtonEventTurn, 10, nullptr);
  EXPECT_EQ(menu->GetIndex(), 2);
  EXPECT_EQ(Line(0, 1), "PAUX 3");
  menu->ButtonEvent(kButtonEventTurn, -100, nullptr);
  EXPECT_EQ(menu->GetFunction(), kMeterFunctionScale);
  menu->ButtonEvent(kButtonEventPress, 1, nullptr);  // the push function
  EXPECT_EQ(menu->GetFunction(), kMeterFunctionTrim);
  EXPECT_EQ(Line(0, 1), "Trim  ");

  // An output strip lists neither Pan nor AuxSnd, and AuxSnd binds nothing there.
  Data(2, StripData(1, 1, ControlPointAddress(cp::kOutput, cp::kLevel, 0), 36));
  Menu(1)->SetFunction(kMeterFunctionPan, 0, false);
  // A function the strip does not list leaves the value encoder without an address, so turning it
  // changes no point.
  EXPECT_EQ(Control<TKEncoderControl>(Logic::ValueEncoderId(1))->GetBaseAddress(), ControlPointAddress());
  Menu(1)->ButtonEvent(kButtonEventTurn, 1, nullptr);  // from an unlisted function: the first
  EXPECT_EQ(Menu(1)->GetFunction(), kMeterFunctionScale);
  // On an output strip the list ends with Delay, since no aux entries follow it.
  Menu(1)->ButtonEvent(kButtonEventTurn, 100, nullptr);
  EXPECT_EQ(Menu(1)->GetFunction(), kMeterFunctionDelay);
}

TEST_F(TKMeterModuleLogicTest, FormatsMenuLines) {
  struct Band {
    uint32_t line;
    bool selected;
    ControlPointValue value;
    const char* cell;
  };
  const Band bands[] = {
      {0, true, ControlPointValue(1.5f), "G +1.5"},   {0, false, ControlPointValue(-12.5f), "g-12.5"},
      {0, true, ControlPointValue(150.0f), "      "}, {0, true, ControlPointValue(true), "      "},
      {1, false, ControlPointValue(12000.0f), "f12000"}, {1, true, ControlPointValue(-1.0f), "      "},
      {2, true, ControlPointValue(0.71f), "Q 0.71"},  {2, false, ControlPointValue(int32_t{1}), "      "},
  };
  for (const Band& b : bands) {
    char cell[6];
    // Blanks go in first, so a value the formatter declines leaves six blanks rather than stray
    // bytes.
    std::memset(cell, ' ', 6);
    FormatMeterBandLine(b.line, b.selected, b.value, cell);
    EXPECT_EQ(Cell(cell), b.cell);
  }
  // The aux is shown one-based in two places: 2 becomes " 3" and 11 becomes "12", which uses up
  // the blank.
  const struct {
    int32_t aux;
    bool panned;
    const char* cell;
  } auxes[] = {{2, false, "LAUX 3"}, {11, true, "PAUX12"}};
  for (const auto& a : auxes) {
    char cell[6];
    FormatMeterAuxLabel(a.aux, a.panned, cell);
    EXPECT_EQ(Cell(cell), a.cell);
  }
  EXPECT_STREQ(MeterMenuFunctionLabel(kMeterFunctionVGroupB), "VGrp B");
  // A number past the last function gives an empty string, not a null pointer.
  EXPECT_STREQ(MeterMenuFunctionLabel(9), "");
}

TEST_F(TKMeterModuleLogicTest, EditorPagesShowTheirParameters) {
  ConfigureAuxes();
  const ControlPointAddress inputs(cp::kInput, cp::kLevel, 0);
  std::vector<uint8_t> data = StripData(0, 15, inputs, 47);
  data[46] = 1;
  Data(2, data);
  // The values are known before the editor opens, so the pages have them to show as soon as they
  // are bound to channel 3.
  values_.SetKnownValue(ControlPointAddress(cp::kInput, cp::kEQ, cp::kEnable, 3), ControlPointValue(true));
  values_.SetKnownValue(ControlPointAddress(cp::kInput, cp::kDynamics, cp::kBandEnable, 3), ControlPointValue(false));
  values_.SetKnownValue(ControlPointAddress(cp::kInput, cp::kDelay, 3), ControlPointValue(12.5f));
  // The last two indices are channel and band: band 2 of input 3 appears on page 2.
  values_.SetKnownValue(ControlPointAddress(cp::kInput, cp::kEQ, cp::kLevel, 3, 2), ControlPointValue(1.5f));
  PressEQ(3);
  ASSERT_TRUE(Menu(8)->IsEditorOpen());
  EXPECT_EQ(Line(8, 0), "EQ  ON");
  EXPECT_EQ(Line(8, 2), "DynOff");
  EXPECT_EQ(Line(9, 0), "Dynamx");
  EXPECT_EQ(Line(9, 1), "Theshd");
  EXPECT_EQ(Line(15, 0), "Delay ");
  EXPECT_EQ(Line(15, 2), "12.5mS");
  EXPECT_EQ(Line(2, 0), "G +1.5");
  // A push on a band page moves the selected line: the gain letter goes lower case.
  Menu(2)->ButtonEvent(kButtonEventPress, 1, nullptr);
  EXPECT_EQ(Line(2, 0), "g +1.5");
  // The value encoder moves along with the selection, from the gain to the frequency of the same
  // band.
  EXPECT_EQ(Control<TKEncoderControl>(Logic::ValueEncoderId(2))->GetBaseAddress(),
            ControlPointAddress(cp::kInput, cp::kEQ, cp::kFrequency, 3, 2));
}

TEST_F(TKMeterModuleLogicTest, ValueEncoderSnapsExceptOnBandGainAndQ) {
  ConfigureAuxes();
  std::vector<uint8_t> data = StripData(0, 15, ControlPointAddress(cp::kInput, cp::kLevel, 0), 47);
  data[46] = 1;
  Data(2, data);
  // Looked up afresh at each call, so it reports the snap setting after the latest change of
  // function, line or page.
  auto snaps = [this](uint32_t p) { return Control<TKEncoderControl>(Logic::ValueEncoderId(p))->GetSnap(); };
  Menu(0)->SetFunction(kMeterFunctionFader, 0, false);
  EXPECT_TRUE(snaps(0));
  PressEQ(0);
  // Strip 1 shows band 1 while the editor is open, and its encoder takes on the setting of the
  // selected line, so the three are stepped through one by one.
  const bool lineSnaps[3] = {false, true, false};  // gain, frequency, Q
  for (int32_t line = 0; line < 3; ++line) {
    Menu(1)->SelectLine(line);
    EXPECT_EQ(snaps(1), lineSnaps[line]) << line;
  }
  for (uint32_t page = 9; page < 16; ++page) EXPECT_TRUE(snaps(page)) << page;
  // The same key closes the editor; strip 1 must return to the snap setting of its own function,
  // although the Q line had switched it off.
  PressEQ(0);
  EXPECT_TRUE(snaps(1));
}

TEST_F(TKMeterModuleLogicTest, VGroupFunctionsShowTheGroupOneBased) {
  ConfigureAuxes();
  Data(2, StripData(0, 0, ControlPointAddress(cp::kInput, cp::kLevel, 4), 47));
  // The indices are channel 4 and 1 for the B group. The stored group counts from 0, so 2 is shown
  // as 3.
  values_.SetKnownValue(ControlPointAddress(cp::kInput, cp::kVGroup, 4, 1), ControlPointValue(int32_t{2}));
  Menu(0)->SetFunction(kMeterFunctionVGroupB, 0, false);
  // One character is written and the rest of the cell stays zero, so the comparison goes through
  // c_str, which ends at the first zero.
  EXPECT_STREQ(Line(0, 2).c_str(), "3");
}

TEST_F(TKMeterModuleLogicTest, EditorPagesAreAvailableByTheChannelTables) {
  ConfigureAuxes();
  std::vector<uint8_t> data = StripData(0, 15, ControlPointAddress(cp::kInput, cp::kLevel, 0), 47);
  data[46] = 1;
  Data(2, data);
  const struct {
    int16_t channel;
    const char* available;  // per page 0-15, '1' available; the LED stays dark otherwise
    // Input 9 shows how a row comes about: it has eight bands, so pages 0 to 7 are lit, page 8 is
    // lit, pages 9 to 14 are dark for lack of dynamics, and page 15 is lit because delays reach
    // input 11. Input 6 has dynamics without a type and loses page 11 alone.
    bool dynamics;
  } rows[] = {
      {2, "1111000011111111", true},
      {3, "1111000011111111", true},   // the first entry for input 3 decides
      {6, "1111000011101111", true},   // no dynamics type: no hold
      {9, "1111111110000001", false},  // no dynamics at all
      {13, "1111111110000000", false},  // no delay either
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.channel);
    // The strips start at input 0, so strip and channel numbers agree. No two neighbouring rows
    // share a channel, so each press opens or moves the editor and does not close it.
    PressEQ(static_cast<uint32_t>(row.channel));
    ASSERT_EQ(logic_->GetEditorChannel(), row.channel);
    for (uint32_t page = 0; page < 16; ++page) {
      EXPECT_EQ(Menu(page)->GetLEDColour() != 0, row.available[page] == '1') << "page " << page;
    }
    // No dynamics value is known here, so the text reads off where the channel has dynamics and
    // stays blank where it has none.
    EXPECT_EQ(Line(8, 2), row.dynamics ? "DynOff" : "      ");
  }
  // Without a configuration no page is available.
  SetConfig(ConfigRef());
  // The editor page LEDs must go dark when the configuration is taken away, not just when a
  // channel lacks an entry.
  for (uint32_t page = 0; page < 16; ++page) EXPECT_EQ(Menu(page)->GetLEDColour(), 0) << page;
}

TEST_F(TKMeterModuleLogicTest, ClipKeyAndDynamicsLEDFollowTheirPoints) {
  Data(2, StripData(0, 0, ControlPointAddress(cp::kInput, cp::kLevel, 2), 36));
  auto* clip = Control<ClipLCDButtonControl>(Logic::ClipId(0));
  ASSERT_EQ(clip->GetClipSubscriber().GetSubscribedAddress(), ControlPointAddress(cp::kInput, cp::kClip, 2));
  EXPECT_TRUE(clip->AllowsOverrideColour(0));
  // Setting a known value does not by itself reach the key. Moving the strip to input 3 and back
  // makes it subscribe anew and pick up the clip.
  values_.SetKnownValue(ControlPointAddress(cp::kInput, cp::kClip, 2), ControlPointValue(true));
  Data(2, StripData(0, 0, ControlPointAddress(cp::kInput, cp::kLevel, 3), 36));
  Data(2, StripData(0, 0, ControlPointAddress(cp::kInput, cp::kLevel, 2), 36));
  ASSERT_TRUE(clip->IsClipped());
  EXPECT_EQ(clip->GetLEDColour() & 0x0F, 0x03);
  // While clipped, the key keeps its colour for argument 0 but still allows an override for
  // argument 1.
  EXPECT_FALSE(clip->AllowsOverrideColour(0));
  EXPECT_TRUE(clip->AllowsOverrideColour(1));
  // Earlier calls are dropped, so the Set searched for below must come from Activate.
  values_.calls.clear();
  clip->Activate();  // clears the clip through its point
  bool cleared = false;
  for (const auto& call : values_.CallsOf("Set")) {
    // Addresses and values are matched by position, so the loop stops at the shorter of the two
    // lists.
    for (uint32_t i = 0; i < call.addresses.size() && i < call.values.size(); ++i) {
      cleared = cleared || (call.addresses[i] == ControlPointAddress(cp::kInput, cp::kClip, 2) &&
                            call.values[i] == ControlPointValue(false));
    }
  }
  EXPECT_TRUE(cleared);

  auto* dynamics = Control<DynamicsLEDButtonControl>(Logic::DynamicsId(0));
  // The LED has no setting of its own here: it mirrors the meter's mode, lit differently in modes
  // 1 and 2 and dark in 0 and 4.
  const struct {
    int32_t mode;
    uint8_t led;
  } modes[] = {{0, 0}, {1, 255}, {2, 204}, {4, 0}};
  for (const auto& m : modes) {
    Meter(0)->SetMode(m.mode);
    EXPECT_EQ(dynamics->GetLEDColour(), m.led) << m.mode;
  }
  // A press of the LED steps the meter 2 -> 0.
  Meter(0)->SetMode(2);
  // The press travels from the LED to the meter as its target, and the meter's own cycle then
  // wraps from 2 to 0.
  dynamics->NotifyTargets(kButtonEventPress, 1);
  EXPECT_EQ(Meter(0)->GetMode(), 0);
}

}  // namespace
}  // namespace msgkit::tktest
