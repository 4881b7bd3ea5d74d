// TKMeterModuleLogic.h — the meter module: sixteen metered strips, their LEDs, menu keys and the channel editor.
#pragma once

#include "controlpoints/Config.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "msgkit/util/Hashtable.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKModuleLogic.h"

#include <cstdint>

namespace msgkit {

class TKMeterControl;
class MeterModuleMenuButton;

/// A strip's listen key that also shows, and on a press clears, the channel's clip.
class ClipLCDButtonControl : public TKLCDButtonControl {
 public:
  ClipLCDButtonControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway);
  ~ClipLCDButtonControl() override;

  void Activate() override;
  [[nodiscard]] uint8_t GetLEDColour() const override;
  [[nodiscard]] bool AllowsOverrideColour(int32_t half) const override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  [[nodiscard]] const SingleAddressSubscriber& GetClipSubscriber() const { return clip_; }
  [[nodiscard]] bool IsClipped() const { return clip_.GetRawValue().GetBool(false); }

 private:
  ProxySingleAddressSubscriber clip_;
};

/// A strip's dynamics LED: shows its meter's mode and cycles it on a press.
class DynamicsLEDButtonControl : public TKLEDButtonControl, public IButtonControlTarget {
 public:
  DynamicsLEDButtonControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway,
                           TKMeterControl* meter);
  [[nodiscard]] uint8_t GetLEDColour() const override;
  void ButtonEvent(int32_t, int32_t, IButtonControlSource*) override { RequestUpdate(kMainBit); }

 private:
  TKMeterControl* meter_;
};

/// The meter module: 16 strips (meter, clip key, dynamics, isolate and mute LEDs, menu
/// key with push and value encoders, EQ key), bound by the frame's strip mapping data
/// (module data 2). EQ keys open a channel editor over the 16 menu keys.
class TKMeterModuleLogic : public TKModuleLogic, public IControlPointValueSubscriber, public IButtonControlTarget {
 public:
  static constexpr uint32_t kNumStrips = 16;
  static constexpr uint32_t kStripDataMinBytes = 36;
  static constexpr uint8_t kModuleDataStrips = 2;

  [[nodiscard]] static uint16_t ClipId(uint32_t p) { return static_cast<uint16_t>(0x600 + p); }
  [[nodiscard]] static uint16_t MeterId(uint32_t p) { return BankId(0x700, 0x800, p); }
  [[nodiscard]] static uint16_t DynamicsId(uint32_t p) { return BankId(0x708, 0x808, p); }
  [[nodiscard]] static uint16_t IsolateId(uint32_t p) { return BankId(0x710, 0x810, p); }
  [[nodiscard]] static uint16_t MuteId(uint32_t p) { return BankId(0x718, 0x818, p); }
  [[nodiscard]] static uint16_t MenuId(uint32_t p) { return static_cast<uint16_t>(0x900 + p); }
  [[nodiscard]] static uint16_t PushEncoderId(uint32_t p) { return BankId(0xA00, 0xB00, p); }
  [[nodiscard]] static uint16_t ValueEncoderId(uint32_t p) { return BankId(0xA08, 0xB08, p); }
  [[nodiscard]] static uint16_t EQId(uint32_t p) { return BankId(0xA10, 0xB10, p); }

  explicit TKMeterModuleLogic(const TKModuleLogicContext& context);
  ~TKMeterModuleLogic() override;

  void HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) override;
  [[nodiscard]] const char* GetModuleTypeName() const override { return "meter"; }
  void SetMeterHoldTime(uint64_t micros) override;
  void LiveStateChanged() override;
  void MixerConfigurationChanged() override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) override;

  void ConfigureStrips(const uint8_t* data, uint32_t length);
  void OpenChannelEditor(int16_t kind, int16_t channel);
  /// The aux number at `position` of the aux list; -1 when there is none.
  [[nodiscard]] int16_t LookupAuxSend(uint16_t position, bool& panned) const;
  [[nodiscard]] uint32_t GetAuxCount() const { return auxList_.GetNumItems(); }
  [[nodiscard]] ConfigRef GetConfig() const { return config_; }
  /// 0 not analog, 1 three-step, 2 fine.
  [[nodiscard]] int32_t GetAnalogScaleMode(int16_t kind, int16_t channel) const;
  [[nodiscard]] ControlPointValueNormalizerRef GetVGroupNormalizer() const { return vgroupNormalizer_; }
  [[nodiscard]] int16_t GetEditorKind() const { return editorKind_; }
  [[nodiscard]] int16_t GetEditorChannel() const { return editorChannel_; }
  [[nodiscard]] bool IsEditorAllowed(uint32_t p) const { return p < kNumStrips && editorAllowed_[p] != 0; }

 private:
  [[nodiscard]] static uint16_t BankId(uint16_t first, uint16_t second, uint32_t p) {
    return static_cast<uint16_t>(p < 8 ? first + p : second + (p - 8));
  }
  void SetUpStripLED(uint32_t p, uint32_t firstStrip, uint16_t bank1, uint16_t bank2, int16_t kind, int16_t sub,
                     int16_t extra, int16_t firstIndex, uint8_t group);
  void RebuildAuxList();

  ControlPointValueNormalizerRef vgroupNormalizer_;
  Hashtable<uint16_t, uint16_t> auxList_{7};
  ConfigRef config_;
  int16_t editorKind_ = 0;
  int16_t editorChannel_ = -1;
  uint8_t editorAllowed_[kNumStrips] = {};
  bool subscribedConfig_ = false;
};

/// The module maker of type 1.
[[nodiscard]] TKModuleLogic* MakeTKMeterModuleLogic(const TKModuleLogicContext& context);

}  // namespace msgkit
