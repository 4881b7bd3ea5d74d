// ModuleLogicTestSupport.h — a connected module session with a live logic whose output is recorded, and a settable clock.
#pragma once

#include "automation/AutomationTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/RecordingGateway.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "support/ConsoleControlSettings.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/LiveModuleSession.h"
#include "tkd/TKFaderControl.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKModuleLogic.h"
#include "tkd/TKModuleSession.h"
#include "tkd/TKPageGroup.h"
#include "tkd/TKTextDisplayControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit::tktest {

/// The clock the controls read; tests move it by hand.
inline uint64_t fakeNowMicros = 10000000;
inline uint64_t FakeClock() { return fakeNowMicros; }

/// A control-point gateway that also records player commands and touch counts.
class ValueGateway : public testkit::RecordingGateway {
 public:
  std::vector<MessageRef> messages;
  std::vector<std::pair<ControlPointAddress, int32_t>> adjustments;

  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber*) override {
    messages.push_back(message);
    return 0;
  }
  [[nodiscard]] int32_t AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                 const IControlPointValueSet& deltas, const IControlPointValueSet*,
                                                 const IControlPointValueSet*, IControlPointValueSubscriber*) override {
    const auto* address = dynamic_cast<const SingleAddressSet*>(&addresses);
    const auto* delta = dynamic_cast<const SingleValueSet*>(&deltas);
    if (address != nullptr && delta != nullptr) adjustments.emplace_back(address->GetAddress(), delta->GetValue().GetInt32());
    return 0;
  }
};

/// One queued module command.
struct Queued {
  uint8_t command;
  uint16_t controlId;
  uint8_t subKey;
  std::vector<uint8_t> data;
  bool transient;
};

/// A trivial module: one control of each kind, every one enabled; frame data of the
/// common types goes to the base, the rest is ignored. Every queued command is recorded.
class TestModuleLogic : public TKModuleLogic {
 public:
  static constexpr uint16_t kButton = 10;
  static constexpr uint16_t kLCD = 11;
  static constexpr uint16_t kFader = 12;
  static constexpr uint16_t kEncoder = 13;
  static constexpr uint16_t kDisplay = 14;

  explicit TestModuleLogic(const TKModuleLogicContext& context) : TKModuleLogic(context) {
    button = CreateLEDButton(kButton);
    lcd = CreateLCDButton(kLCD);
    fader = CreateFader(kFader);
    encoder = CreateEncoder(kEncoder, 1, 0);
    display = CreateTextDisplay(kDisplay, 20, 2);
    for (TKControl* control : {static_cast<TKControl*>(button), static_cast<TKControl*>(lcd),
                               static_cast<TKControl*>(fader), static_cast<TKControl*>(encoder),
                               static_cast<TKControl*>(display)}) {
      control->SetActive(true);
    }
  }
  const char* GetModuleTypeName() const override { return "fader"; }
  void HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) override {
    HandleCommonModuleData(type, data, length);
  }
  int32_t QueueCommand(uint8_t command, uint16_t controlId, uint8_t subKey, const uint8_t* data, uint8_t length,
                       bool transient) override {
    queued.push_back({command, controlId, subKey, std::vector<uint8_t>(data, data + length), transient});
    return TKModuleLogic::QueueCommand(command, controlId, subKey, data, length, transient);
  }

  /// The commands queued so far with that code (and control id, when given); clears none.
  std::vector<Queued> Of(uint8_t command, int32_t controlId = -1) const {
    std::vector<Queued> out;
    for (const Queued& q : queued) {
      if (q.command == command && (controlId < 0 || q.controlId == controlId)) out.push_back(q);
    }
    return out;
  }
  /// Flushes everything due now and returns what it queued.
  std::vector<Queued> Flush(bool force = false) {
    queued.clear();
    FlushPendingUpdates(force);
    return queued;
  }

  TKLEDButtonControl* button;
  TKLCDButtonControl* lcd;
  TKFaderControl* fader;
  TKEncoderControl* encoder;
  TKTextDisplayControl* display;
  std::vector<Queued> queued;
};

/// Makes the session's logics as T and keeps the last one made.
template <class T>
struct LogicMaker {
  static inline T* last = nullptr;
  static TKModuleLogic* Make(const TKModuleLogicContext& context) {
    last = new T(context);
    return last;
  }
};

/// `Logic` with every queued module command recorded.
template <class Logic>
class Recording : public Logic {
 public:
  using Logic::Logic;
  int32_t QueueCommand(uint8_t command, uint16_t controlId, uint8_t subKey, const uint8_t* data, uint8_t length,
                       bool transient) override {
    queued.push_back({command, controlId, subKey, std::vector<uint8_t>(data, data + length), transient});
    return Logic::QueueCommand(command, controlId, subKey, data, length, transient);
  }
  std::vector<Queued> queued;
};

/// A module session, connected and announced as `kType`, whose logic (made as a T) is
/// live; values go to a recording stand-in of the mixer daemon, cue commands to a
/// recording automation gateway. The control clock is `fakeNowMicros`; page groups, LED
/// brightness and the console lock are reset around each test.
template <class T, int32_t kType>
class LiveLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeNowMicros = 10000000;
    SetTKControlClock(&FakeClock);
    ClearPageGroupsForTesting();
    live_ = std::make_unique<LiveModuleSession>(kType, &LogicMaker<T>::Make, &values_, &cues_);
    module_ = &live_->Module();
    logic_ = LogicMaker<T>::last;
    ASSERT_NE(logic_, nullptr);
    ASSERT_TRUE(logic_->IsLive());
  }
  void TearDown() override {
    live_.reset();
    SetTKControlClock(nullptr);
    SetLEDBrightnessSteps(0);
    SetConsoleLocked(false);
    ClearPageGroupsForTesting();
    LogicMaker<T>::last = nullptr;
  }
  /// One module input pass of a single command.
  void Input(uint8_t command, uint16_t controlId, std::vector<uint8_t> data) {
    module_->BeginModuleInput(false);
    module_->ModuleCommandReceived(command, controlId, data.data(), static_cast<uint8_t>(data.size()));
    module_->EndModuleInput();
  }
  void Data(uint8_t type, const std::vector<uint8_t>& bytes) {
    logic_->HandleModuleData(type, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  /// The mixer's configuration as its {System, Config} point brings it.
  void SetConfig(const ConfigRef& config) { live_->SetConfig(config); }
  template <class C>
  C* Control(uint16_t id) {
    return dynamic_cast<C*>(logic_->GetControl(id));
  }

  ValueGateway values_;
  autotest::RecordingAutomationGateway cues_;
  std::unique_ptr<LiveModuleSession> live_;
  TKModuleSession* module_ = nullptr;
  T* logic_ = nullptr;
};

/// An address as the frame writes it: each component + 1024 in two 7-bit bytes, low first.
inline void PutFrameAddress(uint8_t* out, const ControlPointAddress& address) {
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    const int32_t biased = address.GetComponent(i) + 1024;
    out[2 * i] = uint8_t(biased & 0x7F);
    out[2 * i + 1] = uint8_t((biased >> 7) & 0x7F);
  }
}

/// A console module logic live, its module commands recorded.
template <class Logic, int32_t kType>
class ConsoleLogicTest : public LiveLogicTest<Recording<Logic>, kType> {
 protected:
  /// Flushes everything and returns what was queued.
  std::vector<Queued> Flush() {
    this->logic_->queued.clear();
    this->logic_->FlushPendingUpdates(true);
    return this->logic_->queued;
  }
};

/// The trivial logic live as a type-0 module, its start-up output flushed.
class ModuleLogicTest : public LiveLogicTest<TestModuleLogic, kTKModuleTypeFader> {
 protected:
  void SetUp() override {
    LiveLogicTest::SetUp();
    if (HasFatalFailure()) return;
    (void)logic_->Flush(true);
  }
  void Press(uint16_t controlId) { Input(3, controlId, {1}); }
  void Release(uint16_t controlId) { Input(3, controlId, {0}); }
};

/// A string field of a Message, "" when absent.
inline std::string StringField(const MessageRef& message, const char* name) {
  String value;
  return message && message->ReadString(name, value) == 0 ? std::string(value.Cstr()) : std::string();
}

/// An int32 field of a Message, `absent` when there is none.
inline int32_t Int32Field(const MessageRef& message, const char* name, int32_t absent = -99999) {
  int32_t value = absent;
  return message && message->ReadInt32(name, value) == 0 ? value : absent;
}

}  // namespace msgkit::tktest
