// Zeb9SubscriptionSchedulerTargets.cpp — which target reports an address, and the routing data behind it.
#include "zeb9/Zeb9SubscriptionScheduler.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/util/Log.h"

namespace msgkit {

namespace {

uint8_t LowByte(int32_t value) { return uint8_t(value & 0xFF); }

}  // namespace

bool Zeb9SubscriptionScheduler::LookupPlaybackUnitTarget(const ControlPointAddress& address, uint8_t& target) const {
  const int16_t unit = address.GetIndex(0, -1);
  if (unit < 0) return false;
  const uint8_t* frame = playbackUnitMap_.GetValuePointer(unit);
  // A frame number of 64 or more would leave the playback-unit ids (even reach the
  // scheduler's own marks): such an entry counts as absent.
  if (frame == nullptr || *frame >= kTargetFirstPlaybackUnit) return false;
  target = uint8_t(kTargetFirstPlaybackUnit + *frame);
  return true;
}

uint8_t Zeb9SubscriptionScheduler::TargetForAddress(const ControlPointAddress& address) const {
  using namespace component;
  const int16_t c0 = address[0];
  const int16_t c1 = address[1];
  const int16_t c2 = address[2];
  if (c1 == kSelect || c2 == kSelect) return kTargetLocal;
  uint8_t target = kTargetNone;
  switch (c0) {
    case kMaster:
      if (c1 != kReelix) break;
      if (IsVirtualSystem()) return kTargetLocal;
      if (LookupPlaybackUnitTarget(address, target)) return target;
      break;
    case kWaitTime:
    case kFadeTime:
    case kPageGroup:
    case kScript:
    case kServer:
      return kTargetLocal;
    case kSystem:
      if (c1 == kConfig || c1 == kLabel || c1 == kType) return kTargetLocal;
      break;
    case kFrame:
      if (c1 == kDrive) return LowByte(kTargetFirstPlaybackUnit + address[3]);
      if (c1 == kLowLevel) return LowByte(address[3]);
      // A virtual system's link lights are the simulator's, kept from its status reports.
      if (c1 == kLink && !IsVirtualSystem()) break;
      return kTargetLocal;
    case kReelix:
      // No unit reports its own Enable: the daemon keeps it from the unit's status polls.
      if (c1 == kLabel || c1 == kEnable || IsVirtualSystem()) return kTargetLocal;
      if (LookupPlaybackUnitTarget(address, target)) return target;
      break;
    case kDSP:
      // An emulated frame's engine holds the one project of every configured DSP: it
      // reports their checksums and track counts (a DSP it does not play is never
      // active and would never confirm).
      if (c1 == kChecksum) return IsVirtualSystem() ? kTargetCueEngine : LowByte(c2);
      if (c1 == kTrack && c2 == kCount) return IsVirtualSystem() ? kTargetCueEngine : LowByte(address[3]);
      if (c1 == kStatus && c2 == kLabel) return LowByte(address[3]);
      break;
    default:
      break;
  }
  if (c1 == kChannel && (c2 == kPosition || c2 == kLoopback)) return kTargetLocal;
  const uint8_t* routed = routingTable_.GetValuePointer(address);
  return routed != nullptr ? *routed : kTargetCueEngine;
}

uint8_t Zeb9SubscriptionScheduler::ScheduledTargetOf(const ControlPointAddress& address) const {
  const uint8_t* pending = pendingTargets_.GetValuePointer(address);
  return pending != nullptr ? *pending : CurrentTargetOf(address);
}

uint8_t Zeb9SubscriptionScheduler::CurrentTargetOf(const ControlPointAddress& address) const {
  const uint8_t* current = currentTargets_.GetValuePointer(address);
  return current != nullptr ? *current : kTargetNone;
}

uint8_t Zeb9SubscriptionScheduler::DefaultTarget() const {
  return IsDSPActive(kTargetCueEngine) ? kTargetCueEngine : kTargetNone;
}

const Zeb9SubscriptionScheduler::DSPSubscriptionSet* Zeb9SubscriptionScheduler::GetDSPSubscriptionSet(
    uint8_t target) const {
  const DSPSubscriptionSetRef* set = activeTargets_.GetValuePointer(target);
  return set != nullptr ? set->GetItem() : nullptr;
}

int32_t Zeb9SubscriptionScheduler::SetRoutingTarget(const ControlPointAddress& address, uint8_t target) {
  if (target >= kFirstNonFrameTarget && target < kTargetLocal) {
    WriteLogLine(kLogError, "Zeb9SubscriptionScheduler: refusing routing target %u\n", unsigned(target));
    return -1;
  }
  return routingTable_.PutValue(address, target);
}

int32_t Zeb9SubscriptionScheduler::SetPlaybackUnitFrame(int16_t unitIndex, uint8_t frameDSP) {
  if (unitIndex < 0 || frameDSP >= kTargetFirstPlaybackUnit) {
    WriteLogLine(kLogError, "Zeb9SubscriptionScheduler: refusing playback unit %i on frame %u\n", int(unitIndex),
                 unsigned(frameDSP));
    return -1;
  }
  return playbackUnitMap_.PutValue(unitIndex, frameDSP);
}

int32_t Zeb9SubscriptionScheduler::RefreshPlaybackUnitEnables() {
  using namespace component;
  ControlPointValueTable enables;
  // A unit left out of the configuration is off, like one that stopped answering.
  auto stored = localValues_.MakeIterator();
  for (const ControlPointAddress* address = stored.NextKey(); address != nullptr; address = stored.NextKey()) {
    if (*address != ControlPointAddress(kReelix, kEnable, (*address)[2])) continue;
    if (enables.PutValue(*address, ControlPointValue(false)) != 0) return -1;
  }
  auto units = playbackUnitMap_.MakeIterator();
  for (const int16_t* unit = units.NextKey(); unit != nullptr; unit = units.NextKey()) {
    const ControlPointAddress enable(kReelix, kEnable, *unit);
    // In a virtual system the engine plays every unit's decks; a unit on no valid frame is off.
    uint8_t target = kTargetCueEngine;
    const bool played = IsVirtualSystem() || LookupPlaybackUnitTarget(enable, target);
    if (enables.PutValue(enable, ControlPointValue(played && IsDSPActive(target))) != 0) return -1;
  }
  if (enables.IsEmpty()) return 0;
  TableAddressSet<ControlPointValue> addresses(&enables);
  TableValueSet<ControlPointAddress> values(&enables);
  return SetLocalValues(addresses, values, true);
}

void Zeb9SubscriptionScheduler::ClearRouting() {
  routingTable_.Clear();
  playbackUnitMap_.Clear();
}

ControlPointValue Zeb9SubscriptionScheduler::DefaultLocalValue(const ControlPointAddress& address) {
  using namespace component;
  const int16_t c1 = address[1];
  const int16_t c2 = address[2];
  switch (address[0]) {
    case kReelix:
      if (c1 == kMedia && c2 == kPath) return ControlPointValue(kDefaultReelixMediaPath);
      if (c1 == kRecording && c2 == kPath) return ControlPointValue(kDefaultReelixRecordingPath);
      return ControlPointValue(false);
    case kPageGroup:
      return ControlPointValue(int32_t(c1 == kSize ? 1 : 0));
    case kScript:
      if (c1 == kLabel || c1 == kCommand) return ControlPointValue("");
      if (c1 == kStatus) return ControlPointValue(int32_t(0));
      return ControlPointValue(false);
    default:
      return address.FindComponent(kLabel) >= 0 ? ControlPointValue("") : ControlPointValue(false);
  }
}

}  // namespace msgkit
