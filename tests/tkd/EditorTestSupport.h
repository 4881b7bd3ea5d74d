// EditorTestSupport.h — an editor module logic live on a connected module session, with its module commands and routed key events recorded.
#pragma once

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "msgkit/util/AllocationFailure.h"
#include "tkd/ModuleLogicTestSupport.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKFaderControl.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKMeterControl.h"
#include "tkd/TKEditorModuleLogic.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace msgkit::tktest {

/// The editor logic with every queued module command and every routed key event kept.
class RecordingEditor : public Recording<TKEditorModuleLogic> {
 public:
  struct Event {
    int32_t kind;
    int32_t amount;
    IButtonControlSource* source;
  };

  using Recording::Recording;

  void ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) override {
    events.push_back({kind, amount, source});
    if (dispatch) TKEditorModuleLogic::ButtonEvent(kind, amount, source);
  }

  /// Makes a control of type T on the logic's value gateway, registers and enables it.
  template <class T, class... Args>
  T* Make(uint16_t id, Args... args) {
    T* control = NewObject<T>(this, id, GetValueGateway(), args...);
    if (control == nullptr || AddControl(TKControlRef(control)) == nullptr) return nullptr;
    control->SetActive(true);
    return control;
  }

  std::vector<Event> events;
  bool dispatch = false;  // also hands every event to the editor's own dispatch
};

/// A module session announced as an editor, its logic live; values go to a recording
/// stand-in of the mixer daemon. The frame's address translator is installed.
class EditorTest : public LiveLogicTest<RecordingEditor, kTKModuleTypeEditor> {
 protected:
  void SetUp() override {
    SetAddressProtocolTranslator(&translator_);
    LiveLogicTest::SetUp();
  }
  void TearDown() override {
    LiveLogicTest::TearDown();
    SetAddressProtocolTranslator(nullptr);
  }

  /// A press and its release, past any debounce time.
  void Click(uint16_t controlId) {
    fakeNowMicros += 1000000;
    logic_->OnPulse(fakeNowMicros, fakeNowMicros);  // what fell due meanwhile (a paste key's flash) has run
    Input(3, controlId, {1});
    Input(3, controlId, {0});
  }
  /// Sends everything pending and returns what went out; LED bytes and LCD lines sent
  /// are remembered per control.
  std::vector<Queued> Flush() {
    logic_->queued.clear();
    fakeNowMicros += 200000;
    logic_->FlushPendingUpdates(true);
    for (const Queued& q : logic_->queued) {
      if (q.command == 3 && !q.data.empty()) leds_[q.controlId] = q.data[0];
      if (q.command != 10 || q.subKey > 2 || q.data.size() != 14) continue;
      std::string text;
      for (uint32_t k = 0; k < 6; ++k) text += char(q.data[2 + 2 * k]);
      auto& shown = lines_[q.controlId];
      if (shown[0].empty()) shown = {"?", "?", "?"};
      shown[q.subKey] = text;
    }
    return logic_->queued;
  }
  /// The LED byte sent for `id` by one flush; -1 when none.
  int32_t LED(uint16_t id) {
    int32_t led = -1;
    for (const Queued& q : Flush()) {
      if (q.command == 3 && q.controlId == id && !q.data.empty()) led = q.data[0];
    }
    return led;
  }
  /// The LED byte last sent for `id` by any flush; -1 when none.
  int32_t ShownLED(uint16_t id) const {
    auto it = leds_.find(id);
    return it != leds_.end() ? it->second : -1;
  }
  /// The three lines of an LCD key as last sent ("?" lines never sent), after one flush.
  std::vector<std::string> Lines(uint16_t id) {
    (void)Flush();
    auto it = lines_.find(id);
    if (it == lines_.end()) return {"?", "?", "?"};
    return std::vector<std::string>(it->second.begin(), it->second.end());
  }
  /// The control `id` as made by `make` unless the logic has one already; lit.
  template <class T, class Make>
  T* Ensure(uint16_t id, Make make) {
    auto* control = dynamic_cast<T*>(logic_->GetControl(id));
    if (control == nullptr) control = make(id);
    if (control != nullptr) control->SetActive(true);
    return control;
  }
  /// The sixteen crosspoint strips, their navigation and detail keys, the fixed-channel
  /// key, the level key and the channel fader, as the module's control map makes them.
  void MakeCrosspointControls() {
    auto led = [this](uint16_t id) { return logic_->CreateLEDButton(id); };
    auto lcd = [this](uint16_t id) { return logic_->CreateLCDButton(id); };
    auto encoder = [this](uint16_t id) { return logic_->CreateEncoder(id, 1, 1); };
    for (uint16_t k = 0; k < 16; ++k) {
      logic_->AttachTargetOnlyButton(Ensure<TKButtonControl>(uint16_t(0x1310 + k), led));
      Ensure<TKButtonControl>(uint16_t(0x1320 + k), led);
      Ensure<TKButtonControl>(uint16_t(0x1368 + k), led);
      Ensure<TKMeterControl>(uint16_t(0x1380 + k), [this](uint16_t id) { return logic_->CreateMeter(id, 16, 4); });
      Ensure<TKEncoderControl>(uint16_t(0x1345 + k), encoder);
    }
    for (uint16_t id : {0x1330, 0x1331, 0x1332, 0x1333, 0x1334, 0x1403, 0x1405, 0x1407, 0x1409}) {
      Ensure<TKButtonControl>(id, led);
    }
    for (uint16_t j = 0; j < 8; ++j) {
      Ensure<TKButtonControl>(uint16_t(0x1378 + j), led);
      Ensure<TKButtonControl>(uint16_t(0x1360 + j), led);
    }
    for (uint16_t id : {0x1304, 0x1307, 0x1308, 0x1309, 0x1300}) Ensure<TKLCDButtonControl>(id, lcd);
    for (uint16_t id : {0x1355, 0x1356, 0x1357, 0x1358}) Ensure<TKEncoderControl>(id, encoder);
    Ensure<TKFaderControl>(0x1500, [this](uint16_t id) { return logic_->CreateFader(id); });
  }
  /// A view record that edits `channel` of `kind` on side 0 (output 0 on side 1).
  void Edit(int16_t kind, int32_t channel) {
    Data(2, {0, uint8_t(kind + 128), uint8_t(channel & 0x7F), uint8_t((channel >> 7) & 0x7F),
             uint8_t(component::kOutput + 128), 0, 0});
  }
  /// A key or encoder event as the logic, its button target, receives it.
  void PressKey(uint16_t id) {
    logic_->TKEditorModuleLogic::ButtonEvent(kButtonEventPress, 1,
                                             dynamic_cast<IButtonControlSource*>(logic_->GetControl(id)));
  }
  /// The Set requests that reached the mixer stand-in.
  std::vector<testkit::GatewayCall> Sets() const { return values_.CallsOf("Set"); }

  Zeb9AddressProtocolTranslator translator_;
  std::map<uint16_t, std::array<std::string, 3>> lines_;
  std::map<uint16_t, int32_t> leds_;
};

/// The editor's page for channel `index` of `kind`.
inline PageIndexOffsets ChannelPage(int16_t kind, int16_t index) {
  return PageIndexOffsets(int16_t(kind + 1), int16_t(index + 1), 0);
}

}  // namespace msgkit::tktest
