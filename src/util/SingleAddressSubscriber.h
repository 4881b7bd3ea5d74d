// SingleAddressSubscriber.h — binds one paged control point to a control: subscription, value forms, sending, archive.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IArchivableControlPointValueHolder.h"
#include "controlpoints/IControlPointValueNormalizer.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/ValueTableMasters.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"
#include "util/IChannelStripeIndexProvider.h"
#include "util/IPageChangeSubscriber.h"

#include <cstdint>

namespace msgkit {

/// What-code of a control's value archive, and of its table of linked values.
constexpr uint32_t kSubscriberArchiveTypeCode = MakeTypeCode("sv4v");
constexpr uint32_t kSubscriberValueTableTypeCode = MakeTypeCode("tklA");

// Send flags of SetNormalizedValue, SetRawValue, SendCurrentValue and BuildOutgoingSets.
/// Never send an unchanged value again, and take no linked stripes.
constexpr int32_t kSendFlagNoRepeat = 2;
/// The value list carries the subscriber's own value.
constexpr int32_t kSendFlagOwnValue = 4;
/// Store only, send nothing.
constexpr int32_t kSendFlagStoreOnly = 8;

/// The inactive bit that still lets the linked values be archived (a hidden control).
constexpr int32_t kInactiveBitArchivable = 1 << 1;

/// The base of every control widget and console control: one control point at a time,
/// addressed as base + offset0 × page index 0 + offset1 × page index 1 so a strip can
/// show any channel as its page source pages. Subscribes to that address at its gateway
/// (or the default gateway without one), keeps the value raw and normalized, and sends
/// the user's changes, with linked stripes when Shift or Ctrl are held. Every change of
/// address re-subscribes inside one gateway batch. Gateway, page source and parent
/// provider are not owned. GUI thread (or the console's loop) only.
class SingleAddressSubscriber : public IControlPointValueSubscriber,
                                public IArchivableControlPointValueHolder,
                                public IPageChangeSubscriber,
                                public IChannelStripeIndexProvider {
 public:
  /// No gateway and no page source.
  SingleAddressSubscriber();
  /// Registers with `gateway` (when given) and follows `pageSource` (when given).
  SingleAddressSubscriber(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                          int32_t inactiveBits, bool wantsUpdatesDone);
  ~SingleAddressSubscriber() override;

  // Value updates from the gateway.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void AccessPoliciesChanged() override { UpdateEnabledState(); }

  // Where the control points: each setter acts only on a change and then re-subscribes.
  virtual void SetBaseAddress(const ControlPointAddress& address);
  /// `index` 0 or 1; others are ignored.
  virtual void SetOffsetAddress(uint32_t index, const ControlPointAddress& address);
  virtual void SetPageIndices(int16_t index0, int16_t index1, int16_t empty);
  virtual void SetFlagBit(uint32_t bit) { SetFlags(inactiveBits_ | int32_t(1u << (bit & 31))); }
  virtual void ClearFlagBit(uint32_t bit) { SetFlags(inactiveBits_ & ~int32_t(1u << (bit & 31))); }
  /// Repaints the control; nothing here.
  virtual void RefreshDisplay() {}
  /// The enabled state changed; here a repaint.
  virtual void EnabledStateChanged() { RefreshDisplay(); }
  /// Replaces the normalizer (null: both forms equal) and recomputes the normalized
  /// value from the raw one; nothing is shown or sent.
  virtual void SetNormalizer(const ControlPointValueNormalizerRef& normalizer);
  /// True when no address is subscribed or the raw value is set.
  [[nodiscard]] virtual bool IsValueKnown() const;
  /// Both values become unset; nothing is sent.
  virtual void ClearValue() { SetRawValue(ControlPointValue(), kSendFlagNoRepeat | kSendFlagStoreOnly); }
  /// Puts every address BuildOutgoingSets gives with its value into `table`: an
  /// address past the value list takes the last value before it, none before any
  /// value. -1 when the lists cannot be made or the table cannot grow.
  [[nodiscard]] virtual int32_t CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const;
  /// The raw value as its category's display normalizer shows it, else its debug text.
  [[nodiscard]] virtual String GetValueText() const;
  /// False when suppressed or inactive; true on the default gateway; false without a
  /// subscribed address; else whether the gateway permits privilege 0 on it.
  [[nodiscard]] virtual bool ComputeEnabledState() const;
  /// Moves the subscription to `address` (zero: none) inside one gateway batch.
  virtual void SetSubscribedAddress(const ControlPointAddress& address);
  /// The number in the archive key when the normalizer names no category; 0 here.
  [[nodiscard]] virtual int32_t GetArchiveKeyNumber() const { return 0; }
  /// One subscription of `address` at the gateway; its status.
  [[nodiscard]] virtual int32_t SubscribeAddress(const ControlPointAddress& address);
  [[nodiscard]] virtual int32_t UnsubscribeAddress(const ControlPointAddress& address);
  /// False keeps every change to this control alone.
  [[nodiscard]] virtual bool AllowsLinkedChanges() const { return true; }
  /// The gateway's SetControlPointValues with this subscriber as origin and flags 0.
  [[nodiscard]] virtual int32_t SendValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values);

  // Archive ("sv4v"): the raw value under "values" and, while active, the linked
  // values table under "subval".
  [[nodiscard]] int32_t SaveToMessage(Message& archive, uint32_t archiveFlags) const override;
  /// SaveToMessage's archive written straight, when ArchivesAsSubscriber.
  [[nodiscard]] int32_t SaveToFlat(FlatMessageWriter& writer, uint32_t archiveFlags) const override;
  /// -1 for another what-code, a missing value, a write the user may not make, or a
  /// disabled control; 0 when the value was applied or handed to the gateway. A paste
  /// (kArchiveFlagPaste) sets this control alone, whatever modifiers are held.
  [[nodiscard]] int32_t RestoreFromMessage(const Message& archive, uint32_t archiveFlags) override;
  /// The same from the archive's bytes, read in place when ArchivesAsSubscriber.
  [[nodiscard]] int32_t RestoreFromFlat(const FlatMessageView& archive, uint32_t archiveFlags) override;
  /// "s<n>": the normalizer's category, else GetArchiveKeyNumber.
  [[nodiscard]] String GetArchiveKey() const override;
  /// The subscribed address (one-based, display order), ": " and the value text.
  [[nodiscard]] String GetDescription() const override;

  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override { SetPageIndices(index0, index1, empty); }
  /// The parent's list first (depth > 0, when the link flag allows), else the page
  /// source's index list when this control's address takes part in it.
  [[nodiscard]] const Queue<int32_t>* GetLinkedStripeIndices(int32_t depth, int32_t& dimension,
                                                             const ControlPointAddress* ownAddress,
                                                             uint32_t modifiers) const override;

  /// Sets the inactive bits; a change re-subscribes or re-evaluates the enabled state.
  void SetFlags(int32_t inactiveBits);
  [[nodiscard]] int32_t GetFlags() const { return inactiveBits_; }
  /// A caller's override that disables the control.
  void SetSuppressed(bool suppressed);
  /// Re-evaluates the enabled state; EnabledStateChanged when it changed.
  void UpdateEnabledState();

  /// The user moved the control: stores `value` (normalized) and its raw form and sends
  /// it unless kSendFlagStoreOnly is set or nothing is subscribed. An unchanged value is
  /// taken only while a modifier is held and kSendFlagNoRepeat is clear.
  void SetNormalizedValue(const ControlPointValue& value, int32_t sendFlags);
  /// The same from the raw side.
  void SetRawValue(const ControlPointValue& value, int32_t sendFlags);
  /// Sends the raw value (and linked stripes) in one batch; the batch's send status.
  [[nodiscard]] int32_t SendCurrentValue(int32_t sendFlags);
  /// Fills the lists of what a change would send (see the send flags).
  void BuildOutgoingSets(ListAddressSet& addresses, ListValueSet& values, int32_t sendFlags) const;
  /// The address the control points at now; zero when inactive (unless
  /// `ignoreInactiveBits`), on an empty page position, or without a base address.
  [[nodiscard]] ControlPointAddress ComputeEffectiveAddress(bool ignoreInactiveBits) const;
  /// The base address plus the non-stripe offsets, relating controls of one kind across
  /// strips; zero with link mode 2 or without linked stripes.
  [[nodiscard]] ControlPointAddress GetStripeBaseAddress() const;
  /// The gateway in use: the registered one, or the default gateway.
  [[nodiscard]] IControlPointValueUpdateGateway* GetGatewayInUse() const;

  [[nodiscard]] const ControlPointAddress& GetBaseAddress() const { return baseAddress_; }
  [[nodiscard]] const ControlPointAddress& GetOffsetAddress(uint32_t index) const { return offsetAddresses_[index & 1]; }
  [[nodiscard]] const ControlPointAddress& GetSubscribedAddress() const { return subscribedAddress_; }
  /// Page index 0, 1 or the empty flag (2); 0 for others.
  [[nodiscard]] int16_t GetPageIndex(uint32_t index) const { return index < 3 ? pageIndices_[index] : int16_t{0}; }
  [[nodiscard]] const ControlPointValue& GetRawValue() const { return rawValue_; }
  [[nodiscard]] const ControlPointValue& GetNormalizedValue() const { return normalizedValue_; }
  [[nodiscard]] const ControlPointValueNormalizerRef& GetNormalizer() const { return normalizer_; }
  [[nodiscard]] bool IsEnabled() const { return enabled_; }
  [[nodiscard]] bool IsSuppressed() const { return suppressed_; }

  // Set by strip builders right after construction.
  void SetParentStripeProvider(IChannelStripeIndexProvider* parent) { parentProvider_ = parent; }
  void SetStripeLinkFlag(bool linked) { stripeLinkFlag_ = linked; }
  /// 0: as the link flag; 1: the flag inverted; 2: no stripe base address.
  void SetStripeLinkMode(int32_t mode) { stripeLinkMode_ = mode; }
  /// The offset (0 or 1) that counts stripes; -1 picks it.
  void SetStripeDimension(int32_t dimension) { stripeDimension_ = dimension; }

 protected:
  /// True when this object's archive is this class's own (SaveToMessage and
  /// RestoreFromMessage not extended), so SaveToFlat writes it straight and
  /// RestoreFromFlat reads it in place. A class answers true for exactly its own type:
  /// a subclass that extends its archive goes through a Message.
  [[nodiscard]] virtual bool ArchivesAsSubscriber() const { return false; }

 private:
  struct LinkedStripes;

  // The linked values table, when active and not empty, handed to `save`: 0, or -1.
  template <class SaveLinked>
  [[nodiscard]] int32_t SaveLinkedValues(uint32_t archiveFlags, const SaveLinked& save) const;
  // RestoreFromMessage once the archived value is read.
  [[nodiscard]] int32_t RestoreArchivedValue(const ControlPointValue& value, uint32_t archiveFlags);
  // The value archived under "values" (`standIn` holds a computed address), or null.
  [[nodiscard]] const ControlPointValue* ArchivedValue(uint32_t archiveFlags, ControlPointValue& standIn) const;

  // Re-subscribes when the effective address changed; true then.
  bool UpdateEffectiveAddress();
  [[nodiscard]] int32_t GatherLinkedStripes(uint32_t modifiers, LinkedStripes& out) const;
  // BuildOutgoingSets without the cached values: only with kSendFlagOwnValue does
  // `values` hold what is sent; without that flag it may be null.
  void GatherOutgoingAddresses(ListAddressSet& addresses, ListValueSet* values, int32_t sendFlags) const;
  [[nodiscard]] ControlPointAddress StripeBase(int32_t dimension) const;
  [[nodiscard]] ControlPointValue Normalized(const ControlPointValue& raw) const;
  [[nodiscard]] ControlPointValue Denormalized(const ControlPointValue& normalized) const;

  int32_t inactiveBits_ = 0;
  ControlPointAddress baseAddress_;
  ControlPointAddress offsetAddresses_[2];
  int16_t pageIndices_[3] = {0, 0, 0};
  ControlPointAddress subscribedAddress_;
  ControlPointValue rawValue_;
  ControlPointValue normalizedValue_;
  ControlPointValueNormalizerRef normalizer_;
  IChannelStripeIndexProvider* parentProvider_ = nullptr;
  bool stripeLinkFlag_ = false;
  int32_t stripeLinkMode_ = 0;
  int32_t stripeDimension_ = -1;
  bool enabled_ = true;
  bool suppressed_ = false;
  // The lists of the last send, taken again while no gateway kept a reference to them.
  Ref<ListAddressSet> sendAddresses_;
  Ref<ListValueSet> sendValues_;
};

/// A single-address subscriber for objects that are not widgets: its display refresh
/// tells a target subscriber (not owned, may be null) the subscribed address and the
/// normalized value, and it forwards the end of bursts and keyed answers to it.
class ProxySingleAddressSubscriber : public SingleAddressSubscriber {
 public:
  ProxySingleAddressSubscriber(IControlPointValueSubscriber* target, IControlPointValueUpdateGateway* gateway,
                               IPageController* pageSource, int32_t inactiveBits)
      : SingleAddressSubscriber(gateway, pageSource, inactiveBits, false), target_(target) {}

  void SetTarget(IControlPointValueSubscriber* target) { target_ = target; }
  [[nodiscard]] IControlPointValueSubscriber* GetTarget() const { return target_; }

  void ControlPointValueUpdatesDone() override {
    if (target_ != nullptr) target_->ControlPointValueUpdatesDone();
  }
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override {
    if (target_ != nullptr) target_->KeyedValuesReceived(key, addresses, values);
  }
  void RefreshDisplay() override {
    if (target_ != nullptr) target_->ControlPointValueUpdated(GetSubscribedAddress(), GetNormalizedValue());
  }

 private:
  IControlPointValueSubscriber* target_;
};

/// A single-address subscriber without a display: inactive (bit 0) and without page
/// source. An archive, when given, is restored as RestoreFromMessage does.
class NullSingleAddressSubscriber : public SingleAddressSubscriber {
 public:
  NullSingleAddressSubscriber(IControlPointValueUpdateGateway* gateway, const Message* archive)
      : SingleAddressSubscriber(gateway, nullptr, 1, false) {
    // Without a base address there is nothing the archive can be applied to yet: a
    // refusal here is the expected outcome, not an error.
    if (archive != nullptr) (void)RestoreFromMessage(*archive, 0);
  }
};

}  // namespace msgkit
