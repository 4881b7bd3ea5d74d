// SingleAddressSubscriber.cpp — effective address, subscription, sending with linked stripes, archive.
#include "util/SingleAddressSubscriber.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "controlpoints/ValueSetFactory.h"
#include "msgkit/message/FlatMessageView.h"
#include "msgkit/message/FlatMessageWriter.h"
#include "msgkit/message/ReferenceDataArrays.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ByteOrder.h"
#include "util/DisplayNormalizerForCategory.h"
#include "util/IControlChangeModifiersProvider.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <utility>

namespace msgkit {

namespace {

// Display normalizer settings for value texts: sample times at 30 fps, levels with the
// cut convention.
constexpr int32_t kValueTextTimeCodeFormat = 5;

const ControlPointAddress kZeroAddress;

bool IsZero(const ControlPointAddress& address) { return address == kZeroAddress; }

uint32_t CurrentModifiers() {
  const IControlChangeModifiersProvider* provider = GetControlChangeModifiersProvider();
  return provider != nullptr ? provider->GetControlChangeModifiers() : 0;
}

bool ListContains(const Queue<int32_t>& list, int32_t index) {
  for (uint32_t i = 0; i < list.GetNumItems(); ++i) {
    if (list[i] == index) return true;
  }
  return false;
}

// Counted lists from the factories' pools: a gateway may keep what it is handed.
Ref<ListAddressSet> NewAddressList() {
  return Ref<ListAddressSet>(CreateEmptyAddressSet(kListAddressSetTypeCode));
}

Ref<ListValueSet> NewValueList() {
  return Ref<ListValueSet>(GetControlPointValueSetFactory().GetControlPointValueSetForCode(kListValueSetTypeCode));
}

// The set of `spare`, taken out of it and cleared, when only it holds one; else a fresh
// set from the pool (null when the pool is out, logged there). Moved, not shared, so no
// count changes: a send made while it is out finds no spare and takes a set of its own.
template <typename Set, typename Make>
Ref<Set> TakeSpareOrNew(Ref<Set>& spare, Make make) {
  if (spare && spare->GetRefCount() == 1) {
    Ref<Set> taken(std::move(spare));
    taken->Clear();
    return taken;
  }
  spare.ReleaseItem();  // someone kept it: it is theirs now
  return make();
}

// Puts a taken set back as the spare, unless a send made meanwhile left its own there.
template <typename Set>
void ReturnSpare(Ref<Set>& spare, Ref<Set>& taken) {
  if (!spare) spare = std::move(taken);
}

ControlPointAddressSetRef NewSingleAddressSet(const ControlPointAddress& address) {
  Ref<SingleAddressSet> set(CreateEmptyAddressSet(kSingleAddressSetTypeCode));
  if (set) set->SetAddress(address);
  return set;
}

}  // namespace

/// The stripes a linked change reaches: base and step build each stripe's address.
struct SingleAddressSubscriber::LinkedStripes {
  ControlPointAddress stripeBase;
  ControlPointAddress step;
  Queue<int32_t> indices;
};

SingleAddressSubscriber::SingleAddressSubscriber() = default;

SingleAddressSubscriber::SingleAddressSubscriber(IControlPointValueUpdateGateway* gateway,
                                                 IPageController* pageSource, int32_t inactiveBits,
                                                 bool wantsUpdatesDone)
    : IControlPointValueSubscriber(gateway, wantsUpdatesDone), inactiveBits_(inactiveBits) {
  SetPageSource(pageSource);
  // The state matches the flags from the start: an inactive control begins disabled.
  enabled_ = SingleAddressSubscriber::ComputeEnabledState();
}

SingleAddressSubscriber::~SingleAddressSubscriber() = default;

IControlPointValueUpdateGateway* SingleAddressSubscriber::GetGatewayInUse() const {
  IControlPointValueUpdateGateway* gateway = GetGateway();
  return gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway();
}

ControlPointValue SingleAddressSubscriber::Normalized(const ControlPointValue& raw) const {
  return normalizer_ ? normalizer_->Normalize(raw) : raw;
}

ControlPointValue SingleAddressSubscriber::Denormalized(const ControlPointValue& normalized) const {
  return normalizer_ ? normalizer_->Denormalize(normalized) : normalized;
}

ControlPointAddress SingleAddressSubscriber::ComputeEffectiveAddress(bool ignoreInactiveBits) const {
  if ((!ignoreInactiveBits && inactiveBits_ != 0) || pageIndices_[2] != 0 || baseAddress_[0] == 0) {
    return ControlPointAddress();
  }
  ControlPointAddress address = baseAddress_;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    address[i] = int16_t(int32_t(baseAddress_[i]) + int32_t(offsetAddresses_[0][i]) * pageIndices_[0] +
                         int32_t(offsetAddresses_[1][i]) * pageIndices_[1]);
  }
  return address;
}

bool SingleAddressSubscriber::UpdateEffectiveAddress() {
  const ControlPointAddress address = ComputeEffectiveAddress(false);
  if (address == subscribedAddress_) return false;
  SetSubscribedAddress(address);
  return true;
}

void SingleAddressSubscriber::SetBaseAddress(const ControlPointAddress& address) {
  if (address == baseAddress_ && address.GetFlag() == baseAddress_.GetFlag()) return;
  baseAddress_ = address;
  (void)UpdateEffectiveAddress();
}

void SingleAddressSubscriber::SetOffsetAddress(uint32_t index, const ControlPointAddress& address) {
  if (index > 1 || address == offsetAddresses_[index]) return;
  offsetAddresses_[index] = address;
  (void)UpdateEffectiveAddress();
}

void SingleAddressSubscriber::SetPageIndices(int16_t index0, int16_t index1, int16_t empty) {
  if (index0 == pageIndices_[0] && index1 == pageIndices_[1] && empty == pageIndices_[2]) return;
  pageIndices_[0] = index0;
  pageIndices_[1] = index1;
  pageIndices_[2] = empty;
  (void)UpdateEffectiveAddress();
}

void SingleAddressSubscriber::SetFlags(int32_t inactiveBits) {
  if (inactiveBits == inactiveBits_) return;
  inactiveBits_ = inactiveBits;
  if (!UpdateEffectiveAddress()) UpdateEnabledState();
}

void SingleAddressSubscriber::SetSuppressed(bool suppressed) {
  if (suppressed == suppressed_) return;
  suppressed_ = suppressed;
  UpdateEnabledState();
}

void SingleAddressSubscriber::UpdateEnabledState() {
  const bool enabled = ComputeEnabledState();
  if (enabled == enabled_) return;
  enabled_ = enabled;
  EnabledStateChanged();
}

void SingleAddressSubscriber::SetSubscribedAddress(const ControlPointAddress& address) {
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  // One batch, so the gateway sends the unsubscribe and the subscribe together.
  gateway->BeginBatch(nullptr);
  if (!IsZero(subscribedAddress_)) (void)UnsubscribeAddress(subscribedAddress_);  // the old one is gone either way
  if (!IsZero(address)) {
    // The old control point's value is not this one's: until its own arrives the value
    // is unknown, so nothing copies or shows the previous channel's value as this one's.
    const bool moved = address != subscribedAddress_ && rawValue_.GetType() != kValueTypeUnset;
    if (moved) ClearValue();
    subscribedAddress_ = address;
    // A known value arrives inside the subscribe call, for the address just stored.
    if (SubscribeAddress(address) != 0) {
      subscribedAddress_ = ControlPointAddress();
      ClearValue();
      RefreshDisplay();
    } else if (moved && rawValue_.GetType() == kValueTypeUnset) {
      RefreshDisplay();
    }
  } else {
    ClearValue();
    subscribedAddress_ = ControlPointAddress();
    RefreshDisplay();
  }
  UpdateEnabledState();
  // Subscription changes report their own failures; a batch end has nothing to add.
  (void)gateway->EndBatch();
}

int32_t SingleAddressSubscriber::SubscribeAddress(const ControlPointAddress& address) {
  const SingleReferenceAddressSet set(&address);
  return GetGatewayInUse()->AddMixerSubscription(set, this);
}

int32_t SingleAddressSubscriber::UnsubscribeAddress(const ControlPointAddress& address) {
  const SingleReferenceAddressSet set(&address);
  return GetGatewayInUse()->RemoveMixerSubscription(set, this);
}

int32_t SingleAddressSubscriber::SendValues(const IControlPointAddressSet& addresses,
                                            const IControlPointValueSet& values) {
  return GetGatewayInUse()->SetControlPointValues(addresses, values, this, 0);
}

bool SingleAddressSubscriber::ComputeEnabledState() const {
  if (suppressed_ || inactiveBits_ != 0) return false;
  const IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  if (gateway == GetDefaultControlPointValueUpdateGateway()) return true;
  if (IsZero(subscribedAddress_)) return false;
  return gateway->IsActionPermitted(0, &subscribedAddress_);
}

bool SingleAddressSubscriber::IsValueKnown() const {
  return IsZero(subscribedAddress_) || rawValue_.GetType() != kValueTypeUnset;
}

void SingleAddressSubscriber::SetNormalizer(const ControlPointValueNormalizerRef& normalizer) {
  normalizer_ = normalizer;
  normalizedValue_ = Normalized(rawValue_);
}

void SingleAddressSubscriber::ControlPointValueUpdated(const ControlPointAddress& address,
                                                       const ControlPointValue& value) {
  if (value == rawValue_ || address != subscribedAddress_) return;
  rawValue_ = value;
  normalizedValue_ = Normalized(rawValue_);
  if (value.GetType() == kValueTypeUnset || IsValueKnown()) RefreshDisplay();
}

void SingleAddressSubscriber::SetNormalizedValue(const ControlPointValue& value, int32_t sendFlags) {
  // An unchanged value goes out again only while a modifier key or the middle button
  // is held: that is how the operator pushes one setting onto linked stripes.
  if (value == normalizedValue_ && ((sendFlags & kSendFlagNoRepeat) != 0 || CurrentModifiers() == 0)) return;
  normalizedValue_ = value;
  rawValue_ = Denormalized(value);
  if ((sendFlags & kSendFlagStoreOnly) == 0 && !IsZero(subscribedAddress_)) (void)SendCurrentValue(sendFlags);
}

void SingleAddressSubscriber::SetRawValue(const ControlPointValue& value, int32_t sendFlags) {
  if (value == rawValue_ && ((sendFlags & kSendFlagNoRepeat) != 0 || CurrentModifiers() == 0)) return;
  rawValue_ = value;
  normalizedValue_ = Normalized(rawValue_);
  // The gateway logs a failed send; the control keeps showing what the user set.
  if ((sendFlags & kSendFlagStoreOnly) == 0 && !IsZero(subscribedAddress_)) (void)SendCurrentValue(sendFlags);
}

int32_t SingleAddressSubscriber::SendCurrentValue(int32_t sendFlags) {
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  gateway->BeginBatch(nullptr);
  // Held here alone while the send runs, so a send made from inside this one takes lists
  // of its own.
  Ref<ListAddressSet> addresses = TakeSpareOrNew(sendAddresses_, NewAddressList);
  Ref<ListValueSet> values = TakeSpareOrNew(sendValues_, NewValueList);
  int32_t sent = -1;
  if (addresses && values) {  // else the pools have logged
    BuildOutgoingSets(*addresses, *values, sendFlags | kSendFlagOwnValue);
    sent = SendValues(*addresses, *values);
  }
  ReturnSpare(sendAddresses_, addresses);
  ReturnSpare(sendValues_, values);
  const int32_t ended = gateway->EndBatch();
  return sent == 0 ? ended : -1;
}

ControlPointAddress SingleAddressSubscriber::StripeBase(int32_t dimension) const {
  ControlPointAddress base = baseAddress_;
  for (int32_t d = 0; d < 2; ++d) {
    if (d == dimension) continue;
    for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
      base[i] = int16_t(int32_t(base[i]) + int32_t(offsetAddresses_[d][i]) * pageIndices_[d]);
    }
  }
  return base;
}

int32_t SingleAddressSubscriber::GatherLinkedStripes(uint32_t modifiers, LinkedStripes& out) const {
  const bool shift = (modifiers & kModifierShift) != 0;
  const bool ctrl = (modifiers & kModifierCtrl) != 0;
  bool depthFlag = stripeLinkFlag_;
  if (shift && ctrl) depthFlag = !depthFlag;
  int32_t dimension = 0;
  const Queue<int32_t>* list =
      GetLinkedStripeIndices(depthFlag ? 1 : 0, dimension, ctrl ? &subscribedAddress_ : nullptr, modifiers);
  if (list == nullptr || dimension < 0 || dimension > 1) return -1;
  out.stripeBase = StripeBase(dimension);
  out.step = offsetAddresses_[dimension];
  if (ctrl) return out.indices.AddTailRange(*list);
  // Shift alone: the moved stripe and its pair partner (0-1, 2-3 … in list order).
  for (uint32_t i = 0; i < list->GetNumItems(); ++i) {
    if (out.stripeBase.OverrideScaled(out.step, (*list)[i]) != subscribedAddress_) continue;
    if (out.indices.AppendItem((*list)[i]) != 0) return -1;
    const uint32_t partner = (i % 2 == 0) ? i + 1 : i - 1;
    if (partner < list->GetNumItems() && out.indices.AppendItem((*list)[partner]) != 0) return -1;
    break;
  }
  return 0;
}

void SingleAddressSubscriber::BuildOutgoingSets(ListAddressSet& addresses, ListValueSet& values,
                                                int32_t sendFlags) const {
  GatherOutgoingAddresses(addresses, &values, sendFlags);
  if ((sendFlags & kSendFlagOwnValue) != 0) return;
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  values.GetValues().RemoveAllItems();
  for (uint32_t i = 0; i < addresses.GetAddresses().GetNumItems(); ++i) {
    const ControlPointValue* cached = gateway->GetCachedValue(addresses.GetAddresses()[i]);
    (void)values.GetValues().AppendItem(cached != nullptr ? *cached : ControlPointValue());
  }
}

void SingleAddressSubscriber::GatherOutgoingAddresses(ListAddressSet& addresses, ListValueSet* values,
                                                      int32_t sendFlags) const {
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  const bool canLink = (sendFlags & kSendFlagNoRepeat) == 0 && AllowsLinkedChanges();
  const bool ownValue = values != nullptr && (sendFlags & kSendFlagOwnValue) != 0;
  if (ownValue) (void)values->GetValues().AppendItem(rawValue_);  // a failure is logged; the send goes out short
  const ControlPointAddress own = ComputeEffectiveAddress(true);

  uint32_t m = 0;
  const IControlChangeModifiersProvider* provider = GetControlChangeModifiersProvider();
  if (canLink && provider != nullptr) {
    m = provider->GetControlChangeModifiers();
    LinkedStripes stripes;
    if ((m & (kModifierShift | kModifierCtrl)) != 0 && provider->AllowLinkedChange(*this, addresses) != 0 &&
        GatherLinkedStripes(m, stripes) == 0) {
      for (uint32_t i = 0; i < stripes.indices.GetNumItems(); ++i) {
        const ControlPointAddress address = stripes.stripeBase.OverrideScaled(stripes.step, stripes.indices[i]);
        // With the middle button only stripes whose value the gateway knows follow.
        if ((m & kModifierMiddleButton) != 0 && gateway->GetCachedValue(address) == nullptr) continue;
        if (gateway->IsActionPermitted(0, &address)) (void)addresses.GetAddresses().AppendItem(address);
      }
    }
    // A provider that links channels (the console editor's stereo pair) names them itself.
    if (addresses.GetAddresses().IsEmpty() && !IsZero(own) && gateway->IsActionPermitted(0, &own)) {
      (void)provider->AddLinkedAddresses(*this, addresses);  // -1: the own address follows below
    }
  }

  // Pan mirroring: the partners of a Shift-moved pan take the opposite side.
  if ((m & kModifierShift) != 0 && ownValue && baseAddress_.FindComponent(component::kPan) >= 0 &&
      rawValue_.GetType() == kValueTypeFloat) {
    (void)values->GetValues().AppendItem(ControlPointValue(-rawValue_.GetFloat()));
    if ((m & kModifierCtrl) != 0) {
      // Alternate from the first value on, so every other stripe is mirrored; an odd
      // stripe moved keeps its own value by starting with the mirrored one.
      values->SetRepeatStart(0);
      values->SetVirtualCount(-1);
      if (values->GetValues().GetNumItems() >= 2 && (own[2] & 1) != 0) values->GetValues().SwapItems(0, 1);
    }
  }

  if (addresses.GetAddresses().IsEmpty() && !IsZero(own)) {
    const bool known = (m & kModifierMiddleButton) == 0 || gateway->GetCachedValue(own) != nullptr;
    if (known && gateway->IsActionPermitted(0, &own)) (void)addresses.GetAddresses().AppendItem(own);
  }
}

const Queue<int32_t>* SingleAddressSubscriber::GetLinkedStripeIndices(int32_t depth, int32_t& dimension,
                                                                      const ControlPointAddress* ownAddress,
                                                                      uint32_t modifiers) const {
  if (parentProvider_ != nullptr && depth > 0) {
    const Queue<int32_t>* fromParent = parentProvider_->GetLinkedStripeIndices(depth - 1, dimension, ownAddress, modifiers);
    if (fromParent != nullptr) return fromParent;
  }
  const IPageController* pageSource = GetPageSource();
  const Queue<int32_t>* list = pageSource != nullptr ? pageSource->GetIndexList(false) : nullptr;
  if (list == nullptr) return nullptr;

  int32_t chosen = -1;
  if (stripeDimension_ == 0 || stripeDimension_ == 1) {
    if (!IsZero(offsetAddresses_[stripeDimension_])) chosen = stripeDimension_;
  } else if (!IsZero(offsetAddresses_[1])) {
    chosen = 1;
  } else if (!IsZero(offsetAddresses_[0])) {
    chosen = 0;
  }
  if (chosen < 0) return nullptr;

  if (ownAddress != nullptr && (modifiers & kModifierAlt) == 0) {
    const ControlPointAddress& step = offsetAddresses_[chosen];
    uint32_t position = 0;
    while (step[position] == 0) ++position;  // the step is not zero: this ends below 8
    // A control of a stripe outside the paged list links nothing, except a Select.
    if (!ListContains(*list, (*ownAddress)[position]) && ownAddress->FindComponent(component::kSelect) < 0) {
      return nullptr;
    }
  }
  dimension = chosen;
  return list;
}

ControlPointAddress SingleAddressSubscriber::GetStripeBaseAddress() const {
  if (stripeLinkMode_ == 2) return ControlPointAddress();
  const bool linked = stripeLinkMode_ == 1 ? !stripeLinkFlag_ : stripeLinkFlag_;
  int32_t dimension = -1;
  if (GetLinkedStripeIndices(linked ? 1 : 0, dimension, nullptr, kModifierCtrl | kModifierAlt) == nullptr ||
      dimension < 0 || dimension > 1) {
    return ControlPointAddress();
  }
  return StripeBase(dimension);
}

int32_t SingleAddressSubscriber::CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const {
  if ((sendFlags & kSendFlagOwnValue) == 0) {
    // Each address with its cached value, straight into the table: a group's copy
    // archives every control this way, and a value list between would only be copied
    // (none is even made). The thread's address list is emptied and filled again for
    // each control, its slots set up once; a gathering made while it is in use (from
    // inside a provider's call) takes a list of its own.
    const auto gather = [this, &table, sendFlags](ListAddressSet& addresses) -> int32_t {
      GatherOutgoingAddresses(addresses, nullptr, sendFlags);
      const IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
      const Queue<ControlPointAddress>& a = addresses.GetAddresses();
      static const ControlPointValue kUnknown;
      for (uint32_t i = 0; i < a.GetNumItems(); ++i) {
        const ControlPointValue* cached = gateway->GetCachedValueFor(a[i], *this);
        if (table.PutValue(a[i], cached != nullptr ? *cached : kUnknown) != 0) return -1;  // logged
      }
      return 0;
    };
    thread_local ListAddressSet spareList;
    thread_local bool spareListInUse = false;
    if (spareListInUse) {
      ListAddressSet own;  // set up only for a nested gathering
      return gather(own);
    }
    spareListInUse = true;
    const int32_t result = gather(spareList);
    spareList.Clear();  // keeps its slots
    spareListInUse = false;
    return result;
  }
  // Lists of a few entries live in their inline slots: nothing is allocated per call.
  ListAddressSet addresses;
  ListValueSet values;
  BuildOutgoingSets(addresses, values, sendFlags);
  const Queue<ControlPointAddress>& a = addresses.GetAddresses();
  const Queue<ControlPointValue>& v = values.GetValues();
  const ControlPointValue* last = nullptr;
  for (uint32_t i = 0; i < a.GetNumItems(); ++i) {
    if (i < v.GetNumItems()) last = &v[i];
    if (last == nullptr) continue;
    if (table.PutValue(a[i], *last) != 0) return -1;  // the table has logged
  }
  return 0;
}

String SingleAddressSubscriber::GetValueText() const {
  int32_t category = 0;
  if (ClassifyControlPointAddress(subscribedAddress_, &category) >= 0) {
    const ControlPointValueNormalizerRef display =
        GetDisplayNormalizerForCategory(category, kValueTextTimeCodeFormat, false);
    if (display) {
      const ControlPointValue text = display->Normalize(rawValue_);
      if (text.GetType() == kValueTypeString && text.GetString()[0] != '\0') return String(text.GetString());
    }
  }
  return rawValue_.ToDebugString();
}

String SingleAddressSubscriber::GetArchiveKey() const {
  // Category codes start at 1; a normalizer without one has a non-positive code.
  const int32_t category = normalizer_ ? normalizer_->GetCategory() : 0;
  const int32_t number = category > 0 ? category : GetArchiveKeyNumber();
  char key[16];
  snprintf(key, sizeof(key), "s%i", int(number));
  return String(key);
}

String SingleAddressSubscriber::GetDescription() const {
  const int32_t count = ClassifyControlPointAddress(subscribedAddress_, nullptr);
  String text = subscribedAddress_.Regroup(count).ToString(true);
  if (text.Length() == 0) return text;
  // A failed append leaves a shorter description; String has logged it.
  (void)text.AppendChars(": ");
  (void)text.AppendString(GetValueText());
  return text;
}

namespace {

// The archive's field names, made once: a group archives hundreds of holders.
const String& SubscriberValuesField() {
  static const String name("values");
  return name;
}

const String& LinkedSubscriberValuesField() {
  static const String name("subval");
  return name;
}

// The bytes a TableAddressSet of one address flattens to: the count, then the address,
// encoded once for both the measuring and the writing.
class OneAddressBytes final : public Flattenable {
 public:
  explicit OneAddressBytes(const ControlPointAddress& address) : size_(FlattenAddress(address, address_)) {}
  [[nodiscard]] bool HasFixedSize() const override { return false; }
  [[nodiscard]] uint32_t TypeCode() const override { return kTableAddressSetTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override { return 4 + size_; }
  void Flatten(uint8_t* buffer) const override {
    WriteLittle32(buffer, 1);
    memcpy(buffer + 4, address_, size_);
  }
  [[nodiscard]] int32_t Unflatten(const uint8_t*, uint32_t) override { return -1; }

 private:
  // A header byte, then each component in at most two bytes.
  uint8_t address_[1 + 2 * ControlPointAddress::kNumComponents];
  uint32_t size_;
};

// The bytes a TableValueSet of one value flattens to: both header words -1, then the
// values block of one value (its count and the value in full).
class OneValueBytes final : public Flattenable {
 public:
  explicit OneValueBytes(const ControlPointValue& value) : value_(value) {}
  [[nodiscard]] bool HasFixedSize() const override { return false; }
  [[nodiscard]] uint32_t TypeCode() const override { return kTableValueSetTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override { return kHeaderBytes + value_.FlattenedSize(); }
  void Flatten(uint8_t* buffer) const override {
    WriteLittle32(buffer, 0xFFFFFFFFu);
    WriteLittle32(buffer + 4, 0xFFFFFFFFu);
    WriteLittle32(buffer + 8, 1);
    value_.Flatten(buffer + kHeaderBytes);
  }
  [[nodiscard]] int32_t Unflatten(const uint8_t*, uint32_t) override { return -1; }

 private:
  static constexpr uint32_t kHeaderBytes = 12;
  const ControlPointValue& value_;
};

// ReadFlatObject of the archive's first value into `value`, a value still unset. The
// value a control saves is one raw buffer of the value's type code: read in place,
// without the general reader's look-ups and calls, with the same outcome.
int32_t ReadArchivedValue(const Message& archive, ControlPointValue& value) {
  const AbstractDataArray* array = archive.LookupFieldArray(SubscriberValuesField());
  if (array != nullptr && array->GetNumItems() > 0 && array->TypeCode() == kControlPointValueTypeCode) {
    if (const ByteBufferDataArray* raws = AsByteBufferDataArray(*array)) {
      const FlatCountableRef& item = raws->ItemAt(0);
      if (item && typeid(*item) == typeid(ByteBuffer)) {
        const auto& bytes = static_cast<const ByteBuffer&>(*item);
        return value.Unflatten(bytes.GetBuffer(), bytes.GetNumBytes());
      }
    }
  }
  return archive.ReadFlatObject(SubscriberValuesField(), 0, value);
}

// The field names of a linked values table's two sets and of their blocks, made once.
struct LinkedSetFieldNames {
  String addresses{kAddressSetField};
  String values{kValueSetField};
  String addressBytes{kAddressSetArchiveField};
  String valueBytes{kValueSetArchiveField};
};

const LinkedSetFieldNames& LinkedSetFields() {
  static const LinkedSetFieldNames names;
  return names;
}

// What AppendAddressValueFields writes for the table sets over a table of one entry,
// without the sets: every control of a group's copy archives its own address alone.
int32_t AppendOneAddressValueFields(Message& linked, const ControlPointAddress& address,
                                    const ControlPointValue& value) {
  const LinkedSetFieldNames& names = LinkedSetFields();
  Message* addresses = linked.AppendKeptMessage(names.addresses);
  if (addresses == nullptr) return -1;
  addresses->what = kTableAddressSetTypeCode;
  if (addresses->AddFlattenedCopy(names.addressBytes, OneAddressBytes(address), kRawTypeCode, false) != 0) return -1;
  Message* values = linked.AppendKeptMessage(names.values);
  // The check of the table set's block, which for one value is the value's own.
  if (values == nullptr || CheckValueForSending(value, "TableValueSet") != 0) return -1;
  values->what = kListValueSetTypeCode;  // a table set's archive reads back as a list
  return values->AddFlattenedCopy(names.valueBytes, OneValueBytes(value), kRawTypeCode, false);
}

// What AppendOneAddressValueFields adds, written as one sub-message.
void WriteOneAddressValueFields(FlatMessageWriter& writer, const ControlPointAddress& address,
                                const ControlPointValue& value) {
  if (CheckValueForSending(value, "TableValueSet") != 0) {
    writer.Fail();
    return;
  }
  const LinkedSetFieldNames& names = LinkedSetFields();
  writer.BeginMessage(kSubscriberValueTableTypeCode);
  writer.BeginField(names.addresses, kMessageTypeCode);
  writer.AppendOneValueMessage(kTableAddressSetTypeCode, names.addressBytes, kRawTypeCode, OneAddressBytes(address));
  writer.EndField();
  writer.BeginField(names.values, kMessageTypeCode);
  writer.AppendOneValueMessage(kListValueSetTypeCode, names.valueBytes, kRawTypeCode, OneValueBytes(value));
  writer.EndField();
  writer.EndMessage();
}

}  // namespace

template <class SaveLinked>
int32_t SingleAddressSubscriber::SaveLinkedValues(uint32_t archiveFlags, const SaveLinked& save) const {
  if ((inactiveBits_ & ~kInactiveBitArchivable) != 0) return 0;
  // The thread's table is filled and emptied again for each control of a group, which
  // spares allocating one per control; a save made while it is in use takes its own.
  thread_local ControlPointValueTable spareTable;
  thread_local bool spareInUse = false;
  const auto collectAndSave = [this, archiveFlags, &save](ControlPointValueTable& table) -> int32_t {
    if (CollectAddressValues(table, int32_t(archiveFlags)) != 0) return -1;
    return table.HasItems() ? save(table) : 0;
  };
  if (spareInUse) {
    ControlPointValueTable own;  // set up only for a nested save
    return collectAndSave(own);
  }
  spareInUse = true;
  const int32_t result = collectAndSave(spareTable);
  spareTable.Clear();  // keeps its storage, not the values
  spareInUse = false;
  return result;
}

const ControlPointValue* SingleAddressSubscriber::ArchivedValue(uint32_t archiveFlags, ControlPointValue& standIn) const {
  // A control without a page stands in with the address it would have, so a restore
  // can copy that control point's value at the frame.
  if ((archiveFlags & kArchiveFlagValueOnly) == 0 && IsZero(subscribedAddress_)) {
    const ControlPointAddress computed = ComputeEffectiveAddress(true);
    if (!IsZero(computed)) {
      standIn = ControlPointValue(computed);
      return &standIn;
    }
  }
  // A value that has not arrived is left out: a restore of this archive then sets nothing.
  if (!IsZero(subscribedAddress_) && rawValue_.GetType() == kValueTypeUnset) return nullptr;
  return &rawValue_;
}

int32_t SingleAddressSubscriber::SaveToMessage(Message& archive, uint32_t archiveFlags) const {
  archive.what = kSubscriberArchiveTypeCode;
  const int32_t linked = SaveLinkedValues(archiveFlags, [&archive](ControlPointValueTable& table) -> int32_t {
    // Into the sub-messages a recycled archive kept: a group's save takes none from a pool.
    const String& field = LinkedSubscriberValuesField();
    Message* values = archive.AppendKeptMessage(field, kSubscriberValueTableTypeCode);
    if (values == nullptr) return -1;
    int32_t appended;
    if (table.GetNumItems() == 1) {
      const auto* entry = table.GetFirstEntry();
      appended = AppendOneAddressValueFields(*values, entry->GetKey(), entry->GetValue());
    } else {
      const TableAddressSet<ControlPointValue> addresses(&table);
      const TableValueSet<ControlPointAddress> valueSet(&table);
      appended = AppendAddressValueFields(*values, &addresses, &valueSet);
    }
    if (appended == 0) return 0;
    (void)archive.DeleteFieldItem(field, archive.CountFieldItems(field) - 1);  // no half-made entry
    return -1;
  });
  if (linked != 0) return -1;
  ControlPointValue standIn;
  const ControlPointValue* value = ArchivedValue(archiveFlags, standIn);
  return value != nullptr ? archive.AppendFlattened(SubscriberValuesField(), *value) : 0;
}

int32_t SingleAddressSubscriber::SaveToFlat(FlatMessageWriter& writer, uint32_t archiveFlags) const {
  if (!ArchivesAsSubscriber()) return IArchivableControlPointValueHolder::SaveToFlat(writer, archiveFlags);
  writer.BeginMessage(kSubscriberArchiveTypeCode);
  const int32_t linked = SaveLinkedValues(archiveFlags, [&writer](ControlPointValueTable& table) -> int32_t {
    writer.BeginField(LinkedSubscriberValuesField(), kMessageTypeCode);
    if (table.GetNumItems() == 1) {
      const auto* entry = table.GetFirstEntry();
      WriteOneAddressValueFields(writer, entry->GetKey(), entry->GetValue());
    } else {
      const TableAddressSet<ControlPointValue> addresses(&table);
      const TableValueSet<ControlPointAddress> valueSet(&table);
      const MessageRef values = ObtainArchiveMessage(kSubscriberValueTableTypeCode);
      if (!values || AppendAddressValueFields(*values, &addresses, &valueSet) != 0) return -1;
      writer.AppendMessage(*values);
    }
    writer.EndField();
    return writer.HasFailed() ? -1 : 0;
  });
  if (linked != 0) {
    writer.Fail();  // the bytes so far are no archive
    return -1;
  }
  ControlPointValue standIn;
  if (const ControlPointValue* value = ArchivedValue(archiveFlags, standIn)) {
    writer.AppendOneValueField(SubscriberValuesField(), value->TypeCode(), *value);
  }
  writer.EndMessage();
  return writer.HasFailed() ? -1 : 0;
}

int32_t SingleAddressSubscriber::RestoreFromMessage(const Message& archive, uint32_t archiveFlags) {
  ControlPointValue value;
  if (archive.what != kSubscriberArchiveTypeCode || ReadArchivedValue(archive, value) != 0) return -1;
  return RestoreArchivedValue(value, archiveFlags);
}

int32_t SingleAddressSubscriber::RestoreFromFlat(const FlatMessageView& archive, uint32_t archiveFlags) {
  // The raw value ReadArchivedValue reads in place; any other form of it is read from
  // the Message, as the archive of another make would be.
  FlatFieldView values;
  const uint8_t* bytes = nullptr;
  uint32_t numBytes = 0;
  if (!ArchivesAsSubscriber() || !archive.FindField(SubscriberValuesField(), kAnyTypeCode, values) ||
      values.TypeCode() != kControlPointValueTypeCode || !values.RawValue(0, bytes, numBytes)) {
    return IArchivableControlPointValueHolder::RestoreFromFlat(archive, archiveFlags);
  }
  ControlPointValue value;
  if (archive.What() != kSubscriberArchiveTypeCode || value.Unflatten(bytes, numBytes) != 0) return -1;
  return RestoreArchivedValue(value, archiveFlags);
}

int32_t SingleAddressSubscriber::RestoreArchivedValue(const ControlPointValue& value, uint32_t archiveFlags) {
  // A subscribed control taking a plain value needs neither the computed address nor
  // the permission for it: that is every control of a group's paste.
  if ((archiveFlags & kArchiveFlagValueOnly) == 0 &&
      (value.GetType() == kValueTypeAddress || IsZero(subscribedAddress_))) {
    IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
    const ControlPointAddress computed = ComputeEffectiveAddress(true);
    const bool writable = !IsZero(computed) && gateway->IsActionPermitted(0, &computed);
    if (value.GetType() == kValueTypeAddress) {
      if (IsZero(computed)) return 0;
      // Archives come from the clipboard and from drops: only a control point the
      // user may change receives another one's value.
      if (!writable) return -1;
      const ControlPointAddressSetRef from = NewSingleAddressSet(value.GetAddress());
      const ControlPointAddressSetRef to = NewSingleAddressSet(computed);
      if (!from || !to) return -1;  // the pool has logged
      (void)gateway->CopyControlPointValues(from, to);  // the gateway reports a failed send
      return 0;
    }
    if (IsZero(subscribedAddress_) && !IsZero(computed)) {
      if (!writable) return -1;
      const SingleAddressSet address(computed);
      const SingleValueSet values(value, 1);
      (void)gateway->SetControlPointValues(address, values, nullptr, 0);  // the gateway reports a failed send
      return 0;
    }
  }
  if (!ComputeEnabledState()) return -1;
  // A paste comes by Ctrl+V: the Ctrl it holds is the shortcut's, not a request to set
  // every linked stripe.
  const int32_t sendFlags = (archiveFlags & kArchiveFlagPaste) != 0 ? kSendFlagNoRepeat : 0;
  if (normalizer_) {
    SetNormalizedValue(normalizer_->Normalize(value), sendFlags);
  } else {
    SetRawValue(value, sendFlags);
  }
  RefreshDisplay();
  return 0;
}

}  // namespace msgkit
