// TKTransporterModuleLogicTest.cpp — the transport module's controls, the frame's type-2 and type-48 data and the followed player.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "tkd/ModuleLogicTestSupport.h"
#include "tkd/TKPageGroup.h"
#include "tkd/TKTransporterControls.h"
#include "tkd/TKTransporterModuleLogic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace msgkit;
namespace cp = msgkit::component;
using tktest::Queued;

// The transport logic with every queued module command recorded.
class RecordingTransporter : public TKTransporterModuleLogic {
 public:
  using TKTransporterModuleLogic::TKTransporterModuleLogic;
  int32_t QueueCommand(uint8_t command, uint16_t controlId, uint8_t subKey, const uint8_t* data, uint8_t length,
                       bool transient) override {
    queued.push_back({command, controlId, subKey, std::vector<uint8_t>(data, data + length), transient});
    return TKModuleLogic::QueueCommand(command, controlId, subKey, data, length, transient);
  }
  std::vector<Queued> queued;
};

RecordingTransporter* lastTransporter = nullptr;
TKModuleLogic* MakeRecordingTransporter(const TKModuleLogicContext& context) {
  lastTransporter = new RecordingTransporter(context);
  return lastTransporter;
}

// A 24-byte recall record.
std::vector<uint8_t> Recall(uint8_t key, uint16_t number, uint8_t kind, uint8_t a, uint8_t b, const char* name) {
  std::vector<uint8_t> r = {key, uint8_t(number & 0x7F), uint8_t((number >> 7) & 0x7F), kind, a, b};
  r.resize(24, 0);
  memcpy(r.data() + 6, name, std::min<size_t>(strlen(name), 18));
  return r;
}

// An address as the frame writes it: each component + 1024 in two 7-bit bytes, low first.
void PutAddress(uint8_t* out, const ControlPointAddress& address) {
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    const int32_t biased = address.GetComponent(i) + 1024;
    out[2 * i] = uint8_t(biased & 0x7F);
    out[2 * i + 1] = uint8_t((biased >> 7) & 0x7F);
  }
}

// A 48-byte settings record with a zero label address.
std::vector<uint8_t> Settings(uint8_t offset, uint8_t group, bool stopAll, bool numbers) {
  std::vector<uint8_t> r(48, 0);
  r[0] = 125;
  r[1] = offset;
  r[2] = group;
  r[3] = stopAll ? 1 : 0;
  PutAddress(r.data() + 4, ControlPointAddress());
  PutAddress(r.data() + 20, ControlPointAddress());
  r[47] = numbers ? 1 : 0;
  return r;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class TKTransporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tktest::fakeNowMicros = 10000000;
    SetTKControlClock(&tktest::FakeClock);
    ClearPageGroupsForTesting();
    SetTKModuleLogicMaker(kTKModuleTypeTransporter, &MakeRecordingTransporter);
    TKModuleSessionArgs args;
    args.nodeName = "127.0.0.1";
    args.description = "127.0.0.1";
    args.typeName = "Module Session";
    args.mixerGateway = &values_;
    args.automationGateway = &cues_;
    session_.SetItem(new TKModuleSession(args));
    module_ = static_cast<TKModuleSession*>(session_.GetItem());
    module_->InstallGateway(AbstractMessageIOGatewayRef(module_->CreateDefaultGateway()));
    module_->OnAsyncConnectCompleted();
    const uint8_t announce[4] = {uint8_t(kTKModuleTypeTransporter), 1, 0, 0};
    module_->ModuleCommandReceived(kModuleReportIdentity, 1, announce, 4);
    logic_ = lastTransporter;
    ASSERT_NE(logic_, nullptr);
    ASSERT_TRUE(logic_->IsLive());
  }
  void TearDown() override {
    session_.ReleaseItem();
    SetTKModuleLogicMaker(kTKModuleTypeTransporter, nullptr);
    SetTKControlClock(nullptr);
    SetLEDBrightnessSteps(0);
    SetConsoleLocked(false);
    ClearPageGroupsForTesting();
    lastTransporter = nullptr;
  }
  void Data(uint8_t type, const std::vector<uint8_t>& bytes) {
    logic_->HandleModuleData(type, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  void Input(uint8_t command, uint16_t controlId, std::vector<uint8_t> data) {
    module_->BeginModuleInput(false);
    module_->ModuleCommandReceived(command, controlId, data.data(), static_cast<uint8_t>(data.size()));
    module_->EndModuleInput();
  }
  // The mixer configuration with players 0..count-1 (none when count is 0).
  void SetPlayers(int16_t count) {
    ConfigRef config(new Config());
    if (count > 0) {
      ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(cp::kAutomation), IndexRangeSet(IndexRange(0, int16_t(count - 1)))), 0);
    }
    module_->ControlPointValueUpdated(ControlPointAddress(cp::kSystem, cp::kConfig), ControlPointValue(config));
  }
  // The last LED byte queued for `id` after a flush, -1 when none.
  int32_t FlushedLED(uint16_t id) {
    logic_->queued.clear();
    logic_->FlushPendingUpdates(true);
    int32_t led = -1;
    for (const Queued& q : logic_->queued) {
      if (q.command == 3 && q.controlId == id && !q.data.empty()) led = q.data[0];
    }
    return led;
  }
  template <class T>
  T* Control(uint16_t id) {
    return dynamic_cast<T*>(logic_->GetControl(id));
  }

  tktest::ValueGateway values_;
  autotest::RecordingAutomationGateway cues_;
  AbstractReflectSessionRef session_;
  TKModuleSession* module_ = nullptr;
  RecordingTransporter* logic_ = nullptr;
};

TEST_F(TKTransporterTest, ControlMapHasEveryIdWithItsClass) {
  using namespace transport;
  for (int32_t k = 0; k < kNumRecallKeys; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NE(Control<RecallCueLCDButton>(RecallKeyId(k)), nullptr);
    auto* update = Control<UpdateEnableLEDButton>(UpdateKeyId(k));
    ASSERT_NE(update, nullptr);
    EXPECT_FALSE(update->IsColumnOn());  // column switches start off until the frame or a press
    EXPECT_NE(Control<TKLEDButtonControl>(ColumnSwitchId(k / 4)), nullptr);
    EXPECT_EQ(Control<UpdateEnableLEDButton>(ColumnSwitchId(k / 4)), nullptr);
  }
  EXPECT_EQ(UpdateKeyId(15), 0xC13);
  EXPECT_EQ(RecallKeyId(15), 0xC23);
  struct Expected {
    uint16_t id;
    bool (*isClass)(TKControl*);
  };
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
  EXPECT_EQ(key0->GetOnColour(), 0x33);
  EXPECT_TRUE(key0->IsWantedActive());
  EXPECT_TRUE(logic_->GetControl(transport::UpdateKeyId(0))->IsWantedActive());
  // 0x3FFF: the number shows, the update key stays dark.
  auto* key6 = Control<RecallCueLCDButton>(transport::RecallKeyId(6));
  EXPECT_EQ(key6->GetCueNumber(), 16383);
  EXPECT_TRUE(key6->IsSubcue());
  EXPECT_FALSE(logic_->GetControl(transport::UpdateKeyId(6))->IsWantedActive());
  EXPECT_EQ(logic_->GetControl(transport::UpdateKeyId(6)), logic_->GetControl(0xC08));
  // Kind 2: not lit.
  EXPECT_FALSE(Control<RecallCueLCDButton>(transport::RecallKeyId(7))->IsWantedActive());
  // Untouched keys stay without a cue.
  EXPECT_EQ(Control<RecallCueLCDButton>(transport::RecallKeyId(1))->GetCueNumber(), -1);
}

TEST_F(TKTransporterTest, TypeTwoReadsOnlyWholeRecords) {
  std::vector<uint8_t> fader = {127};
  fader.resize(33, 0);
  PutAddress(fader.data() + 1, ControlPointAddress(cp::kInput, cp::kLevel, 3));
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool settingsFound, settingsUsed, faderFound;
    int32_t recallKey0;
  };
  auto cut = [](std::vector<uint8_t> v) {
    v.pop_back();
    return v;
  };
  const std::vector<uint8_t> shortSettings = cut(Settings(2, 9, false, false));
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
    TransportConfiguration config;
    int32_t key0 = -1;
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
      EXPECT_TRUE(config.labelAddressZero);
    }
  }
}

TEST_F(TKTransporterTest, SettingsChooseThePlayerWhenTheConfigurationHasIt) {
  EXPECT_EQ(logic_->GetFollowedPlayer(), -1);  // before any type-2 data
  EXPECT_FALSE(logic_->GetControl(transport::kBrowseMode)->IsWantedActive());
  StepPageGroup(9, PageIndexOffsets(1, 0, 0), PageIndexOffsets(), 0);
  struct Case {
    int16_t players;
    int16_t expected;
  };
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
  EXPECT_EQ(logic_->GetFollowedPlayer(), 2);
  SetPlayers(2);
  EXPECT_EQ(logic_->GetFollowedPlayer(), -1);
  // Without settings the logic pages with group 126.
  Data(2, std::vector<uint8_t>(24, 0));
  EXPECT_EQ(logic_->GetPageGroup(), 126);
}

TEST_F(TKTransporterTest, TypeFortyEightSetsColumnSwitchesAndTheirUpdateKeysFollow) {
  Data(2, Join({{0}, Recall(0, 1, 0, 1, 1, ""), Recall(8, 1, 0, 1, 1, ""), Recall(4, 1, 0, 1, 1, "")}));
  Data(48, {1, 1, 1, 1});
  Data(48, {0, 2, 0, 5});
  EXPECT_FALSE(Control<UpdateEnableLEDButton>(transport::UpdateKeyId(0))->IsColumnOn());
  EXPECT_TRUE(Control<UpdateEnableLEDButton>(transport::UpdateKeyId(4))->IsColumnOn());
  EXPECT_EQ(FlushedLED(transport::UpdateKeyId(0)), 0);
  Data(48, {1, 2, 1, 5});
  Data(48, {1, 2, 0, 5});
  EXPECT_TRUE(Control<UpdateEnableLEDButton>(transport::UpdateKeyId(0))->IsColumnOn());
  EXPECT_FALSE(Control<UpdateEnableLEDButton>(transport::UpdateKeyId(8))->IsColumnOn());
  EXPECT_TRUE(Control<UpdateEnableLEDButton>(transport::UpdateKeyId(4))->IsColumnOn());
  EXPECT_EQ(FlushedLED(transport::UpdateKeyId(0)), 255);
  Data(48, {0, 0, 0});  // too short: nothing
  EXPECT_TRUE(Control<UpdateEnableLEDButton>(transport::UpdateKeyId(0))->IsColumnOn());
  // A press of the column switch toggles it and its update keys follow.
  Input(3, transport::ColumnSwitchId(0), {1});
  EXPECT_FALSE(Control<UpdateEnableLEDButton>(transport::UpdateKeyId(0))->IsColumnOn());
  EXPECT_EQ(FlushedLED(transport::UpdateKeyId(1)), 0);
}

TEST_F(TKTransporterTest, RecallKeyLinesShowNumberAndBottomAlignedName) {
  struct Case {
    int32_t number;
    bool subcue;
    const char* name;
    std::string line0, line1, line2;  // six bytes each, zero bytes as '_'
  };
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
    key->SetCue(c.number, c.subcue);
    key->SetName(c.name);
    const std::string* expected[3] = {&c.line0, &c.line1, &c.line2};
    for (uint32_t line = 0; line < 3; ++line) {
      char text[6] = {0, 0, 0, 0, 0, 0};
      uint8_t attributes = 0;
      int32_t alignment = 2;
      key->FormatLine(line, text, attributes, alignment);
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
  SetLEDBrightnessSteps(1);
  EXPECT_EQ(brighter->GetLEDColour(), 204);
  Input(3, transport::kBrighter, {1});
  EXPECT_EQ(GetLEDBrightnessSteps(), 2);
  EXPECT_EQ(brighter->GetLEDColour(), 0);
  EXPECT_EQ(darker->GetLEDColour(), 204);
  Input(3, transport::kBrighter, {0});
  tktest::fakeNowMicros += 1000000;
  Input(3, transport::kBrighter, {1});
  EXPECT_EQ(GetLEDBrightnessSteps(), 2);
  SetLEDBrightnessSteps(-2);
  EXPECT_EQ(darker->GetLEDColour(), 0);
}

TEST_F(TKTransporterTest, TimeCodeDisplayAppendsTheCodeOnlyWhenBothSwitchesAreOn) {
  auto* display = Control<TimeCodeTextDisplayControl>(transport::kActiveDisplay);
  display->SetRawValue(ControlPointValue(String("Intro")), kSendFlagStoreOnly);
  display->SetPlayer(0);
  const ControlPointValue on(true);
  const ControlPointAddress systemEnable(cp::kSystem, cp::kTimeCode, cp::kEnable);
  const ControlPointAddress playerEnable(cp::kAutomation, cp::kTimeCode, cp::kEnable, 0);
  const ControlPointAddress otherPlayerEnable(cp::kAutomation, cp::kTimeCode, cp::kEnable, 1);
  display->ControlPointValueUpdated(ControlPointAddress(cp::kTimeCode), ControlPointValue(int32_t{0x01020304}));
  EXPECT_STREQ(display->FormatValueText().Cstr(), "Intro");
  display->ControlPointValueUpdated(systemEnable, on);
  display->ControlPointValueUpdated(otherPlayerEnable, on);
  EXPECT_STREQ(display->FormatValueText().Cstr(), "Intro");
  display->ControlPointValueUpdated(playerEnable, on);
  const std::string text = display->FormatValueText().Cstr();
  ASSERT_EQ(text.size(), 32u);
  EXPECT_EQ(text.substr(0, 20), "Intro               ");
  EXPECT_EQ(text[20], ' ');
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
  StepPageGroup(9, PageIndexOffsets(1, 0, 0), PageIndexOffsets(), 0);
  Data(2, Join({{0}, Settings(0, 9, false, true)}));
  ASSERT_EQ(logic_->GetFollowedPlayer(), 1);
  EXPECT_FALSE(logic_->GetControl(transport::kGo)->IsWantedActive());  // no cue list yet
  logic_->SetFollowedCueList(7);
  EXPECT_TRUE(logic_->GetControl(transport::kGo)->IsWantedActive());
  struct Case {
    uint16_t id;
    uint32_t what;
    int32_t delta;  // -99999: no field
  };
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
  EXPECT_FALSE(logic_->GetControl(transport::kStop)->IsWantedActive());
  Data(2, Join({{0}, Settings(0, 9, true, true)}));
  EXPECT_TRUE(logic_->GetControl(transport::kStop)->IsWantedActive());
  values_.messages.clear();
  tktest::fakeNowMicros += 1000000;
  Input(3, transport::kStop, {1});
  ASSERT_EQ(values_.messages.size(), 1u);
  EXPECT_EQ(tktest::Int32Field(values_.messages[0], "clplayerid"), -99999);
}

}  // namespace
