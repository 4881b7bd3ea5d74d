// OSCRangeCommands.cpp — range commands with their time averagers, paging, point glues and local address bridges.
#include "ravozo/OSCUserMappings.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {

// Marks a write that changes the value held here while the sending is left to someone else or not
// wanted at all. Resets, glued commands and the glue's own point use it.
constexpr int32_t kStoreOnly = kSendFlagStoreOnly | kSendFlagNoRepeat;

bool IsZero(const ControlPointAddress& address) { return address == ControlPointAddress(); }

// Gives the averagers and glues a plain number for any value type: an int32, string or unset value
// counts as -1, the same number Reset() leaves in lastInput_.
float FloatOrMinusOne(const ControlPointValue& value) {
  return value.GetType() == kValueTypeFloat ? value.GetFloat() : -1.0f;
}

}  // namespace

// ---- Commands ----

OSCUDPSession::OSCUserCommand::~OSCUserCommand() {
  // The bridge keeps a plain pointer to its command and calls it from ValueChanged(), so it has to
  // let go before the command is gone.
  if (bridge) bridge->DetachCommand();
}

void OSCUDPSession::OSCUserCommand::MarkOwnerDirty() {
  if (owner != nullptr) owner->MarkDirty();
}

// ---- Paging ----

OSCUDPSession::OSCPagingSingleAddressSubscriber::OSCPagingSingleAddressSubscriber(
    int32_t pageGroup, IControlPointValueUpdateGateway* gateway, const ControlPointAddress& baseAddress)
    : SingleAddressSubscriber(gateway, nullptr, 1, false), pageGroup_(pageGroup) {
  SetBaseAddress(baseAddress);  // suppressed: nothing is subscribed yet
}

// Adds four subscriptions, position and size for dimensions 0 and 1. A negative page group means
// the address does not page, which counts as success.
int32_t OSCUDPSession::OSCPagingSingleAddressSubscriber::SubscribePageGroup() {
  if (pageGroup_ < 0) return 0;
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  for (int16_t i = 0; i < 2; ++i) {
    for (int16_t what : {component::kPosition, component::kSize}) {
      const SingleAddressSet address(ControlPointAddress(component::kPageGroup, what, int16_t(pageGroup_), i));
      if (gateway->AddMixerSubscription(address, this) != 0) return -1;
    }
  }
  return 0;
}

// Bit 0 keeps the subscriber suppressed. It is cleared last, so a failed page group subscription
// leaves it suppressed.
int32_t OSCUDPSession::OSCPagingSingleAddressSubscriber::Subscribe() {
  if (SubscribePageGroup() != 0) return -1;
  ClearFlagBit(0);
  return 0;
}

// Follows the page group's position and size, then hands every update, paging ones included, to
// the base class. The page index is size times position: with size 8 and position 2 it becomes 16.
void OSCUDPSession::OSCPagingSingleAddressSubscriber::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                              const ControlPointValue& value) {
  const int16_t what = address[1];
  const int16_t dimension = address[3];
  if (pageGroup_ >= 0 && address[0] == component::kPageGroup &&
      (what == component::kPosition || what == component::kSize) && address[2] == pageGroup_ &&
      (dimension == 0 || dimension == 1) && value.GetType() == kValueTypeInt32) {
    int16_t& slot = what == component::kPosition ? position_[dimension] : size_[dimension];
    const auto low = int16_t(value.GetInt32() & 0xFFFF);
    // An unchanged slot is left alone, so a repeated value does not start a page move.
    if (slot != low) {
      // Must run before the slot is overwritten and the indices are set, while the subscriber
      // still stands on its old page.
      AboutToMovePage();
      slot = low;
      SetPageIndices(int16_t(size_[0] * position_[0]), int16_t(size_[1] * position_[1]), 0);
    }
  }
  SingleAddressSubscriber::ControlPointValueUpdated(address, value);
}

// ---- Time averager ----

OSCUDPSession::RangeOSCUserCommand::TimeAverager::TimeAverager(uint32_t windowMillis, uint8_t rate)
    : window_(uint64_t(windowMillis) * 1000) {
  // The interval is in microseconds. A rate of 20 gives 50,000. Without a rate it is the window
  // divided by 500, held between 100 and 1000 ms: a 200,000 ms window gives 400 ms, a 10,000 ms
  // one is raised from 20 to 100 ms.
  if (rate > 0) {
    updateInterval_ = 1'000'000 / rate;
  } else {
    uint64_t millis = windowMillis / 500;
    if (millis < 100) millis = 100;
    if (millis > 1000) millis = 1000;
    updateInterval_ = millis * 1000;
  }
}

float OSCUDPSession::RangeOSCUserCommand::TimeAverager::AddSample(uint64_t nowMicros, float value) {
  // Times are unsigned, so a clock value smaller than the window must not be subtracted from.
  const uint64_t cutoff = nowMicros > window_ ? nowMicros - window_ : 0;
  // A sample at the same or an earlier time replaces the last value. The integral stays right
  // because the last record has no width.
  if (!records_.IsEmpty() && records_.Tail().time >= nowMicros) {
    records_.Tail().value = value;
  } else {
    // Drop what slid out of the window, cutting the oldest record at the window's start.
    while (records_.GetNumItems() > 1) {
      Record& a = records_[0];
      const Record& b = records_[1];
      if (a.time >= cutoff) break;
      // The window starts inside the oldest step: only the part before the cutoff leaves the
      // integral, and the record now begins at the cutoff. A step from 4.0 to 5.0 s with the
      // cutoff at 4.25 s loses a quarter second.
      if (b.time > cutoff) {
        integral_ -= double(cutoff - a.time) * a.value;
        a.time = cutoff;
        break;
      }
      // The whole step lies before the cutoff, so its full area goes before the record does;
      // otherwise the integral would no longer match the records.
      integral_ -= double(b.time - a.time) * a.value;
      (void)records_.RemoveFirstItem();
    }
    // A lone record has no area, and zeroing also drops rounding errors gathered so far. Its value
    // is taken to have held since the cutoff, which is how the time 0 written by ResetTo() becomes
    // the window's start.
    if (records_.GetNumItems() < 2) {
      integral_ = 0.0;
      if (records_.GetNumItems() == 1 && records_[0].time < cutoff) records_[0].time = cutoff;
    }
    const uint32_t n = records_.GetNumItems();
    if (n == 0) {
      (void)records_.AppendItem(Record{nowMicros, value});
      integral_ = 0.0;
    } else {
      Record& last = records_.Tail();
      integral_ += double(nowMicros - last.time) * last.value;
      // A steady value needs just two records, its start and its latest time. A third equal sample
      // moves the last record forward instead of adding one, so a long hold does not fill the
      // queue.
      if (n == 1 || double(value) != records_[n - 2].value || double(value) != last.value) {
        (void)records_.AppendItem(Record{nowMicros, value});  // out of memory: the window loses this step
      } else {
        last.time = nowMicros;
      }
    }
    // Past the cap the two oldest records merge into one of their time-weighted mean.
    while (records_.GetNumItems() > kMaxRecords) {
      // The merge keeps the integral unchanged, so it needs no correction: 0 held for 10 and 1
      // held for 30 become 0.75 held for 40. Only the detail of when the step came is lost.
      const Record a = records_[0];
      Record& b = records_[1];
      const Record& c = records_[2];
      const double ab = double(b.time - a.time);
      const double bc = double(c.time - b.time);
      if (ab + bc > 0.0) b.value = (a.value * ab + b.value * bc) / (ab + bc);
      b.time = a.time;
      (void)records_.RemoveFirstItem();
    }
  }
  const uint32_t n = records_.GetNumItems();
  // Two equal records, or just one, mean the average has settled. Otherwise it still moves as time
  // passes even with no new input, and the owner has to keep pulsing.
  changing_ = n >= 3 || (n == 2 && records_[0].value != records_[1].value);
  lastInput_ = value;
  const uint64_t span = records_.Tail().time - records_[0].time;
  // With no elapsed span there is nothing to divide by, so the latest value is the average.
  return span != 0 ? float(integral_ / double(span)) : float(records_.Tail().value);
}

// Starts over as if the value had held for the whole window: the next AddSample() pulls the record
// from time 0 up to its cutoff. It also ends the changing state, so a pulse already planned does
// nothing.
void OSCUDPSession::RangeOSCUserCommand::TimeAverager::ResetTo(float value) {
  Reset();
  (void)records_.AppendItem(Record{0, value});
}

void OSCUDPSession::RangeOSCUserCommand::TimeAverager::Reset() {
  records_.RemoveAllItems();
  integral_ = 0.0;
  changing_ = false;
  lastInput_ = -1.0f;
}

// ---- Range commands ----

OSCUDPSession::RangeOSCUserCommand::RangeOSCUserCommand(
    int32_t pageGroup, IControlPointValueUpdateGateway* gateway, const ControlPointAddress& base,
    const ControlPointValueNormalizerRef& oscNormalizer, int32_t outputWindow, uint8_t outputRate,
    const ControlPointValueNormalizerRef& controlNormalizer, int32_t inputWindow, uint8_t inputRate, Clock clock)
    : OSCPagingSingleAddressSubscriber(pageGroup, gateway, base), oscNormalizer_(oscNormalizer), clock_(clock) {
  // Two normalizers meet in the normalized value: oscNormalizer_ converts to and from the client's
  // range, this one to and from the raw control value.
  SetNormalizer(controlNormalizer);
  // A window of zero or less means no averaging. A failed allocation ends the same way, since the
  // methods test the reference before they use it.
  if (outputWindow > 0) {
    outputAverager_.SetItem(NewObject<TimeAverager>(uint32_t(outputWindow), outputRate));
    if (!outputAverager_) MSGKIT_WARN_OUT_OF_MEMORY;
  }
  if (inputWindow > 0) {
    inputAverager_.SetItem(NewObject<TimeAverager>(uint32_t(inputWindow), inputRate));
    if (!inputAverager_) MSGKIT_WARN_OUT_OF_MEMORY;
  }
}

// The glue's tables hold plain pointers, so the command takes itself out before it goes.
OSCUDPSession::RangeOSCUserCommand::~RangeOSCUserCommand() {
  if (glue != nullptr) (void)glue->RemoveCommand(this);
}

// Only notes the value and asks for a pulse. Several values that arrive before ApplyPending() runs
// collapse into the last one. Bit 2 marks a client value, bit 1 a control value.
void OSCUDPSession::RangeOSCUserCommand::HandleOSCValue(const ControlPointValue& value) {
  pendingOSC_ = value;
  pendingFlags_ |= 2;
  MarkPulseTimeStale();
}

void OSCUDPSession::RangeOSCUserCommand::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                 const ControlPointValue& value) {
  // Only the subscribed address is deferred; page group updates go on at once. The zero test keeps
  // a command without a subscription from matching an empty address.
  if (!IsZero(address) && address == GetSubscribedAddress()) {
    pendingControl_ = value;
    pendingFlags_ |= 1;
    MarkPulseTimeStale();
    return;
  }
  OSCPagingSingleAddressSubscriber::ControlPointValueUpdated(address, value);
}

// Pending values ask for a pulse at once by returning 0. Otherwise the earlier of the two
// averagers decides, and NeverTime means there is nothing to do.
uint64_t OSCUDPSession::RangeOSCUserCommand::NextPulseTime(uint64_t, uint64_t) {
  if (pendingFlags_ != 0) return 0;
  uint64_t next = NeverTime;
  if (inputAverager_ && inputAverager_->nextUpdate < next) next = inputAverager_->nextUpdate;
  if (outputAverager_ && outputAverager_->nextUpdate < next) next = outputAverager_->nextUpdate;
  return next;
}

void OSCUDPSession::RangeOSCUserCommand::ApplyPending() {
  const uint32_t flags = pendingFlags_;
  // Cleared before the values are applied, so a value that arrives meanwhile sets its bit again
  // and is not lost.
  pendingFlags_ = 0;
  // The control value goes first, so when both are waiting the client's value is applied over it.
  if ((flags & 1) != 0) OSCPagingSingleAddressSubscriber::ControlPointValueUpdated(GetSubscribedAddress(), pendingControl_);
  if ((flags & 2) != 0) ApplyOSCValue(pendingOSC_);
}

void OSCUDPSession::RangeOSCUserCommand::OnPulse(uint64_t nowMicros, uint64_t) {
  ApplyPending();
  if (inputAverager_ && nowMicros >= inputAverager_->nextUpdate) {
    // Disarmed before the value is fed, because ApplyInputValue() arms it again while the average
    // still moves.
    inputAverager_->nextUpdate = NeverTime;
    // Feeding the last input again lets the average glide on toward it after the client stops
    // sending. That input is already normalized, so it skips ApplyOSCValue().
    if (inputAverager_->IsChanging()) ApplyInputValue(ControlPointValue(inputAverager_->GetLastInput()));
  }
  if (outputAverager_ && nowMicros >= outputAverager_->nextUpdate) {
    outputAverager_->nextUpdate = NeverTime;
    // The new output is not computed here: GetOSCValue() adds the sample and arms the next pulse
    // when the owner asks for the value.
    if (outputAverager_->IsChanging()) MarkOwnerDirty();
  }
}

void OSCUDPSession::RangeOSCUserCommand::ValueChanged() {
  // Restarts the input average at the value now held, so that later input moves on from there and
  // not from an older history.
  if (inputAverager_) inputAverager_->ResetTo(FloatOrMinusOne(GetNormalizedValue()));
  MarkOwnerDirty();
}

void OSCUDPSession::RangeOSCUserCommand::ApplyOSCValue(const ControlPointValue& value) {
  const ControlPointValue x = oscNormalizer_ ? oscNormalizer_->Normalize(value) : value;
  // The echo to the client starts from what the client sent.
  if (outputAverager_) outputAverager_->ResetTo(FloatOrMinusOne(x));
  ApplyInputValue(x);
}

// Takes a normalized value, from the client or from a pulse, and replaces it with the running
// average if there is an input averager. While that average moves, another pulse is planned.
void OSCUDPSession::RangeOSCUserCommand::ApplyInputValue(ControlPointValue value) {
  if (inputAverager_) {
    const uint64_t now = clock_();
    value = ControlPointValue(inputAverager_->AddSample(now, FloatOrMinusOne(value)));
    if (inputAverager_->IsChanging()) {
      inputAverager_->nextUpdate = now + inputAverager_->GetUpdateInterval();
      MarkPulseTimeStale();
    }
  }
  // A glued command holds just one coordinate and must not send it alone. It stores the value, and
  // the glue puts the raw form into its point and sends that from Refresh().
  if (glue != nullptr) {
    SetNormalizedValue(value, kStoreOnly);
    glue->CommandChanged(this, GetRawValue());
  } else {
    SetNormalizedValue(value, kSendFlagNoRepeat);
  }
}

// Not a plain getter: with an output averager each call adds a sample at the current time and may
// plan a pulse. An unset value is returned before that, so it does not enter the average as -1.
ControlPointValue OSCUDPSession::RangeOSCUserCommand::GetOSCValue() {
  ControlPointValue x = GetNormalizedValue();
  if (x.GetType() == kValueTypeUnset) return x;
  if (outputAverager_) {
    const uint64_t now = clock_();
    x = ControlPointValue(outputAverager_->AddSample(now, FloatOrMinusOne(x)));
    if (outputAverager_->IsChanging()) {
      outputAverager_->nextUpdate = now + outputAverager_->GetUpdateInterval();
      MarkPulseTimeStale();
    }
  }
  outputValue_ = oscNormalizer_ ? oscNormalizer_->Denormalize(x) : x;
  return outputValue_;
}

void OSCUDPSession::RangeOSCUserCommand::SetSubscribedAddress(const ControlPointAddress& address) {
  // Values still waiting belong to the old address and have to be applied before it changes.
  // Afterwards the value and both averages are emptied, so nothing of the old point carries over
  // to the new one.
  ApplyPending();
  SetRawValue(ControlPointValue(), kStoreOnly);
  if (inputAverager_) inputAverager_->Reset();
  if (outputAverager_) outputAverager_->Reset();
  OSCPagingSingleAddressSubscriber::SetSubscribedAddress(address);
}

// While gather_ is set, SendValues() offers the sends to the gather first. It is cleared right
// after, so later pulses send directly again.
void OSCUDPSession::RangeOSCUserCommand::ApplyPendingInto(MessageValueGather& gather) {
  gather_ = &gather;
  ApplyPending();
  gather_ = nullptr;
}

int32_t OSCUDPSession::RangeOSCUserCommand::SendValues(const IControlPointAddressSet& addresses,
                                                       const IControlPointValueSet& values) {
  // A refusal by Take() is not an error: the values then go out the usual way.
  if (gather_ != nullptr && gather_->Take(GetGatewayInUse(), addresses, values, this)) return 0;
  return OSCPagingSingleAddressSubscriber::SendValues(addresses, values);
}

// The glue already has this value in its point, so it is stored without sending. Going around
// ApplyInputValue() keeps it from being reported back to the glue.
void OSCUDPSession::RangeOSCUserCommand::TakeGlueValue(float value) {
  SetRawValue(ControlPointValue(value), kStoreOnly);
  ValueChanged();
}

// ---- Gathered sends ----

bool OSCUDPSession::MessageValueGather::Take(IControlPointValueUpdateGateway* gateway,
                                             const IControlPointAddressSet& addresses,
                                             const IControlPointValueSet& values, IControlPointValueSubscriber* origin) {
  // The first values taken settle the gateway, since one Flush() serves just one. Values for
  // another gateway are refused and the caller sends them itself.
  if (gateway_ != nullptr && gateway != gateway_) return false;
  const uint32_t before = addresses_.GetAddresses().GetNumItems();
  bool taken = true;
  if (addresses.TypeCode() == kListAddressSetTypeCode && values.TypeCode() == kListValueSetTypeCode) {
    // What a single-address subscriber sends: read the lists without iterators.
    const Queue<ControlPointAddress>& a = static_cast<const ListAddressSet&>(addresses).GetAddresses();
    const Queue<ControlPointValue>& v = static_cast<const ListValueSet&>(values).GetValues();
    // Addresses and values pair up by index; whatever the longer list has beyond the shorter one
    // is ignored.
    const uint32_t n = a.GetNumItems() < v.GetNumItems() ? a.GetNumItems() : v.GetNumItems();
    for (uint32_t i = 0; i < n && taken; ++i) taken = Add(a[i], v[i]);
  } else {
    AddressIteratorRef addressIt;
    ValueIteratorRef valueIt;
    if (addresses.GetIterator(addressIt) != 0 || values.GetIterator(valueIt) != 0) return false;
    for (;;) {
      const ControlPointAddress* address = addressIt->GetNextAddress();
      const ControlPointValue* value = address != nullptr ? valueIt->GetNextValue() : nullptr;
      if (value == nullptr || !(taken = Add(*address, *value))) break;
    }
  }
  if (!taken) {
    // Out of memory: what this call added goes, and the caller sends it on its own.
    Queue<ControlPointAddress>& gathered = addresses_.GetAddresses();
    // Both lists are cut to the same earlier length because Add() can fail between its two
    // appends, and they must stay paired. A bucket bit left set costs just a search.
    Queue<ControlPointValue>& gatheredValues = values_.GetValues();
    while (gathered.GetNumItems() > before) (void)gathered.DropTailItem();
    while (gatheredValues.GetNumItems() > before) (void)gatheredValues.DropTailItem();
    MSGKIT_WARN_OUT_OF_MEMORY;
    return false;
  }
  gateway_ = gateway;
  if (origin_ == nullptr) origin_ = origin;
  return true;
}

bool OSCUDPSession::MessageValueGather::Add(const ControlPointAddress& address, const ControlPointValue& value) {
  Queue<ControlPointAddress>& gathered = addresses_.GetAddresses();
  Queue<ControlPointValue>& gatheredValues = values_.GetValues();
  // One bit per hash bucket: a point whose bucket is empty was not gathered yet.
  const uint64_t bit = uint64_t{1} << ((address.HashCode() * 0x9E3779B1u) >> 26);
  if ((seenBuckets_ & bit) != 0) {
    for (uint32_t at = 0; at < gathered.GetNumItems(); ++at) {
      if (gathered[at] == address) {
        gatheredValues[at] = value;  // the later value of a point wins, as sent one by one
        return true;
      }
    }
  }
  if (gathered.AppendItem(address) != 0) return false;
  if (gatheredValues.AppendItem(value) != 0) return false;
  // Set after both appends have worked, so a failed call does not mark its bucket.
  seenBuckets_ |= bit;
  return true;
}

int32_t OSCUDPSession::MessageValueGather::Flush() {
  // Gateway and origin are taken out first and the lists are emptied on both paths, so the gather
  // can be used again after a failed send too.
  IControlPointValueUpdateGateway* const gateway = gateway_;
  gateway_ = nullptr;
  IControlPointValueSubscriber* const origin = origin_;
  origin_ = nullptr;
  if (gateway == nullptr || addresses_.GetAddresses().IsEmpty()) {
    addresses_.GetAddresses().RemoveAllItems();
    values_.GetValues().RemoveAllItems();
    seenBuckets_ = 0;
    return 0;
  }
  gateway->BeginBatch(nullptr);
  const int32_t sent = gateway->SetControlPointValues(addresses_, values_, origin, 0);
  // The batch is closed even if the send failed, to keep BeginBatch() and EndBatch() paired.
  const int32_t ended = gateway->EndBatch();
  addresses_.GetAddresses().RemoveAllItems();
  values_.GetValues().RemoveAllItems();
  seenBuckets_ = 0;
  return sent == 0 ? ended : -1;
}

// ---- Point glues ----

OSCUDPSession::OSCPointGlue::OSCPointGlue(OSCUDPSession& session, int32_t pageGroup,
                                          IControlPointValueUpdateGateway* gateway,
                                          const ControlPointAddress& pointAddress)
    : OSCPagingSingleAddressSubscriber(pageGroup, gateway, pointAddress), session_(&session) {}

// Commands can outlive the glue. Without this their destructors would call RemoveCommand() on a
// glue that is gone.
OSCUDPSession::OSCPointGlue::~OSCPointGlue() {
  for (auto* e = xCommands_.GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) e->GetKey()->glue = nullptr;
  for (auto* e = yCommands_.GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) e->GetKey()->glue = nullptr;
}

Point OSCUDPSession::OSCPointGlue::CurrentPoint() const {
  return GetRawValue().GetType() == kValueTypePoint ? GetRawValue().GetPoint() : Point(0.0f, 0.0f);
}

void OSCUDPSession::OSCPointGlue::AddCommand(bool y, RangeOSCUserCommand* command) {
  // If the table can't take the command, its glue pointer stays null and it goes on sending its
  // own value.
  if ((y ? yCommands_ : xCommands_).PutValue(command, true) != 0) return;  // logged by the table
  command->glue = this;
  const Point p = CurrentPoint();
  const float part = y ? p.Y() : p.X();
  // A new command takes over the point's current coordinate, so joining does not move the point.
  if (command->GetRawValue() != ControlPointValue(part)) command->TakeGlueValue(part);
}

bool OSCUDPSession::OSCPointGlue::RemoveCommand(RangeOSCUserCommand* command) {
  const bool found = xCommands_.RemoveEntry(command) == 0 || yCommands_.RemoveEntry(command) == 0;
  // This also runs from the command's destructor, so the last-writer pointers must not keep it.
  if (lastX_ == command) lastX_ = nullptr;
  if (lastY_ == command) lastY_ = nullptr;
  command->glue = nullptr;
  return found;
}

// Brings the commands in line with the point. The skipped ones caused the change and already hold
// their value; comparing first spares the others a needless update.
void OSCUDPSession::OSCPointGlue::Distribute(RangeOSCUserCommand* skipX, RangeOSCUserCommand* skipY) {
  const Point p = CurrentPoint();
  for (auto* e = xCommands_.GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) {
    RangeOSCUserCommand* c = e->GetKey();
    if (c != skipX && c->GetRawValue() != ControlPointValue(p.X())) c->TakeGlueValue(p.X());
  }
  for (auto* e = yCommands_.GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) {
    RangeOSCUserCommand* c = e->GetKey();
    if (c != skipY && c->GetRawValue() != ControlPointValue(p.Y())) c->TakeGlueValue(p.Y());
  }
}

void OSCUDPSession::OSCPointGlue::ValueChanged() {
  // While a full refresh is due, handing out the value is left to Refresh().
  if (fullRefreshPending_) return;
  // The new point replaces moves not sent yet: with both pointers null, Refresh() has nothing to
  // send.
  lastX_ = lastY_ = nullptr;
  Distribute(nullptr, nullptr);
}

void OSCUDPSession::OSCPointGlue::SetSubscribedAddress(const ControlPointAddress& address) {
  // Set before the base class changes the address, so that a value arriving during the call is not
  // handed out early.
  fullRefreshPending_ = true;
  session_->ScheduleGlueRefresh();
  OSCPagingSingleAddressSubscriber::SetSubscribedAddress(address);
}

// Puts one coordinate into the stored point and leaves the sending to Refresh(), so x and y moves
// made before it go out as one point. From (0.2, 0.5), an x command at 0.7 stores (0.7, 0.5) and
// becomes lastX_. An equal coordinate schedules nothing.
void OSCUDPSession::OSCPointGlue::CommandChanged(RangeOSCUserCommand* command, const ControlPointValue& raw) {
  Point p = CurrentPoint();
  const float v = FloatOrMinusOne(raw);
  bool changed = false;
  if (v != p.X() && xCommands_.ContainsKey(command)) {
    p.SetX(v);
    lastX_ = command;
    changed = true;
  }
  if (v != p.Y() && yCommands_.ContainsKey(command)) {
    p.SetY(v);
    lastY_ = command;
    changed = true;
  }
  if (!changed) return;
  SetRawValue(ControlPointValue(p), kStoreOnly);
  session_->ScheduleGlueRefresh();
}

void OSCUDPSession::OSCPointGlue::Refresh() {
  // After an address change the commands only take the point's value; nothing is sent to the new
  // address.
  if (fullRefreshPending_) {
    fullRefreshPending_ = false;
    lastX_ = lastY_ = nullptr;
    Distribute(nullptr, nullptr);
    return;
  }
  if (lastX_ == nullptr && lastY_ == nullptr) return;
  const ControlPointAddress address = GetSubscribedAddress();
  // Without an address there is nowhere to send, but the other commands still follow the move.
  if (!IsZero(address)) {
    const SingleAddressSet addresses(address);
    const ListValueSet values(GetRawValue());
    (void)SendValues(addresses, values);  // the gateway logs a failure
  }
  RangeOSCUserCommand* const skipX = lastX_;
  RangeOSCUserCommand* const skipY = lastY_;
  // Cleared before the hand-out, so this move is finished and the next Refresh() does not send it
  // again.
  lastX_ = lastY_ = nullptr;
  Distribute(skipX, skipY);
}

// ---- Local address bridges ----

OSCUDPSession::OSCLocalAddressBridge::OSCLocalAddressBridge(int32_t pageGroup, uint32_t directions,
                                                            OSCUserCommand* command,
                                                            const ControlPointAddress& mappedAddress,
                                                            IControlPointValueUpdateGateway* gateway)
    : OSCPagingSingleAddressSubscriber(pageGroup, gateway, mappedAddress), directions_(directions), command_(command) {}

int32_t OSCUDPSession::OSCLocalAddressBridge::Subscribe() {
  if (SubscribePageGroup() != 0) return -1;
  if ((directions_ & kBridgeIn) != 0) ClearFlagBit(0);  // a write-only bridge stays suppressed
  return 0;
}

void OSCUDPSession::OSCLocalAddressBridge::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                   const ControlPointValue& value) {
  // The first value of a new subscription is only stored: it is not the user's move.
  const bool guard = GetRawValue().GetType() == kValueTypeUnset && !IsZero(address) &&
                     address == GetSubscribedAddress();
  // The test has to come before the base call, which stores the value and so ends the unset state.
  // The guard is held just for that call and mutes ValueChanged().
  if (guard) ++echoGuard_;
  OSCPagingSingleAddressSubscriber::ControlPointValueUpdated(address, value);
  if (guard) --echoGuard_;
}

void OSCUDPSession::OSCLocalAddressBridge::ValueChanged() {
  // Handled like a value from the client: the command queues it and applies it on its next pulse.
  if (echoGuard_ == 0 && command_ != nullptr) command_->HandleOSCValue(GetRawValue());
}

void OSCUDPSession::OSCLocalAddressBridge::SetSubscribedAddress(const ControlPointAddress& address) {
  // Besides dropping the old value, this makes the bridge unset again, so the first value from the
  // new address is once more stored and not passed to the command.
  SetRawValue(ControlPointValue(), kStoreOnly);
  OSCPagingSingleAddressSubscriber::SetSubscribedAddress(address);
}

void OSCUDPSession::OSCLocalAddressBridge::WriteValue(const ControlPointValue& value) {
  if ((directions_ & kBridgeOut) == 0) return;
  // A suppressed bridge has no live subscription to write through, so it works out the address for
  // this one write and sends directly, without storing the value.
  if (GetFlags() != 0) {
    const ControlPointAddress address = ComputeEffectiveAddress(true);
    if (IsZero(address)) return;
    const SingleAddressSet addresses(address);
    const ListValueSet values(value);
    (void)GetGatewayInUse()->SetControlPointValues(addresses, values, nullptr, 0);
    return;
  }
  SetRawValue(value, kSendFlagNoRepeat);
}

}  // namespace msgkit
