// OSCTCPSession.cpp — the length-prefixed OSC stream: reading, writing, coalesced subscription replies.
#include "ravozo/OSCTCPSession.h"

#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "osc/OSCStrings.h"
#include "zebcpxd/SharedAllowedClientTable.h"

#include <cstdlib>

namespace msgkit {

// Carries OSC packets over a byte stream that may deliver or accept any fraction of a packet per
// call. ReadFromGateway gathers a prefix and then a body in the in* members and hands each
// complete packet to ProcessOSCPacket. QueuePacket counts replies into queuedBytes_, and
// WriteToGateway drains them through the out* members. ControlPointValueUpdated parks subscribed
// values in pending_, which WriteToGateway turns into packets when the queue is empty. Once
// outputCapExceeded_ is set, reading, writing and queueing return -1.
OSCTCPSession::OSCTCPSession() { sessionId_ = uint32_t(strtoul(SessionIdText(), nullptr, 10)); }

OSCTCPSession::~OSCTCPSession() {
  inPacket_ = OSCPacketBufferRef();
  pending_.Clear();
}

// Values in pending_ count as output even though no packet exists for them yet; WriteToGateway
// builds those packets.
bool OSCTCPSession::HasPendingOutput() const { return pending_.GetNumItems() > 0 || OSCSession::HasPendingOutput(); }

int32_t OSCTCPSession::QueuePacket(const OSCPacketBufferRef& packet) {
  if (!packet || outputCapExceeded_) return -1;
  // The prefix is counted too: a 100-byte packet adds 104 here, and WriteToGateway takes off the
  // same 104 when it removes the packet.
  const uint64_t bytes = uint64_t(packet->GetByteCount()) + 4;
  if (queuedBytes_ + bytes > maxQueuedBytes_) {
    // Set before EndSession, so later calls to read, write or queue stop at their first check. A
    // total exactly at the limit is still accepted.
    outputCapExceeded_ = true;
    (void)WriteLogLine(kLogError, "OSC/TCP:  %s has %llu bytes of output waiting (limit %llu), aborting session\n",
                       DescriptionText().Cstr(), static_cast<unsigned long long>(queuedBytes_),
                       static_cast<unsigned long long>(maxQueuedBytes_));
    EndSession();
    return -1;
  }
  if (OSCSession::QueuePacket(packet) != 0) return -1;
  // Added only after the base class took the packet; otherwise the total would keep bytes that no
  // later removal subtracts.
  queuedBytes_ += bytes;
  return 0;
}

// Resumes wherever the last call stopped, since the progress counters are members. With a prefix
// of 00 00 00 10 the length is 16; if 10 body bytes arrive now, the next call asks for the
// remaining 6.
int32_t OSCTCPSession::ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) {
  (void)receiver;
  const int32_t socket = SocketDescriptor();
  if (socket < 0 || outputCapExceeded_) return -1;
  const uint32_t budget = maxBytes < uint32_t(kOSCPacketBufferSize) ? maxBytes : uint32_t(kOSCPacketBufferSize);
  uint32_t read = 0;
  bool first = true;
  while (read < budget) {
    if (!first && TimeSliceExpired()) break;
    first = false;
    if (inPrefixReceived_ < 4) {
      const int32_t got = ReceiveSocketData(socket, inPrefix_ + inPrefixReceived_, 4 - inPrefixReceived_, false);
      if (got < 0) return -1;
      if (got == 0) break;
      inPrefixReceived_ += uint32_t(got);
      read += uint32_t(got);
      // A partial prefix goes round again, so the length is decoded only from all four bytes.
      if (inPrefixReceived_ < 4) continue;
      inLength_ = ReadOSCInt32(inPrefix_);
      // Checked before allocating, so the peer cannot choose the buffer size. The length is
      // unsigned, so a prefix of FF FF FF FF is a huge value and is refused here too.
      if (inLength_ > uint32_t(kOSCPacketBufferSize)) {
        (void)WriteLogLine(kLogError, "OSC/TCP:  Input packet size is too large (%lu > %lu), aborting session\n",
                           static_cast<unsigned long>(inLength_), static_cast<unsigned long>(kOSCPacketBufferSize));
        return -1;
      }
      inPacket_ = AllocateOSCPacketBuffer(int32_t(inLength_), sessionId_, 0);
      if (!inPacket_) {
        (void)WriteLogLine(kLogCritical, "OSC/TCP:  Input packet allocation failed, aborting session\n");
        return -1;
      }
      inBodyReceived_ = 0;
    }
    // A complete prefix implies a buffer. After a failed allocation the prefix count stays at 4,
    // so another call would end here rather than write through a null reference.
    if (!inPacket_) {
      (void)WriteLogLine(kLogCritical, "OSC/TCP:  Input state inconsistent, aborting session.\n");
      return -1;
    }
    // Also rejects a zero length: 0 received is already >= 0 expected, so an empty packet ends in
    // -1.
    if (inBodyReceived_ >= inLength_) {
      (void)WriteLogLine(kLogCritical, "OSC/TCP:  Input packet size inconsistency!  %lu vs %lu\n",
                         static_cast<unsigned long>(inLength_), static_cast<unsigned long>(inBodyReceived_));
      return -1;
    }
    const int32_t got =
        ReceiveSocketData(socket, inPacket_->GetData() + inBodyReceived_, inLength_ - inBodyReceived_, false);
    if (got < 0) return -1;
    if (got == 0) break;
    inBodyReceived_ += uint32_t(got);
    read += uint32_t(got);
    if (inBodyReceived_ == inLength_) {
      // The local reference keeps the packet alive while the input state is reset for the next
      // prefix, all before the packet's handlers run.
      const OSCPacketBufferRef packet = inPacket_;
      inPacket_ = OSCPacketBufferRef();
      inPrefixReceived_ = 0;
      inBodyReceived_ = 0;
      ProcessOSCPacket(*this, packet);
      if (outputCapExceeded_) return -1;  // ended: nothing more is read or run
    }
  }
  return int32_t(read);
}

// Sends the head packet in as many calls as the socket needs; it leaves the queue only when its
// last byte is accepted. The byte limit is tested between packets, so the result can exceed
// maxBytes.
int32_t OSCTCPSession::WriteToGateway(uint32_t maxBytes) {
  const int32_t socket = SocketDescriptor();
  if (socket < 0 || outputCapExceeded_) return -1;
  Queue<OSCPacketBufferRef>& queue = GetOutgoingPackets();
  // Waiting until the queue is empty lets replies go first and gives later updates time to replace
  // older values of the same address.
  if (queue.IsEmpty() && pending_.GetNumItems() > 0) {
    const TableAddressSet<ControlPointValue> addresses(&pending_);
    const TableValueSet<ControlPointAddress> values(&pending_);
    if (SendBudgetedGotReply("", addresses, values, 0, 0) != 0) {
      (void)WriteLogLine(kLogError, "OSCTCPSession:  Error sending subscription results to OSC client!\n");
    }
    // Cleared even when sending failed, so those values are not tried again.
    pending_.Clear();
  }
  uint32_t written = 0;
  bool first = true;
  while (!queue.IsEmpty() && written < maxBytes) {
    if (!first && TimeSliceExpired()) break;
    first = false;
    const OSCPacketBufferRef& head = queue.Head();
    const uint32_t length = uint32_t(head->GetByteCount());
    while (outPrefixSent_ < 4) {
      // Encoded once per packet; a prefix cut short continues from the bytes already in
      // outPrefix_.
      if (outPrefixSent_ == 0) WriteOSCInt32(outPrefix_, length);
      const int32_t sent = SendSocketData(socket, outPrefix_ + outPrefixSent_, 4 - outPrefixSent_, false);
      if (sent < 0) return -1;
      if (sent == 0) return int32_t(written);
      outPrefixSent_ += uint32_t(sent);
      written += uint32_t(sent);
    }
    if (outBodySent_ >= length && length > 0) {
      (void)WriteLogLine(kLogCritical, "OSC/TCP:  Output packet size inconsistency!  %lu vs %lu\n",
                         static_cast<unsigned long>(length), static_cast<unsigned long>(outBodySent_));
      return -1;
    }
    if (length > 0) {
      const int32_t sent = SendSocketData(socket, head->GetData() + outBodySent_, length - outBodySent_, false);
      if (sent < 0) return -1;
      if (sent == 0) return int32_t(written);
      outBodySent_ += uint32_t(sent);
      written += uint32_t(sent);
    }
    if (outBodySent_ == length) {
      // Mirrors the sum made in QueuePacket, then both send counters return to zero so the next
      // head starts with its own prefix.
      queuedBytes_ -= uint64_t(length) + 4;
      (void)queue.RemoveFirstItem();
      outPrefixSent_ = 0;
      outBodySent_ = 0;
    }
  }
  return int32_t(written);
}

// A connection has exactly one client, so the return word and port are ignored and the session
// itself is the subscriber.
int32_t OSCTCPSession::SubscribeClient(const ControlPointAddressSetRef& addresses, uint32_t, uint16_t) {
  IControlPointValueUpdateGateway* gateway = IControlPointValueSubscriber::GetGateway();
  if (gateway == nullptr || !addresses) return -1;
  return gateway->AddMixerSubscription(*addresses, this);
}

int32_t OSCTCPSession::UnsubscribeClient(const ControlPointAddressSetRef& addresses, uint32_t, uint16_t) {
  IControlPointValueUpdateGateway* gateway = IControlPointValueSubscriber::GetGateway();
  if (gateway == nullptr || !addresses) return -1;
  return gateway->RemoveMixerSubscription(*addresses, this);
}

int32_t OSCTCPSession::UnsubscribeClientFromAll(uint32_t, uint16_t) {
  IControlPointValueUpdateGateway* gateway = IControlPointValueSubscriber::GetGateway();
  if (gateway == nullptr) return -1;
  return gateway->RemoveAllMixerSubscriptions(this);
}

void OSCTCPSession::NoteClientActivity(uint32_t, uint16_t) {}

IControlPointValueSubscriber* OSCTCPSession::GetClientSubscriber(uint32_t, uint16_t) { return this; }

void OSCTCPSession::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (pending_.PutValue(address, value) != 0) return;  // logged by the table
  // The value is stored even when detached; only the request for a write pass depends on a server.
  if (IsAttachedToServer()) RequestIOCheck();
}

OSCTCPSessionFactory::OSCTCPSessionFactory(const String& allowedClientsArea)
    : allowedClientsArea_(allowedClientsArea) {}

AbstractReflectSession* OSCTCPSessionFactory::CreateSession(const String& clientAddressText) {
  (void)clientAddressText;  // peers were screened by IsClientAllowed
  auto* session = NewObject<OSCTCPSession>();
  if (session == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return session;
}

// Without a table name the base class decides; with one, the table lookup also receives the
// process-wide admission result.
bool OSCTCPSessionFactory::IsClientAllowed(uint32_t ip) const {
  if (allowedClientsArea_.Length() == 0) return ReflectSessionFactory::IsClientAllowed(ip);
  return IsConnectionAllowed(allowedClientsArea_.Cstr(), ip, true, IsClientAdmitted(ip));
}

}  // namespace msgkit
