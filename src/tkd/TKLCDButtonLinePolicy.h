// TKLCDButtonLinePolicy.h — what one line of an LCD key shows: fixed text, a point's value, a channel label, a mute state.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"
#include "util/SingleAddressSubscriber.h"

#include <cstdint>

namespace msgkit {

class TKLCDButtonControl;

constexpr uint32_t kLCDLineChars = 6;
constexpr int32_t kLineAlignLeft = 0;
constexpr int32_t kLineAlignCentre = 1;
constexpr int32_t kLineAlignRight = 2;

/// Fills one six-character line of an LCD key. Installed on a key (which holds it counted
/// and becomes its owner); a policy whose text changes tells its owner. Loop thread only.
class TKLCDButtonLinePolicy : public RefCountable {
 public:
  ~TKLCDButtonLinePolicy() override = default;

  /// `text` holds six bytes, zero-filled by the caller; `attributes` has one bit per
  /// character (inverted display).
  virtual void FormatLine(char* text, uint8_t& attributes) = 0;
  /// The key's effective address changed.
  virtual void ControlAddressChanged(const ControlPointAddress& address) { (void)address; }
  [[nodiscard]] virtual bool AllowsOverrideText() const { return true; }
  [[nodiscard]] virtual bool AllowsOverrideColour(int32_t half) const {
    (void)half;
    return true;
  }

  void SetOwner(TKLCDButtonControl* owner) { owner_ = owner; }
  [[nodiscard]] TKLCDButtonControl* GetOwner() const { return owner_; }
  void SetAlignment(int32_t alignment) { alignment_ = alignment; }
  [[nodiscard]] int32_t GetAlignment() const { return alignment_; }

 protected:
  /// Asks the owner to resend this policy's line.
  void NotifyOwner();

 private:
  TKLCDButtonControl* owner_ = nullptr;
  int32_t alignment_ = kLineAlignLeft;
};

using TKLCDButtonLinePolicyRef = Ref<TKLCDButtonLinePolicy>;

/// A fixed text.
class TKStringLinePolicy : public TKLCDButtonLinePolicy {
 public:
  explicit TKStringLinePolicy(const String& text) : text_(text) {}
  void FormatLine(char* text, uint8_t& attributes) override;
  void SetText(const String& text);
  [[nodiscard]] const String& GetText() const { return text_; }

 private:
  String text_;
};

/// A control point's value as text, right-aligned, `skip` leading characters left out.
/// Follows the key's address unless `fixedAddress`.
class TKSingleAddressLinePolicy : public TKLCDButtonLinePolicy, public SingleAddressSubscriber {
 public:
  TKSingleAddressLinePolicy(IControlPointValueUpdateGateway* gateway, bool fixedAddress, uint32_t skip);

  void FormatLine(char* text, uint8_t& attributes) override;
  void ControlAddressChanged(const ControlPointAddress& address) override;
  void RefreshDisplay() override { NotifyOwner(); }
  void SetSubscribedAddress(const ControlPointAddress& address) override;

  /// The value as text before skipping: through the normalizer when there is one.
  [[nodiscard]] String FormatValue() const;
  [[nodiscard]] uint32_t GetSkip() const { return skip_; }
  [[nodiscard]] bool HasAddress() const { return GetSubscribedAddress().GetComponent(0) != 0; }

 protected:
  /// Copies the value text after the skipped characters, at most six.
  void CopyValueText(char* text) const;
  bool fixedAddress_;

 private:
  uint32_t skip_;
};

/// A value next to the key's channel: (kind at `position`, `code`, the channel index).
class TKSimpleLinePolicy : public TKSingleAddressLinePolicy {
 public:
  TKSimpleLinePolicy(int16_t code, IControlPointValueUpdateGateway* gateway, uint32_t position, uint32_t skip);
  void ControlAddressChanged(const ControlPointAddress& address) override;
  /// The component that names the channel kind (a label policy's variant).
  [[nodiscard]] uint32_t GetPosition() const { return position_; }

 private:
  int16_t code_;
  uint32_t position_;
};

/// The channel's label; an unlabelled channel that the mixer configuration lacks shows
/// its kind and number ("INP  5"), or "IS NUL" with skip 6. System points show "SysLvl".
class TKLabelLinePolicy : public TKSimpleLinePolicy {
 public:
  TKLabelLinePolicy(IControlPointValueUpdateGateway* gateway, uint32_t position, uint32_t skip);
  ~TKLabelLinePolicy() override;

  void FormatLine(char* text, uint8_t& attributes) override { FormatLabel(text, attributes); }
  void ControlAddressChanged(const ControlPointAddress& address) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

 protected:
  void FormatLabel(char* text, uint8_t& attributes) const;
  [[nodiscard]] static bool IsConfigAddress(const ControlPointAddress& address);

 private:
  bool configSubscribed_ = false;
};

/// The label, or an on/off text while a second point (the proxy) is true/false. Overrides
/// of text and colour are refused while it is true.
class TKBooleanLabelLinePolicy : public TKLabelLinePolicy {
 public:
  TKBooleanLabelLinePolicy(IControlPointValueUpdateGateway* gateway, const Message* archive, uint32_t position,
                           uint32_t skip);

  void FormatLine(char* text, uint8_t& attributes) override;
  [[nodiscard]] bool AllowsOverrideText() const override { return !IsOn(); }
  [[nodiscard]] bool AllowsOverrideColour(int32_t) const override { return !IsOn(); }
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

  void SetOnText(const String& text) { onText_ = text; }
  void SetOffText(const String& text) { offText_ = text; }
  [[nodiscard]] SingleAddressSubscriber& GetProxy() { return proxy_; }
  [[nodiscard]] bool IsOn() const { return proxy_.GetNormalizedValue().GetBool(false); }

 private:
  ProxySingleAddressSubscriber proxy_;
  String onText_;
  String offText_;
};

/// The label, or " MUTE " ("CH OFF" in channel-enable mode) while the channel is muted;
/// the mute point is the label address with Label replaced.
class TKMuteLabelLinePolicy : public TKLabelLinePolicy {
 public:
  TKMuteLabelLinePolicy(IControlPointValueUpdateGateway* gateway, bool channelEnableMode, uint32_t position,
                        uint32_t skip);
  ~TKMuteLabelLinePolicy() override;

  void FormatLine(char* text, uint8_t& attributes) override;
  [[nodiscard]] bool AllowsOverrideText() const override { return !muted_; }
  [[nodiscard]] bool AllowsOverrideColour(int32_t) const override { return !muted_; }
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

  [[nodiscard]] const ControlPointAddress& GetMuteAddress() const { return muteAddress_; }
  [[nodiscard]] bool IsMuted() const { return muted_; }
  [[nodiscard]] bool IsChannelEnableMode() const { return channelEnableMode_; }

 private:
  bool channelEnableMode_;
  ControlPointAddress muteAddress_;
  bool muted_ = false;
};

}  // namespace msgkit
