// TKControlLogic.cpp — the console's control-point store, its daemon and module sessions, and the page group watcher.
#include "support/TKControlLogic.h"

#include "support/TKControlLogicInternal.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/TKUDPSession.h"

namespace msgkit {

namespace {

// The last group of the watcher's subscription, included in it. With two axes per group the block
// covers 128 x 2 = 256 addresses.
constexpr int16_t kLastWatchedPageGroup = 127;

const char* RouteName(bool udp) { return udp ? "UDP" : "TCP"; }


}  // namespace

// ---- construction ----

TKControlLogic::TKControlLogic(const String& programPath, TKControlLogicMaster* master,
                               IControlPointValueUpdateGateway* mixerGateway,
                               IAutomationUpdateGateway* automationGateway, IUDPGateway* udpGateway, uint16_t cuedPort,
                               uint16_t mixerdPort, bool udpBroadcastMetering, bool forwardLogLines,
                               int32_t softwareModuleInstance)
    : master_(master),
      mixerGateway_(mixerGateway),
      automationGateway_(automationGateway),
      udpBroadcastMetering_(udpBroadcastMetering),
      forwardLogLines_(forwardLogLines),
      softwareModuleInstance_(softwareModuleInstance),
      udpGateway_(udpGateway),
      cuedPort_(cuedPort),
      mixerdPort_(mixerdPort),
      programPath_(programPath) {}

// The gateway is told of the disconnect while its subscribers are still attached, and they are
// detached afterwards. Both calls are skipped when no console gateway was ever made.
TKControlLogic::~TKControlLogic() {
  if (consoleGateway_) {
    consoleGateway_->GatewayDisconnected();
    consoleGateway_->DetachAllSubscribers();
  }
  // Before the mixer session reference goes: the watcher unregisters from its gateway.
  pageGroupWatcher_.reset();
}

// Returns a reference in every case: the gateway the master made, or this object when there is no
// master or the master made none. GatewayConnected is called once, right after the gateway is
// made.
IControlPointValueUpdateGateway& TKControlLogic::GetConsoleGateway() {
  // Made on first use, never from the constructor: the master may be the object that is
  // still being built around this one.
  if (!consoleGatewayAsked_ && master_ != nullptr) {
    // Set before the master is called, so a nested call during CreateConsoleGateway gets this
    // object instead of starting a second creation. It also means that a null answer is final and
    // the master is not asked again.
    consoleGatewayAsked_ = true;
    consoleGateway_ = master_->CreateConsoleGateway(*this);
    if (consoleGateway_) consoleGateway_->GatewayConnected();
  }
  // As the fallback, this object still stores and returns values, but its RegisterSubscriber does
  // nothing, so later changes are announced to nobody.
  return consoleGateway_ ? *consoleGateway_ : static_cast<IControlPointValueUpdateGateway&>(*this);
}

// ---- the target side of the console gateway ----

void TKControlLogic::BeginBatch(const char*) {}
// Values are stored at once by SetControlPointValues, so a batch has nothing to hold back and
// ending one succeeds.
int32_t TKControlLogic::EndBatch() { return 0; }
int32_t TKControlLogic::SendMessageToServer(const MessageRef&, IUpdateGatewaySubscriber*) { return -1; }
void TKControlLogic::BeginIncomingBatch() {}
void TKControlLogic::EndIncomingBatch() {}
void TKControlLogic::DetachAllSubscribers() {}

// A one-time snapshot: addresses without a stored value are skipped without a call. A null
// subscriber or an empty store returns 0 before the set is walked, so even a set that cannot be
// walked gives no error then.
int32_t TKControlLogic::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                             IControlPointValueSubscriber* subscriber) {
  if (subscriber == nullptr || consoleValues_.IsEmpty()) return 0;
  AddressIteratorRef it;
  if (addresses.GetIterator(it) != 0) return -1;  // logged by the set
  for (const ControlPointAddress* address = it->GetNextAddress(); address != nullptr; address = it->GetNextAddress()) {
    const ControlPointValue* value = consoleValues_.GetValuePointer(*address);
    if (value != nullptr) subscriber->ControlPointValueUpdated(*address, *value);
  }
  return 0;
}

// AddMixerSubscription keeps no record of the subscriber, so there is nothing to remove and the
// call succeeds.
int32_t TKControlLogic::RemoveMixerSubscription(const IControlPointAddressSet&, IControlPointValueSubscriber*) {
  return 0;
}

int32_t TKControlLogic::RemoveAllMixerSubscriptions(IControlPointValueSubscriber*) { return 0; }

// Pairs the first address with the first value, the second with the second, and stops when either
// side runs out. With four addresses and three values the first three are stored, the fourth keeps
// its old value and the result is still 0.
int32_t TKControlLogic::SetControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values, IControlPointValueSubscriber* origin,
                                              int32_t /*flags*/) {
  AddressIteratorRef addressIt;
  ValueIteratorRef valueIt;
  if (addresses.GetIterator(addressIt) != 0 || values.GetIterator(valueIt) != 0) return -1;
  // While this is above 0, IsEchoingLocalChange answers true. It is a count and not a flag, so a
  // nested call ending does not clear the state of the outer one. A call without an origin leaves
  // it alone.
  if (origin != nullptr) ++echoDepth_;
  int32_t result = 0;
  for (const ControlPointAddress* address = addressIt->GetNextAddress(); address != nullptr;
       address = addressIt->GetNextAddress()) {
    const ControlPointValue* value = valueIt->GetNextValue();
    if (value == nullptr) break;
    if (consoleValues_.PutValue(*address, *value) != 0) {
      // Leaves by break and not by return, so that the decrement below still runs; otherwise the
      // store would report an echo for good. Values stored before the failure stay stored.
      result = -1;  // logged by the table
      break;
    }
  }
  if (origin != nullptr) --echoDepth_;
  return result;
}

// Each new value is the stored one plus its delta, then the lower bound, then the upper bound.
// Stored 10 with delta 5 and maximum 12 gives 15, held to 12. Should the two bounds cross, the
// upper one wins because it is applied last.
int32_t TKControlLogic::AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                 const IControlPointValueSet& deltas,
                                                 const IControlPointValueSet* minimums,
                                                 const IControlPointValueSet* maximums,
                                                 IControlPointValueSubscriber* /*origin*/) {
  AddressIteratorRef addressIt;
  ValueIteratorRef deltaIt;
  ValueIteratorRef minimumIt;
  ValueIteratorRef maximumIt;
  if (addresses.GetIterator(addressIt) != 0 || deltas.GetIterator(deltaIt) != 0) return -1;
  // A bound set that was not given leaves its iterator null, which the loop tests before using it.
  if (minimums != nullptr && minimums->GetIterator(minimumIt) != 0) return -1;
  if (maximums != nullptr && maximums->GetIterator(maximumIt) != 0) return -1;
  // Kept outside the loop so that a bound lasts from one address to the next: a single minimum of
  // 0 holds for all of three addresses. They stay null for an empty bound set, which then sets no
  // limit.
  const ControlPointValue* minimum = nullptr;
  const ControlPointValue* maximum = nullptr;
  for (const ControlPointAddress* address = addressIt->GetNextAddress(); address != nullptr;
       address = addressIt->GetNextAddress()) {
    const ControlPointValue* delta = deltaIt->GetNextValue();
    // Unlike the bounds, deltas are not repeated. Addresses beyond the last delta are left
    // unchanged and the call still succeeds.
    if (delta == nullptr) break;
    // A bound set that runs out keeps applying its last value.
    if (minimumIt) {
      const ControlPointValue* next = minimumIt->GetNextValue();
      if (next != nullptr) minimum = next;
    }
    if (maximumIt) {
      const ControlPointValue* next = maximumIt->GetNextValue();
      if (next != nullptr) maximum = next;
    }
    ControlPointValue updated;
    const ControlPointValue* current = consoleValues_.GetValuePointer(*address);
    if (current != nullptr) {
      updated = *current + *delta;
      if (minimum != nullptr && updated < *minimum) updated = *minimum;
      if (maximum != nullptr && updated > *maximum) updated = *maximum;
      // Must follow the clamping, since taking over a bound replaces the whole value, its
      // auxiliary word included.
      updated.SetAuxiliaryWord(delta->GetAuxiliaryWord());
    } else {
      // With no stored value the delta becomes the start value as it is, and the bounds are not
      // applied to it.
      updated = *delta;
    }
    // Addresses handled before a failure keep their adjusted values; nothing is rolled back.
    if (consoleValues_.PutValue(*address, updated) != 0) return -1;  // logged by the table
  }
  return 0;
}

// Keyed requests are refused with -1, and no callback to the subscriber follows.
int32_t TKControlLogic::RequestKeyedValues(const String&, const ControlPointAddressSetRef&, int32_t,
                                           IControlPointValueSubscriber*) {
  return -1;
}

int32_t TKControlLogic::CancelKeyedValues(const String&, IControlPointValueSubscriber*) { return -1; }

int32_t TKControlLogic::CopyControlPointValues(const ControlPointAddressSetRef&, const ControlPointAddressSetRef&) {
  return -1;
}

void TKControlLogic::DeliverValueUpdates(const IControlPointAddressSet&, const IControlPointValueSet&) {}

void TKControlLogic::DeliverKeyedValues(const String&, const ControlPointAddressSetRef&,
                                        const ControlPointValueSetRef&) {}

// Null when nothing was ever stored at the address; nothing is fetched on demand.
const ControlPointValue* TKControlLogic::GetCachedValue(const ControlPointAddress& address) const {
  return consoleValues_.GetValuePointer(address);
}

void TKControlLogic::RegisterSubscriber(IControlPointValueSubscriber*, bool) {}
void TKControlLogic::UnregisterSubscriber(IControlPointValueSubscriber*) {}
void TKControlLogic::GatewayDisconnected() {}
void TKControlLogic::GatewayConnected() {}

// ---- sessions ----

AbstractReflectSessionRef TKControlLogic::FindSessionByName(const String& nodeName) const {
  if (master_ == nullptr) return AbstractReflectSessionRef();
  SessionRefTable found;
  master_->FindMatchingSession(nodeName, found);
  // Two sessions of one name is a muddle the logic must not guess its way out of.
  if (found.GetNumItems() != 1) return AbstractReflectSessionRef();
  // The count was just checked to be 1, so there is a first value to dereference.
  return *found.GetFirstValue();
}

// Tries three sources in order: the gateway already known (perhaps given to the constructor), a
// session named "mixer" that the master already has, and a newly made and connected session. With
// neither a gateway nor a master the answer is null.
IControlPointValueUpdateGateway* TKControlLogic::GetMixerGateway() {
  if (mixerGateway_ != nullptr || master_ == nullptr) return mixerGateway_;
  AbstractReflectSessionRef session = FindSessionByName("mixer");
  // The name alone proves nothing about the type. A session called "mixer" that lacks this
  // interface counts as not found, and a new one is made.
  ITKMixerSession* face = session ? dynamic_cast<ITKMixerSession*>(session.GetItem()) : nullptr;
  if (face == nullptr) {
    session = master_->CreateMixerSession(udpBroadcastMetering_);
    if (!session) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return nullptr;
    }
    face = dynamic_cast<ITKMixerSession*>(session.GetItem());
    if (face == nullptr) return nullptr;
    // Reached just for a session made here; one found by name is used without being connected
    // again.
    if (master_->AddNewConnectSession(session, master_->GetControlPeerAddress(), mixerdPort_) != 0) return nullptr;
  }
  // Both members are set at the very end, after every step that can fail. A failed attempt thus
  // leaves mixerGateway_ null, and the next call starts over.
  mixerSession_ = session;
  mixerGateway_ = face->GetMixerGateway();
  return mixerGateway_;
}

// Takes the same path as GetMixerGateway, but looks for the name "auto", connects to cuedPort_ and
// passes on the log forwarding choice. Here too the gateway is remembered only after success.
IAutomationUpdateGateway* TKControlLogic::GetAutomationGateway() {
  if (automationGateway_ != nullptr || master_ == nullptr) return automationGateway_;
  AbstractReflectSessionRef session = FindSessionByName("auto");
  ITKAutomationSession* face = session ? dynamic_cast<ITKAutomationSession*>(session.GetItem()) : nullptr;
  if (face == nullptr) {
    session = master_->CreateAutomationSession(forwardLogLines_);
    if (!session) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return nullptr;
    }
    face = dynamic_cast<ITKAutomationSession*>(session.GetItem());
    if (face == nullptr) return nullptr;
    if (master_->AddNewConnectSession(session, master_->GetControlPeerAddress(), cuedPort_) != 0) return nullptr;
  }
  automationSession_ = session;
  automationGateway_ = face->GetAutomationGateway();
  return automationGateway_;
}

uint16_t TKControlLogic::GetModulePort(uint32_t address) const {
  return TKUDPSession::GetModulePort(softwareModuleInstance_, address);
}

// The node name made from the address is the identity of a module session. If one with that name
// exists it is returned as it is, and the alias given here has no effect on it.
AbstractReflectSessionRef TKControlLogic::CreateModuleSession(uint32_t address, const String& alias) {
  IControlPointValueUpdateGateway* mixer = GetMixerGateway();
  IAutomationUpdateGateway* automation = GetAutomationGateway();
  // Both gateways go into the session's arguments, so no session is made without them. Both are
  // asked for before this test, so a failing mixer does not keep the cue daemon's session from
  // being tried.
  if (mixer == nullptr || automation == nullptr) return AbstractReflectSessionRef();

  const String nodeName = FormatIPAddressString(address);
  AbstractReflectSessionRef session = FindSessionByName(nodeName);
  // True for no session at all and for a session of another kind under this name; both lead to a
  // new one.
  if (tk_internal::AsModuleSession(session) == nullptr) {
    TKModuleSessionArgs args;
    args.softwareModuleInstance = softwareModuleInstance_;
    args.programPath = programPath_;
    args.alias = alias;
    args.nodeName = nodeName;
    args.description = nodeName;
    args.typeName = "Module Session";
    if (alias.Length() > 0) {
      // "%1 (%2)" with alias and address; the type name names the alias.
      args.description = alias;
      // Builds both texts step by step and stops at the first failed append. An alias Left gives a
      // description of Left followed by the dotted address in brackets, and the type name "Module
      // Session (Left)". Nothing has been created yet, so returning leaves nothing to undo.
      if (args.description.AppendChars(" (") != 0 || args.description.AppendString(nodeName) != 0 ||
          args.description.AppendChar(')') != 0 || args.typeName.AppendChars(" (") != 0 ||
          args.typeName.AppendString(alias) != 0 || args.typeName.AppendChar(')') != 0) {
        return AbstractReflectSessionRef();  // logged by String
      }
    }
    args.mixerGateway = mixer;
    args.automationGateway = automation;
    // This may be the call that makes the console gateway. Passing the shared gateway is what lets
    // all module sessions see one set of console values.
    args.consoleGateway = &GetConsoleGateway();
    args.address = address;
    args.udpGateway = udpGateway_;
    session = master_->CreateModuleSession(args);
    ITKModuleSession* module = tk_internal::AsModuleSession(session);
    // Three outcomes follow: no session is an allocation failure, a module session is set up and
    // connected, and a session of any other type is dropped so that the caller gets null.
    if (!session) {
      MSGKIT_WARN_OUT_OF_MEMORY;
    } else if (module != nullptr) {
      // Set before the connect, so the session does not start with a different hold time.
      module->SetPeakHoldTime(defaultPeakHoldMicros_);
      // Software modules all run on the loopback address, so they cannot be told apart by host.
      // The port is therefore computed from the module's own address and not from the target.
      const uint32_t target = softwareModuleInstance_ >= 0 ? kLoopbackIPAddress : address;
      if (master_->AddNewConnectSession(session, target, GetModulePort(address)) == 0) {
        SetModuleCommunicationsMethod(*module, defaultUpstreamUDP_, defaultDownstreamUDP_);
      } else {
        session.ReleaseItem();  // the next sysex naming the module tries again
      }
    } else {
      session.ReleaseItem();
    }
  }
  (void)GetPageGroupWatcher();
  // Null when making or connecting failed. The watcher was asked for even then, since the mixer
  // gateway is known to exist by this point.
  return session;
}

// Fills the queue with module sessions and nothing else, so callers use the result of
// AsModuleSession without a null test. The queue holds references apart from the master's table,
// so callers may end sessions while walking it.
void TKControlLogic::CollectModuleSessions(uint32_t address, Queue<AbstractReflectSessionRef>& out) const {
  if (master_ == nullptr) return;
  if (address == kAllModules) {
    SessionTable::Iterator it = master_->GetSessions();
    for (AbstractReflectSessionRef* session = it.NextValue(); session != nullptr; session = it.NextValue()) {
      // If the queue cannot grow, the sessions collected so far remain in it and the callers act
      // on those.
      if (tk_internal::AsModuleSession(*session) != nullptr && out.AppendItem(*session) != 0) return;  // logged by the queue
    }
    return;
  }
  // Looks up but never creates: an address without a session leaves the queue empty, and the
  // caller's loop does nothing.
  AbstractReflectSessionRef session = FindSessionByName(FormatIPAddressString(address));
  if (tk_internal::AsModuleSession(session) != nullptr) (void)out.AppendItem(session);  // logged by the queue
}

void TKControlLogic::SetModuleCommunicationsMethod(ITKModuleSession& session, bool upstreamUDP, bool downstreamUDP) {
  if (!session.HasModuleGateway()) return;
  // Returning early when nothing changes also keeps the log free of lines for settings that
  // already hold.
  if (session.IsUpstreamUDP() == upstreamUDP && session.IsDownstreamUDP() == downstreamUDP) return;
  session.SetUpstreamUDP(upstreamUDP);
  session.SetDownstreamUDP(downstreamUDP);
  (void)WriteLogLine(kLogInfo, "Changed communications method for %s to downstream=%s, upstream=%s\n",
                     session.GetDescription().Cstr(), RouteName(downstreamUDP), RouteName(upstreamUDP));
}

// Flags 5 (binary 101) mean downstream UDP, upstream TCP, and make that the default. Flags 2 mean
// downstream TCP and upstream UDP for the addressed sessions, with the defaults left alone.
void TKControlLogic::SetCommunicationsMethod(uint32_t flags, uint32_t address) {
  const bool downstreamUDP = (flags & 1) != 0;
  const bool upstreamUDP = (flags & 2) != 0;
  // The defaults are read by CreateModuleSession for modules that appear later, so they are stored
  // even if no session matches the address now.
  if ((flags & 4) != 0) {
    defaultDownstreamUDP_ = downstreamUDP;
    defaultUpstreamUDP_ = upstreamUDP;
    (void)WriteLogLine(kLogInfo, "Default communications method is now downstream=%s, upstream=%s\n",
                       RouteName(downstreamUDP), RouteName(upstreamUDP));
  }
  Queue<AbstractReflectSessionRef> sessions;
  CollectModuleSessions(address, sessions);
  for (uint32_t i = 0; i < sessions.GetNumItems(); ++i) {
    // The order here is upstream first, then downstream. Both are bool, so swapping them would
    // compile without complaint and exchange the routes.
    SetModuleCommunicationsMethod(*tk_internal::AsModuleSession(sessions[i]), upstreamUDP, downstreamUDP);
  }
}

void TKControlLogic::PrintModuleEventLogs(uint32_t address, bool print, bool clear) {
  Queue<AbstractReflectSessionRef> sessions;
  CollectModuleSessions(address, sessions);
  for (uint32_t i = 0; i < sessions.GetNumItems(); ++i) tk_internal::AsModuleSession(sessions[i])->PrintUDPEventLog(print, clear);
}

// Sends one empty message for each pairing of a kind bit and a logic bit, kinds in the outer loop.
// Kind mask 0x09 and logic mask 0x05 give four messages per session: kind 0 to logics 0 and 2,
// then kind 3 to logics 0 and 2. A logic mask of 0 sends none.
void TKControlLogic::SendModuleControlKinds(uint8_t logicMask, uint16_t kindMask, uint32_t address) {
  Queue<AbstractReflectSessionRef> sessions;
  CollectModuleSessions(address, sessions);
  for (uint32_t i = 0; i < sessions.GetNumItems(); ++i) {
    // Bit 1 overrides the rest: with kind mask 0x0B the session is ended and kinds 0 and 3 are not
    // sent. The loop below therefore never sends kind 1. The logic mask plays no part in ending.
    if ((kindMask & 0x02) != 0) {
      sessions[i]->EndSession();
      continue;
    }
    ITKModuleSession* module = tk_internal::AsModuleSession(sessions[i]);
    for (uint8_t kind = 0; kind < 16; ++kind) {
      if ((kindMask & (1u << kind)) == 0) continue;
      for (uint8_t logic = 0; logic < 8; ++logic) {
        if ((logicMask & (1u << logic)) != 0) module->HandleControlMessage(kind, logic, nullptr, 0, aliases_);
      }
    }
  }
}

// Changes existing sessions only. Sessions made later start from defaultPeakHoldMicros_, which
// this does not touch.
void TKControlLogic::SetModulePeakHoldTime(uint64_t micros, uint32_t address) {
  Queue<AbstractReflectSessionRef> sessions;
  CollectModuleSessions(address, sessions);
  for (uint32_t i = 0; i < sessions.GetNumItems(); ++i) tk_internal::AsModuleSession(sessions[i])->SetPeakHoldTime(micros);
}

void TKControlLogic::RefreshAllModules(bool faders, uint32_t updateMask) {
  Queue<AbstractReflectSessionRef> sessions;
  CollectModuleSessions(kAllModules, sessions);
  for (uint32_t i = 0; i < sessions.GetNumItems(); ++i) {
    tk_internal::AsModuleSession(sessions[i])->RefreshControls(false, faders, updateMask);
  }
}

// ---- page groups ----

TKControlLogic::PageGroupWatcher* TKControlLogic::GetPageGroupWatcher() {
  // Reads the member and not GetMixerGateway, so asking for the watcher never starts a mixer
  // connection. After a failed allocation the pointer stays null and the next call tries again.
  if (!pageGroupWatcher_ && mixerGateway_ != nullptr) {
    pageGroupWatcher_.reset(NewObject<PageGroupWatcher>(*this, mixerGateway_));
    if (!pageGroupWatcher_) MSGKIT_WARN_OUT_OF_MEMORY;
  }
  return pageGroupWatcher_.get();
}

// Without a mixer gateway the request is dropped, not queued.
void TKControlLogic::PublishPageGroup(uint8_t group) {
  PageGroupWatcher* watcher = GetPageGroupWatcher();
  if (watcher != nullptr) watcher->PublishPageGroup(group);
}

// Keeps a plain reference to the logic, which owns the watcher and so outlives it.
TKControlLogic::PageGroupWatcher::PageGroupWatcher(TKControlLogic& logic, IControlPointValueUpdateGateway* mixerGateway)
    : IControlPointValueSubscriber(mixerGateway), logic_(logic) {
  using namespace component;
  // The two addresses are opposite corners of the block: group 0 to the last watched group, and
  // axis 0 (x) to axis 1 (y).
  const BlockAddressSet block(ControlPointAddress(kPageGroup, kPosition, 0, 0),
                              ControlPointAddress(kPageGroup, kPosition, kLastWatchedPageGroup, 1));
  // A failed subscription is logged but does not undo the watcher: it can still publish, though it
  // will not hear of the mixer's changes.
  if (mixerGateway->AddMixerSubscription(block, this) != 0) {
    (void)WriteLogLine(kLogError, "TKControlLogic:  couldn't subscribe to the page group positions\n");
  }
}

// The base unregisters from the mixer gateway, which drops the subscription.
TKControlLogic::PageGroupWatcher::~PageGroupWatcher() = default;

// One update carries one axis. With group 3 at (2, 5), a value of 9 for axis 0 requests (9, 5). If
// the master then reports (7, 5), that position is published, so the mixer shows 7 again.
void TKControlLogic::PageGroupWatcher::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                const ControlPointValue& value) {
  if (address.GetComponent(0) != component::kPageGroup || address.GetComponent(1) != component::kPosition) return;
  if (value.GetType() != kValueTypeInt32) return;
  TKControlLogicMaster* master = logic_.GetMaster();
  if (master == nullptr) return;
  const uint8_t group = static_cast<uint8_t>(address.GetComponent(2) & 0xFF);
  // Starts from the present page so that the axis not named by this update keeps its value.
  PageGroupPoint requested = master->GetPageGroupPage(group);
  const int16_t position = static_cast<int16_t>(value.GetInt32());
  if (address.GetComponent(3) == 0) {
    requested.x = position;
  } else {
    requested.y = position;
  }
  master->StepPageGroup(group, requested, PageGroupPoint{}, 0);
  // Show the mixer where the group really is when the range held it back.
  if (master->GetPageGroupPage(group) != requested) PublishPageGroup(group);
}

// Reads position and size afresh from the master, so it sends the state at the time of the call
// and not what some earlier update asked for.
void TKControlLogic::PageGroupWatcher::PublishPageGroup(uint8_t group) {
  IControlPointValueUpdateGateway* gateway = GetGateway();
  TKControlLogicMaster* master = logic_.GetMaster();
  if (gateway == nullptr || master == nullptr) return;
  using namespace component;
  const PageGroupPoint position = master->GetPageGroupPage(group);
  const PageGroupPoint size = master->GetPageGroupScale(group);
  ListAddressSet addresses(4);
  ListValueSet values(4);
  // The order must match that of the numbers below, because receivers pair addresses and values by
  // position: position x, position y, size x, size y.
  const ControlPointAddress items[4] = {
      ControlPointAddress(kPageGroup, kPosition, group, 0), ControlPointAddress(kPageGroup, kPosition, group, 1),
      ControlPointAddress(kPageGroup, kSize, group, 0), ControlPointAddress(kPageGroup, kSize, group, 1)};
  // Widened to int32_t because ControlPointValueUpdated ignores values of other types.
  const int32_t numbers[4] = {position.x, position.y, size.x, size.y};
  for (uint32_t i = 0; i < 4; ++i) {
    // Both lists are filled before the batch is opened, so a failed append returns without a
    // partial write or an open batch.
    if (addresses.GetAddresses().AppendItem(items[i]) != 0 ||
        values.GetValues().AppendItem(ControlPointValue(numbers[i])) != 0) {
      return;  // logged by the queue
    }
  }
  // Groups the four values into one batch. A failed set is only logged and does not return, so
  // that EndBatch still closes what was opened here.
  gateway->BeginBatch();
  if (gateway->SetControlPointValues(addresses, values, this, 0) != 0) {
    (void)WriteLogLine(kLogError, "TKControlLogic:  couldn't publish page group %u\n", static_cast<unsigned>(group));
  }
  (void)gateway->EndBatch();  // a failed send is the chain's to report
}

}  // namespace msgkit
