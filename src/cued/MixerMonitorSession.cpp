// MixerMonitorSession.cpp — the cue server's one connection to the mixer daemon: control points out, recall notices, log lines and commands in.
#include "cued/MixerMonitorSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "cued/CueClientSession.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"

namespace msgkit {

namespace {

// Bridges the cue server and the mixer daemon over one TCP connection, while acting as the network
// transmitter of its own control-point gateway. Incoming Messages are sorted by type code: notices
// are recoded for all sessions, cue commands go to the project sessions, and the rest is offered
// to the gateway as replies. Outgoing value changes stay in the gateway until the session's own
// queue is empty, then pass through SendMessageToConnection into that queue. A lost connection
// sets a reconnect time, which NextPulseTime reports and OnPulse acts on, so the session and its
// subscriptions outlive the connection.
constexpr int32_t kMmMixerConnection = 0;
constexpr const char* kMmNodeMixerMonitor = "mixermonitor";

// From the mixer daemon.
constexpr uint32_t kMmPingReply = MakeTypeCode("!Pr5");
constexpr uint32_t kMmSubcuesRecalled = MakeTypeCode("ovr3");
constexpr uint32_t kMmCuesRecalled = MakeTypeCode("ovr4");
constexpr uint32_t kMmLogLines = MakeTypeCode("ovr5");
// The notices they become inside the cue server.
constexpr uint32_t kMmNoticePingReply = MakeTypeCode("CdIv");
constexpr uint32_t kMmNoticeSubcuesRecalled = MakeTypeCode("CdIq");
constexpr uint32_t kMmNoticeCuesRecalled = MakeTypeCode("CdIr");
constexpr uint32_t kMmNoticeLogLines = MakeTypeCode("CdIt");
// To the mixer daemon.
constexpr uint32_t kMmRecallNoticesOn = MakeTypeCode("ovt;");
constexpr uint32_t kMmLogLevelRequest = MakeTypeCode("ovt>");
constexpr uint32_t kMmStoreNode = MakeTypeCode("!Pc4");
constexpr uint32_t kMmResendOSCValues = MakeTypeCode("ovtU");
// Levels 1 to 4 of the mixer daemon's log come over as log lines.
constexpr int32_t kMmForwardedLogLevel = 4;

}  // namespace

MixerMonitorSession::MixerMonitorSession()
    : gateway_(nullptr, this, kMmMixerConnection, kMixerMonitorAddressesPerRequest) {
  SetGateway(&gateway_);
  // Reaches the mixer daemon when the connection comes up (and again after every reconnect).
  const SingleAddressSet systemConfig(ControlPointAddress(component::kSystem, component::kConfig));
  // Subscribing here, before a connection exists, is enough: the gateway holds the subscription,
  // and values arrive through ControlPointValueUpdated.
  if (gateway_.AddMixerSubscription(systemConfig, this) != 0) {
    (void)WriteLogLine(kLogError, "Mixer monitor: couldn't subscribe to the system configuration\n");
  }
}

// gateway_ is a member and so is destroyed before the CueSession base; clearing the base's pointer
// first keeps the base from holding a destroyed gateway.
MixerMonitorSession::~MixerMonitorSession() { SetGateway(nullptr); }

int32_t MixerMonitorSession::OnAttachedToServer() {
  if (CueSession::OnAttachedToServer() != 0) return -1;
  return StoreDataNode(kMmNodeMixerMonitor, SharedEmptyMessage(), true, true, false, false, nullptr);
}

void MixerMonitorSession::AboutToDetachFromServer() {
  // Subscribers are let go while this session is still attached, because SendMessageToConnection
  // refuses everything once it is not.
  gateway_.DetachAllSubscribers();
  CueSession::AboutToDetachFromServer();
}

void MixerMonitorSession::MessageReceivedFromSession(AbstractReflectSession&, const MessageRef& msg, void*) {
  if (msg && msg->what == kMmResendOSCValues) (void)AddOutgoingMessage(msg);  // -1: not connected, dropped
}

void MixerMonitorSession::MessageReceivedFromGateway(const MessageRef& msg, void*) {
  if (!msg) return;
  uint32_t notice = 0;
  switch (msg->what) {
    case kMmPingReply:
      notice = kMmNoticePingReply;
      break;
    case kMmSubcuesRecalled:
      notice = kMmNoticeSubcuesRecalled;
      break;
    case kMmCuesRecalled:
      notice = kMmNoticeCuesRecalled;
      break;
    case kMmLogLines:
      notice = kMmNoticeLogLines;
      break;
    default:
      break;
  }
  if (notice != 0) {
    // The received Message itself is recoded and passed on, so its fields reach the sessions
    // unchanged.
    msg->what = notice;
    SendToAllSessions(msg, nullptr, true);
    return;
  }
  if (IsCueCommandCode(msg->what)) {
    // The mixer daemon forwards commands in project paths already: no rewriting.
    SendToProjectSessions(msg);
    return;
  }
  (void)gateway_.NetworkMessageReceived(msg, kMmMixerConnection);  // -1: not a mixer reply, dropped
}

bool MixerMonitorSession::OnConnectionClosed() {
  // The gateway has to learn of the loss here, as the session object stays and
  // OnAsyncConnectCompleted will report the same connection index as connected again.
  gateway_.NetworkDisconnected(kMmMixerConnection);
  ScheduleReconnect();
  return false;
}

void MixerMonitorSession::ScheduleReconnect() {
  // A loss at 10,000,000 microseconds gives a next try at 12,000,000. Calling this again simply
  // moves the one pending time.
  reconnectTimeMicros_ = CurrentRunTimeMicros() + kMixerReconnectDelayMicros;
  MarkPulseTimeStale();
}

void MixerMonitorSession::OnAsyncConnectCompleted() {
  wasConnected_ = true;
  CueSession::OnAsyncConnectCompleted();
  // Runs on the first connect and on each reconnect; the requests below are likewise sent anew
  // each time, since they are queued per connection.
  gateway_.NetworkConnected(kMmMixerConnection);
  const MessageRef recallNotices = ObtainMessageFromPool(kMmRecallNoticesOn);
  if (recallNotices) (void)AddOutgoingMessage(recallNotices);
  const MessageRef logLevel = ObtainMessageFromPool(kMmLogLevelRequest);
  if (logLevel && logLevel->AppendInt32("loglevel", kMmForwardedLogLevel) == 0) (void)AddOutgoingMessage(logLevel);
  // The node by which the mixer daemon finds this connection among its clients.
  const MessageRef storeNode = ObtainMessageFromPool(kMmStoreNode);
  const MessageRef empty = ObtainMessageFromPool(0);
  if (storeNode && empty && storeNode->AppendMessage(kMmNodeMixerMonitor, empty) == 0) (void)AddOutgoingMessage(storeNode);
  (void)WriteLogLine(kLogInfo, "cued's mixerd session is now connected to mixerd.\n");
}

bool MixerMonitorSession::HasPendingOutput() const {
  // Changes held in the gateway must count as output too, or a session with an empty queue would
  // not ask for the write that generates them.
  return CueSession::HasPendingOutput() || gateway_.HasPendingData();
}

int32_t MixerMonitorSession::WriteToGateway(uint32_t maxBytes) {
  // Asks the base class, not this class's own HasPendingOutput: that one is also true for the held
  // changes and would block their generation.
  if (!CueSession::HasPendingOutput() && gateway_.HasPendingData()) gateway_.GeneratePendingData();
  return CueSession::WriteToGateway(maxBytes);
}

void MixerMonitorSession::BeginReceiveBatch() {
  CueSession::BeginReceiveBatch();
  gateway_.BeginIncomingBatch(kMmMixerConnection);
}

void MixerMonitorSession::EndReceiveBatch() {
  // The reverse order of BeginReceiveBatch, so the gateway's batch lies wholly inside the
  // session's.
  gateway_.EndIncomingBatch(kMmMixerConnection);
  CueSession::EndReceiveBatch();
}

uint64_t MixerMonitorSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  const uint64_t base = CueSession::NextPulseTime(nowMicros, previousResultMicros);
  // NeverTime means no try is pending, and the base class's time then stands. Otherwise the
  // earlier of the two wins.
  return reconnectTimeMicros_ < base ? reconnectTimeMicros_ : base;
}

void MixerMonitorSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  CueSession::OnPulse(nowMicros, scheduledMicros);
  // Pulses also come for the base class's reasons, so one that arrives before the reconnect time
  // must not start a connection.
  if (reconnectTimeMicros_ == NeverTime || nowMicros < reconnectTimeMicros_) return;
  if (wasConnected_) (void)WriteLogLine(kLogError, "cued's mixerd session is attempting reconnect to mixerd...\n");
  // Cleared before the attempt so that later pulses don't start a second one; a refusal sets a
  // fresh time below.
  reconnectTimeMicros_ = NeverTime;
  MarkPulseTimeStale();
  if (ConnectAgain() != 0) {
    (void)WriteLogLine(kLogInfo, "%s: Couldn't reconnect!\n", DescriptionText().Cstr());
    ScheduleReconnect();
  }
}

int32_t MixerMonitorSession::SendMessageToConnection(const MessageRef& message, int32_t) {
  if (!IsAttachedToServer()) return -1;
  return AddOutgoingMessage(message);
}

// Ready means the session's own queue is empty. Changes still held in the gateway don't count as
// busy, since they are what is waiting to be sent.
bool MixerMonitorSession::IsReadyForOutput(int32_t) { return !CueSession::HasPendingOutput(); }

void MixerMonitorSession::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address.GetComponent(0) != component::kSystem || address.GetComponent(1) != component::kConfig) return;
  // A value of another type clears the stored configuration instead of leaving the previous one in
  // place.
  latestConfig_ = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
}

}  // namespace msgkit
