// ConsoleLogicFixture.h — a connected module session announced as one type, running a recording subclass of that type's logic.
#pragma once

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "tkd/ModuleLogicTestSupport.h"
#include "tkd/TKPageGroup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace msgkit::tktest {

/// `Logic` with every queued module command recorded.
template <class Logic>
class Recording : public Logic {
 public:
  using Logic::Logic;
  int32_t QueueCommand(uint8_t command, uint16_t controlId, uint8_t subKey, const uint8_t* data, uint8_t length,
                       bool transient) override {
    // The bytes are copied, so a record stays valid after the caller's buffer is gone. Recording
    // comes before forwarding, so a command is listed whatever the base class returns.
    queued.push_back({command, controlId, subKey, std::vector<uint8_t>(data, data + length), transient});
    return Logic::QueueCommand(command, controlId, subKey, data, length, transient);
  }
  std::vector<Queued> queued;
  // The maker is a plain static function with no access to the fixture, so the newest logic is
  // handed over here. It is a borrowed pointer, one for each Logic type.
  static inline Recording* last = nullptr;
  static TKModuleLogic* Make(const TKModuleLogicContext& context) {
    last = new Recording(context);
    return last;
  }
};

/// An address as the frame writes it: each component + 1024 in two 7-bit bytes, low first.
inline void PutFrameAddress(uint8_t* out, const ControlPointAddress& address) {
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    // For example -1 becomes 1023, written as 0x7F and then 0x07. The caller provides two bytes
    // for each component.
    const int32_t biased = address.GetComponent(i) + 1024;
    out[2 * i] = uint8_t(biased & 0x7F);
    out[2 * i + 1] = uint8_t((biased >> 7) & 0x7F);
  }
}

template <class Logic, int32_t kType>
class ConsoleLogicTest : public ::testing::Test {
 protected:
  using Rec = Recording<Logic>;

  void SetUp() override {
    fakeNowMicros = 10000000;
    SetTKControlClock(&FakeClock);
    ClearPageGroupsForTesting();
    // The maker has to be registered before the identity report below, since that report is what
    // makes the session create its logic.
    SetTKModuleLogicMaker(kType, &Rec::Make);
    TKModuleSessionArgs args;
    args.nodeName = "127.0.0.1";
    args.description = "127.0.0.1";
    args.typeName = "Module Session";
    args.mixerGateway = &values_;
    args.automationGateway = &cues_;
    session_.SetItem(new TKModuleSession(args));
    // A borrowed pointer: session_ holds the reference, so module_ must not be used once that is
    // released.
    module_ = static_cast<TKModuleSession*>(session_.GetItem());
    module_->InstallGateway(AbstractMessageIOGatewayRef(module_->CreateDefaultGateway()));
    module_->OnAsyncConnectCompleted();
    const uint8_t announce[4] = {uint8_t(kType), 1, 0, 0};
    module_->ModuleCommandReceived(kModuleReportIdentity, 1, announce, 4);
    logic_ = Rec::last;
    ASSERT_NE(logic_, nullptr);
    ASSERT_TRUE(logic_->IsLive());
  }
  void TearDown() override {
    // The session goes first, while the fake clock and the maker are still in place; the steps
    // after it undo the global state for the next test.
    session_.ReleaseItem();
    SetTKModuleLogicMaker(kType, nullptr);
    SetTKControlClock(nullptr);
    ClearPageGroupsForTesting();
    Rec::last = nullptr;
  }
  void Data(uint8_t type, const std::vector<uint8_t>& bytes) {
    // Calls the logic directly, while Input goes through the session; empty data is passed as null
    // with length 0.
    logic_->HandleModuleData(type, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  void Input(uint8_t command, uint16_t controlId, std::vector<uint8_t> data) {
    module_->BeginModuleInput(false);
    module_->ModuleCommandReceived(command, controlId, data.data(), static_cast<uint8_t>(data.size()));
    module_->EndModuleInput();
  }
  void SetConfig(const ConfigRef& config) {
    // Delivers the configuration straight to the session as an update; values_ is not changed by
    // this.
    module_->ControlPointValueUpdated(ControlPointAddress(component::kSystem, component::kConfig),
                                      ControlPointValue(config));
  }
  /// Flushes everything and returns what was queued.
  std::vector<Queued> Flush() {
    // Dropping earlier records first means the result holds only what this flush queued.
    logic_->queued.clear();
    logic_->FlushPendingUpdates(true);
    return logic_->queued;
  }
  template <class T>
  T* Control(uint16_t id) {
    // Gives null when the control is not a T, so tests should check the result.
    return dynamic_cast<T*>(logic_->GetControl(id));
  }

  // Declared before session_, so both gateways are destroyed after the session that holds pointers
  // to them.
  ValueGateway values_;
  autotest::RecordingAutomationGateway cues_;
  AbstractReflectSessionRef session_;
  TKModuleSession* module_ = nullptr;
  Rec* logic_ = nullptr;
};

}  // namespace msgkit::tktest
