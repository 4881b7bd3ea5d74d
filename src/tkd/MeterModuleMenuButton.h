// MeterModuleMenuButton.h — a meter strip's menu key: encoder functions while closed, one channel-editor page while open.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "tkd/TKLCDButtonControl.h"

#include <cstdint>

namespace msgkit {

class Config;
class TKEncoderControl;
class TKMeterModuleLogic;
class TKSingleAddressLinePolicy;

/// Encoder functions of a closed menu key.
enum MeterMenuFunction : int32_t {
  kMeterFunctionNone = 0,
  kMeterFunctionScale = 1,
  kMeterFunctionVGroupA = 2,
  kMeterFunctionVGroupB = 3,
  kMeterFunctionFader = 4,
  kMeterFunctionTrim = 5,
  kMeterFunctionDelay = 6,
  kMeterFunctionPan = 7,
  kMeterFunctionAuxSend = 8,
};

/// The label of a function code; "" for none and codes past the table.
[[nodiscard]] const char* MeterMenuFunctionLabel(int32_t function);
/// The function a strip-mapping code selects: 0 none, 1-7 functions 2-8, 8 "Scale",
/// above 8 "AuxSnd".
[[nodiscard]] int32_t MeterMenuFunctionFromCode(uint8_t code);
/// Line `line` (0-2) of editor page 0-7 into `cell` (6 characters): band gain "G +1.5",
/// frequency "F12000", Q "Q 0.71"; the letter upper case on the selected line; nothing
/// for values out of range.
void FormatMeterBandLine(uint32_t line, bool selected, const ControlPointValue& value, char* cell);
/// The aux-send label: "LAUX n" or "PAUXnn" (n one-based, right-aligned).
void FormatMeterAuxLabel(int32_t aux, bool panned, char* cell);

/// A meter strip's menu key (LCD key with a push encoder and a value encoder). Closed,
/// line 0 shows the strip's VGroup assignments, line 1 the encoder function and line 2
/// its value; the push encoder walks the function list and the value encoder adjusts
/// the function's point. Open on a channel, key p is editor page p of that channel.
class MeterModuleMenuButton : public TKLCDButtonControl, public IButtonControlTarget {
 public:
  static constexpr uint16_t kKeepIndex = 0x3FFF;

  MeterModuleMenuButton(TKMeterModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway,
                        int32_t page, TKEncoderControl* valueEncoder);
  ~MeterModuleMenuButton() override;

  void SetSubscribedAddress(const ControlPointAddress& address) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void FormatLine(uint32_t line, char* text, uint8_t& attributes, int32_t& alignment) override;
  [[nodiscard]] uint8_t GetLEDColour() const override;
  void Activate() override;
  /// Push-encoder events.
  void ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) override;

  void SetFunction(int32_t function, int32_t index, bool force);
  void SetPushFunction(int32_t function, int32_t index);
  void SetPressFunction(int32_t function, int32_t index);
  void Refresh();
  void OpenMenu(int16_t kind, int16_t channel);
  void SelectLine(int32_t line);
  /// Whether the first entry of the configuration's double mapping for `address` whose
  /// channels hold the edited channel also holds `index`; false without such an entry.
  [[nodiscard]] bool CheckPageParameter(const Config& config, const ControlPointAddress& address,
                                        int16_t index) const;

  [[nodiscard]] int32_t GetFunction() const { return function_; }
  [[nodiscard]] int32_t GetIndex() const { return index_; }
  [[nodiscard]] int32_t GetPushFunction() const { return pushFunction_; }
  [[nodiscard]] int32_t GetPushIndex() const { return pushIndex_; }
  [[nodiscard]] int32_t GetPressFunction() const { return pressFunction_; }
  [[nodiscard]] int32_t GetPressIndex() const { return pressIndex_; }
  [[nodiscard]] bool IsEditorOpen() const { return editorKind_ != -1; }
  [[nodiscard]] int32_t GetPage() const { return page_; }
  [[nodiscard]] const ControlPointAddress& GetEffectiveAddress() const { return effective_; }
  [[nodiscard]] const SingleAddressSubscriber& GetLineSubscriber(uint32_t i) const { return lines_[i & 3]; }
  [[nodiscard]] const SingleAddressSubscriber& GetVGroupSubscriber(uint32_t i) const { return vgroups_[i & 1]; }

 private:
  void Bind();
  void BindClosed(ControlPointAddress& target, ControlPointValueNormalizerRef& encoderNormalizer,
                  ControlPointValueNormalizerRef& displayNormalizer, float& sensitivity);
  void FormatOpenLine(uint32_t line, char* cell) const;
  void FormatClosedLine(uint32_t line, char* cell) const;

  TKMeterModuleLogic* logic_;
  ProxySingleAddressSubscriber vgroups_[2];
  ProxySingleAddressSubscriber vgroupMutes_[2];
  ProxySingleAddressSubscriber lines_[4];
  TKLCDButtonLinePolicyRef ownLine_;
  TKEncoderControl* valueEncoder_;
  int32_t pushFunction_ = kMeterFunctionTrim;
  int32_t pushIndex_ = 0;
  int32_t pressFunction_ = kMeterFunctionFader;
  int32_t pressIndex_ = 0;
  Hashtable<int32_t, int32_t> functions_;
  int32_t page_;
  int32_t function_ = kMeterFunctionFader;
  int32_t index_ = 0;
  int32_t selectedLine_;
  int16_t editorKind_ = -1;
  int16_t editorChannel_ = -1;
  bool available_ = false;
  bool dynamicsAvailable_ = false;
  ControlPointAddress savedOwn_;
  ControlPointAddress effective_;
};

}  // namespace msgkit
