// Zeb9SubscriptionScheduler.cpp — subscription bookkeeping: holds, pending moves, commits and target activity.
#include "zeb9/Zeb9SubscriptionScheduler.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {

// Keeps track of which target serves each subscribed address and moves addresses as targets come
// and go. currentTargets_ holds the committed target and pendingTargets_ the moves still to be
// made; CommitPendingTargets groups those moves, sends the unsubscribe and subscribe commands and
// then updates the tables. While holdCount_ is above zero, commits and reschedules from the
// subscription calls wait for the last EndHold. activeTargets_ has one address set per active DSP,
// created and dropped by SetDSPActive, which also turns status reports into local values.
const ControlPointAddress kBusOutputTimePrefix(component::kWaitTime, component::kBus, component::kOutput,
                                               component::kLevel);
const ControlPointAddress kInputAuxTimePrefix(component::kWaitTime, component::kInput, component::kAux,
                                              component::kLevel);

}  // namespace

Zeb9SubscriptionScheduler::Zeb9SubscriptionScheduler()
    : busOutputTimes_(kBusOutputTimePrefix), inputAuxTimes_(kInputAuxTimePrefix) {}

Zeb9SubscriptionScheduler::~Zeb9SubscriptionScheduler() = default;

// Holds nest, and only the call that brings the count to zero does the deferred work. The
// reschedule comes before the commit so that the moves it records go out in that same commit.
int32_t Zeb9SubscriptionScheduler::EndHold() {
  if (holdCount_ <= 0) {
    WriteLogLine(kLogError, "Zeb9SubscriptionScheduler::EndHold(): no hold to end\n");
    return -1;
  }
  if (--holdCount_ > 0) return 0;
  int32_t result = 0;
  if (rescheduleRequested_) {
    rescheduleRequested_ = false;
    if (RescheduleAllAddresses() != 0) result = -1;
  }
  if (CommitPendingTargets(true) != 0) result = -1;
  return result;
}

// A local address is answered at once with its value, even during a hold. For other addresses a
// move is recorded, and the commit at the end, or at the end of the hold, sends the command.
int32_t Zeb9SubscriptionScheduler::AddSubscriptions(const IControlPointAddressSet& addresses) {
  AddressIteratorRef it;
  if (addresses.GetIterator(it) != 0) return -1;
  int32_t result = 0;
  ControlPointValueTable answers;
  for (const ControlPointAddress* next = it->GetNextAddress(); next != nullptr; next = it->GetNextAddress()) {
    const ControlPointAddress address = *next;
    const bool subscribed = currentTargets_.ContainsKey(address);
    // Already subscribed, unless its removal is pending: then this takes it back.
    if (subscribed && ScheduledTargetOf(address) != kTargetPendingRemoval) continue;
    uint8_t target = TargetForAddress(address);
    if (target != kTargetLocal) {
      // A new address is first entered at none, so going to a real target counts as a move. With
      // target 3 ready, current is none and pending is 3, and the commit sends one subscribe to 3.
      if (!subscribed && currentTargets_.PutValue(address, kTargetNone) != 0) {
        result = -1;
        continue;
      }
      if (target == kTargetNone) target = DefaultTarget();
      // An inactive target (or one waiting for its configuration) leaves the address at
      // none until a reschedule; a pending removal is cancelled either way.
      if (!IsDSPReady(target)) target = kTargetNone;
      // A new address without a ready target is already at none and needs no move. One being taken
      // back does need the call, because it replaces the pending removal.
      if ((subscribed || target != kTargetNone) && SetPendingTarget(address, target) != 0) result = -1;
      continue;
    }
    if (subscribed) {
      // With the current target already local, this simply drops the pending removal. The code
      // then carries on to the answer below, so the returning subscriber gets the value again.
      if (SetPendingTarget(address, kTargetLocal) != 0) result = -1;
    } else if (currentTargets_.PutValue(address, kTargetLocal) != 0) {
      result = -1;
      continue;
    }
    // No default is passed, so this read stores nothing. The fallback from DefaultLocalValue goes
    // into the answer only.
    const ControlPointValue* value = GetLocalValue(address);
    if (answers.PutValue(address, value != nullptr ? *value : DefaultLocalValue(address)) != 0) result = -1;
  }
  if (answers.HasItems()) DeliverChanges(answers);
  if (holdCount_ == 0 && CommitPendingTargets(true) != 0) result = -1;
  return result;
}

// Removal is only marked here. The entry stays in currentTargets_ until the commit, so adding the
// address again during a hold can cancel the removal.
int32_t Zeb9SubscriptionScheduler::RemoveSubscriptions(const IControlPointAddressSet& addresses) {
  AddressIteratorRef it;
  if (addresses.GetIterator(it) != 0) return -1;
  int32_t result = 0;
  for (const ControlPointAddress* next = it->GetNextAddress(); next != nullptr; next = it->GetNextAddress()) {
    // Addresses never subscribed have nothing to remove.
    if (currentTargets_.ContainsKey(*next) && SetPendingTarget(*next, kTargetPendingRemoval) != 0) result = -1;
  }
  if (holdCount_ == 0 && CommitPendingTargets(true) != 0) result = -1;
  return result;
}

// One clear-all command replaces individual unsubscribes. The tables are emptied even if sending
// fails, and the DSPs stay active: only their address sets are cleared, not their entries in
// activeTargets_.
int32_t Zeb9SubscriptionScheduler::ResetSubscriptions() {
  const ListAddressSet none;
  const int32_t result = SendSubscriptionCommand(kTargetClearAll, kSubscriptionCommandClearAll, none, 0) == 0 ? 0 : -1;
  currentTargets_.Clear();
  pendingTargets_.Clear();
  auto it = activeTargets_.MakeIterator();
  for (DSPSubscriptionSetRef* set = it.NextValue(); set != nullptr; set = it.NextValue()) (*set)->Clear();
  return result;
}

int32_t Zeb9SubscriptionScheduler::ResubscribeAll() {
  // Settling the pending moves first takes addresses awaiting removal out of the list built below.
  // Nothing is sent, since the reset clears every subscription anyway.
  int32_t result = CommitPendingTargets(false);
  ListAddressSet subscribed;
  // The addresses must be copied out before ResetSubscriptions empties currentTargets_. Reserving
  // the room up front means a lack of memory returns before the reset.
  if (subscribed.GetAddresses().EnsureCapacity(currentTargets_.GetNumItems()) != 0) return -1;
  auto it = currentTargets_.MakeIterator();
  for (const ControlPointAddress* address = it.NextKey(); address != nullptr; address = it.NextKey()) {
    (void)subscribed.GetAddresses().AppendItem(*address);  // room ensured above
  }
  if (ResetSubscriptions() != 0) result = -1;
  // The table is empty by now, so each address is treated as new: its target is chosen afresh and
  // local values are delivered again.
  if (AddSubscriptions(subscribed) != 0) result = -1;
  return result;
}

// During a hold, any number of requests collapse into one flag and so into one reschedule when the
// last hold ends.
int32_t Zeb9SubscriptionScheduler::RequestReschedule() {
  if (holdCount_ > 0) {
    rescheduleRequested_ = true;
    return 0;
  }
  int32_t result = RescheduleAllAddresses();
  if (CommitPendingTargets(true) != 0) result = -1;
  return result;
}

int32_t Zeb9SubscriptionScheduler::RescheduleAllAddresses() {
  int32_t result = 0;
  auto it = currentTargets_.MakeIterator();
  for (const ControlPointAddress* address = it.NextKey(); address != nullptr; address = it.NextKey()) {
    // Giving this address a target would overwrite the removal mark and keep the subscription
    // alive.
    if (ScheduledTargetOf(*address) == kTargetPendingRemoval) continue;
    uint8_t target = TargetForAddress(*address);
    if (target == kTargetNone) target = DefaultTarget();
    // Local needs no readiness check. An address whose DSP is not ready is parked at none, and a
    // later reschedule can pick it up from there.
    if (target != kTargetLocal && !IsDSPReady(target)) target = kTargetNone;
    if (SetPendingTarget(*address, target) != 0) result = -1;
  }
  return result;
}

// Keeps pendingTargets_ down to real moves: a target equal to the current one is not stored and
// cancels a move already pending. With current 2 and pending 5, a request for 2 removes the entry,
// and the commit sends nothing for that address.
int32_t Zeb9SubscriptionScheduler::SetPendingTarget(const ControlPointAddress& address, uint8_t target) {
  const uint8_t current = CurrentTargetOf(address);
  uint8_t* pending = pendingTargets_.GetValuePointer(address);
  if (pending != nullptr) {
    if (*pending == target) return 0;
    if (target == current) return pendingTargets_.RemoveEntry(address);
    *pending = target;
    return 0;
  }
  if (target == current) return 0;
  return pendingTargets_.PutValue(address, target);
}

int32_t Zeb9SubscriptionScheduler::AddAddressToTargetSet(TargetSetTable& table, uint8_t target,
                                                         const ControlPointAddress& address) {
  // Non-frame targets take no subscription commands, so their addresses are dropped here with
  // success. None is the exception: the commit needs the list of addresses that end up without a
  // target.
  if (target >= kFirstNonFrameTarget && target != kTargetNone) return 0;
  Ref<ListAddressSet>* slot = table.GetValuePointer(target);
  if (slot == nullptr) {
    Ref<ListAddressSet> set(NewObject<ListAddressSet>());
    if (!set.IsValid()) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    if (table.PutValue(target, set) != 0) return -1;
    // The slot is looked up again so that it points at the reference now stored in the table, not
    // at the local one.
    slot = table.GetValuePointer(target);
  }
  return (*slot)->GetAddresses().AppendItem(address);
}

int32_t Zeb9SubscriptionScheduler::SendTargetSets(const TargetSetTable& sets, uint32_t kind) {
  int32_t result = 0;
  auto it = sets.MakeIterator();
  const uint8_t* target = nullptr;
  Ref<ListAddressSet>* set = nullptr;
  while (it.GetNextKeyAndValue(target, set) == 0) {
    // The leaving sets can include one for none, collected for addresses that had no target so
    // far. There is nobody to send it to.
    if (*target >= kFirstNonFrameTarget) continue;
    // A failed send is remembered, but the remaining targets still get their commands.
    if (SendSubscriptionCommand(*target, kind, **set, 0) != 0) result = -1;
  }
  return result;
}

// Each move is filed under its old target in leaving and its new one in arriving, so a target gets
// one command for many addresses. An address going from 2 to 5 is unsubscribed at 2, then
// subscribed at 5. Without send, only the tables change and nobody is told.
int32_t Zeb9SubscriptionScheduler::CommitPendingTargets(bool send) {
  if (pendingTargets_.IsEmpty()) return 0;
  TargetSetTable leaving;
  TargetSetTable arriving;
  Ref<ListAddressSet> orphaned;
  if (send) {
    auto it = pendingTargets_.MakeIterator();
    const ControlPointAddress* address = nullptr;
    uint8_t* target = nullptr;
    while (it.GetNextKeyAndValue(address, target) == 0) {
      const uint8_t old = CurrentTargetOf(*address);
      if (old == *target) continue;
      if (AddAddressToTargetSet(leaving, old, *address) != 0 ||
          AddAddressToTargetSet(arriving, *target, *address) != 0) {
        return -1;  // nothing committed: the pending moves stay for the next commit
      }
    }
    (void)arriving.RemoveEntry(kTargetNone, &orphaned);  // absent when nothing lost its target
  }

  // Work on a private copy: the outward calls below may schedule new moves.
  TargetTable committing;
  // The swap leaves pendingTargets_ empty. Moves scheduled during the calls below land there and
  // wait for the next commit, as do the failed ones put back further down.
  committing.SwapContents(pendingTargets_);
  int32_t result = 0;
  if (send && (leaving.HasItems() || arriving.HasItems())) {
    SubscriptionChangesBegin();
    if (SendTargetSets(leaving, kSubscriptionCommandUnsubscribe) != 0) result = -1;
    auto it = arriving.MakeIterator();
    // The cached values go before the subscribe commands are sent, so this cannot discard a value
    // that arrives in answer to them.
    for (Ref<ListAddressSet>* set = it.NextValue(); set != nullptr; set = it.NextValue()) ForgetCachedValues(**set);
    if (SendTargetSets(arriving, kSubscriptionCommandSubscribe) != 0) result = -1;
    SubscriptionChangesEnd();
  }

  auto it = committing.MakeIterator();
  const ControlPointAddress* address = nullptr;
  uint8_t* target = nullptr;
  while (it.GetNextKeyAndValue(address, target) == 0) {
    // The old target is looked up again, because the outward calls above may have changed the
    // table since the sets were built.
    const uint8_t old = CurrentTargetOf(*address);
    if (old == *target) continue;
    if (*target != kTargetPendingRemoval) {
      // Only active DSPs have an address set. For a target without one, such as none,
      // currentTargets_ alone records the move.
      DSPSubscriptionSetRef* set = activeTargets_.GetValuePointer(*target);
      if ((set != nullptr && (*set)->PutValue(*address, true) != 0) ||
          currentTargets_.PutValue(*address, *target) != 0) {
        // Out of memory (logged): keep the old target and let the next commit move it.
        if (set != nullptr) (void)(*set)->RemoveEntry(*address);  // absent when its put failed
        (void)pendingTargets_.PutValue(*address, *target);         // a failure is logged by the table
        result = -1;
        continue;
      }
    }
    // The address leaves its old set only after the new target is fully recorded, so a failed put
    // above still finds the old records intact.
    if (DSPSubscriptionSetRef* set = activeTargets_.GetValuePointer(old)) (void)(*set)->RemoveEntry(*address);
    if (*target == kTargetPendingRemoval) (void)currentTargets_.RemoveEntry(*address);  // absent: nothing to do
  }

  // The list exists only when send is true and an address moved to none. It is delivered last,
  // when the tables already show the new state.
  if (orphaned.IsValid() && orphaned->GetSize() > 0) {
    // Nobody reports these any more: subscribers must not keep showing the last value.
    const SingleValueSet unset(ControlPointValue(), orphaned->GetSize());
    DeliverLocalValueUpdates(*orphaned, unset);
  }
  return result;
}

// Both views read the same table, so the address and the value at each position belong together.
// They only refer to the table, which must stay alive and unchanged while they are in use.
void Zeb9SubscriptionScheduler::DeliverChanges(ControlPointValueTable& changes) {
  const TableAddressSet<ControlPointValue> addresses(&changes);
  const TableValueSet<ControlPointAddress> values(&changes);
  DeliverLocalValueUpdates(addresses, values);
}

// A null report takes the DSP off line. Any other report brings it on line if needed and then
// refreshes its status points, so repeated reports for an active DSP only update status.
int32_t Zeb9SubscriptionScheduler::SetDSPActive(uint8_t target, const Queue<uint16_t>* report, bool reschedule) {
  if (target >= kFirstNonFrameTarget) {
    WriteLogLine(kLogError, "Zeb9SubscriptionScheduler::SetDSPActive(): Invalid DSP ID %u!?\n", unsigned(target));
    return -1;
  }
  int32_t result = 0;
  if (report == nullptr) {
    // Removal succeeds only if the DSP was active, so a repeated off call does not clear the
    // points again. The entry goes first because the status and reschedule steps below must see
    // the DSP as inactive.
    if (activeTargets_.RemoveEntry(target) == 0) {
      if (ClearTargetStatusPoints(target) != 0) result = -1;
      if (RefreshPlaybackUnitEnables() != 0) result = -1;
    }
    if (reschedule && RequestReschedule() != 0) result = -1;
    return result;
  }
  if (!IsDSPActive(target)) {
    DSPSubscriptionSetRef set(NewObject<DSPSubscriptionSet>());
    if (!set.IsValid()) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    // The set has to be in place before the reschedule, since the commit files the addresses moved
    // to this DSP in it.
    if (activeTargets_.PutValue(target, set) != 0) return -1;
    if (SetLocalValueAt(ControlPointAddress(component::kFrame, component::kEnable, target), ControlPointValue(true)) !=
        0) {
      result = -1;
    }
    if (RefreshPlaybackUnitEnables() != 0) result = -1;
    if (reschedule && RequestReschedule() != 0) result = -1;
  }
  // Activity is checked again because the calls above reach outside code and may have ended it.
  // Status points are not written for a DSP that is no longer active.
  if (IsDSPActive(target) && SetTargetStatusPoints(target, *report) != 0) result = -1;
  return result;
}

// The target itself comes first and is usually the only entry. The cue engine target of a virtual
// system also gets the configured DSPs that are not active themselves. If the config is missing or
// has no frame mapping, the target stays alone.
Queue<int16_t> Zeb9SubscriptionScheduler::StatusIndicesOf(uint8_t target) const {
  Queue<int16_t> indices;
  if (indices.AppendItem(int16_t(target)) != 0) return indices;  // logged by the queue
  if (target != kTargetCueEngine || !IsVirtualSystem()) return indices;
  // The simulator plays every DSP of a virtual system: each configured DSP that no card of
  // its own reports shows the simulator's status.
  const ControlPointValue* summary =
      localValues_.GetValuePointer(ControlPointAddress(component::kSystem, component::kConfig));
  const ConfigRef config = summary != nullptr && summary->GetType() == kValueTypeConfig ? summary->GetConfig()
                                                                                       : ConfigRef();
  const IndexRangeSet* frames = config ? config->GetSingleMappingPointer(ControlPointAddress(component::kFrame))
                                       : nullptr;
  if (frames == nullptr) return indices;
  for (uint32_t r = 0; r < frames->GetNumRanges(); ++r) {
    const IndexRange& range = frames->GetRanges()[r];
    // Ranges include their last index, and the int32 counter can step past the largest int16
    // without wrapping. For a range of 0 to 3 with DSP 2 active, 0, 1 and 3 are added.
    for (int32_t dsp = range.GetFirst(); dsp <= int32_t(range.GetLast()); ++dsp) {
      // The range tests come before IsDSPActive so that the cast to uint8_t sees only a valid DSP
      // number.
      if (dsp < 0 || dsp >= kTargetFirstPlaybackUnit || dsp == target || IsDSPActive(uint8_t(dsp))) continue;
      if (indices.AppendItem(int16_t(dsp)) != 0) break;  // logged by the queue
    }
  }
  return indices;
}

// Builds the whole address list first and writes it as one batch, so running out of memory returns
// before a point has changed.
int32_t Zeb9SubscriptionScheduler::ClearTargetStatusPoints(uint8_t target) {
  using namespace component;
  ListAddressSet addresses;
  const Queue<int16_t> indices = StatusIndicesOf(target);
  for (uint32_t k = 0; k < indices.GetNumItems(); ++k) {
    const int16_t t = indices[k];
    const ControlPointAddress points[] = {
        ControlPointAddress(kFrame, kEnable, t),         ControlPointAddress(kFrame, kDSP, t),
        ControlPointAddress(kFrame, kMemory, t),         ControlPointAddress(kFrame, kControlLag, t),
        ControlPointAddress(kFrame, kMixPoints, t),      ControlPointAddress(kFrame, kTemperature, t, 0),
        ControlPointAddress(kFrame, kTemperature, t, 1), ControlPointAddress(kFrame, kVoltage, t, 0),
        ControlPointAddress(kFrame, kVoltage, t, 1),     ControlPointAddress(kFrame, kVoltage, t, 2),
        ControlPointAddress(kFrame, kVoltage, t, 3),     ControlPointAddress(kFrame, kVoltage, t, 4),
        ControlPointAddress(kFrame, kChecksum, t, 0),    ControlPointAddress(kFrame, kChecksum, t, 1),
    };
    for (const ControlPointAddress& point : points) {
      if (addresses.GetAddresses().AppendItem(point) != 0) return -1;
    }
  }
  // One boolean false is repeated for every address, including points that otherwise hold numbers.
  const SingleValueSet off(ControlPointValue(false), addresses.GetSize());
  return SetLocalValues(addresses, off, true);
}

int32_t Zeb9SubscriptionScheduler::SetTargetStatusPoints(uint8_t target, const Queue<uint16_t>& report) {
  using namespace component;
  ControlPointValueTable points;
  // Words beyond the known count are ignored, and a short report touches only the points its words
  // cover: with six words, cases 0 to 5 are the ones reached.
  const uint32_t count = report.GetNumItems() < kNumStatusReportWords ? report.GetNumItems() : kNumStatusReportWords;
  const Queue<int16_t> indices = StatusIndicesOf(target);
  for (uint32_t k = 0; k < indices.GetNumItems(); ++k) {
    const int16_t t = indices[k];
    // A DSP played by the simulator is on line while the simulator is; the simulator's
    // own Enable is kept by its activity.
    if (t != target && points.PutValue(ControlPointAddress(kFrame, kEnable, t), ControlPointValue(true)) != 0) {
      return -1;
    }
    // Last word first.
    for (uint32_t i = count; i-- > 0;) {
      const uint16_t word = report[i];
      const float asFloat = float(word);
      ControlPointAddress address;
      ControlPointValue value;
      switch (i) {
        // The word carries hundredths, so 4250 becomes 42.5. The memory word below is scaled the
        // same way.
        case 0: address = ControlPointAddress(kFrame, kDSP, t); value = ControlPointValue(asFloat / 100.0f); break;
        case 1: address = ControlPointAddress(kFrame, kMemory, t); value = ControlPointValue(asFloat / 100.0f); break;
        case 2:
        case 3:
          // A real DSP reports its link lights itself; the simulator's stand in for the DSPs it plays.
          if (t == target) continue;
          // Words 2 and 3 become link indices 0 and 1.
          address = ControlPointAddress(kFrame, kLink, t, int16_t(i - 2));
          value = ControlPointValue(int32_t(word));
          break;
        case 4: address = ControlPointAddress(kFrame, kControlLag, t); value = ControlPointValue(asFloat); break;
        case 5: address = ControlPointAddress(kFrame, kMixPoints, t); value = ControlPointValue(int32_t(word)); break;
        case 6:
        case 7:
          address = ControlPointAddress(kFrame, kTemperature, t, int16_t(i - 6));
          value = ControlPointValue(asFloat);
          break;
        case 8:
        case 9:
        case 11:
        case 12:
          // Subtracting 8 maps words 8, 9, 11 and 12 to voltage indices 0, 1, 3 and 4. Index 2 is
          // word 10, which has its own case because its sign is flipped: a word of 12 is stored as
          // -12.
          address = ControlPointAddress(kFrame, kVoltage, t, int16_t(i - 8));
          value = ControlPointValue(asFloat);
          break;
        case 10: address = ControlPointAddress(kFrame, kVoltage, t, 2); value = ControlPointValue(-asFloat); break;
        case 13:
        case 14:
          // The checksums, id and subscription count name what the reporting processor
          // holds; the cue server takes a Frame ID as a processor on line and sends it the
          // project, so a DSP the simulator plays shows only the simulator's load and health.
          if (t != target) continue;
          address = ControlPointAddress(kFrame, kChecksum, t, int16_t(i - 13));
          value = ControlPointValue(int32_t(word));
          break;
        case 15:
          if (t != target) continue;
          address = ControlPointAddress(kFrame, kID, t);
          value = ControlPointValue(int32_t(word));
          break;
        case 16:
          if (t != target) continue;
          address = ControlPointAddress(kFrame, kSubscription, kCount, t);
          value = ControlPointValue(int32_t(word));
          break;
        // A continue inside the switch moves on to the next word of the loop, so the PutValue
        // below never sees an address that was not filled in.
        default: continue;
      }
      if (points.PutValue(address, value) != 0) return -1;
    }
  }
  // An empty report for a target that stands only for itself yields no points, and that counts as
  // success.
  if (points.IsEmpty()) return 0;
  const TableAddressSet<ControlPointValue> addresses(&points);
  const TableValueSet<ControlPointAddress> values(&points);
  // All points were gathered before this call, so an earlier failure leaves the local values
  // untouched, and subscribers get the report as one batch.
  return SetLocalValues(addresses, values, true);
}

}  // namespace msgkit
