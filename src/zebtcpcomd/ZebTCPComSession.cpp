// ZebTCPComSession.cpp — one connection of the frame link hub: type, routing, type chord, pulses and failover.
#include "zebtcpcomd/ZebTCPComSession.h"

#include "msgkit/dataio/RS232DataIO.h"
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/TypeCodes.h"
#include "zebcpxd/ZebcpxdMain.h"
#include "zebtcpcomd/ZebTCPComIOGateway.h"
#include "zebtcpcomd/ZebTCPComSettings.h"

#include <cstring>

namespace msgkit {

namespace {

// Indexed directly by the type number, so the order must follow the client type values. A missing
// name would leave a null pointer that GetClientTypeName hands out.
const char* const kClientTypeNames[kNumClientTypes] = {
    "Deaf", "Sonavo", "Custom", "All-Hearing", "lnet", "upstream", "tkconfig",
    "stresstest", "cued", "ravozo", "tapxd", "multi", "tkd", "zarudoduvo"};

// Link command 13 (reset) to every card, sent to the upstream of a master hub.
const uint8_t kResetCommand[] = {0x1F, 0x7E, 0x30, 0x3F, 0x0D};
// Keep-alive of a serial link: class 0x31, device 59, command 5.
const uint8_t kSerialKeepAlive[] = {0x1F, 0x7E, 0x31, 0x3B, 0x05};
// Link command 18 (forced failover) to every card.
const uint8_t kForcedFailoverCommand[] = {0x1F, 0x7E, 0x30, 0x3F, 0x12};

}  // namespace

// Stores the payload and time pointers without copying, so both must outlive the item. The framed
// buffer is made only when GetSysexBuffer is first asked for it.
SysexLinkItem::SysexLinkItem(int32_t kind, uint32_t routingWord, const uint8_t* payload, uint32_t payloadBytes,
                             const uint64_t* receiveTime)
    : mmt(kind), what(routingWord), data(payload), numBytes(payloadBytes), timestamp(receiveTime) {}

// `data` points into the framed buffer, which the item's own reference keeps alive. With a null
// buffer only the routing word and the time are set.
SysexLinkItem::SysexLinkItem(const SysexBufferRef& framed, uint32_t routingWord, const uint64_t* receiveTime)
    : what(routingWord), timestamp(receiveTime), buffer(framed) {
  if (!framed) return;
  mmt = int32_t(framed->GetKind());
  data = framed->GetPayload();
  numBytes = framed->GetPayloadLength();
}

// Frames the payload on first demand and keeps the result, so one item passed to several sessions
// is copied and framed once. The reference returned is null when there is no payload, the kind is
// negative or no buffer could be had.
const SysexBufferRef& SysexLinkItem::GetSysexBuffer() {
  if (buffer || data == nullptr || mmt < 0) return buffer;
  SysexBufferRef made = NewSysexBuffer(numBytes, uint32_t(mmt));
  if (!made) return buffer;  // logged by the pool
  if (made->GetPayloadLength() < numBytes) return buffer;
  if (numBytes > 0) memcpy(made->GetPayload(), data, numBytes);
  made->FinishFraming();
  // Stored only once it is completely framed: a failed attempt leaves `buffer` null, and the next
  // receiver of the same item tries again.
  buffer = made;
  return buffer;
}

ZebTCPComSession::ZebTCPComSession(int32_t inTag, int32_t outTag) {
  route_.inTag = inTag;
  route_.outTag = outTag;
  // The route points into this very object, so a session must stay where it was built; a copied
  // route would still refer to this session's parser.
  route_.customParse = &customParse_;
  customParse_.SetNodeBudget(&GetCustomPrefixNodeBudget());
}

ZebTCPComSession::ZebTCPComSession(int32_t inTag, int32_t outTag, uint16_t lnetConnection, uint16_t lnetServer)
    : ZebTCPComSession(inTag, outTag) {
  // Set directly rather than through SetClientType, because no server is attached yet to carry the
  // change. OnAttachedToServer announces the type later.
  route_.clientType = kClientTypeLNet;
  route_.index1 = lnetConnection;
  lnetServerIndex_ = lnetServer;
}

ZebTCPComSession::~ZebTCPComSession() {
  // The link borrows its target as a plain pointer and may outlive the session. It is cleared only
  // while it still names this session, so another target set meanwhile is kept.
  if (failoverLink_ && failoverLink_->GetNotifyTarget() == this) failoverLink_->SetNotifyTarget(nullptr);
}

const char* ZebTCPComSession::GetClientTypeName(uint8_t type) {
  return type < kNumClientTypes ? kClientTypeNames[type] : "<Unknown>";
}

// Records the new type and tells the other sessions as a pair of old and new chord, from which an
// upstream session updates its counters. Repeating the current values sends nothing, so a
// declaration is not counted twice.
void ZebTCPComSession::SetClientType(uint8_t type, uint16_t index1, uint16_t index2) {
  if (type == route_.clientType && index1 == route_.index1 && index2 == index2_) return;
  TypeChordChange change;
  // Must be taken before the route is overwritten below; otherwise the old chord would equal the
  // new one and the counters would keep the former type.
  change.oldChord = ClientTypeChord(route_.clientType, route_.index1, index2_);
  change.newChord = ClientTypeChord(type, index1, index2);
  route_.clientType = type;
  route_.index1 = index1;
  index2_ = index2;
  route_.numHearingTypes = type == kClientTypeMulti ? HearingTypesOfChord(change.newChord, route_.hearingTypes) : 0;
  if (!IsAttachedToServer()) return;
  const MessageRef msg = ObtainMessageFromPool(kTypeChordChangedWhat);
  if (!msg) return;  // logged by the pool; the chord stays as it was
  SendToAllSessions(msg, &change, true);
}

void ZebTCPComSession::SetSerialLink(bool isSerial) {
  isSerialLink_ = isSerial;
  // NextPulseTime depends on this flag, so the time the server has already asked for no longer
  // holds.
  MarkPulseTimeStale();
}

void ZebTCPComSession::SetAnnounceVersion(bool announce) {
  announceVersion_ = announce;
  MarkPulseTimeStale();
}

int32_t ZebTCPComSession::OnAttachedToServer() {
  const int32_t result = AbstractReflectSession::OnAttachedToServer();
  handedOutDataIO_.ReleaseItem();  // the gateway holds it by now
  if (result != 0) return result;
  if (!isUpstream_) {
    // A session that starts typed (an LNet link) is counted like a later declaration,
    // so that its fall back to "Deaf" on detaching balances.
    if (route_.clientType != kClientTypeDeaf) {
      const MessageRef msg = ObtainMessageFromPool(kTypeChordChangedWhat);
      TypeChordChange change;
      change.oldChord = ClientTypeChord(kClientTypeDeaf, 0, 0);
      change.newChord = ClientTypeChord(route_.clientType, route_.index1, index2_);
      if (msg) SendToAllSessions(msg, &change, false);
    }
    return 0;
  }

  const AbstractMessageIOGatewayRef& gateway = GetGateway();
  if (gateway) {
    // A single upstream link is used directly, without a FailoverDataIO around it, so this cast
    // gives null then and no failover notices are set up.
    if (FailoverDataIO* link = dynamic_cast<FailoverDataIO*>(gateway->GetDataIO().GetItem()); link != nullptr) {
      link->SetNotifyTarget(this);
      // The session keeps its own reference so that it can still withdraw as notify target when
      // the gateway has let go of the link.
      failoverLink_ = FailoverDataIORef(link);
    }
    gateway->SetMaxTimeSlice(kUpstreamTimeSliceMicros);
  }

  // Clients attached before this session are counted now; later ones announce themselves.
  SessionTable::Iterator it = GetSessions();
  // An old chord of 0 means there is nothing to take away, so each session already present is
  // simply added. Sessions still "Deaf" here are counted in the same way, and their later change
  // then names that chord as the old one.
  for (AbstractReflectSessionRef* next = it.NextValue(); next != nullptr; next = it.NextValue()) {
    const ZebTCPComSession* other = dynamic_cast<const ZebTCPComSession*>(next->GetItem());
    if (other == nullptr || other == this) continue;
    (void)chordCounters_.Apply(0, ClientTypeChord(other->route_.clientType, other->route_.index1, other->index2_));
  }
  if (chordCounters_.GetTypeChord() != 0) (void)SendTypeChordFilter();

  if (!GetZebTCPComSettings().masterMode) return 0;
  (void)WriteLogLine(kLogInfo, "Sending kill message to any upstream daemons...\n");
  // The result of queueing the reset becomes the result of attaching, so a master hub that cannot
  // queue it reports failure.
  return SendSysexToPeer(kResetCommand, sizeof(kResetCommand));
}

void ZebTCPComSession::AboutToDetachFromServer() {
  // Has to come before the base class detaches: SetClientType tells the other sessions only while
  // this one is attached, and without that notice the upstream counters would keep the type of a
  // departed client.
  SetClientType(kClientTypeDeaf, 0, 0);
  // Its prefix nodes count against every client's shared total: give them back now.
  customParse_.Clear();
  if (failoverLink_) {
    if (failoverLink_->GetNotifyTarget() == this) failoverLink_->SetNotifyTarget(nullptr);
    failoverLink_.ReleaseItem();
  }
  AbstractReflectSession::AboutToDetachFromServer();
}

// Takes two kinds of call: with a Message it is a control notice, told apart by `what`; with a
// null Message `userData` is a link item to be routed to this session's peer. A Message of another
// kind is ignored.
void ZebTCPComSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg,
                                                  void* userData) {
  if (msg) {
    if (msg->what == kTypeChordChangedWhat) {
      // The upstream's own type is not one of its clients' types.
      if (isUpstream_ && &from != this && userData != nullptr) {
        // The cast relies on each sender of this Message passing a TypeChordChange, which lives on
        // the sender's stack and must not be kept after the call.
        ApplyTypeChordChange(*static_cast<const TypeChordChange*>(userData));
      }
    } else if (msg->what == kForcedFailoverWhat) {
      if (isUpstream_) ForceFailover();
    }
    return;
  }
  if (userData == nullptr) return;
  SysexLinkItem& item = *static_cast<SysexLinkItem*>(userData);
  // Noted before the routing test, so the time also advances for items this session does not want.
  if (item.timestamp != nullptr) lastItemTimestamp_ = *item.timestamp;
  bool priority = false;
  // Asked before GetSysexBuffer, so an item that no session wants is never framed.
  if (!WantsItem(item, route_.clientType, &priority)) return;
  const SysexBufferRef& buffer = item.GetSysexBuffer();
  if (buffer) (void)QueueSysexOnGateway(buffer, priority);  // a failed queueing only loses this item
}

void ZebTCPComSession::ApplyTypeChordChange(const TypeChordChange& change) {
  (void)chordCounters_.Apply(change.oldChord, change.newChord);
  (void)SendTypeChordFilter();
}

bool ZebTCPComSession::OnConnectionClosed() {
  // Still set only if the connection closed before OnAsyncConnectCompleted ran, which tells a
  // failed connect from the later loss of a working link.
  if (lnetConnectPending_) {
    lnetConnectPending_ = false;
    (void)WriteLogLine(kLogError, "LNet connection failed!\n");
  }
  // Every client must reconnect once the frame is gone: the program restarts the server.
  if (isUpstream_ && IsAttachedToServer()) EndServer();
  return AbstractReflectSession::OnConnectionClosed();
}

void ZebTCPComSession::OnAsyncConnectCompleted() { lnetConnectPending_ = false; }

AbstractMessageIOGateway* ZebTCPComSession::CreateDefaultGateway() {
  ZebTCPComIOGateway* gateway = NewObject<ZebTCPComIOGateway>();
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

DataIO* ZebTCPComSession::CreateDefaultDataIO(int32_t socket) {
  if (pendingDataIO_) {
    // Handed out once. Ours is kept until attaching, so the link lives until the
    // caller has taken its own reference.
    handedOutDataIO_ = pendingDataIO_;
    pendingDataIO_.ReleaseItem();
    return handedOutDataIO_.GetItem();
  }
  TCPSocketDataIO* io = NewObject<TCPSocketDataIO>(socket, false);
  if (io == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return io;
}

void ZebTCPComSession::MessageReceivedFromGateway(const MessageRef& message, void* userData) {
  HandleLinkMessage(message, static_cast<SysexLinkItem*>(userData));
}

// Gives the earlier of the keep-alive and announcement times, counting each only while its feature
// is on. With neither, the answer is NeverTime and the session asks for no pulse.
uint64_t ZebTCPComSession::NextPulseTime(uint64_t /*nowMicros*/, uint64_t /*previousResultMicros*/) {
  uint64_t next = isSerialLink_ ? nextKeepAliveTime_ : NeverTime;
  if (announceVersion_ && nextAnnounceTime_ < next) next = nextAnnounceTime_;
  return next;
}

void ZebTCPComSession::OnPulse(uint64_t nowMicros, uint64_t /*scheduledMicros*/) {
  if (isSerialLink_ && nowMicros >= nextKeepAliveTime_) {
    (void)SendSysexToPeer(kSerialKeepAlive, sizeof(kSerialKeepAlive));
    // Counted from now and not from the scheduled time, so a late pulse delays the next keep-alive
    // instead of causing several in a row.
    nextKeepAliveTime_ = nowMicros + kKeepAliveIntervalMicros;
  } else if (!isSerialLink_) {
    // On a link that is not serial the time is only moved on, so a later failover to a serial link
    // does not find one long overdue.
    nextKeepAliveTime_ = nowMicros + kKeepAliveIntervalMicros;
  }
  if (announceVersion_ && nowMicros >= nextAnnounceTime_) {
    // Sent lowest byte first, each cut to seven bits because sysex data bytes must stay below
    // 0x80. Version 0x01020304 goes out as 04 03 02 01.
    const uint32_t version = GetServerVersion();
    const uint8_t announcement[] = {0x1F,
                                    0x7E,
                                    0x30,
                                    0x3F,
                                    0x13,
                                    GetZebTCPComSettings().ownDeviceId,
                                    uint8_t(version & 0x7F),
                                    uint8_t(version >> 8 & 0x7F),
                                    uint8_t(version >> 16 & 0x7F),
                                    uint8_t(version >> 24 & 0x7F)};
    (void)SendSysexToPeer(announcement, sizeof(announcement));
    nextAnnounceTime_ = nowMicros + kAnnounceIntervalMicros;
  }
}

// Called from within FailOver, after the failed link is gone and the next one is current. That can
// be in the middle of a read or write, so the filter is only queued here as a Message.
void ZebTCPComSession::DataIOFailover(FailoverDataIO& io) {
  // A sysex half read from the old link must not be completed by bytes of the new one.
  if (ZebTCPComIOGateway* gateway = dynamic_cast<ZebTCPComIOGateway*>(GetGateway().GetItem()); gateway != nullptr) {
    gateway->DiscardPendingInput();
  }
  if (io.GetNumChildren() == 0) {
    (void)WriteLogLine(kLogCritical, "DataIO failover occurred, but there are no more redundant paths to send to!\n");
    return;
  }
  (void)WriteLogLine(kLogCritical, "DataIO failover occurred, sending type chord filter to new upstream DataIO!\n");
  (void)SendTypeChordFilter();
  // The links may be of different kinds, so the keep-alive is switched on or off to suit the one
  // now in use.
  isSerialLink_ = dynamic_cast<RS232DataIO*>(io.GetCurrentChild().GetItem()) != nullptr;
  MarkPulseTimeStale();
}

// Rotates the links when there is a spare one: from A, B, C the order becomes B, C, A, and A stays
// available as the last alternative. With one link or none to turn to, the command is passed
// upstream instead.
void ZebTCPComSession::ForceFailover() {
  const AbstractMessageIOGatewayRef& gateway = GetGateway();
  FailoverDataIO* link = gateway ? dynamic_cast<FailoverDataIO*>(gateway->GetDataIO().GetItem()) : nullptr;
  if (link != nullptr && link->GetNumChildren() > 1) {
    // FailOver drops the list's reference; this one keeps the link alive until it is appended
    // again.
    const DataIORef current = link->GetCurrentChild();
    (void)WriteLogLine(kLogCritical, "Forcing an immediate failover to the next redundant upstream connection!\n");
    // Notifies this session before the old link is back in the list, so with two links
    // DataIOFailover sees one child, not zero, and sends the filter to it.
    link->FailOver();
    (void)link->AddChild(current);  // logged by the queue; the link is then dropped
    return;
  }
  if (link != nullptr) {
    (void)WriteLogLine(kLogWarning,
                       "No redundant upstream connections available; forwarding the failover sysex upstream!\n");
  } else {
    (void)WriteLogLine(kLogWarning,
                       "Redundant upstream connections aren't enabled; forwarding the failover sysex upstream!\n");
  }
  (void)SendSysexToPeer(kForcedFailoverCommand, sizeof(kForcedFailoverCommand));
}

// Reduces the item to what the routing rules read. A null payload counts as zero bytes whatever
// `numBytes` says, and an item without a source session, such as a forwarded log line, has a null
// source route.
bool ZebTCPComSession::WantsItem(const SysexLinkItem& item, uint8_t type, bool* priority) const {
  FrameLinkRouteItem view;
  view.data = item.data;
  view.numBytes = item.data != nullptr ? item.numBytes : 0;
  view.what = item.what;
  view.ss = item.ss != nullptr ? &item.ss->route_ : nullptr;
  return FrameLinkRouting::WantsItem(view, route_, type, GetFrameLinkDaemonSettings(), priority);
}

// Works out the routing word once, from the receiving session's route, then offers the same item
// to the other hub sessions. Each decides for itself through WantsItem, and they share the framed
// buffer that the first taker causes to be made.
void ZebTCPComSession::PassThrough(SysexLinkItem& item) {
  const uint32_t numBytes = item.data != nullptr ? item.numBytes : 0;
  item.what = uint32_t(FrameLinkRouting::PrepareForPassThrough(item.data, numBytes, route_, GetSkewLoggingThreshold(),
                                                               FrameLinkRouting::SkewLocalTime()));
  // Set before the loop because the receivers' routing rules look at the source session's route.
  item.ss = this;
  if (!IsAttachedToServer()) return;
  SessionTable::Iterator it = GetSessions();
  for (AbstractReflectSessionRef* next = it.NextValue(); next != nullptr; next = it.NextValue()) {
    const AbstractReflectSessionRef held = *next;  // a receiver may end it meanwhile
    // Only hub sessions know what the item is.
    ZebTCPComSession* other = dynamic_cast<ZebTCPComSession*>(held.GetItem());
    // Leaving out this session keeps a sysex from being echoed to the peer it came from.
    if (other == nullptr || other == this) continue;
    other->MessageReceivedFromSession(*this, MessageRef(), &item);
  }
}

AbstractSysexIOGateway* ZebTCPComSession::GetSysexGateway() const {
  return dynamic_cast<AbstractSysexIOGateway*>(GetGateway().GetItem());
}

// Gate for relayed items: refuses them without a usable gateway, after a gateway error or once the
// session was dropped for its backlog. The limit is inclusive: with 1000 allowed and 990 queued, a
// 10-byte sysex is taken, while an 11-byte one ends the session.
int32_t ZebTCPComSession::QueueSysexOnGateway(const SysexBufferRef& buffer, bool priority) {
  AbstractSysexIOGateway* gateway = GetSysexGateway();
  if (gateway == nullptr || !buffer || gateway->IsInError() || droppedForOutputCap_) return -1;
  // Only this gateway type counts its queued bytes; others are passed through to QueueSysex
  // without a limit.
  if (const ZebTCPComIOGateway* own = dynamic_cast<const ZebTCPComIOGateway*>(gateway); own != nullptr) {
    const uint64_t wanted = own->GetQueuedSysexBytes() + buffer->GetFramedLength();
    if (wanted > GetMaxQueuedOutputBytes()) {
      // Marked first: the line below may come straight back here as a forwarded log item.
      droppedForOutputCap_ = true;
      (void)WriteLogLine(kLogError, "%s: %llu bytes of output would be queued, limit %llu; dropping session\n",
                         DescriptionText().Cstr(), static_cast<unsigned long long>(wanted),
                         static_cast<unsigned long long>(GetMaxQueuedOutputBytes()));
      EndSession();
      return -1;
    }
  }
  return gateway->QueueSysex(buffer, priority);
}

// Sends through the target's Message queue, marked with this session's outgoing tag. The bytes are
// the bare payload, since the gateway adds framing and checksum when it converts the Message.
int32_t ZebTCPComSession::SendSysexTo(ZebTCPComSession& target, const uint8_t* bytes, uint32_t length) {
  const MessageRef msg = ObtainMessageFromPool(uint32_t(route_.outTag));
  if (!msg) return -1;  // logged by the pool
  if (msg->AppendTypedData("sysex", bytes, length, kRawTypeCode) != 0) return -1;
  return target.AddOutgoingMessage(msg);
}

// Goes by way of the Message queue and not QueueSysexOnGateway, so the output limit checked there
// does not apply to these commands.
int32_t ZebTCPComSession::SendSysexToPeer(const uint8_t* bytes, uint32_t length) {
  const MessageRef msg = ObtainMessageFromPool(0);
  if (!msg) return -1;
  if (msg->AppendTypedData("sysex", bytes, length, kRawTypeCode) != 0) return -1;
  return AddOutgoingMessage(msg);
}

// Builds the whole filter from the current counters rather than sending a difference, so a link
// that has just taken over needs nothing that was sent on the old one.
int32_t ZebTCPComSession::SendTypeChordFilter() {
  uint8_t filter[8];
  TypeChordCounters::BuildTypeChordFilter(chordCounters_.GetTypeChord(), filter);
  return SendSysexToPeer(filter, sizeof(filter));
}

}  // namespace msgkit
