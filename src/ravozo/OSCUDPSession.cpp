// OSCUDPSession.cpp — reading and writing OSC datagrams, subscribing clients, failure reports and the pulse.
#include "ravozo/OSCUDPSession.h"

#include "ravozo/OSCUserMappings.h"

#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/dataio/UDPSocketDataIO.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "osc/OSCReceiveContext.h"
#include "osc/OSCTimeTag.h"
#include "zebcpxd/SharedAllowedClientTable.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>

namespace msgkit {

namespace {

// Refused datagrams between two log lines, so a flood cannot fill the log.
constexpr uint64_t kRefusalsPerLogLine = 1000;

// Time since start, used for expiry, failure reports and notices. It is separate from the time-tag
// clock below, and the two are compared only through differences.
uint64_t DefaultRunClock() { return CurrentRunTimeMicros(); }
uint64_t DefaultTagClock() { return OSCTimeTagNow(); }

// Peers whose last "unsubscribed" notice is remembered.
constexpr uint32_t kMaxNoticedPeers = 64;

// One address and port can have two records, a mapped one and a subscribing one, told apart by the
// extra bit. A mapped key's portWord is the plain port, which ResendControlValues relies on.
UDPClientKey MakeClientKey(uint32_t address, uint16_t port, bool quil) {
  return UDPClientKey{address, uint32_t(port) | (quil ? kQuilClientKeyBit : 0u)};
}

}  // namespace

// ---- Subscribing clients ----

OSCUDPSession::QuilUDPClient::QuilUDPClient(OSCUDPSession& session, uint32_t address, uint16_t port,
                                            uint64_t nowMicros, IControlPointValueUpdateGateway* gateway)
    : UDPClient(session, address, port, nowMicros), IControlPointValueSubscriber(gateway) {}

// Turns the stored values into reply packets addressed to this client; the session's
// WriteToGateway calls it when its own queue is empty.
void OSCUDPSession::QuilUDPClient::WriteOutput() {
  if (pending_.GetNumItems() == 0) return;
  const TableAddressSet<ControlPointValue> addresses(&pending_);
  const TableValueSet<ControlPointAddress> values(&pending_);
  if (session_->SendBudgetedGotReply("", addresses, values, address_, port_) != 0) {
    (void)WriteLogLine(kLogError, "QuilUDPClient:  Error sending subscription results to OSC client!\n");
  }
  // Cleared after a failure as well, so a client that cannot be served does not hold the same
  // values forever.
  pending_.Clear();
}

// Keeps one value per address: three updates of a fader before the next write leave only the third
// to send.
void OSCUDPSession::QuilUDPClient::ControlPointValueUpdated(const ControlPointAddress& address,
                                                            const ControlPointValue& value) {
  if (pending_.PutValue(address, value) != 0) return;  // logged by the table
  session_->RequestIOCheck();
}

// ---- Session ----

OSCUDPSession::OSCUDPSession() : runClock_(DefaultRunClock), tagClock_(DefaultTagClock) {}

// Empties the tables while the session's other members still exist, because client records refer
// back to the session.
OSCUDPSession::~OSCUDPSession() {
  methods_.Clear();
  glues_.Clear();
  clients_.Clear();
}

// The session becomes the current one only after the base class has attached successfully.
int32_t OSCUDPSession::OnAttachedToServer() {
  if (OSCSession::OnAttachedToServer() != 0) return -1;
  SetCurrentOSCSession(this);
  return 0;
}

void OSCUDPSession::AboutToDetachFromServer() {
  ClearAllMappings();
  clients_.Clear();  // each client leaves the gateway with its record
  // Another session may have become current meanwhile, and its registration must survive this
  // detach.
  if (GetCurrentOSCSession() == this) SetCurrentOSCSession(nullptr);
  OSCSession::AboutToDetachFromServer();
}

// Subscribers' unsent values count as output too, although they become packets only in
// WriteToGateway.
bool OSCUDPSession::HasPendingOutput() const {
  if (OSCSession::HasPendingOutput()) return true;
  for (const auto* entry = clients_.GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
    if (entry->GetValue()->HasPendingOutput()) return true;
  }
  return false;
}

DataIO* OSCUDPSession::CreateDefaultDataIO(int32_t socket) {
  auto* io = NewObject<UDPSocketDataIO>(socket, false);
  if (io == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return io;
}

// Address 0 is refused outright; ReadFromGateway uses it for a sender that is not IPv4. With no
// table name the process-wide admission decides alone, otherwise its result is passed to the table
// check.
bool OSCUDPSession::IsSenderAllowed(uint32_t address) const {
  if (address == 0) return false;
  if (allowedClientsArea_.Length() == 0) return IsClientAdmitted(address);
  return IsConnectionAllowed(allowedClientsArea_.Cstr(), address, true, IsClientAdmitted(address));
}

void OSCUDPSession::LogPacketBytes(const char* heading, const uint8_t* data, uint32_t length, uint32_t address,
                                   uint16_t port, bool sent) const {
  if (sent) {
    (void)WriteLogLine(kLogTrace, "%s %lu OSC bytes to [%s] %i\n", heading, static_cast<unsigned long>(length),
                       FormatIPAddressString(address).Cstr(), int{port});
  } else {
    (void)WriteLogLine(kLogTrace, "%s %lu OSC bytes from %s:%u:\n", heading, static_cast<unsigned long>(length),
                       FormatIPAddressString(address).Cstr(), unsigned{port});
  }
  String dump;
  // Prints four bytes to a line, each as hex and character: 2f 67 6f 74 becomes "2f(/) 67(g) 6f(o)
  // 74(t)". An item takes at most six characters and the terminator, which fits the eight-byte
  // buffer.
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t c = data[i];
    char item[8];
    (void)snprintf(item, sizeof(item), "%02x(%c)%s", unsigned{c}, (c >= 32 && c <= 127) ? char(c) : '?',
                   (i % 4 == 3) ? "\n" : " ");
    (void)dump.AppendChars(item);
  }
  (void)WriteLogLine(kLogTrace, "%s%s", dump.Cstr(), sent ? "\n" : "\n\n");
}

// Reads one datagram per buffer until the budget, the time slice or the socket runs out. The
// budget is tested before each receive, so the total can pass it: after 100 bytes of a 2,048
// budget, another full 2,048-byte datagram is still taken. Failing to receive never ends the
// session; only a missing socket returns -1.
int32_t OSCUDPSession::ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) {
  (void)receiver;
  const int32_t socket = SocketDescriptor();
  if (socket < 0) return -1;
  const uint32_t limit = maxBytes < uint32_t(kOSCPacketBufferSize) ? maxBytes : uint32_t(kOSCPacketBufferSize);
  uint32_t total = 0;
  bool first = true;
  while (total < limit) {
    if (!first && TimeSliceExpired()) break;
    first = false;
    // A new buffer for each datagram, since handlers may still hold the previous packet.
    OSCPacketBufferRef packet = AllocateOSCPacketBuffer(kOSCPacketBufferSize, 0, 0);
    if (!packet) {
      (void)WriteLogLine(kLogError, "Out of memory for packet buffers -- had to drop an OSC packet!\n");
      break;
    }
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    // MSG_TRUNC reports a datagram's real size, so a larger one is dropped whole rather
    // than parsed cut.
    const ssize_t got = recvfrom(socket, packet->GetData(), size_t(kOSCPacketBufferSize), MSG_TRUNC | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 1) break;  // nothing waiting, or an error: the session stays either way
    const uint32_t sender = from.sin_family == AF_INET ? ntohl(from.sin_addr.s_addr) : 0;
    const uint16_t senderPort = from.sin_family == AF_INET ? ntohs(from.sin_port) : 0;
    // Dropped datagrams use up budget as well, so a flood of them cannot keep this loop running.
    // An oversized one counts only as the bytes that fit.
    total += uint32_t(got > kOSCPacketBufferSize ? kOSCPacketBufferSize : got);
    if (got > kOSCPacketBufferSize) {
      // The counter is tested before it is raised, so lines appear for the 1st, 1,001st and
      // 2,001st drop, and each prints the raised count.
      if (oversizedDatagrams_++ % kRefusalsPerLogLine == 0) {
        (void)WriteLogLine(kLogWarning, "OSC/UDP:  dropped a %ld-byte datagram from %s:%u (limit %d; %llu so far)\n",
                           static_cast<long>(got), FormatIPAddressString(sender).Cstr(), unsigned{senderPort},
                           int{kOSCPacketBufferSize}, static_cast<unsigned long long>(oversizedDatagrams_));
      }
      continue;
    }
    // Checked before the packet is given a return address or parsed, so a refused sender causes no
    // reply from here.
    if (!IsSenderAllowed(sender)) {
      if (refusedDatagrams_++ % kRefusalsPerLogLine == 0) {
        (void)WriteLogLine(kLogWarning, "OSC/UDP:  datagram from [%s:%u] refused: not an allowed client (%llu so far)\n",
                           FormatIPAddressString(sender).Cstr(), unsigned{senderPort},
                           static_cast<unsigned long long>(refusedDatagrams_));
      }
      continue;
    }
    packet->SetByteCount(int32_t(got));
    // Replies and subscriptions find the client through this address and port, as a datagram
    // socket has no connection to identify it.
    packet->SetReturnWord(sender);
    packet->SetReturnPort(senderPort);
    if (MaxLogLevel() >= kLogTrace) {
      LogPacketBytes("Received", packet->GetData(), uint32_t(got), sender, senderPort, false);
    }
    ProcessOSCPacket(*this, packet);
  }
  return int32_t(total);
}

// Unlike a stream, a datagram goes out whole or not at all, so there is no partial progress to
// remember. A packet that fails is tried once more at the next call and then dropped, so one
// unreachable address cannot block the queue for the others.
int32_t OSCUDPSession::WriteToGateway(uint32_t maxBytes) {
  const int32_t socket = SocketDescriptor();
  if (socket < 0) return -1;
  Queue<OSCPacketBufferRef>& queue = GetOutgoingPackets();
  if (queue.IsEmpty() && clients_.GetNumItems() > 0) {
    // One client with output per call, in turn, so one busy client cannot starve the
    // others; the ones passed over without output keep their places.
    for (const auto* entry = clients_.GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
      if (!entry->GetValue()->HasPendingOutput()) continue;
      // The key is copied and the record referenced before the table is reordered. The loop must
      // stop after this client, as its entry is no longer where the iteration found it.
      const UDPClientKey key = entry->GetKey();
      const UDPClientRef client = entry->GetValue();
      (void)clients_.MoveToBack(key);
      client->WriteOutput();
      break;
    }
  }
  uint32_t sent = 0;
  bool first = true;
  while (!queue.IsEmpty() && sent < maxBytes) {
    if (!first && TimeSliceExpired()) break;
    first = false;
    OSCPacketBufferRef packet;
    (void)queue.RemoveHeadItem(packet);
    const uint32_t length = uint32_t(packet->GetByteCount());
    const int32_t result = SendUDPData(socket, packet->GetData(), length, false, packet->GetReturnWord(),
                                       packet->GetReturnPort());
    if (result == int32_t(length)) {
      if (MaxLogLevel() >= kLogTrace) {
        LogPacketBytes("Sent", packet->GetData(), length, packet->GetReturnWord(), packet->GetReturnPort(), true);
      }
      lastFailedPacket_ = nullptr;
      sent += length;
    } else if (lastFailedPacket_ != packet.GetItem()) {
      lastFailedPacket_ = packet.GetItem();
      (void)queue.PrependItem(packet);  // tried again at the next call
      return int32_t(sent);
    } else {
      // Second failure in a row. Forgetting the pointer matters because the freed buffer's address
      // may be reused by a later packet, which would then lose its retry.
      lastFailedPacket_ = nullptr;
      DropFailedPacket(packet);
    }
  }
  return int32_t(sent);
}

// Counts lost packets per address instead of logging each. The first loss starts the delay and
// later ones do not extend it, so a steady stream of failures is still reported by OnPulse.
void OSCUDPSession::DropFailedPacket(const OSCPacketBufferRef& packet) {
  if (failedSends_.GetNumItems() == 0) {
    failureReportMicros_ = runClock_() + kFailureReportDelayMicros;
    // The new deadline may be earlier than the pulse time worked out before, so that must be
    // computed again.
    MarkPulseTimeStale();
  }
  uint32_t count = 0;
  (void)failedSends_.ReadValue(packet->GetReturnWord(), count);
  (void)failedSends_.PutValue(packet->GetReturnWord(), count + 1);
}

// Translates the earliest queued time tag to the run clock by its distance from now: a tag 250,000
// microseconds ahead gives nowMicros + 250,000. A tag already reached gives nowMicros, and an
// empty queue gives NeverTime.
uint64_t OSCUDPSession::DueTimeOfEarliestTag(uint64_t nowMicros) const {
  OSCReceiveContext* context = GetOSCReceiveContext();
  if (context == nullptr) return NeverTime;
  const uint64_t tag = OSCQueueEarliestTimeTag(*context);
  if (tag == OSCTimeTagBiggestPossible()) return NeverTime;
  const uint64_t nowTag = tagClock_();
  // Must come before the subtraction, which is unsigned and would wrap for a tag in the past.
  if (tag <= nowTag) return nowMicros;
  const uint64_t aheadMicros = TimeTagToMicros(tag) - TimeTagToMicros(nowTag);
  return nowMicros + aheadMicros;
}

// Returns the earliest of all the deadlines OnPulse serves. Each deadline counts only while it has
// work behind it, so an idle session does not wake for client expiry or failure reports.
uint64_t OSCUDPSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  uint64_t next = OSCSession::NextPulseTime(nowMicros, previousResultMicros);
  const uint64_t due = DueTimeOfEarliestTag(nowMicros);
  if (due < next) next = due;
  if (clients_.GetNumItems() > 0 && nextExpiryCheckMicros_ < next) next = nextExpiryCheckMicros_;
  if (failedSends_.GetNumItems() > 0 && failureReportMicros_ < next) next = failureReportMicros_;
  // This work has no deadline of its own and is wanted at once, so it overrides the times above.
  if (glueRefreshPending_ || queuedMessageValues_.HasItems()) next = nowMicros;
  return next;
}

// Appends one message's commands followed by an empty reference that marks the message's end.
// Commands A and B are queued as A, B, empty, and ApplyQueuedMessageValues flushes at the empty
// one, keeping the values of each message together.
void OSCUDPSession::QueueMessageValues(const OSCUserCommandRef* commands, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (queuedMessageValues_.AppendItem(commands[i]) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;  // the commands not queued apply at their own pulses
      break;
    }
  }
  (void)queuedMessageValues_.AppendItem(OSCUserCommandRef());
  MarkPulseTimeStale();
}

// Gathers the pending values of the queued commands and flushes once per message. The gather
// object is created at first use and then kept for later calls.
void OSCUDPSession::ApplyQueuedMessageValues() {
  if (queuedMessageValues_.IsEmpty()) return;
  if (!gather_) {
    gather_.SetItem(NewObject<MessageValueGather>());
    if (!gather_) {
      MSGKIT_WARN_OUT_OF_MEMORY;  // the commands apply at their own pulses
      queuedMessageValues_.RemoveAllItems();
      return;
    }
  }
  const Ref<MessageValueGather> gather = gather_;
  OSCUserCommandRef command;
  while (queuedMessageValues_.RemoveHeadItem(command) == 0) {
    if (!command) {
      (void)gather->Flush();  // the gateway logs a failure
      continue;
    }
    // A command taken out of its method since its message came sends nothing, as when it
    // would have gone before its pulse; a glued one leaves the glue its own refresh.
    RangeOSCUserCommand* range = command->AsRangeCommand();
    if (range != nullptr && command->owner != nullptr && range->glue == nullptr) range->ApplyPendingInto(*gather);
  }
  (void)gather->Flush();
}

// Runs everything NextPulseTime schedules. Glue refreshes come first, then due bundles, failure
// reports and client expiry, and last the values those bundles may have queued.
void OSCUDPSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  OSCSession::OnPulse(nowMicros, scheduledMicros);
  if (glueRefreshPending_) {
    // Cleared before the refreshes, so a request made during one of them is kept for the next
    // pulse.
    glueRefreshPending_ = false;
    for (auto* e = glues_.GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) e->GetValue()->Refresh();
  }
  if (OSCReceiveContext* context = GetOSCReceiveContext(); context != nullptr) {
    const OSCContainer& root = BuildOSCMethodTable(this);
    bool first = true;
    // At least one call is made even if the time slice is already used up, so due bundles advance
    // at every pulse. What remains is due immediately and NextPulseTime asks for another pulse.
    while (first || !TimeSliceExpired()) {
      first = false;
      if (!OSCInvokeReadyMessages(*context, root, tagClock_())) break;
    }
  }
  if (failedSends_.GetNumItems() > 0 && nowMicros >= failureReportMicros_) {
    for (const auto* entry = failedSends_.GetFirstEntry(); entry != nullptr;
         entry = entry->GetNextEntry()) {
      (void)WriteLogLine(kLogError, "Error, couldn't send %lu OSC UDP packets to %s (invalid IP address?)\n",
                         static_cast<unsigned long>(entry->GetValue()), FormatIPAddressString(entry->GetKey()).Cstr());
    }
    failedSends_.Clear();
  }
  if (nowMicros >= nextExpiryCheckMicros_) {
    // Keys are collected first and removed afterwards, because removing entries would disturb the
    // iteration over the same table.
    Queue<UDPClientKey> silent;
    for (const auto* entry = clients_.GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
      const UDPClient& client = *entry->GetValue();
      // Only clients that say they expire are considered. The check runs at intervals, so a silent
      // client may outlive its limit by about one interval.
      if (client.ExpiresWhenSilent() && nowMicros > client.GetLastActivity() + kClientSilenceLimitMicros) {
        (void)silent.AppendItem(entry->GetKey());
      }
    }
    for (uint32_t i = 0; i < silent.GetNumItems(); ++i) (void)clients_.RemoveEntry(silent[i]);
    nextExpiryCheckMicros_ = nowMicros + kExpiryCheckIntervalMicros;
  }
  // After the due bundles, so their values go out in this pass as well.
  ApplyQueuedMessageValues();
}

uint32_t OSCUDPSession::CountQuilClients() const {
  uint32_t count = 0;
  for (const auto* entry = clients_.GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
    if ((entry->GetKey().portWord & kQuilClientKeyBit) != 0) ++count;
  }
  return count;
}

// Looks up a client and, if asked, creates it. The table owns the record through its reference, so
// the returned pointer is valid only until the entry is removed. Null means not found, limit
// reached or out of memory.
OSCUDPSession::UDPClient* OSCUDPSession::GetOrCreateClient(uint32_t address, uint16_t port, bool create, bool quil) {
  const UDPClientKey key = MakeClientKey(address, port, quil);
  if (clients_.GetNumItems() > 0) {
    // An existing client is returned before the limits are checked, so a full table still serves
    // those already in it.
    if (const UDPClientRef* found = clients_.GetValuePointer(key); found != nullptr) return found->GetItem();
  }
  if (!create) return nullptr;
  if (!quil) {
    // Mapped clients come only with the frame's mappings.
    if (CountMappedClients() >= maxMappedClients_) {
      (void)WriteLogLine(kLogError, "OSC/UDP:  mapping for %s:%u refused: %u mapped clients already\n",
                         FormatIPAddressString(address).Cstr(), unsigned{port}, unsigned{maxMappedClients_});
      return nullptr;
    }
    auto* mapped = NewObject<MappedUDPClient>(*this, address, port, runClock_());
    if (mapped == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return nullptr;
    }
    const UDPClientRef ref(mapped);
    // If the table cannot store it, the local reference is the last one and frees the record on
    // return.
    return clients_.PutValue(key, ref) == 0 ? mapped : nullptr;
  }
  if (CountQuilClients() >= maxQuilClients_) {
    (void)WriteLogLine(kLogWarning, "OSC/UDP:  subscription from %s:%u refused: %u subscribing clients already\n",
                       FormatIPAddressString(address).Cstr(), unsigned{port}, unsigned{maxQuilClients_});
    return nullptr;
  }
  auto* client = NewObject<QuilUDPClient>(*this, address, port, runClock_(), IControlPointValueSubscriber::GetGateway());
  if (client == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  const UDPClientRef ref(client);
  if (clients_.PutValue(key, ref) != 0) return nullptr;
  // With a client present, NextPulseTime must now include the expiry check.
  MarkPulseTimeStale();
  return client;
}

// Creates the client's record on its first subscription; the record, not the session, is
// registered with the gateway, so each peer collects its own values.
int32_t OSCUDPSession::SubscribeClient(const ControlPointAddressSetRef& addresses, uint32_t returnWord,
                                       uint16_t returnPort) {
  auto* client = dynamic_cast<QuilUDPClient*>(GetOrCreateClient(returnWord, returnPort, true, true));
  if (client == nullptr || !addresses) return -1;
  IControlPointValueUpdateGateway* gateway = client->IControlPointValueSubscriber::GetGateway();
  if (gateway == nullptr) return -1;
  return gateway->AddMixerSubscription(*addresses, client);
}

int32_t OSCUDPSession::UnsubscribeClient(const ControlPointAddressSetRef& addresses, uint32_t returnWord,
                                         uint16_t returnPort) {
  auto* client = dynamic_cast<QuilUDPClient*>(GetOrCreateClient(returnWord, returnPort, false, true));
  // An unknown client has nothing subscribed, so this is success, and no record is made just to
  // unsubscribe.
  if (client == nullptr) return 0;
  IControlPointValueUpdateGateway* gateway = client->IControlPointValueSubscriber::GetGateway();
  if (gateway == nullptr || !addresses) return -1;
  return gateway->RemoveMixerSubscription(*addresses, client);
}

// Dropping the record ends the subscriptions and discards values not yet sent to this client.
int32_t OSCUDPSession::UnsubscribeClientFromAll(uint32_t returnWord, uint16_t returnPort) {
  (void)clients_.RemoveEntry(MakeClientKey(returnWord, returnPort, true));  // none is fine
  return 0;
}

// Restarts the silence period that OnPulse measures. Only a subscribing record is touched, and an
// unknown peer does not get one.
void OSCUDPSession::NoteClientActivity(uint32_t returnWord, uint16_t returnPort) {
  if (clients_.GetNumItems() == 0) return;
  if (UDPClientRef* found = clients_.GetValuePointer(MakeClientKey(returnWord, returnPort, true)); found != nullptr) {
    (*found)->SetLastActivity(runClock_());
  }
}

// Says whether this peer should be told now that it has no subscription, and records the time if
// so. A subscribed peer never gets the notice, and others get it at most once per interval.
bool OSCUDPSession::TakeUnsubscribedNotice(uint32_t returnWord, uint16_t returnPort) {
  if (GetClientSubscriber(returnWord, returnPort) != nullptr) return false;
  const uint64_t now = runClock_();
  const UDPClientKey key = MakeClientKey(returnWord, returnPort, false);
  if (const uint64_t* last = noticeTimes_.GetValuePointer(key); last != nullptr) {
    // Returns without touching the stored time, so repeated requests do not postpone the next
    // notice.
    if (now < *last + kUnsubscribedNoticeIntervalMicros) return false;
  } else if (noticeTimes_.GetNumItems() >= kMaxNoticedPeers) {
    const UDPClientKey oldest = *noticeTimes_.GetFirstKey();  // the longest known: the table stays bounded
    (void)noticeTimes_.RemoveEntry(oldest);
  }
  (void)noticeTimes_.RemoveEntry(key);
  // Removing and adding again moves the peer to the end, which keeps the first key the oldest
  // notice and so the right one to evict.
  return noticeTimes_.PutValue(key, now) == 0;  // kept in the order told
}

// Null for a peer without a subscription; asking never creates a record.
IControlPointValueSubscriber* OSCUDPSession::GetClientSubscriber(uint32_t returnWord, uint16_t returnPort) {
  return dynamic_cast<QuilUDPClient*>(GetOrCreateClient(returnWord, returnPort, false, true));
}

// Creates the receive context if needed, so aliases can be set before any packet has arrived.
// ClearOSCAliases leaves a missing context missing, as it holds no aliases.
int32_t OSCUDPSession::SetOSCAlias(const String& from, const String& to) {
  OSCReceiveContext* context = GetOrCreateOSCReceiveContext();
  return context != nullptr ? SetOSCAddressAlias(*context, from, to) : -1;
}

void OSCUDPSession::ClearOSCAliases() {
  if (OSCReceiveContext* context = GetOSCReceiveContext(); context != nullptr) ClearOSCAddressAliases(*context);
}

// Marks the values of matching mapped clients for sending again. Address 0xFFFFFFFF matches every
// address and port 0 every port, so the two together reach all mapped clients, while a given
// address with port 0 reaches each mapped port on that device.
void OSCUDPSession::ResendControlValues(uint32_t address, uint16_t port) {
  // Only mapped clients hold control values to resend; subscribers are not affected.
  for (auto* e = clients_.GetFirstEntry(); e != nullptr; e = e->GetNextEntry()) {
    const UDPClientKey& key = e->GetKey();
    if ((key.portWord & kQuilClientKeyBit) != 0) continue;
    if ((address != 0xFFFFFFFFu && key.address != address) || (port != 0 && key.portWord != port)) continue;
    if (auto* client = dynamic_cast<MappedUDPClient*>(e->GetValue().GetItem()); client != nullptr) {
      const uint32_t count = client->MarkAllDirty();
      (void)WriteLogLine(kLogInfo, "Forced resend of %lu OSC control values to device at %s:%u\n",
                         static_cast<unsigned long>(count), FormatIPAddressString(key.address).Cstr(),
                         unsigned{client->GetPort()});
    }
  }
}

}  // namespace msgkit
