// TKEditorPageControllers.cpp — the editor's page binding, channel views and the filters that withhold pages from controls a channel lacks.
#include "tkd/TKEditorModuleLogic.h"

#include "tkd/TKEditorModuleLogicInternal.h"

namespace msgkit {

namespace {

// Held while a control is re-bound, so that no intermediate address is subscribed.
constexpr uint32_t kBindingInactiveBit = 15;

ControlPointAddress UnitAddress(uint32_t component) {
  ControlPointAddress unit;
  unit[component] = 1;
  return unit;
}

using editor_internal::ChannelOf;
using editor_internal::KindOf;

const SingleAddressSubscriber* AsSingle(IPageChangeSubscriber* subscriber) {
  return dynamic_cast<const SingleAddressSubscriber*>(subscriber);
}

}  // namespace

void BindToPageSource(SingleAddressSubscriber& subscriber, const ControlPointAddress& base,
                      IPageController* controller, const ControlPointValueNormalizerRef& normalizer) {
  int32_t first = -1;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents && first < 0; ++i) {
    if (base[i] == -1) first = static_cast<int32_t>(i);
  }
  int32_t last = -1;
  for (int32_t i = ControlPointAddress::kNumComponents - 1; i >= 0 && last < 0; --i) {
    if (base[static_cast<uint32_t>(i)] == -1) last = i;
  }
  const ControlPointAddress offset0 = first >= 0 ? UnitAddress(static_cast<uint32_t>(first)) : subscriber.GetOffsetAddress(0);
  const ControlPointAddress offset1 = last > first ? UnitAddress(static_cast<uint32_t>(last)) : subscriber.GetOffsetAddress(1);
  const bool moves = subscriber.GetPageSource() != controller || subscriber.GetBaseAddress() != base ||
                     subscriber.GetOffsetAddress(0) != offset0 || subscriber.GetOffsetAddress(1) != offset1;
  // Base, offsets and page change one by one: unbound meanwhile, the control never
  // subscribes its -1 template or a half-built address, only the final one.
  if (moves) subscriber.SetFlagBit(kBindingInactiveBit);
  subscriber.SetPageSource(controller);
  subscriber.SetBaseAddress(base);
  if (normalizer) subscriber.SetNormalizer(normalizer);
  subscriber.SetOffsetAddress(0, offset0);
  subscriber.SetOffsetAddress(1, offset1);
  if (controller != nullptr) controller->NotifyPageSubscriber(&subscriber);
  if (moves) subscriber.ClearFlagBit(kBindingInactiveBit);
}

void BindToFixedAddress(SingleAddressSubscriber& subscriber, const ControlPointAddress& address,
                        const ControlPointValueNormalizerRef& normalizer) {
  const ControlPointAddress none;
  const bool moves = subscriber.GetPageSource() != nullptr || subscriber.GetBaseAddress() != address ||
                     subscriber.GetOffsetAddress(0) != none || subscriber.GetOffsetAddress(1) != none;
  if (moves) subscriber.SetFlagBit(kBindingInactiveBit);
  subscriber.SetPageSource(nullptr);
  subscriber.SetPageIndices(0, 0, 0);
  subscriber.SetOffsetAddress(0, none);
  subscriber.SetOffsetAddress(1, none);
  subscriber.SetBaseAddress(address);
  if (normalizer) subscriber.SetNormalizer(normalizer);
  if (moves) subscriber.ClearFlagBit(kBindingInactiveBit);
}

void TKEditorModuleLogic::ChannelViewController::SelectKind(int16_t kind, int16_t channel) {
  const PageIndexOffsets& page = GetPage();
  (void)channels_.PutValue(KindOf(page), ChannelOf(page));  // unremembered when the table cannot grow (logged)
  int16_t* stored = channels_.GetValuePointer(kind);
  if (stored == nullptr) {
    if (channels_.PutValue(kind, 0) != 0) return;  // logged by the table; the page stays
    stored = channels_.GetValuePointer(kind);
  }
  if (channel >= 0) *stored = channel;
  PageChanged(PageIndexOffsets(static_cast<int16_t>(kind + 1), static_cast<int16_t>(*stored + 1), 0));
}

int32_t TKEditorModuleLogic::EQPageController::ComputeSlotCount() const {
  if (slotCountOverride_ >= 0) return slotCountOverride_;
  if (!config_) return 0;
  const PageIndexOffsets& page = GetPage();
  const int16_t channel = ChannelOf(page);
  const DoubleMappingRef* slots = config_->GetDoubleMappingPointer(ControlPointAddress(KindOf(page), section_));
  if (slots == nullptr || !*slots) return 0;
  if (filterAddress_[0] != 0) {
    const IndexRangeSet* allowed = config_->GetSingleMappingPointer(filterAddress_);
    if (allowed == nullptr || !allowed->ContainsIndex(channel)) return 0;
  }
  HashtableIterator<IndexRangeSet, IndexRangeSet> it(**slots);
  const IndexRangeSet* channels = nullptr;
  IndexRangeSet* targets = nullptr;
  while (it.GetNextKeyAndValue(channels, targets) == 0) {
    if (channels->ContainsIndex(channel)) return int32_t{targets->GetLargestLast(-1)} + 1;
  }
  return 0;
}

void TKEditorModuleLogic::EQPageController::NotifyPageSubscriber(IPageChangeSubscriber* subscriber) {
  if (subscriber == nullptr) return;
  const SingleAddressSubscriber* single = AsSingle(subscriber);
  const bool shown = single != nullptr && single->GetBaseAddress()[4] < ComputeSlotCount();
  DeliverPage(*subscriber, shown ? GetPage() : PageIndexOffsets::Blank());
}

int32_t TKEditorModuleLogic::BusAssignPageController::ComputeAssignCount() const {
  if (!config_) return -1;
  if (assignCountOverride_ >= 0) return assignCountOverride_;
  const IndexRangeSet* buses = config_->GetSingleMappingPointer(ControlPointAddress(component::kAssign));
  return buses != nullptr ? int32_t{buses->GetLargestLast(-1)} + 1 : -1;
}

void TKEditorModuleLogic::BusAssignPageController::NotifyPageSubscriber(IPageChangeSubscriber* subscriber) {
  if (subscriber == nullptr) return;
  const SingleAddressSubscriber* single = AsSingle(subscriber);
  bool shown = false;
  if (single != nullptr && KindOf(GetPage()) == component::kInput) {
    const ControlPointAddress& base = single->GetBaseAddress();
    // A wait or fade time names the point that follows it.
    const uint32_t m = base[0] == component::kWaitTime || base[0] == component::kFadeTime ? 1 : 0;
    const int16_t parameter = base[1 + m];
    if (parameter == component::kPan) {
      shown = true;
    } else if (parameter == component::kAssign) {
      const int32_t count = ComputeAssignCount();
      shown = count > 0 && base[4 + m] < count;
    }
  }
  DeliverPage(*subscriber, shown ? GetPage() : PageIndexOffsets::Blank());
}

void TKEditorModuleLogic::NoVGroupsPageController::NotifyPageSubscriber(IPageChangeSubscriber* subscriber) {
  if (subscriber == nullptr) return;
  const int16_t kind = KindOf(GetPage());
  const bool hidden = kind == component::kVGroup || kind == component::kSystem ||
                      (!vgroupsOnBuses_ && kind == component::kBus);
  DeliverPage(*subscriber, hidden ? PageIndexOffsets::Blank() : GetPage());
}

}  // namespace msgkit
