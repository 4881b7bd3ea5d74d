// TKUDPSession.cpp — the one UDP socket through which the daemon talks to all console modules.
#include "support/TKUDPSession.h"

#include "msgkit/dataio/UDPSocketDataIO.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/TKUDPSessionInternal.h"

#include <cstdlib>

namespace msgkit {

namespace {

// Highest value a draw can take, so a threshold equal to it loses every packet.
constexpr int32_t kMaxLossThreshold = 32767;

// Scales a fraction to the range of the draws. For 0.5 the product 16383.5 is cut to 16383; draws
// 0 to 16383 then count as lost, which is 16384 of 32768, exactly half.
int32_t LossThreshold(float fraction) {
  if (!(fraction > 0.0f)) return 0;  // NaN and negatives simulate nothing
  if (fraction >= 1.0f) return kMaxLossThreshold;
  return static_cast<int32_t>(fraction * kMaxLossThreshold);
}

// A draw of 0..32767 as the classic C generator gives; glibc's rand() reaches 2^31 - 1,
// against which the thresholds would almost never fire.
bool DrawIsLost(int32_t threshold) { return threshold != 0 && (rand() % (kMaxLossThreshold + 1)) <= threshold; }

}  // namespace

TKUDPSession::TKUDPSession(uint64_t sendSpacingMicros, float inputLossFraction, float outputLossFraction,
                           int32_t softwareModuleInstance)
    : sendSpacingMicros_(sendSpacingMicros),
      inputLossThreshold_(LossThreshold(inputLossFraction)),
      outputLossThreshold_(LossThreshold(outputLossFraction)),
      softwareModuleInstance_(softwareModuleInstance) {
  if (inputLossFraction > 0.0f) {
    (void)WriteLogLine(kLogWarning, "I will simulate the loss of %.02f%% of all incoming UDP packets!\n",
                       static_cast<double>(inputLossFraction) * 100.0);
  }
  if (outputLossFraction > 0.0f) {
    (void)WriteLogLine(kLogWarning, "I will simulate the loss of %.02f%% of all outgoing UDP packets!\n",
                       static_cast<double>(outputLossFraction) * 100.0);
  }
}

// Subscribers are not owned here, only told that their gateway is gone. One that has since moved
// to another gateway keeps that pointer. The early return matters because the iterator's start key
// is read from the first entry, which an empty table does not have.
TKUDPSession::~TKUDPSession() {
  if (subscribers_.IsEmpty()) return;
  // The start-key form: with uint32 keys the plain (table, flags) form is ambiguous.
  HashtableIterator<uint32_t, IUDPSubscriber*> it(subscribers_, *subscribers_.GetFirstKey(), 0);
  for (IUDPSubscriber** subscriber = it.NextValue(); subscriber != nullptr; subscriber = it.NextValue()) {
    if ((*subscriber)->GetUDPGateway() == this) (*subscriber)->SetUDPGateway(nullptr);
  }
}

// Reads a percentage and stores a fraction: "25" gives 0.25 and "150" is held at 1.0. Text without
// a leading number gives 0, as do negative values and NaN. When the option is absent the caller's
// value stays, so a default can be set beforehand.
void TKUDPSession::ParseLossOption(const Message& args, const char* name, float* inOutFraction) {
  String text;
  if (args.ReadString(name, 0, text) != 0) return;
  const double fraction = strtod(text.Cstr(), nullptr) / 100.0;
  if (!(fraction > 0.0)) {
    *inOutFraction = 0.0f;
  } else {
    *inOutFraction = fraction >= 1.0 ? 1.0f : static_cast<float>(fraction);
  }
}

// A negative instance means real hardware, with one port for all modules. Otherwise the port
// depends on the instance, capped at 100, and the low ten bits of the address: instance 2 and low
// bits of 5 give the base port plus 205.
uint16_t TKUDPSession::GetModulePort(int32_t softwareModuleInstance, uint32_t address) {
  if (softwareModuleInstance < 0) return kHardwareModulePort;
  const uint32_t instance = softwareModuleInstance < 100 ? static_cast<uint32_t>(softwareModuleInstance) : 100;
  return static_cast<uint16_t>(kSoftwareModuleBasePort + 100 * instance + (address & 0x3FF));
}

int32_t TKUDPSession::OnAttachedToServer() {
  if (StorageReflectSession::OnAttachedToServer() != 0) return -1;
  return StoreDataNode(NodeName(), SharedEmptyMessage(), true, true, false, false, nullptr);
}

void TKUDPSession::AboutToDetachFromServer() {
  (void)WriteLogLine(kLogCritical, "UDP Session is being detached from the server!\n");
  StorageReflectSession::AboutToDetachFromServer();
}

// Messages from other sessions are ignored, and the storage session's handling of them is not run.
void TKUDPSession::MessageReceivedFromSession(AbstractReflectSession&, const MessageRef&, void*) {}

// Datagrams do not pass through this gateway; ReadFromGateway and WriteToGateway use the socket
// directly.
AbstractMessageIOGateway* TKUDPSession::CreateDefaultGateway() {
  auto* gateway = NewObject<internal::DatagramSocketGateway>();
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

DataIO* TKUDPSession::CreateDefaultDataIO(int32_t socket) {
  auto* dataIO = NewObject<UDPSocketDataIO>(socket, false);
  if (dataIO == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return dataIO;
}

// While the spacing between two packets runs, this reports nothing to send even if packets wait,
// so the loop does not keep calling WriteToGateway in vain. The pulse at the end of the wait
// brings the session back.
bool TKUDPSession::HasPendingOutput() const {
  if (!HasSendPending()) return false;
  return nextSendTimeMicros_ == kNever || CurrentRunTimeMicros() >= nextSendTimeMicros_;
}

// Asks for a pulse at the end of the send spacing if that comes before the storage session's own
// pulse.
uint64_t TKUDPSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  const uint64_t base = StorageReflectSession::NextPulseTime(nowMicros, previousResultMicros);
  return nextSendTimeMicros_ < base ? nextSendTimeMicros_ : base;
}

void TKUDPSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  StorageReflectSession::OnPulse(nowMicros, scheduledMicros);
  // Clearing the time reopens HasPendingOutput and also stops NextPulseTime from returning a
  // moment that has already passed.
  if (nextSendTimeMicros_ != kNever && nowMicros >= nextSendTimeMicros_) nextSendTimeMicros_ = kNever;
}

// One subscriber per address: a later registration takes over the address. Registering the same
// subscriber again is harmless. The table keeps a plain pointer, so a subscriber must unregister
// before it is destroyed.
int32_t TKUDPSession::RegisterUDPSubscriber(IUDPSubscriber* subscriber) {
  if (subscriber == nullptr) return -1;
  IUDPSubscriber* replaced = nullptr;
  bool wasPresent = false;
  if (subscribers_.PutValue(subscriber->GetUDPAddress(), subscriber, &replaced, &wasPresent) != 0) return -1;
  // The replaced subscriber must not unregister its successor when it goes.
  if (wasPresent && replaced != subscriber && replaced->GetUDPGateway() == this) replaced->SetUDPGateway(nullptr);
  subscriber->SetUDPGateway(this);
  return 0;
}

// The address is released only if this subscriber still holds it, so a replaced one cannot remove
// its successor's entries. A packet already built into packet_ is not withdrawn and still goes
// out.
void TKUDPSession::UnregisterUDPSubscriber(IUDPSubscriber* subscriber) {
  if (subscriber == nullptr) return;
  if (subscriber->GetUDPGateway() == this) subscriber->SetUDPGateway(nullptr);
  const uint32_t address = subscriber->GetUDPAddress();
  IUDPSubscriber* const* registered = subscribers_.GetValuePointer(address);
  if (registered == nullptr || *registered != subscriber) return;  // another one holds the address now
  (void)subscribers_.RemoveEntry(address);
  (void)activeSubscribers_.RemoveEntry(address);
  (void)outputRequests_.RemoveEntry(address);
}

// Requests are kept by address, not by pointer, and nothing is built yet: TakeNextPacket asks the
// subscriber for its data when there is room to send. Repeated requests count as one.
int32_t TKUDPSession::RequestUDPOutput(IUDPSubscriber* subscriber) {
  if (subscriber == nullptr) return -1;
  const uint32_t address = subscriber->GetUDPAddress();
  if (outputRequests_.ContainsKey(address)) return 0;  // keeps its place in the round
  if (outputRequests_.PutValue(address, true) != 0) return -1;
  RequestIOCheck();  // output that no gateway queue shows: the loop must look at this session
  return 0;
}

// A subscriber sees one BeginUDPInput before its first datagram of the pass, then its datagrams in
// order of arrival, and EndUDPInput after the reading loop. The datagram buffer is on the stack
// and is reused by the next receive, so a subscriber must copy what it wants to keep.
int32_t TKUDPSession::ReadFromGateway(AbstractGatewayMessageReceiver& /*receiver*/, uint32_t maxBytes) {
  const int32_t socket = SocketDescriptor();
  if (socket < 0) return -1;
  uint8_t datagram[kUDPPacketBytes];
  uint64_t taken = 0;
  bool first = true;
  while (taken < maxBytes) {
    if (!first && TimeSliceExpired()) break;
    first = false;
    uint32_t sender = 0;
    uint16_t senderPort = 0;
    const int32_t got = ReceiveUDPData(socket, datagram, sizeof(datagram), false, &sender, &senderPort);
    if (got <= 0) break;
    if (DrawIsLost(inputLossThreshold_)) continue;  // simulated loss counts for nothing
    taken += static_cast<uint32_t>(got);
    // The test uses the real source address, before the port is mapped to a module. With software
    // modules it is therefore the loopback address that must be admitted.
    if (!IsClientAdmitted(sender)) {
      (void)WriteLogLine(kLogDebug, "TKUDPSession:  datagram from [%s] refused by the allowed-client table\n",
                         FormatIPAddressString(sender).Cstr());
      continue;
    }
    // Every software module sends from 127.0.0.1: its port tells which module it is.
    if (softwareModuleInstance_ >= 0 && sender == kLoopbackIPAddress && portToModule_.HasItems()) {
      // SendPendingPacket fills this table, so a software module is recognised only after a packet
      // has been addressed to it. With an unknown port the sender remains the loopback address.
      const uint32_t* module = portToModule_.GetValuePointer(senderPort);
      if (module != nullptr) sender = *module;
    }
    IUDPSubscriber* const* found = subscribers_.GetValuePointer(sender);
    if (found == nullptr) continue;  // not one of our modules
    IUDPSubscriber* subscriber = *found;
    // This table also records who has had BeginUDPInput in this pass. If the entry cannot be added
    // the datagram is dropped, since the subscriber would otherwise get input without the matching
    // EndUDPInput.
    if (!activeSubscribers_.ContainsKey(sender)) {
      if (activeSubscribers_.PutValue(sender, subscriber) != 0) continue;  // logged by the table
      subscriber->BeginUDPInput();
    }
    subscriber->UDPPacketReceived(datagram, static_cast<uint32_t>(got));
  }
  if (activeSubscribers_.HasItems()) {
    // A registered iterator: a subscriber may unregister (and so leave this table) from
    // inside its own callback. The start-key form, as (table, flags) is ambiguous here.
    HashtableIterator<uint32_t, IUDPSubscriber*> it(activeSubscribers_, *activeSubscribers_.GetFirstKey(), 0);
    for (IUDPSubscriber** subscriber = it.NextValue(); subscriber != nullptr; subscriber = it.NextValue()) {
      (*subscriber)->EndUDPInput();
    }
    // Emptied so that the next pass starts with BeginUDPInput again.
    activeSubscribers_.Clear();
  }
  return static_cast<int32_t>(taken > INT32_MAX ? INT32_MAX : taken);
}

// Serves the requesting addresses in turn. With A and B waiting, A's packet is taken and A moves
// behind B, so B is next; an address whose subscriber builds 0 bytes leaves the round. A busy
// subscriber thus cannot keep the others from sending. On return either one packet is pending or
// no requests are left.
void TKUDPSession::TakeNextPacket() {
  while (pendingLength_ == 0 && outputRequests_.HasItems()) {
    const uint32_t address = *outputRequests_.GetFirstKey();
    IUDPSubscriber* const* found = subscribers_.GetValuePointer(address);
    if (found == nullptr) {
      (void)WriteLogLine(kLogCritical, "TKUDPSession:  non-subscriber is trying to send UDP data!\n");
      (void)outputRequests_.RemoveEntry(address);
      continue;
    }
    const uint32_t length = (*found)->BuildUDPPacket(packet_);
    if (length == 0 || length > kUDPPacketBytes) {
      if (length > kUDPPacketBytes) {
        (void)WriteLogLine(kLogError, "TKUDPSession:  subscriber %s built a %lu byte packet (limit %lu); dropped\n",
                           FormatIPAddressString(address).Cstr(), static_cast<unsigned long>(length),
                           static_cast<unsigned long>(kUDPPacketBytes));
      }
      (void)outputRequests_.RemoveEntry(address);
      continue;
    }
    pendingLength_ = length;
    pendingDestination_ = address;
    // It stays requested, at the end of the round, until it has nothing more to send.
    (void)outputRequests_.MoveToBack(address);  // -1 only when it unregistered meanwhile
  }
}

// Leaves pendingLength_ alone: a result of 1 or more tells WriteToGateway to release the packet,
// and anything less keeps it. A short send counts as done, so the rest of that packet is not sent
// again.
int32_t TKUDPSession::SendPendingPacket(int32_t socket) {
  // A simulated loss reports the full length, so the packet is released and the spacing applies as
  // if it had gone out.
  if (DrawIsLost(outputLossThreshold_)) return static_cast<int32_t>(pendingLength_);
  uint32_t targetAddress = pendingDestination_;
  const uint16_t port = GetModulePort(softwareModuleInstance_, pendingDestination_);
  // Software modules all run on this host, so the port alone tells them apart. The mapping is
  // stored before the send so that even a quick reply can be traced to its module.
  if (softwareModuleInstance_ >= 0) {
    targetAddress = kLoopbackIPAddress;
    (void)portToModule_.PutValue(port, pendingDestination_);  // without it replies stay unmapped
  }
  const int32_t sent = SendUDPData(socket, packet_, pendingLength_, false, targetAddress, port);
  if (sent < 1) return sent;
  if (static_cast<uint32_t>(sent) < pendingLength_) {
    (void)WriteLogLine(kLogError, "TKUDPSession:  short UDP send!  %li/%lu\n", static_cast<long>(sent),
                       static_cast<unsigned long>(pendingLength_));
  } else if (MaxLogLevel() >= kLogDebug) {
    (void)WriteLogLine(kLogDebug, "Sent %li byte UDP packet at time=%llu\n", static_cast<long>(pendingLength_),
                       static_cast<unsigned long long>(CurrentRunTimeMicros()));
  }
  return sent;
}

int32_t TKUDPSession::WriteToGateway(uint32_t maxBytes) {
  // The wait may be found over here before OnPulse has run. The time must be cleared in that case
  // as well, and the pulse recomputed, or the session would be woken for a wait that has ended.
  if (nextSendTimeMicros_ != kNever && CurrentRunTimeMicros() >= nextSendTimeMicros_) {
    nextSendTimeMicros_ = kNever;
    MarkPulseTimeStale();
  }
  const int32_t socket = SocketDescriptor();
  if (socket < 0) return -1;
  if (!HasPendingOutput()) return 0;
  uint64_t sent = 0;
  bool first = true;
  while (sent < maxBytes) {
    if (!first && TimeSliceExpired()) break;
    first = false;
    // A packet left over from a failed send goes first; building another would overwrite packet_.
    if (pendingLength_ == 0) TakeNextPacket();
    if (pendingLength_ == 0) break;
    const int32_t result = SendPendingPacket(socket);
    if (result < 1) break;  // the packet stays pending for the next call
    sent += static_cast<uint32_t>(result);
    pendingLength_ = 0;
    // With spacing set, each call sends at most one packet. For a spacing of 1000 and a send at
    // 5000, the next send time is 6000, and calls before then return 0. Without spacing the loop
    // goes on until the budget, the time slice or the requests run out.
    if (sendSpacingMicros_ > 0) {
      nextSendTimeMicros_ = CurrentRunTimeMicros() + sendSpacingMicros_;
      MarkPulseTimeStale();
      break;
    }
    if (!HasPendingOutput()) break;
  }
  // The sum is kept in 64 bits because the last packet may take it past maxBytes; the cap keeps
  // the result from turning negative, which would read as an error.
  return static_cast<int32_t>(sent > INT32_MAX ? INT32_MAX : sent);
}

}  // namespace msgkit
