// TKEditorControlMapTest.cpp — the editor's panel: each control's kind, address for an edited channel, LED bytes and press, and the configuration lighting it.
#include "EditorTestSupport.h"

#include "controlpoints/Config.h"
#include "controlpoints/IndexRangeSet.h"
#include "tkd/AnalogScaleEncoder.h"
#include "tkd/MultiAddressButton.h"
#include "tkd/TKEditorControls.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKFaderControl.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKMeterControl.h"
#include "tkd/TKTextDisplayControl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace msgkit::tktest {
namespace {

namespace cp = component;
using A = ControlPointAddress;

// One value for each control class the panel tests tell apart. kLED is also the answer for
// whatever matches none of the others.
enum class Kind { kLED, kLCD, kEncoder, kFader, kMeter, kText, kLabel, kEQType, kBusAssign, kVGroup, kMulti, kScale };

// The first cast that succeeds decides. A dynamic_cast to a base class also succeeds on an object
// of a derived class, so a more specific class has to be tested before any class it derives from;
// a new kind must be placed with that in mind.
Kind KindOfControl(TKControl* control) {
  if (dynamic_cast<FancyTextDisplay*>(control) != nullptr) return Kind::kLabel;
  if (dynamic_cast<EQTypeButtonControl*>(control) != nullptr) return Kind::kEQType;
  if (dynamic_cast<BusAssignButton*>(control) != nullptr) return Kind::kBusAssign;
  if (dynamic_cast<VGroupLCDButton*>(control) != nullptr) return Kind::kVGroup;
  if (dynamic_cast<MultiAddressButton*>(control) != nullptr) return Kind::kMulti;
  if (dynamic_cast<AnalogScaleEncoder*>(control) != nullptr) return Kind::kScale;
  if (dynamic_cast<TKLCDButtonControl*>(control) != nullptr) return Kind::kLCD;
  if (dynamic_cast<TKEncoderControl*>(control) != nullptr) return Kind::kEncoder;
  if (dynamic_cast<TKFaderControl*>(control) != nullptr) return Kind::kFader;
  if (dynamic_cast<TKMeterControl*>(control) != nullptr) return Kind::kMeter;
  if (dynamic_cast<TKTextDisplayControl*>(control) != nullptr) return Kind::kText;
  // A null control fails every cast and ends up here as well, so callers must check the pointer
  // first or a missing control would pass for an LED key.
  return Kind::kLED;
}

// What a press of a key does: kNone is not pressed by the test (no key, or its press
// belongs to another class's behaviour); kInert changes nothing and tells no one.
enum class Press { kNone, kToggle, kTargetOnly, kToggleToLogic, kInert };

// The configuration of a small console: inputs 0-7 with six EQ bands, dynamics, delay
// and the dynamics type, outputs 0-3, auxes 0-3, buses 0-5 with assigns 0-15, VGroups
// 0-3 and the system.
ConfigRef SmallConsole() {
  ConfigRef config(new Config());
  // The last index is included: 7 gives the eight inputs 0 to 7, and 0 gives the system its single
  // entry.
  const struct {
    int16_t kind;
    int16_t last;
  } kinds[] = {{cp::kInput, 7}, {cp::kOutput, 3}, {cp::kAux, 3}, {cp::kBus, 5}, {cp::kVGroup, 3}, {cp::kSystem, 0}};
  for (const auto& kind : kinds) {
    EXPECT_EQ(config->PutSingleMapping(A(kind.kind), IndexRangeSet(IndexRange(0, kind.last))), 0);
  }
  EXPECT_EQ(config->PutSingleMapping(A(cp::kAssign), IndexRangeSet(IndexRange(0, 15))), 0);
  // The dynamics type is addressed by input alone, so it goes in as a single mapping, unlike the
  // sections below, which need an input and a slot.
  EXPECT_EQ(config->PutSingleMapping(A(cp::kInput, cp::kDynamics, cp::kType), IndexRangeSet(IndexRange(0, 7))), 0);
  const struct {
    int16_t section;
    int16_t lastSlot;
  } sections[] = {{cp::kEQ, 5}, {cp::kDynamics, 0}, {cp::kDelay, 0}};
  for (const auto& section : sections) {
    // Each section gets a mapping of its own, pairing inputs 0-7 with its slots: EQ covers 8 x 6
    // points, while dynamics and delay have the one slot 0 per input.
    DoubleMappingRef slots(new DoubleMapping());
    EXPECT_EQ(slots->PutValue(IndexRangeSet(IndexRange(0, 7)), IndexRangeSet(IndexRange(0, section.lastSlot))), 0);
    EXPECT_EQ(config->PutDoubleMapping(A(cp::kInput, section.section), slots), 0);
  }
  return config;
}

// Side 0 input 4, side 1 output 1, as the frame sends it.
const std::vector<uint8_t> kInput4Output1 = {0, uint8_t(cp::kInput + 128), 4, 0, uint8_t(cp::kOutput + 128), 1, 0};

// Adds lookups by control id that report a wrong or missing control as a value that fails the
// comparison, so table tests can go through many ids without a cast in every row. No channel is
// selected at the start; tests that need one call SelectInput4.
class TKEditorControlMapTest : public EditorTest {
 protected:
  // Brings the panel to the state the address tables assume. Known values that a control should
  // start from are put into values_ before this call, as the encoder and EQ band tests do.
  void SelectInput4() {
    SetConfig(SmallConsole());
    Data(2, kInput4Output1);
    logic_->dispatch = true;
  }
  SingleAddressSubscriber* Single(uint16_t id) { return dynamic_cast<SingleAddressSubscriber*>(logic_->GetControl(id)); }
  A Subscribed(uint16_t id) {
    SingleAddressSubscriber* single = Single(id);
    // The address -999 stands for a control that is not a single-address subscriber. It differs
    // from A(), which a subscriber bound to nothing reports, so a control of the wrong class
    // cannot pass for an unbound one.
    return single != nullptr ? single->GetSubscribedAddress() : A(-999);
  }
  bool Value(uint16_t id) {
    SingleAddressSubscriber* single = Single(id);
    // Reads the control's normalized value, which may be the opposite of the point's own value, as
    // with the EQ band keys. A missing control or an empty value counts as false.
    return single != nullptr && single->GetNormalizedValue().GetBool(false);
  }
  // Looks for a press event from this very control. Releases do not count, and neither do presses
  // from other controls, so the answer holds only for events gathered since the log was last
  // cleared.
  bool LogicHeard(uint16_t id) const {
    for (const RecordingEditor::Event& event : logic_->events) {
      const auto* control = dynamic_cast<TKControl*>(event.source);
      if (control != nullptr && control->GetControlId() == id && event.kind == kButtonEventPress) return true;
    }
    return false;
  }
};

TEST_F(TKEditorControlMapTest, EachControlHasItsKindAddressLEDAndPress) {
  SelectInput4();
  constexpr int16_t I = cp::kInput;
  // One row describes a control completely; the test loop reads the static parts first and presses
  // the key afterwards.
  struct Row {
    uint16_t id;
    Kind kind;
    A address;     // subscribed while input 4 is edited (side 1: output 1)
    // Wider than the byte it is compared with, so that -1 lies outside 0 to 255 and cannot be
    // mistaken for a real LED byte such as 0xFF.
    int32_t lit;   // lit byte; -1 not checked
    Press press;
  };
  // As an example, the row for 0x1220 asks for an LED key bound to the isolate point of input 4,
  // with lit byte 0xFF, whose click flips its value, sends one set and is not reported to the
  // logic. The rows share one fixture and run in order, so a press can change what later rows see:
  // moving the rows for 0x1330 and 0x1333 would change which input the crosspoint rows must
  // expect.
  const Row rows[] = {
      // Strip labels and clipboards.
      {0x1420, Kind::kLabel, A(I, cp::kLabel, 4), -1, Press::kNone},
      {0x1421, Kind::kLabel, A(cp::kOutput, cp::kLabel, 1), -1, Press::kNone},
      {0x1020, Kind::kLED, A(), 0xCC, Press::kTargetOnly},
      {0x1021, Kind::kLED, A(), 0xCC, Press::kTargetOnly},
      {0x1033, Kind::kLED, A(), 0xFF, Press::kTargetOnly},
      {0x1034, Kind::kLED, A(), 0xFF, Press::kTargetOnly},
      {0x1022, Kind::kLED, A(), 0x03, Press::kToggleToLogic},
      {0x1023, Kind::kLED, A(), -1, Press::kToggleToLogic},
      {0x102A, Kind::kLED, A(), -1, Press::kToggleToLogic},
      {0x102B, Kind::kLED, A(), -1, Press::kToggleToLogic},
      {0x1032, Kind::kLED, A(), -1, Press::kToggleToLogic},
      // Fader and input section.
      {0x1500, Kind::kFader, A(I, cp::kLevel, 4), -1, Press::kNone},
      {0x1223, Kind::kLED, A(I, cp::kListen, cp::kEnable, 4), -1, Press::kToggle},
      {0x1220, Kind::kLED, A(I, cp::kIsolate, 4), 0xFF, Press::kToggle},
      {0x1221, Kind::kLED, A(I, cp::kSolo, 4), 0xFF, Press::kNone},  // solo enable off
      {0x1015, Kind::kScale, A(cp::kAnalog, I, cp::kScale, 4), -1, Press::kNone},
      {0x1013, Kind::kText, A(cp::kAnalog, I, cp::kScale, 4), -1, Press::kNone},
      {0x1014, Kind::kText, A(I, cp::kTrim, 4), -1, Press::kNone},
      {0x1016, Kind::kEncoder, A(I, cp::kTrim, 4), -1, Press::kNone},
      {0x101F, Kind::kLED, A(I, cp::kInvert, 4), 0xFF, Press::kToggle},
      {0x1342, Kind::kEncoder, A(), -1, Press::kNone},
      {0x1302, Kind::kVGroup, A(I, cp::kVGroup, 4), -1, Press::kNone},
      {0x1037, Kind::kLED, A(I, cp::kIsolate, 4), 0xFF, Press::kToggle},
      {0x1335, Kind::kLED, A(I, cp::kIsolate, 4), 0xFF, Press::kToggle},
      {0x111F, Kind::kLED, A(I, cp::kIsolate, 4), 0xFF, Press::kToggle},
      {0x140D, Kind::kLED, A(), 0x33, Press::kToggleToLogic},
      {0x140E, Kind::kMulti, A(), 0x03, Press::kNone},
      {0x1336, Kind::kLED, A(I, cp::kListen, cp::kHold), -1, Press::kToggle},
      {0x1337, Kind::kMulti, A(), -1, Press::kNone},
      {0x1226, Kind::kMeter, A(I, cp::kMeter, 4), -1, Press::kNone},
      {0x1227, Kind::kMeter, A(cp::kOutput, cp::kMeter, 1), -1, Press::kNone},
      {0x1222, Kind::kLED, A(I, cp::kClip, 4), 0x03, Press::kNone},  // press value, below
      {0x1300, Kind::kLCD, A(I, cp::kMute, 4), -1, Press::kToggle},
      {0x1225, Kind::kMeter, A(I, cp::kPan, 4), -1, Press::kNone},
      {0x1224, Kind::kEncoder, A(I, cp::kPan, 4), -1, Press::kNone},
      {0x1303, Kind::kLCD, A(I, cp::kMute, 4), -1, Press::kToggle},
      {0x1343, Kind::kEncoder, A(cp::kWaitTime, I, cp::kLevel, 4), -1, Press::kNone},
      {0x1344, Kind::kEncoder, A(cp::kFadeTime, I, cp::kLevel, 4), -1, Press::kNone},
      {0x1301, Kind::kLCD, A(), -1, Press::kNone},  // centres the pan, below; its Mute is no pan point
      {0x1340, Kind::kEncoder, A(cp::kWaitTime, I, cp::kPan, 4), -1, Press::kNone},
      {0x1341, Kind::kEncoder, A(cp::kFadeTime, I, cp::kPan, 4), -1, Press::kNone},
      // EQ, first and last band.
      {0x111E, Kind::kLED, A(I, cp::kEQ, cp::kEnable, 4), -1, Press::kToggle},
      {0x1100, Kind::kEQType, A(I, cp::kEQ, cp::kType, 4, 0), -1, Press::kNone},
      {0x1105, Kind::kEQType, A(I, cp::kEQ, cp::kType, 4, 5), -1, Press::kNone},
      {0x110C, Kind::kEncoder, A(I, cp::kEQ, cp::kQ, 4, 0), -1, Press::kNone},
      {0x1106, Kind::kLCD, A(I, cp::kEQ, cp::kBandEnable, 4, 0), -1, Press::kToggle},
      {0x110B, Kind::kLCD, A(I, cp::kEQ, cp::kBandEnable, 4, 5), -1, Press::kToggle},
      {0x1112, Kind::kEncoder, A(I, cp::kEQ, cp::kFrequency, 4, 0), -1, Press::kNone},
      {0x111D, Kind::kEncoder, A(I, cp::kEQ, cp::kLevel, 4, 5), -1, Press::kNone},
      // Dynamics and delay: the strip keys show, their encoders edit.
      {0x1038, Kind::kMeter, A(I, cp::kMeter, 4), -1, Press::kNone},
      {0x1039, Kind::kMeter, A(I, cp::kDynamics, cp::kMeter, 4), -1, Press::kNone},  // mode 1: gain reduction
      {0x1035, Kind::kLED, A(I, cp::kDynamics, cp::kBandEnable, 4), -1, Press::kToggle},
      {0x1004, Kind::kLCD, A(), -1, Press::kInert},
      {0x1017, Kind::kEncoder, A(I, cp::kDynamics, cp::kThreshold, 4), -1, Press::kNone},
      {0x1018, Kind::kEncoder, A(I, cp::kDynamics, cp::kAttackTime, 4), -1, Press::kNone},
      {0x1019, Kind::kEncoder, A(I, cp::kDynamics, cp::kHold, 4), -1, Press::kNone},
      {0x101A, Kind::kEncoder, A(I, cp::kDynamics, cp::kReleaseTime, 4), -1, Press::kNone},
      {0x101B, Kind::kEncoder, A(I, cp::kDynamics, cp::kRatio, 4), -1, Press::kNone},
      {0x101C, Kind::kEncoder, A(I, cp::kDynamics, cp::kLevel, 4), -1, Press::kNone},
      {0x100A, Kind::kLCD, A(), -1, Press::kInert},
      {0x101D, Kind::kEncoder, A(I, cp::kDelay, 4), -1, Press::kNone},
      // Bus assign: even slots on the first row, odd slots on the second.
      {0x1401, Kind::kLED, A(), 0x33, Press::kNone},  // bus-assign mode, below
      {0x1410, Kind::kEncoder, A(), -1, Press::kNone},
      {0x1200, Kind::kText, A(I, cp::kAssign, cp::kIndex, 4, 0), -1, Press::kNone},
      {0x1208, Kind::kText, A(I, cp::kAssign, cp::kIndex, 4, 1), -1, Press::kNone},
      {0x1207, Kind::kText, A(I, cp::kAssign, cp::kIndex, 4, 14), -1, Press::kNone},
      {0x120F, Kind::kText, A(I, cp::kAssign, cp::kIndex, 4, 15), -1, Press::kNone},
      {0x1210, Kind::kBusAssign, A(I, cp::kAssign, cp::kEnable, 4, 0), -1, Press::kToggle},
      {0x1218, Kind::kBusAssign, A(I, cp::kAssign, cp::kEnable, 4, 1), -1, Press::kToggle},
      {0x121F, Kind::kBusAssign, A(I, cp::kAssign, cp::kEnable, 4, 15), -1, Press::kToggle},
      // Kind, side and view keys.
      {0x1402, Kind::kLED, A(), 0xCC, Press::kNone},  // kind keys: selection tests
      {0x1408, Kind::kLED, A(), 0xCC, Press::kNone},
      {0x140A, Kind::kLED, A(), 0x0F, Press::kNone},
      {0x140B, Kind::kLED, A(), 0x0C, Press::kNone},
      {0x1403, Kind::kLED, A(), 0xFF, Press::kTargetOnly},
      {0x1409, Kind::kLED, A(), 0xFF, Press::kTargetOnly},
      {0x1305, Kind::kLCD, A(), -1, Press::kNone},
      {0x1411, Kind::kEncoder, A(), -1, Press::kNone},
      {0x1304, Kind::kLCD, A(), -1, Press::kTargetOnly},
      {0x1330, Kind::kLED, A(), 0xFF, Press::kTargetOnly},
      {0x1333, Kind::kLED, A(), 0xFF, Press::kTargetOnly},
      // Crosspoint strips, first and last: input 5 (the fixed-channel key above moved the
      // held input on by one) to auxes 0-3; strip 15 has no aux and stays dark.
      {0x1310, Kind::kLED, A(), -1, Press::kTargetOnly},
      {0x131F, Kind::kLED, A(), -1, Press::kNone},  // selects strip 15: crosspoint tests
      {0x1320, Kind::kLED, A(I, cp::kAux, cp::kLevel, 5, 0), -1, Press::kToggle},
      {0x1380, Kind::kMeter, A(I, cp::kAux, cp::kLevel, 5, 0), -1, Press::kNone},
      {0x138F, Kind::kMeter, A(), -1, Press::kNone},
      {0x1345, Kind::kEncoder, A(I, cp::kAux, cp::kLevel, 5, 0), -1, Press::kNone},
      {0x1354, Kind::kEncoder, A(), -1, Press::kNone},
      {0x1368, Kind::kLED, A(I, cp::kAux, cp::kEffectPre, 5, 0), -1, Press::kToggle},
      {0x1377, Kind::kLED, A(), -1, Press::kInert},
      {0x1378, Kind::kLED, A(), 0xFF, Press::kNone},
      {0x137F, Kind::kLED, A(), 0xFF, Press::kNone},
      {0x1360, Kind::kLED, A(), 0xFF, Press::kNone},
      {0x1367, Kind::kLED, A(), 0xFF, Press::kNone},
      // Detail and the rest.
      // The detail section edits strip 0's crosspoint (aux 0 is not panned: no pan).
      {0x1307, Kind::kLCD, A(), -1, Press::kNone},
      {0x1355, Kind::kEncoder, A(), -1, Press::kNone},
      {0x1356, Kind::kEncoder, A(), -1, Press::kNone},
      {0x1309, Kind::kLCD, A(I, cp::kAux, cp::kLevel, 5, 0), -1, Press::kNone},
      {0x1357, Kind::kEncoder, A(cp::kWaitTime, I, cp::kAux, cp::kLevel, 5), -1, Press::kNone},
      {0x1358, Kind::kEncoder, A(cp::kFadeTime, I, cp::kAux, cp::kLevel, 5), -1, Press::kNone},
      {0x1334, Kind::kLED, A(I, cp::kAux, cp::kEffectPre, 5, 0), 0xCC, Press::kToggle},
      {0x1308, Kind::kLCD, A(I, cp::kAux, cp::kLevel, 5, 0), -1, Press::kTargetOnly},
      {0x1000, Kind::kLCD, A(), -1, Press::kNone},
      {0x1003, Kind::kLCD, A(), -1, Press::kNone},
      {0x1400, Kind::kLED, A(), -1, Press::kNone},
      {0x140C, Kind::kLED, A(), 0x33, Press::kToggleToLogic},
      {0x1338, Kind::kLED, A(), 0xFF, Press::kNone},
      {0x1339, Kind::kLED, A(), 0xFF, Press::kNone},
      {0x133A, Kind::kLED, A(), 0x33, Press::kNone},
      {0x1390, Kind::kMeter, A(), -1, Press::kNone},  // off: the record named no meters
      {0x1391, Kind::kMeter, A(), -1, Press::kNone},
      {0x100B, Kind::kLCD, A(), -1, Press::kNone},
      {0x1012, Kind::kLCD, A(), -1, Press::kNone},
  };
  for (const Row& row : rows) {
    char name[16];
    // Prints the id in hex, as the table writes it, so a failure inside the loop can be matched to
    // its row.
    std::snprintf(name, sizeof(name), "0x%04X", row.id);
    SCOPED_TRACE(name);
    TKControl* control = logic_->GetControl(row.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(KindOfControl(control), row.kind);
    // Compared before the click, since the press of a key may itself move the channel and rebind
    // controls.
    EXPECT_EQ(Subscribed(row.id), row.address);
    if (row.lit >= 0) {
      auto* button = dynamic_cast<TKButtonControl*>(control);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->GetOnColour(), row.lit);
    }
    // Rows marked kNone end here with only their static parts checked; the behaviour of several of
    // those keys has tests of its own.
    if (row.press == Press::kNone) continue;
    // Both logs are emptied for each row, so the checks below see this one click and nothing left
    // from earlier rows.
    logic_->events.clear();
    values_.calls.clear();
    // The value is read rather than assumed, because keys can share a point: 0x1220, 0x1037,
    // 0x1335 and 0x111F all toggle the isolate of input 4, so the starting state depends on the
    // rows already run.
    const bool before = Value(row.id);
    Click(row.id);
    // Toggling and telling the logic are separate matters. kToggleToLogic does both, kToggle only
    // flips, kTargetOnly only reports and kInert does neither. A toggling key with no address,
    // such as 0x1022, changes its own value but sends no set, and 0x1308, though bound, sends none
    // because its press only reports.
    const bool toggles = row.press == Press::kToggle || row.press == Press::kToggleToLogic;
    EXPECT_EQ(Value(row.id), toggles ? !before : before);
    EXPECT_EQ(LogicHeard(row.id), row.press == Press::kTargetOnly || row.press == Press::kToggleToLogic);
    // A bound key writes its point; no other key reaches the mixer.
    EXPECT_EQ(Sets().size(), toggles && row.address != A() ? 1u : 0u);
    logic_->SetClipboardView(-1);  // the view key opened a clipboard on the panel: back to the channel
  }
}

// Works in two directions: each listed id must exist with its kind, and the number of controls
// made must equal the number listed, so a control added to the panel without a range here fails
// the test. No configuration is set, which means the controls exist before one arrives.
TEST_F(TKEditorControlMapTest, ThePanelHasEveryIdOfTheMapWithItsKindAndNoOther) {
  struct Range {
    uint16_t first;
    uint16_t last;
    Kind kind;
  };
  // Both ends of a range are included, and the ranges must not overlap: an id listed twice would
  // be counted twice and the totals would no longer agree. Neighbouring ids with different kinds
  // need separate ranges, as 0x1300-0x1301, 0x1302 and 0x1303-0x1309 show.
  const Range ranges[] = {
      {0x0002, 0x0003, Kind::kLED},  // every module logic's own keys
      {0x1420, 0x1421, Kind::kLabel},      {0x1020, 0x1034, Kind::kLED},       {0x1500, 0x1500, Kind::kFader},
      {0x1220, 0x1223, Kind::kLED},        {0x1015, 0x1015, Kind::kScale},     {0x1013, 0x1014, Kind::kText},
      {0x1016, 0x1016, Kind::kEncoder},    {0x101F, 0x101F, Kind::kLED},       {0x1342, 0x1344, Kind::kEncoder},
      {0x1302, 0x1302, Kind::kVGroup},     {0x1037, 0x1037, Kind::kLED},       {0x1335, 0x1336, Kind::kLED},
      {0x111E, 0x111F, Kind::kLED},        {0x140E, 0x140E, Kind::kMulti},     {0x1337, 0x1337, Kind::kMulti},
      {0x1226, 0x1227, Kind::kMeter},      {0x1300, 0x1301, Kind::kLCD},       {0x1303, 0x1309, Kind::kLCD},
      {0x1225, 0x1225, Kind::kMeter},      {0x1224, 0x1224, Kind::kEncoder},   {0x1340, 0x1341, Kind::kEncoder},
      {0x1100, 0x1105, Kind::kEQType},     {0x1106, 0x110B, Kind::kLCD},       {0x110C, 0x111D, Kind::kEncoder},
      {0x1038, 0x1039, Kind::kMeter},      {0x1035, 0x1035, Kind::kLED},       {0x1004, 0x100A, Kind::kLCD},
      {0x1017, 0x101D, Kind::kEncoder},    {0x1400, 0x140D, Kind::kLED},       {0x1410, 0x1411, Kind::kEncoder},
      {0x1200, 0x120F, Kind::kText},       {0x1210, 0x121F, Kind::kBusAssign}, {0x1310, 0x1334, Kind::kLED},
      {0x1380, 0x138F, Kind::kMeter},      {0x1345, 0x1358, Kind::kEncoder},   {0x1360, 0x137F, Kind::kLED},
      {0x1000, 0x1003, Kind::kLCD},        {0x1338, 0x133A, Kind::kLED},       {0x1390, 0x1391, Kind::kMeter},
      {0x100B, 0x1012, Kind::kLCD},
  };
  int32_t listed = 0;
  for (const Range& range : ranges) {
    // The counter is wider than the ids, so it can step past any 16-bit last value; a uint16_t
    // would wrap to 0 after 0xFFFF and never end the loop.
    for (uint32_t id = range.first; id <= range.last; ++id) {
      ++listed;
      TKControl* control = logic_->GetControl(uint16_t(id));
      ASSERT_NE(control, nullptr) << std::hex << id;
      EXPECT_EQ(KindOfControl(control), range.kind) << std::hex << id;
    }
  }
  // Every listed id has been found by now, so equal counts leave no room for an extra control. The
  // ranges as they stand add up to 278.
  int32_t made = 0;
  logic_->ForEachControl([&made](TKControl&) { ++made; });
  EXPECT_EQ(made, listed);
}

TEST_F(TKEditorControlMapTest, InvertAndCrosspointPreKeysHaveTheirOwnUnlitBytes) {
  const struct {
    uint16_t id;
    uint8_t unlit;
  } rows[] = {{0x101F, 0xCC}, {0x1334, 0xFF}, {0x1402, 0x00}};
  // The unlit byte is not always zero. 0x101F goes from 0xCC to 0xFF when lit, while 0x1334 goes
  // the other way, from 0xFF to 0xCC; 0x1402 stands for the keys that are simply 0x00 when off.
  for (const auto& row : rows) {
    auto* button = dynamic_cast<TKButtonControl*>(logic_->GetControl(row.id));
    ASSERT_NE(button, nullptr) << row.id;
    EXPECT_EQ(button->GetOffColour(), row.unlit) << row.id;
  }
}

TEST_F(TKEditorControlMapTest, TheVGroupEncoderTurnsTheVGroupKeyAlone) {
  SelectInput4();
  // A single count of the encoder, with input 4 already selected, so that the turn has a channel
  // to act on.
  Input(4, 0x1342, {1});
  EXPECT_TRUE(logic_->events.empty());  // not the logic's
  auto* key = dynamic_cast<VGroupLCDButton*>(logic_->GetControl(0x1302));
  ASSERT_NE(key, nullptr);
  // The console maps VGroups 0 to 3, so 3 is the highest index the key can offer.
  EXPECT_EQ(key->GetHighestVGroupIndex(), 3);  // from the configuration
}

TEST_F(TKEditorControlMapTest, AConfigurationLightsEveryControlAndItsLossDarkensThem) {
  int32_t total = 0;
  int32_t active = 0;
  // Both totals are reset and recounted from the live controls on each call. The captured
  // variables do not follow the panel on their own, so count() must run again after every change
  // and before the next expectation.
  auto count = [&] {
    total = active = 0;
    logic_->ForEachControl([&](TKControl& control) {
      ++total;
      active += control.IsActive() ? 1 : 0;
    });
  };
  count();
  // Guards the check below: if the walk visited no controls, zero active ones would prove nothing.
  EXPECT_GT(total, 250);
  EXPECT_EQ(active, 0);  // nothing can be edited yet

  // Only the configuration is given here, not a channel record. With the 278 controls of the map,
  // 2 + 64 + 1 = 67 stay dark and 211 light up.
  SetConfig(SmallConsole());
  count();
  // All but the view meters, which no record pointed anywhere, and the sixteen crosspoint
  // strips (four controls each) with the detail's pre key: no channel is edited to cross.
  EXPECT_EQ(active, total - 2 - 16 * 4 - 1);

  // The shared record is constant, so it is copied before the meter entries are added.
  std::vector<uint8_t> withMeters = kInput4Output1;
  // Seven more bytes in the same layout name a source for each view meter: aux 2 for the first and
  // bus 3 for the second, again with the kinds shifted by 128.
  withMeters.insert(withMeters.end(), {0, uint8_t(cp::kAux + 128), 2, 0, uint8_t(cp::kBus + 128), 3, 0});
  Data(2, withMeters);
  count();
  // The view meters and the detail's pre key are lit now, which leaves only the strips beyond the
  // four auxes: 12 strips with 4 controls each, so 48 dark and 230 of 278 active.
  EXPECT_EQ(active, total - 12 * 4);  // input 4 crosses four auxes: strips 4-15 stay dark
  EXPECT_EQ(Subscribed(0x1390), A(cp::kAux, cp::kMeter, 2));
  EXPECT_EQ(Subscribed(0x1391), A(cp::kBus, cp::kMeter, 3));

  // An empty reference takes the configuration away. Even keys with no address of their own must
  // go dark then, not just those that lose a binding.
  SetConfig(ConfigRef());
  count();
  EXPECT_EQ(active, 0);
}

TEST_F(TKEditorControlMapTest, TheBusAssignEncoderSpansTheConfiguredBuses) {
  auto* encoder = dynamic_cast<TKEncoderControl*>(logic_->GetControl(0x1410));
  ASSERT_NE(encoder, nullptr);
  // The bus counts go up and then down again, so the range has to shrink as well as grow with a
  // new configuration.
  const struct {
    const char* name;
    int16_t lastBus;
  } cases[] = {{"SixBuses", 5}, {"SixteenBuses", 15}, {"OneBus", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigRef config = SmallConsole();
    // Takes the place of the buses 0-5 that SmallConsole mapped, leaving the rest of the console
    // alone.
    ASSERT_EQ(config->PutSingleMapping(A(cp::kBus), IndexRangeSet(IndexRange(0, c.lastBus))), 0);
    SetConfig(config);
    // Fetched again in each pass, after SetConfig, because the range under test is the one the
    // newest configuration produced.
    const ControlPointValueNormalizerRef& range = encoder->GetNormalizer();
    ASSERT_TRUE(range);
    // Full scale must land on the last bus and zero on bus 0; with one bus both ends give 0. The
    // fallback of -1 is no bus index, so an empty value fails instead of passing for bus 0.
    EXPECT_EQ(range->Denormalize(ControlPointValue(1.0f)).GetInt32(-1), c.lastBus);
    EXPECT_EQ(range->Denormalize(ControlPointValue(0.0f)).GetInt32(-1), 0);
  }
}

TEST_F(TKEditorControlMapTest, OneCountOfAnEQEncoderMovesItsValueByItsFullScaleTurns) {
  // Turns is the number of full rotations from one end of the range to the other. At 96 counts a
  // turn, 30 turns make one count 1/2880 of the range, about 0.00035, and 1000 turns make it
  // 1/96000, about 0.00001.
  const struct {
    uint16_t id;
    A address;
    float start;
    float turns;
  } cases[] = {
      {0x110C, A(cp::kInput, cp::kEQ, cp::kQ, 4, 0), 2.0f, 30.0f},
      {0x1112, A(cp::kInput, cp::kEQ, cp::kFrequency, 4, 0), 1000.0f, 1000.0f},
      {0x1118, A(cp::kInput, cp::kEQ, cp::kLevel, 4, 0), 0.0f, 30.0f},
  };
  // Set before the channel is selected, so that each encoder has a starting value to move from
  // once it is bound.
  for (const auto& c : cases) values_.SetKnownValue(c.address, ControlPointValue(c.start));
  SelectInput4();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto* encoder = dynamic_cast<TKEncoderControl*>(logic_->GetControl(c.id));
    ASSERT_NE(encoder, nullptr);
    // With steps this fine, an encoder that snapped would not give the small exact movement
    // measured below.
    EXPECT_FALSE(encoder->GetSnap());
    values_.calls.clear();
    fakeNowMicros += 1000000;  // a lone count: no acceleration
    Input(4, c.id, {1});
    ASSERT_EQ(Sets().size(), 1u);
    const ControlPointValueNormalizerRef& normalizer = encoder->GetNormalizer();
    // The set carries a value in the point's own units, so start and result are both normalized
    // before subtracting; the expected step is a fraction of the whole range, whatever the unit or
    // curve.
    const float from = normalizer->Normalize(ControlPointValue(c.start)).GetFloat(-1.0f);
    const float to = normalizer->Normalize(Sets()[0].values[0]).GetFloat(-1.0f);
    // The tolerance has to stay well under the smallest expected step: 1e-6 is about a tenth of
    // the frequency encoder's 1/96000, so a count that did nothing would still fail.
    EXPECT_NEAR(to - from, 1.0f / (96.0f * c.turns), 1e-6f);
  }
}

// The key's light is the inverse of the point: band 0 is enabled, so its key is dark and a click
// writes false; band 5 is disabled, so its key is lit and a click writes true.
TEST_F(TKEditorControlMapTest, TheEQBandKeyShowsTheBandSwitchedOutAndTogglesIt) {
  const A band0(cp::kInput, cp::kEQ, cp::kBandEnable, 4, 0);
  const A band5(cp::kInput, cp::kEQ, cp::kBandEnable, 4, 5);
  values_.SetKnownValue(band0, ControlPointValue(true));
  values_.SetKnownValue(band5, ControlPointValue(false));
  SelectInput4();
  // The lit column is the key's normalized value before the click, and the written column is the
  // raw value sent to the point. They agree in each row because the click inverts the key's value
  // and the normalization inverts it once more.
  const struct {
    uint16_t id;
    A address;
    bool lit;
    bool written;
  } cases[] = {{0x1106, band0, false, false}, {0x110B, band5, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Value(c.id), c.lit);
    values_.calls.clear();
    Click(c.id);
    ASSERT_EQ(Sets().size(), 1u);
    EXPECT_EQ(Sets()[0].addresses, std::vector<A>{c.address});
    EXPECT_EQ(Sets()[0].values, std::vector<ControlPointValue>{ControlPointValue(c.written)});
  }
}

TEST_F(TKEditorControlMapTest, AnEmptyChannelViewLeavesThePagedControlsUnbound) {
  SetConfig(SmallConsole());  // lit, but no channel chosen yet
  // A spread of paged controls: fader, plain and LCD-style keys, and encoders. 0x1336 is included
  // although its point has no channel index, because it still takes its kind from the page.
  // Subscribed gives -999 for a missing control, so this also proves that each id exists.
  for (const uint16_t id : {0x1500, 0x1223, 0x1336, 0x1210, 0x1100, 0x1017, 0x1343}) {
    EXPECT_EQ(Subscribed(id), A()) << id;
  }
}

TEST_F(TKEditorControlMapTest, TheChannelAndViewMetersHoldTheirPeaksAsLongAsTheConsoleSays) {
  SetConfig(SmallConsole());
  std::vector<uint8_t> withMeters = kInput4Output1;
  withMeters.insert(withMeters.end(), {0, uint8_t(cp::kAux + 128), 2, 0, uint8_t(cp::kBus + 128), 3, 0});
  Data(2, withMeters);
  // The same four meters run first with no hold and then with a two-second one, so the new hold
  // time has to reach meters that already exist.
  for (const uint64_t hold : {uint64_t{0}, uint64_t{2000000}}) {
    logic_->SetMeterHoldTime(hold);
    for (const uint16_t id : {0x1226, 0x1227, 0x1390, 0x1391}) {
      SCOPED_TRACE(id);
      auto* meter = dynamic_cast<TKMeterControl*>(logic_->GetControl(id));
      ASSERT_NE(meter, nullptr);
      // Feeds the reading straight to the meter under the address it is subscribed to, the aux and
      // bus view meters included, so no mixer value has to change.
      meter->ControlPointValueUpdated(meter->GetSubscribedAddress(), ControlPointValue(-25.0f));
      const int32_t loud = meter->GetPeakSegment();
      // One second passes between the loud and the quiet reading, which is inside the two-second
      // window of the second pass.
      fakeNowMicros += 1000000;
      meter->ControlPointValueUpdated(meter->GetSubscribedAddress(), ControlPointValue(-40.0f));
      if (hold == 0) {
        EXPECT_EQ(loud, -1);  // no window: no peak is held
        EXPECT_EQ(meter->GetPeakSegment(), -1);
      } else {
        // Without this check the comparison that follows would also succeed for a meter that held
        // no peak at all, as -1 equals -1.
        EXPECT_GE(loud, 0);
        EXPECT_EQ(meter->GetPeakSegment(), loud);  // the louder reading is still in the window
      }
    }
  }
}

}  // namespace
}  // namespace msgkit::tktest
