// MixerClientSession.cpp — requests of one mixer client, coalesced value replies, log forwarding, and the factory.
#include "ravozo/MixerClientSession.h"

#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/FilterAddressSet.h"
#include "controlpoints/FilterValueSet.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/system/TimeUtility.h"
#include "ravozo/MixerIOMessageGateway.h"
#include "ravozo/MixerProtocol.h"
#include "ravozo/MixerSession.h"

#include <cstdio>

namespace msgkit {

namespace {

constexpr uint32_t kSetParametersCode = MakeTypeCode("!Pc1");
// The largest 64-bit time, used as "no pulse wanted". The factory's NextPulseTime also compares
// its previous result with it to tell a running countdown from none.
constexpr uint64_t kNeverMicros = ~uint64_t{0};
/// Beyond this many queued subscription requests the session stops reading its client,
/// so a burst waits in the socket rather than in the server's memory.
constexpr uint32_t kMaxQueuedRequests = 10'000;
constexpr int32_t kMaxLogLevel = kLogTrace;

// These three kinds pass through requests_ and so keep their order among themselves. Other
// requests run on arrival and may overtake a subscription that still waits there.
bool IsSubscriptionRequest(uint32_t what) {
  return what == kMixerSubscribeCode || what == kMixerUnsubscribeCode || what == kMixerUnsubscribeAllCode;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle.

MixerClientSession::MixerClientSession(bool localhostOnly, int64_t serverId)
    : IControlPointValueSubscriber(GetDefaultControlPointValueUpdateGateway()),
      localhostOnly_(localhostOnly),
      serverId_(serverId) {
  // Clients subscribed to the same addresses then share each pass's run and its reply.
  SetTakesBurstRuns(true);
}

// SetLogLevel(0) has already unregistered the callback when the session detached normally; the
// level test covers a session destroyed with forwarding still on. The forwarder is
// reference-counted and may outlive this object, so it is detached in either case.
MixerClientSession::~MixerClientSession() {
  if (logForwarder_) {
    if (logLevel_ != 0) (void)UnregisterLogCallback(LogCallbackRef(logForwarder_));
    logForwarder_->Detach();
  }
}

// Fails when no mixer session is found, because every request needs the mixer's gateway. The
// clients-present message goes out last, so a session that failed to attach does not announce
// itself.
int32_t MixerClientSession::OnAttachedToServer() {
  if (StorageReflectSession::OnAttachedToServer() != 0) return -1;
  // ReceiveLogLine compares the logging thread with this one, so it must be set before a client
  // request can turn forwarding on.
  loopThread_ = std::this_thread::get_id();

  // The client reads "serverid" among its parameters ("!Pc2"): set it as a "!Pc1" would.
  const MessageRef parameters = ObtainMessageFromPool(kSetParametersCode);
  if (parameters && parameters->AppendInt64(kMixerServerIdParameter, serverId_) == 0) {
    StorageReflectSession::MessageReceivedFromGateway(parameters, nullptr);
  }

  IControlPointValueUpdateGateway* const defaultGateway = GetDefaultControlPointValueUpdateGateway();
  // The constructor registered with the default gateway, so finding it still in place means that
  // no mixer has been chosen. The first MixerSession in the table wins.
  if (IControlPointValueSubscriber::GetGateway() == defaultGateway) {
    SessionTable::Iterator it = GetSessions();
    for (AbstractReflectSessionRef* next = it.NextValue(); next != nullptr; next = it.NextValue()) {
      auto* mixer = dynamic_cast<MixerSession*>(next->GetItem());
      if (mixer == nullptr) continue;
      // The id is kept rather than a pointer: FindMixerSession looks it up at each use and gives
      // null once the mixer is gone.
      mixerSessionId_ = mixer->SessionIdText();
      SetGateway(&mixer->GetLocalGateway());
      break;
    }
  }
  if (IControlPointValueSubscriber::GetGateway() == defaultGateway) {
    (void)WriteLogLine(kLogError, "MixerClientSession couldn't find the gateway!\n");
    return -1;
  }
  if (localhostOnly_) {
    const MessageRef attached = ObtainMessageFromPool(kMixerClientAttachedCode);
    if (attached) SendToAllFactories(attached, nullptr);
  }
  return 0;
}

// Forwarding stops first, so lines logged during the rest of the teardown are not queued for a
// client that is leaving.
void MixerClientSession::AboutToDetachFromServer() {
  SetLogLevel(0);
  if (localhostOnly_) {
    uint32_t clients = 0;
    SessionTable::Iterator it = GetSessions();
    for (AbstractReflectSessionRef* next = it.NextValue(); next != nullptr; next = it.NextValue()) {
      if (dynamic_cast<MixerClientSession*>(next->GetItem()) != nullptr) ++clients;
    }
    // The count relies on this session still being in the table. With two clients it is 2 and
    // nothing is sent; the last client counts 1, itself, and tells the factories to start their
    // countdown.
    if (clients <= 1) {
      const MessageRef left = ObtainMessageFromPool(kMixerLastClientLeftCode);
      if (left) SendToAllFactories(left, nullptr);
    }
  }
  // Leave the mixer's gateway now, not at destruction: the mixer session may be gone by
  // then. Unregistering also drops this client's subscriptions and keyed requests.
  SetGateway(GetDefaultControlPointValueUpdateGateway());
  StorageReflectSession::AboutToDetachFromServer();
}

// Only marks the session. NextPulseTime then asks for an immediate pulse, and OnPulse drops the
// subscriptions and ends the session. Until then closing_ makes the message handlers discard what
// still arrives.
bool MixerClientSession::OnConnectionClosed() {
  closing_ = true;
  MarkPulseTimeStale();
  return false;
}

// ownGateway_ is a plain pointer kept beside the returned object so that GetMixerIOGateway can
// recognise it without a cast. When memory runs out both are null.
AbstractMessageIOGateway* MixerClientSession::CreateDefaultGateway() {
  auto* gateway = NewObject<MixerIOMessageGateway>(kMixerValueUpdatesCode, MessageIOGateway::kEncodingPlain);
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  ownGateway_ = gateway;
  return gateway;
}

// Reading goes on at 9,999 queued requests and stops at 10,000. It can resume as soon as
// ProcessQueuedRequests has taken one off.
bool MixerClientSession::WantsInput() const {
  return requests_.GetNumItems() < kMaxQueuedRequests && StorageReflectSession::WantsInput();
}

MixerIOMessageGateway* MixerClientSession::GetMixerIOGateway() const {
  // Asked once per value delivered: the gateway this session made answers without a cast
  // for as long as it is the one in use.
  AbstractMessageIOGateway* const current = AbstractReflectSession::GetGateway().GetItem();
  if (current == nullptr) return nullptr;
  if (current == ownGateway_) return ownGateway_;
  return dynamic_cast<MixerIOMessageGateway*>(current);
}

// Null while detached, before a mixer was found, or when the id no longer names a MixerSession.
// Callers must test the result each time and not keep it.
MixerSession* MixerClientSession::FindMixerSession() const {
  if (!IsAttachedToServer() || mixerSessionId_.Length() == 0) return nullptr;
  const AbstractReflectSessionRef found = FindSessionById(mixerSessionId_.Cstr());
  return dynamic_cast<MixerSession*>(found.GetItem());
}

// Falls back to the default gateway, so callers can use the result without a null test, even while
// the session is being taken apart.
IControlPointValueUpdateGateway& MixerClientSession::Gateway() const {
  IControlPointValueUpdateGateway* gateway = IControlPointValueSubscriber::GetGateway();
  return gateway != nullptr ? *gateway : *GetDefaultControlPointValueUpdateGateway();
}

// ---------------------------------------------------------------------------------------
// Requests from the client.

void MixerClientSession::MessageReceivedFromGateway(const MessageRef& msg, void* userData) {
  if (closing_ || !msg) return;
  const uint32_t what = msg->what;
  // Withdrawn entries are emptied in place, not removed, and ProcessQueuedRequests later pops a
  // null head without running it. A queue of two subscribes becomes null, null, and then this
  // request, which is appended below and still has to undo the subscriptions that already ran.
  if (what == kMixerUnsubscribeAllCode) {
    // Whatever the client still had queued is undone by this request anyway.
    for (uint32_t i = 0; i < requests_.GetNumItems(); ++i) {
      MessageRef& queued = requests_[i];
      if (queued && IsSubscriptionRequest(queued->what)) queued.ReleaseItem();
    }
  }
  if (IsSubscriptionRequest(what)) {
    QueueSubscriptionRequest(msg);
  } else if (what == kMixerLogRecorderCode) {
    HandleLogRecorderRequest(*msg);
  } else if (IsMixerRequestCode(what)) {
    (void)DispatchRequest(msg);  // only "ovt3" can ask to stay queued, and it never comes here
  } else {
    StorageReflectSession::MessageReceivedFromGateway(msg, userData);
  }
}

// Opens a gateway batch around everything read in one pass, and EndReceiveBatch closes the two
// levels in reverse order. ProcessQueuedRequests opens its own batch inside this one when a
// request arrives, so batches nest and each begin needs its end.
void MixerClientSession::BeginReceiveBatch() {
  StorageReflectSession::BeginReceiveBatch();
  Gateway().BeginBatch(nullptr);
}

void MixerClientSession::EndReceiveBatch() {
  (void)Gateway().EndBatch();  // the mixer's own gateway sends nothing that could fail here
  StorageReflectSession::EndReceiveBatch();
}

// Runs what it can at once, for a short wait in the usual case. The minimum of 0 means that
// nothing runs once this cycle's time is spent; the rest stays for OnPulse.
void MixerClientSession::QueueSubscriptionRequest(const MessageRef& msg) {
  if (requests_.AppendItem(msg) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  // Only the first entry has to wake the scheduler: as long as the queue holds anything,
  // NextPulseTime keeps answering 0.
  if (requests_.GetNumItems() == 1) MarkPulseTimeStale();
  ProcessQueuedRequests(0, kRequestSliceMicros);
}

// Runs queued requests in order until the time slice ends, but at least `minimumCount` of them, so
// a slow cycle still makes progress. OnPulse passes 1 for that reason.
void MixerClientSession::ProcessQueuedRequests(uint32_t minimumCount, uint64_t budgetMicros) {
  IControlPointValueUpdateGateway& gateway = Gateway();
  gateway.BeginBatch(nullptr);
  // Counted from the start of the loop cycle, not from this call, so several calls in one cycle
  // share one slice. If the cycle began at 5,000 and the budget is 2,000, a call at 7,500 with a
  // minimum of 1 runs one request and then stops.
  const uint64_t deadlineMicros = CycleStartTime() + budgetMicros;
  while (requests_.HasItems()) {
    if (minimumCount == 0 && CurrentRunTimeMicros() > deadlineMicros) break;
    // A reference of its own, not an alias into the queue: the request may be refused as
    // oversized, and RefuseHostileRequest then empties requests_ while this message is still in
    // use. The pop after it ignores its result for the same reason.
    const MessageRef head = requests_.Head();
    if (!head || DispatchRequest(head) == 0) {
      (void)requests_.RemoveFirstItem();
      // The counter belongs to the current head, so it starts again whenever a new request moves
      // up.
      headAttempts_ = 0;
    } else if (++headAttempts_ >= kMaxHeadAttempts) {
      // A refused request must not block the queue (and spin the loop) for ever.
      (void)WriteLogLine(kLogWarning, "%s: dropping a request refused %u times.\n", DescriptionText().Cstr(),
                         unsigned(headAttempts_));
      (void)requests_.RemoveFirstItem();
      headAttempts_ = 0;
    } else {
      // The refused head keeps its place. Running the requests behind it first would, for example,
      // let an unsubscribe-all wipe out a later subscribe.
      break;  // try again at the next pulse
    }
    if (minimumCount > 0) --minimumCount;
    if (closing_) break;  // the request just run refused the client
  }
  (void)gateway.EndBatch();
}

// Returns 0 with `out` null for a missing or unreadable set, which the caller ignores. Returns -1
// when the set claims too many items; the session is then already ending, and the caller must stop
// at once. The raw bytes are inspected only after unpacking gave nothing, so good requests pay
// nothing for it.
int32_t MixerClientSession::ReadRequestAddressSet(const Message& msg, uint32_t index, const char* field,
                                                  ControlPointAddressSetRef& out) {
  out = GetArchivedAddressSet(msg, index, field);
  if (out || !HoldsOversizedSet(msg, index, field != nullptr ? field : kAddressSetField)) return 0;
  RefuseHostileRequest(msg, field != nullptr ? field : kAddressSetField);
  return -1;
}

int32_t MixerClientSession::ReadRequestValueSet(const Message& msg, uint32_t index, const char* field,
                                                ControlPointValueSetRef& out) {
  out = GetArchivedValueSet(msg, index, field);
  if (out || !HoldsOversizedSet(msg, index, field != nullptr ? field : kValueSetField)) return 0;
  RefuseHostileRequest(msg, field != nullptr ? field : kValueSetField);
  return -1;
}

// Reads the set's archive without building the set. Shifting the type code right by 8 drops its
// last character, the kind digit, so one comparison covers every value kind; anything else is
// looked up under the address field. A set that is absent or not held as a ByteBuffer counts as
// not oversized.
bool MixerClientSession::HoldsOversizedSet(const Message& msg, uint32_t index, const char* field) {
  MessageRef archive;
  if (msg.ReadMessage(field, index, archive) != 0 || !archive) return false;
  FlatCountableRef item;
  // Value set kinds are "cvi1" .. "cvi5", address set kinds "csi1" .. "csi5".
  const bool valueKind = (archive->what >> 8) == (kListValueSetTypeCode >> 8);
  const char* bytesField = valueKind ? kValueSetArchiveField : kAddressSetArchiveField;
  if (archive->ReadFlatReference(bytesField, 0, item) != 0) return false;
  const auto* bytes = dynamic_cast<const ByteBuffer*>(item.GetItem());
  return bytes != nullptr && ClaimsOversizedCount(archive->what, bytes->GetBuffer(), bytes->GetNumBytes(), 0);
}

// Compares the item count claimed in the header with the limit and never allocates for it. Multi
// sets are searched recursively, and one oversized member at any level visited condemns the whole
// set.
bool MixerClientSession::ClaimsOversizedCount(uint32_t typeCode, const uint8_t* bytes, uint32_t numBytes,
                                              uint32_t depth) {
  // Lists carry their item count first (a value list after its repeat start and virtual
  // count); multi sets nest records of [size][type code][bytes]. Bytes cut short or a kind
  // nobody sends stay ordinary unreadable sets, which the protocol ignores.
  constexpr uint32_t kValueListHeadBytes = 8;
  constexpr uint32_t kMultiRecordHeadBytes = 8;
  // Bounds the recursion, since the nesting depth is chosen by the sender. A multi set at depth 64
  // is not opened and counts as not oversized.
  constexpr uint32_t kMaxRecordDepth = 64;
  if (typeCode == kListAddressSetTypeCode || typeCode == kTableAddressSetTypeCode) {
    return numBytes >= 4 && ReadLittle32(bytes) > kMaxIterableAddressSetSize;
  }
  if (typeCode == kListValueSetTypeCode) {
    // The count sits at bytes 8 to 11, so at least 12 bytes must be there before it is read.
    return numBytes >= kValueListHeadBytes + 4 && ReadLittle32(bytes + kValueListHeadBytes) > MaxValuesPerBlock();
  }
  if ((typeCode != kMultiAddressSetTypeCode && typeCode != kMultiValueSetTypeCode) || depth >= kMaxRecordDepth) {
    return false;
  }
  // `offset` never passes numBytes, so the unsigned subtraction cannot wrap. With 20 bytes and a
  // first record of size 4, the offset goes to 12; the 8 bytes left are just a header whose size
  // must be 0, which takes the offset to 20 and ends the loop.
  for (uint32_t offset = 0; numBytes - offset >= kMultiRecordHeadBytes;) {
    const uint32_t size = ReadLittle32(bytes + offset);
    const uint32_t code = ReadLittle32(bytes + offset + 4);
    // Compared with the bytes that remain instead of adding `size` to `offset`, because a size
    // near 2^32 would wrap the sum and pass the test.
    if (size > numBytes - offset - kMultiRecordHeadBytes) return false;
    if (ClaimsOversizedCount(code, bytes + offset + kMultiRecordHeadBytes, size, depth + 1)) return true;
    offset += kMultiRecordHeadBytes + size;
  }
  return false;
}

void MixerClientSession::RefuseHostileRequest(const Message& msg, const char* field) {
  char code[5];
  for (int i = 0; i < 4; ++i) code[i] = char((msg.what >> (24 - 8 * i)) & 0xFF);
  code[4] = '\0';
  (void)WriteLogLine(kLogError,
                     "%s: \"%s\" request carries a set in \"%s\" that claims more items than any set may "
                     "hold; dropping the connection.\n",
                     DescriptionText().Cstr(), code, EscapeLogText(field).Cstr());
  // Nothing more from this client runs: later requests of the same read pass see the
  // closing flag, and the session leaves at the end of the pass.
  closing_ = true;
  // The session is ended right here, so OnPulse must not end it a second time. It also stops
  // NextPulseTime from asking for an immediate pulse over and over.
  ended_ = true;
  requests_.RemoveAllItems();
  EndSession();
}

// Returns 0 when the request is finished with, which includes malformed ones that are ignored, and
// -1 to have it tried again. Only unsubscribe-all can return -1, so callers that do not go through
// the queue may ignore the result.
int32_t MixerClientSession::DispatchRequest(const MessageRef& msgRef) {
  const Message& msg = *msgRef;
  IControlPointValueUpdateGateway& gateway = Gateway();
  switch (msg.what) {
    case kMixerSubscribeCode:
    case kMixerUnsubscribeCode: {
      ControlPointAddressSetRef addresses;
      if (ReadRequestAddressSet(msg, 0, nullptr, addresses) != 0 || !addresses) return 0;
      if (msg.what == kMixerSubscribeCode) {
        (void)gateway.AddMixerSubscription(*addresses, this);
      } else {
        (void)gateway.RemoveMixerSubscription(*addresses, this);
      }
      return 0;
    }
    case kMixerUnsubscribeAllCode:
      return gateway.RemoveAllMixerSubscriptions(this) == 0 ? 0 : -1;
    case kMixerSetValuesCode: {
      ControlPointAddressSetRef addresses;
      ControlPointValueSetRef values;
      if (ReadRequestAddressSet(msg, 0, nullptr, addresses) != 0 || ReadRequestValueSet(msg, 0, nullptr, values) != 0) {
        return 0;
      }
      if (!addresses || !values) return 0;
      int32_t flags = 0;
      static const String flagsField(kMixerFlagsField);  // made once: read by every write
      (void)msg.ReadInt32(flagsField, 0, flags);
      (void)gateway.SetControlPointValues(*addresses, *values, this, flags);
      return 0;
    }
    case kMixerKeyedRequestCode: {
      String key;
      if (msg.ReadString(kMixerKeyField, 0, key) != 0) return 0;
      ControlPointAddressSetRef addresses;
      if (ReadRequestAddressSet(msg, 0, nullptr, addresses) != 0) return 0;
      // Missing flags count as 0. Unlike in the neighbouring cases, a null address set is not
      // turned away here but handed on to the gateway with the key.
      int32_t flags = 0;
      (void)msg.ReadInt32(kMixerFlagsField, 0, flags);
      (void)gateway.RequestKeyedValues(key, addresses, flags, this);
      return 0;
    }
    case kMixerRecallNoticesOnCode:
      recallNotices_ = true;
      return 0;
    case kMixerRecallNoticesOffCode:
      recallNotices_ = false;
      return 0;
    case kMixerCancelKeyedCode: {
      String key;
      if (msg.ReadString(kMixerKeyField, 0, key) == 0) (void)gateway.CancelKeyedValues(key, this);
      return 0;
    }
    case kMixerLogLevelCode: {
      // A request without the level field reads as 0 and so turns forwarding off.
      int32_t level = 0;
      (void)msg.ReadInt32(kMixerLogLevelField, 0, level);
      SetLogLevel(level);
      return 0;
    }
    case kMixerCopyValuesCode: {
      // Both sets travel in the same field: item 0 holds the sources and item 1 the destinations.
      ControlPointAddressSetRef sources;
      ControlPointAddressSetRef destinations;
      if (ReadRequestAddressSet(msg, 0, nullptr, sources) != 0 ||
          ReadRequestAddressSet(msg, 1, nullptr, destinations) != 0) {
        return 0;
      }
      if (sources && destinations) (void)gateway.CopyControlPointValues(sources, destinations);
      return 0;
    }
    case kMixerAdjustValuesCode: {
      ControlPointAddressSetRef addresses;
      ControlPointValueSetRef deltas;
      ControlPointValueSetRef minimums;
      ControlPointValueSetRef maximums;
      if (ReadRequestAddressSet(msg, 0, nullptr, addresses) != 0 || ReadRequestValueSet(msg, 0, nullptr, deltas) != 0 ||
          ReadRequestValueSet(msg, 0, kMixerMinimumsField, minimums) != 0 ||
          ReadRequestValueSet(msg, 0, kMixerMaximumsField, maximums) != 0) {
        return 0;
      }
      // Only the addresses and deltas are required. A bound that was not sent is passed on as
      // null.
      if (!addresses || !deltas) return 0;
      // The local gateway adjusts its cache after the mixer answered; the mixer's result
      // must win, or every subscriber would see the delta added twice.
      MixerSession* mixer = FindMixerSession();
      if (mixer != nullptr) mixer->HoldDeliveries();
      (void)gateway.AdjustControlPointValues(*addresses, *deltas, minimums.GetItem(), maximums.GetItem(), this);
      // Must follow every HoldDeliveries, so nothing may return between the two. Without a mixer
      // session the adjustment still runs, just not held.
      if (mixer != nullptr) mixer->ReleaseHeldDeliveries();
      return 0;
    }
    case kMixerSetVirtualValuesCode:
      SetVirtualValues(msg);
      return 0;
    default:
      StorageReflectSession::MessageReceivedFromGateway(msgRef, nullptr);
      return 0;
  }
}

// Writes only the addresses that the mixer's virtuals-only filter lets through.
void MixerClientSession::SetVirtualValues(const Message& msg) {
  ControlPointAddressSetRef addresses;
  ControlPointValueSetRef values;
  if (ReadRequestAddressSet(msg, 0, nullptr, addresses) != 0 || ReadRequestValueSet(msg, 0, nullptr, values) != 0) {
    return;
  }
  if (!addresses || !values) return;
  MixerSession* mixer = FindMixerSession();
  if (mixer == nullptr) {
    (void)WriteLogLine(kLogError, "MixerClientSession:  Couldn't find mixer session!\n");
    return;
  }
  int32_t flags = 0;
  (void)msg.ReadInt32(kMixerFlagsField, 0, flags);
  const AddressFilterRef filter = mixer->GetVirtualsOnlyFilter();
  // Addresses and values are filtered by the same address set and filter, so each value stays
  // paired with its address. Both views live on the stack and serve only for the call below;
  // without a valid filter the original sets are used.
  FilterAddressSet filteredAddresses(addresses, filter);
  FilterValueSet filteredValues(addresses, filter, values);
  const bool filtered = filter.IsValid();
  // Raised just around the write and lowered right after it. An early return in between would
  // leave the mixer in its virtual-only state.
  mixer->RaiseVirtualOnlyDepth();
  (void)Gateway().SetControlPointValues(filtered ? static_cast<const IControlPointAddressSet&>(filteredAddresses)
                                                 : *addresses,
                                        filtered ? static_cast<const IControlPointValueSet&>(filteredValues) : *values,
                                        this, flags);
  mixer->LowerVirtualOnlyDepth();
}

// Every hundred ports from 14002 up is one instance: 14002 to 14101 give the bare host name, 14102
// gives "x1" after it, and lower ports count as instance 0. The cap of 100 means that 24002 and
// everything above share "x100", and so the same recorder name.
String MixerClientSession::LogRecorderNameFor(const String& host, int32_t port) {
  int64_t instance = (int64_t(port) - 14002) / 100;  // truncates toward zero
  if (instance < 0) instance = 0;
  if (instance > 100) instance = 100;
  if (instance == 0) return host;
  char suffix[16];
  (void)std::snprintf(suffix, sizeof(suffix), "x%u", unsigned(instance));
  return host + suffix;
}

void MixerClientSession::HandleLogRecorderRequest(const Message& msg) {
  // Only the host daemon (the localhost-only server) keeps log recorders.
  if (!localhostOnly_ || recorderHandler_ == nullptr) return;
  String host;
  int16_t port = 0;
  if (msg.ReadString(kMixerRecorderHostField, 0, host) != 0 || msg.ReadInt16(kMixerRecorderPortField, 0, port) != 0) {
    return;
  }
  // The message field is a signed 16-bit number, so a port above 32767 arrives negative: 40002 is
  // read as -25534, and this conversion restores it.
  const uint16_t portNumber = uint16_t(port);
  recorderHandler_(*this, LogRecorderNameFor(host, portNumber), host, portNumber);
}

// ---------------------------------------------------------------------------------------
// Messages from other sessions, pulses, values and log lines.

void MixerClientSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg,
                                                    void* userData) {
  if (closing_ || !msg) return;
  const uint32_t what = msg->what;
  // Requests are for the mixer: never echo one client's request to the others.
  if (IsMixerRequestCode(what) || IsMixerInternalCode(what)) return;
  // Recall notices reach only a client that has them switched on through its own request.
  if ((what == kMixerSubcuesRecalledCode || what == kMixerCuesRecalledCode) && !recallNotices_) return;
  StorageReflectSession::MessageReceivedFromSession(from, msg, userData);
}

// Answers 0, meaning at once, while a close is pending or requests or log lines wait. Once ended_
// is set the closing flag no longer counts, or the loop would spin until the session is gone.
uint64_t MixerClientSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  if ((closing_ && !ended_) || requests_.HasItems() || logLines_.HasItems()) return 0;
  return StorageReflectSession::NextPulseTime(nowMicros, previousResultMicros);
}

void MixerClientSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  StorageReflectSession::OnPulse(nowMicros, scheduledMicros);
  if (closing_) {
    if (ended_) return;
    // Set before ending, so a further pulse does nothing. Requests still queued are not run for a
    // closing client.
    ended_ = true;
    (void)Gateway().RemoveAllMixerSubscriptions(this);
    EndSession();
    return;
  }
  if (logLines_.HasItems()) SendQueuedLogLines();
  // A minimum of one request per pulse, so the queue shrinks even when other work has used up the
  // cycle's slice.
  if (requests_.HasItems()) ProcessQueuedRequests(1, kRequestSliceMicros);
}

// Values are handed to the client's gateway to wait there, not sent as a message each. Without a
// MixerIOMessageGateway the value is dropped, and a failed add is logged but not retried. The two
// burst callbacks below follow the same rule.
void MixerClientSession::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  MixerIOMessageGateway* gateway = GetMixerIOGateway();
  if (gateway != nullptr && gateway->AddPendingValue(address, value) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
}

void MixerClientSession::ControlPointValueInBurst(const ValueBurst& burst, uint32_t position) {
  MixerIOMessageGateway* gateway = GetMixerIOGateway();
  if (gateway != nullptr && gateway->AddBurstValue(burst, position) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
}

void MixerClientSession::ControlPointValuesInBurst(const ValueBurst& burst,
                                                   const Ref<const BurstPositions>& positions) {
  MixerIOMessageGateway* gateway = GetMixerIOGateway();
  if (gateway != nullptr && gateway->AddBurstRun(burst, positions) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
}

void MixerClientSession::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                             const ControlPointValueSetRef& values) {
  if (!addresses || !values) return;
  const MessageRef reply = CreateAddressValueMessage(kMixerKeyedValuesCode, addresses.GetItem(), values.GetItem());
  if (!reply || reply->AppendString(kMixerKeyField, key) != 0) return;
  (void)AddOutgoingMessage(reply);  // a refusal is the queue cap's, which ends the session
}

// The callback is registered exactly while logLevel_ is not 0. Going from 0 to 3 registers it, 3
// to 5 only changes what ReceiveLogLine lets through, and 5 to 0 unregisters it and discards the
// waiting lines. If registering fails, the level stays 0, so nothing is unregistered later that
// was never registered.
void MixerClientSession::SetLogLevel(int32_t level) {
  if (level < 0) level = 0;
  if (level > kMaxLogLevel) level = kMaxLogLevel;
  if (logLevel_ == 0 && level != 0) {
    if (!logForwarder_) {
      auto* forwarder = NewObject<LogForwarder>(this);
      if (forwarder == nullptr) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return;
      }
      logForwarder_.SetItem(forwarder);
    }
    if (RegisterLogCallback(LogCallbackRef(logForwarder_)) != 0) return;  // stays off
  } else if (logLevel_ != 0 && level == 0) {
    (void)UnregisterLogCallback(LogCallbackRef(logForwarder_));
    logLines_.RemoveAllItems();
  }
  logLevel_ = level;
}

void MixerClientSession::LogForwarder::ReceiveLogLine(int64_t timeSeconds, int32_t level, const char* line) {
  // Null once the session has let go of the forwarder; a line that still arrives then is ignored.
  if (session_ != nullptr) session_->ReceiveLogLine(timeSeconds, level, line);
}

void MixerClientSession::ReceiveLogLine(int64_t timeSeconds, int32_t level, const char* line) {
  (void)timeSeconds;
  // The queue belongs to the loop thread; a line logged by any other thread is not ours.
  if (std::this_thread::get_id() != loopThread_) return;
  if (level <= kLogNone || level > logLevel_ || closing_) return;
  // When the queue is full the oldest line goes, so the client gets the most recent ones.
  if (logLines_.GetNumItems() >= kMaxQueuedLogLines) (void)logLines_.RemoveFirstItem();
  if (logLines_.AppendItem(OrvLogEntry(uint8_t(level), String(line), kMixerLogSource)) != 0) return;
  if (logLines_.GetNumItems() == 1) MarkPulseTimeStale();
}

void MixerClientSession::SendQueuedLogLines() {
  const uint64_t waiting = QueuedOutputBytesBound();
  // Log lines may use only a share of the output limit, which leaves the rest for values and
  // replies. With a limit of 1,000 bytes and a divisor of 4, they are held back once more than 250
  // bytes wait.
  if (waiting > GetMaxQueuedOutputBytes() / kLogOutputShareDivisor) {
    // Warns once per stretch of dropping, since the count stays above 0 until a reply reports it.
    // The warning can itself land in logLines_ through the callback; it is then counted and
    // removed with the others below.
    if (droppedLogLines_ == 0) {
      (void)WriteLogLine(kLogWarning, "Not forwarding log lines to %s while %llu bytes of its output wait\n",
                         DescriptionText().Cstr(), static_cast<unsigned long long>(waiting));
    }
    droppedLogLines_ += logLines_.GetNumItems();
    logLines_.RemoveAllItems();
    return;
  }
  const MessageRef reply = ObtainMessageFromPool(kMixerLogLinesCode);
  bool complete = reply.IsValid();
  if (complete && droppedLogLines_ > 0) {
    char text[128];
    snprintf(text, sizeof(text), "%llu log lines were not forwarded: this client fell behind",
             static_cast<unsigned long long>(droppedLogLines_));
    const MessageRef archive = ObtainMessageFromPool(0);
    // The notice about missing lines goes first, ahead of the lines that follow the gap. The count
    // is cleared only once the notice is in the reply, so a failure here leaves it to be reported
    // later.
    complete = archive && OrvLogEntry(uint8_t(kLogWarning), String(text), kMixerLogSource).SaveToMessage(*archive) == 0 &&
               reply->AppendMessage(kMixerLogMessageField, archive) == 0;
    if (complete) droppedLogLines_ = 0;
  }
  for (uint32_t i = 0; complete && i < logLines_.GetNumItems(); ++i) {
    const MessageRef archive = ObtainMessageFromPool(0);
    if (!archive || logLines_[i].SaveToMessage(*archive) != 0) continue;  // left out
    complete = reply->AppendMessage(kMixerLogMessageField, archive) == 0;
  }
  // Emptied before sending: a line that sending logs (a full queue) starts a new batch.
  logLines_.RemoveAllItems();
  if (complete) (void)AddOutgoingMessage(reply);
}

// ---------------------------------------------------------------------------------------
// Factory.

MixerClientSessionFactory::MixerClientSessionFactory(bool localhostOnly, int64_t serverId)
    : localhostOnly_(localhostOnly), serverId_(serverId) {}

bool MixerClientSessionFactory::IsClientAllowed(uint32_t ip) const {
  // Judged on the real peer: the address text handed to CreateSession shows a loopback
  // peer under the host's own address.
  if (localhostOnly_ && ip != kLoopbackIPAddress) return false;
  return ReflectSessionFactory::IsClientAllowed(ip);
}

AbstractReflectSession* MixerClientSessionFactory::CreateSession(const String& clientAddressText) {
  (void)clientAddressText;  // peers were screened by IsClientAllowed
  auto* session = NewObject<MixerClientSession>(localhostOnly_, serverId_);
  if (session == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  // Passed on to each new session; a session without a handler ignores recorder requests.
  session->SetLogRecorderRequestHandler(recorderHandler_);
  return session;
}

void MixerClientSessionFactory::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg,
                                                           void* userData) {
  (void)from;
  (void)userData;
  if (!msg) return;
  if (msg->what == kMixerClientAttachedCode) {
    noClients_ = false;
  } else if (msg->what == kMixerLastClientLeftCode) {
    noClients_ = true;
  } else {
    return;
  }
  // Either change makes the planned shutdown time out of date: a returning client must cancel it,
  // and the last one leaving must start it.
  MarkPulseTimeStale(true);
}

// With a delay of 5 s and the last client gone at 100 s, the pulse is set for 105 s and stays
// there when recomputed at 102 s. A client attaching at 103 s turns it back to never, and if that
// client leaves at 110 s the new time is 115 s.
uint64_t MixerClientSessionFactory::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  if (!localhostOnly_ || !noClients_) return kNeverMicros;
  // Counted from the moment the last client left, not from every recomputation.
  if (previousResultMicros != kNeverMicros) return previousResultMicros;
  return nowMicros + noClientsDelayMicros_;
}

void MixerClientSessionFactory::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  (void)nowMicros;
  (void)scheduledMicros;
  // NextPulseTime asks for a pulse only on a localhost-only server without clients, so a pulse
  // here means that the delay ran out with nobody attached.
  EndServer();
}

}  // namespace msgkit
