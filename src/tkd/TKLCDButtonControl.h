// TKLCDButtonControl.h — a console key with a three-line display and an LED, and the key that opens a channel's EQ window.
#pragma once

#include "tkd/TKControl.h"
#include "tkd/TKLCDButtonLinePolicy.h"

#include <cstdint>

namespace msgkit {

/// A key whose cap shows three lines of six characters (each filled by a line policy) or
/// one of the module's pictures, with an LED. A line with nothing to show shows the key's
/// cue binding ("RECALL"/"UPDATE", "CUE   "/"SUB   " and the number). Display changes are
/// gathered for 100 ms before they are sent.
class TKLCDButtonControl : public TKButtonControl {
 public:
  static constexpr uint64_t kGatherMicros = 100000;
  static constexpr uint32_t kNumLines = 3;

  TKLCDButtonControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway);
  ~TKLCDButtonControl() override;

  void RequestFullUpdate() override;
  void FlushUpdate(uint8_t mask) override;
  [[nodiscard]] bool IsBrightnessAdjustable() const override { return true; }
  [[nodiscard]] bool AllowsOverrideColour(int32_t half) const override;
  [[nodiscard]] uint8_t GetLEDColour() const override;
  [[nodiscard]] virtual bool AllowsOverrideText(uint32_t line) const;
  /// Fills `text` (six bytes, zeroed), `attributes` and `alignment` from the line's
  /// policy; without one they stay as given.
  virtual void FormatLine(uint32_t line, char* text, uint8_t& attributes, int32_t& alignment);
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  /// Also the single-address policies, as sub-Messages "p0".."p2"; -1 at the first failure.
  [[nodiscard]] int32_t SaveToMessage(Message& archive, uint32_t archiveFlags) const override;
  /// Policies whose "p%lu" is missing keep their values.
  [[nodiscard]] int32_t RestoreFromMessage(const Message& archive, uint32_t archiveFlags) override;

  void SetLinePolicy(uint32_t line, const TKLCDButtonLinePolicyRef& policy);
  [[nodiscard]] TKLCDButtonLinePolicy* GetLinePolicy(uint32_t line) const {
    return line < kNumLines ? policies_[line].GetItem() : nullptr;
  }
  void LinePolicyChanged(const TKLCDButtonLinePolicy* policy);
  void RequestLineUpdate(uint32_t line) { RequestUpdate(static_cast<uint8_t>(1u << line)); }
  void SetDefaultPicture(int32_t picture);
  void SetExplicitPicture(int32_t picture);
  void SetUnboundColour(uint8_t colour) { unboundColour_ = colour; }
  [[nodiscard]] int32_t GetShownPicture() const { return shownPicture_; }
  /// The picture ("line set") the frame forces; -1 for none.
  [[nodiscard]] int32_t GetExplicitLineSet() const { return explicitPicture_; }
  [[nodiscard]] bool AcceptsLineOverride(uint32_t line) const { return AllowsOverrideText(line); }
  /// Sends one line (command 10): -1 for a line above 2.
  int32_t SendLCDLine(uint32_t line, const char* text, uint8_t attributes);

 private:
  void UpdateShownPicture();

  TKLCDButtonLinePolicyRef policies_[kNumLines];
  int32_t defaultPicture_ = -1;
  int32_t explicitPicture_ = -1;
  int32_t shownPicture_ = -1;
  uint8_t unboundColour_ = 0x00;
};

/// A channel's key that asks the operator's program to show that channel's EQ window and
/// marks the channel as the selected one (a second point, the proxy); lit while its
/// channel is the selected one. Its own address only names the channel and is never
/// subscribed.
class ShowEQButtonControl : public TKLEDButtonControl {
 public:
  ShowEQButtonControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway,
                      IControlPointValueUpdateGateway* selectionGateway);

  void Activate() override;
  [[nodiscard]] uint8_t GetLEDColour() const override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t SubscribeAddress(const ControlPointAddress&) override { return 0; }
  [[nodiscard]] int32_t UnsubscribeAddress(const ControlPointAddress&) override { return 0; }

  /// The selection point becomes (-128, -127, n).
  void SetSelectionIndex(uint8_t n);
  [[nodiscard]] const SingleAddressSubscriber& GetSelection() const { return proxy_; }

 private:
  ProxySingleAddressSubscriber proxy_;
};

}  // namespace msgkit
