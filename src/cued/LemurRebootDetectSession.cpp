// LemurRebootDetectSession.cpp — notices Lemur controllers that restarted and has their project and OSC state sent again.
#include "cued/LemurRebootDetectSession.h"

#include "cued/CueSocketOnlyGateway.h"
#include "msgkit/dataio/UDPSocketDataIO.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/TypeCodes.h"

#include <cstring>

namespace msgkit {

namespace {

constexpr const char* kLrNode = "lemurreboot";
constexpr const char* kLrMixerMonitorNode = "mixermonitor";
constexpr uint32_t kLrResendOSCValues = MakeTypeCode("ovtU");
constexpr uint32_t kLrMaxDatagramBytes = 2048;
constexpr uint64_t kLrPingIntervalMicros = 1'000'000;
constexpr uint64_t kLrFirstPingDelayMicros = 5'000'000;
// A newly watched Lemur's answers count only after this long.
constexpr uint64_t kLrAnswerGraceMicros = 1'000'000;
// The first nine failures are logged one by one, the tenth logs the suppression line, and later
// ones are silent.
constexpr uint32_t kLrLoggedPingErrors = 10;
// Six characters and two zeros: OSC ends a string with at least one zero and pads it to a multiple
// of 4.
constexpr uint8_t kLrPing[8] = {'/', 'l', 'e', 'm', 'u', 'r', 0, 0};
// Stops before the zeros that end the type tags, so `IsLemurRestartAnswer` still has to check
// them.
constexpr uint8_t kLrAnswerStart[12] = {'/', 'l', 'e', 'm', 'u', 'r', 0, 0, ',', 's', 'i', 'i'};
constexpr const char* kLrProbeTitle = "(no project sent)";

// The first byte after the zero-padded string at `at` (its padding counted from `base`);
// null when the string or its padding runs past `end` or the padding is not all zeros.
const uint8_t* AfterPaddedString(const uint8_t* base, const uint8_t* at, const uint8_t* end) {
  // `at` may equal `end`: the search then covers no bytes and the result is null.
  const uint8_t* zero = static_cast<const uint8_t*>(memchr(at, 0, static_cast<size_t>(end - at)));
  if (zero == nullptr) return nullptr;
  // The +1 always makes room for the terminator: a zero at offset 6 gives 8, and a zero at offset
  // 12 gives 16, because a string that fills its last group is followed by four zeros.
  const uint8_t* next = base + (((zero - base) / 4) + 1) * 4;
  if (next > end) return nullptr;
  for (const uint8_t* p = zero; p < next; ++p) {
    if (*p != 0) return nullptr;
  }
  return next;
}

}  // namespace

// Smallest match, with an empty string argument: address 0-7, tags 8-15, string 16-19, int32s at
// 20-23 and 24-27, so 28 bytes are needed from where the address starts.
bool IsLemurRestartAnswer(const uint8_t* bytes, uint32_t length) {
  if (bytes == nullptr || length < sizeof(kLrAnswerStart)) return false;
  const uint8_t* end = bytes + length;
  // The message may start at any offset, for example inside an OSC bundle. Padding is therefore
  // counted from the match and not from the start of the datagram.
  const void* found = memmem(bytes, length, kLrAnswerStart, sizeof(kLrAnswerStart));
  if (found == nullptr) return false;
  const uint8_t* start = static_cast<const uint8_t*>(found);
  const uint8_t* p = start;
  // Steps over address, type tags and string in turn; a malformed field makes `p` null and ends
  // the loop.
  for (int field = 0; field < 3 && p != nullptr; ++field) p = AfterPaddedString(start, p, end);
  if (p == nullptr || end - p < 8) return false;
  return p[4] == 0 && p[5] == 0 && p[6] == 0 && p[7] == 0;  // the second int32 (big-endian)
}

LemurRebootDetectSession::LemurRebootDetectSession(const LemurDetectPorts& ports)
    : ports_(ports), sendSessions_(7), watchedLemurs_(7), pendingNotices_(7) {
  receiveBuffer_ = ObtainByteBufferFromPool(kLrMaxDatagramBytes);
}

int32_t LemurRebootDetectSession::OnAttachedToServer() {
  if (CueSession::OnAttachedToServer() != 0) return -1;
  return StoreDataNode(kLrNode, SharedEmptyMessage(), true, true, false, false, nullptr);
}

DataIO* LemurRebootDetectSession::CreateDefaultDataIO(int32_t socket) {
  // Broadcast has to be enabled explicitly, or the system refuses sends to the default ping
  // address.
  if (BindDatagramSocket(socket, ports_.listenPort, &boundPort_, 0, true) != 0 ||
      SetUDPBroadcastEnabled(socket, true) != 0) {
    return nullptr;
  }
  UDPSocketDataIO* dataIO = NewObject<UDPSocketDataIO>(socket, false);
  if (dataIO == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return dataIO;
}

// Datagrams do not pass through this gateway: `ReadFromGateway` and `SendPing` use the socket
// directly.
AbstractMessageIOGateway* LemurRebootDetectSession::CreateDefaultGateway() {
  CueSocketOnlyGateway* gateway = NewObject<CueSocketOnlyGateway>();
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

int32_t LemurRebootDetectSession::ReadFromGateway(AbstractGatewayMessageReceiver&, uint32_t maxBytes) {
  const int32_t socket = SocketDescriptor();
  if (socket < 0) return -1;
  if (!receiveBuffer_) return 0;
  return DrainUDPData(socket, receiveBuffer_->GetBuffer(), receiveBuffer_->GetNumBytes(), maxBytes,
                      [this](const uint8_t* bytes, uint32_t length, uint32_t address, uint16_t) {
                        ProbeIfRestarted(bytes, length, address, CurrentRunTimeMicros());
                      });
}

// Drops a finished sender first, then applies the cheap table checks, and parses the datagram only
// for a watched Lemur that is outside its quiet time and has no open sender.
void LemurRebootDetectSession::ProbeIfRestarted(const uint8_t* bytes, uint32_t length, uint32_t address,
                                                uint64_t nowMicros) {
  const SendSupportFileSessionRef* sender = sendSessions_.GetValuePointer(address);
  if (sender != nullptr && (!*sender || (*sender)->IsConnectionClosed())) {
    (void)sendSessions_.RemoveEntry(address);
    // The pointer led into the table entry just removed; null also lets the checks below treat
    // this Lemur as having no sender.
    sender = nullptr;
  }
  const uint64_t* quietUntil = watchedLemurs_.GetValuePointer(address);
  // The quiet time includes its last microsecond: a Lemur watched at 10 s is heard only after 11
  // s.
  if (quietUntil == nullptr || sender != nullptr || nowMicros <= *quietUntil) return;
  if (!IsLemurRestartAnswer(bytes, length)) return;
  SendSupportFileSessionRef probe(NewObject<SendSupportFileSession>(String(kLrProbeTitle), kSupportFileProtocolLemur,
                                                                    address, ports_.probePort, ByteBufferRef(), 0, 0,
                                                                    true));
  if (!probe) return;  // probed again on its next answer
  // The probe is recorded only once its connect session is accepted, so a refused one does not
  // block the next attempt.
  if (AddNewConnectSession(AbstractReflectSessionRef(probe.GetItem()), address, ports_.probePort) != 0) return;
  (void)sendSessions_.PutValue(address, probe);  // out of memory: the next answer may probe again
}

// The earliest of the inherited time, the next ping and the first due notice. Code that changes
// either of the last two must call `MarkPulseTimeStale` so that this is asked again.
uint64_t LemurRebootDetectSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  uint64_t next = CueSession::NextPulseTime(nowMicros, previousResultMicros);
  if (nextPingTimeMicros_ < next) next = nextPingTimeMicros_;
  uint32_t address = 0;
  uint64_t due = NeverTime;
  if (EarliestNotice(&address, &due) && due < next) next = due;
  return next;
}

void LemurRebootDetectSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  CueSession::OnPulse(nowMicros, scheduledMicros);
  if (nextPingTimeMicros_ != NeverTime && nowMicros >= nextPingTimeMicros_) {
    // Counted from now, not from the missed time, so a late pulse causes no burst: due at 5 s but
    // run at 7.3 s, it sends one ping and sets the next for 8.3 s.
    nextPingTimeMicros_ = nowMicros + kLrPingIntervalMicros;
    SendPing();
  }
  SendDueNotices(nowMicros);
  MarkPulseTimeStale();
}

void LemurRebootDetectSession::SendPing() {
  const int32_t socket = SocketDescriptor();
  const int32_t sent =
      socket >= 0 ? SendUDPData(socket, kLrPing, sizeof(kLrPing), false, ports_.pingAddress, ports_.pingPort) : -1;
  // A missing socket and a short send both count as errors.
  if (sent == static_cast<int32_t>(sizeof(kLrPing))) return;
  ++pingErrors_;
  if (pingErrors_ < kLrLoggedPingErrors) {
    (void)WriteLogLine(kLogError, "Error sending Lemur ping packet\n");
  } else if (pingErrors_ == kLrLoggedPingErrors) {
    (void)WriteLogLine(kLogError, "Too many Lemur ping packet errors, I'll be suppressing them from now on.\n");
  }
}

// Scans the whole table. `*dueMicros` is read only after it has been set here, and both outputs
// stay untouched when the result is false.
bool LemurRebootDetectSession::EarliestNotice(uint32_t* address, uint64_t* dueMicros) const {
  bool found = false;
  Hashtable<uint32_t, uint64_t>::Iterator it = pendingNotices_.MakeIterator();
  const uint32_t* key;
  while ((key = it.NextKey()) != nullptr) {
    const uint64_t due = *pendingNotices_.GetValuePointer(*key);
    if (!found || due < *dueMicros) {
      *address = *key;
      *dueMicros = due;
      found = true;
    }
  }
  return found;
}

void LemurRebootDetectSession::SendDueNotices(uint64_t nowMicros) {
  uint32_t address = 0;
  uint64_t due = 0;
  // Earliest first, so the loop can stop at the first notice not yet due. Each entry is removed
  // before its message is built, which ends the loop even when memory runs out.
  while (EarliestNotice(&address, &due) && due <= nowMicros) {
    (void)pendingNotices_.RemoveEntry(address);
    MessageRef notice = ObtainMessageFromPool(kLrResendOSCValues);
    // The cast keeps the bits: 0xC0A80105 travels as -1062731515, and the receiver has to cast it
    // back to unsigned.
    if (!notice || notice->AppendInt32("ip", static_cast<int32_t>(address)) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      continue;
    }
    (void)SendToSessionsMatchingPath(notice, kLrMixerMonitorNode, ConstQueryFilterRef(), false);
  }
}

void LemurRebootDetectSession::SetLemurWatched(uint32_t address, bool watch, const SendSupportFileSessionRef& sender) {
  const uint64_t now = CurrentRunTimeMicros();
  if (watch) {
    // Must be read before the insert: only the step from no Lemur to one starts the ping timer.
    // Later ones share the running broadcast, and registering a known address again just renews
    // its grace time.
    const bool wasEmpty = watchedLemurs_.IsEmpty();
    if (watchedLemurs_.PutValue(address, now + kLrAnswerGraceMicros) != 0 || !wasEmpty) return;
    if (sender) (void)sendSessions_.PutValue(address, sender);  // out of memory: only the grace time protects it
    nextPingTimeMicros_ = now + kLrFirstPingDelayMicros;
    MarkPulseTimeStale();
    return;
  }
  // Removing the last Lemur stops the pings; an unknown address changes nothing. Notices already
  // pending still go out.
  if (watchedLemurs_.RemoveEntry(address) == 0 && watchedLemurs_.IsEmpty()) {
    nextPingTimeMicros_ = NeverTime;
    MarkPulseTimeStale();
  }
}

// One notice per address: a second call before the first is due moves it to the new time.
void LemurRebootDetectSession::ScheduleResendNotice(uint32_t address, uint64_t delayMicros) {
  const uint64_t due = CurrentRunTimeMicros() + delayMicros;
  (void)pendingNotices_.PutValue(address, due);  // out of memory: that Lemur gets no resend
  uint64_t* quietUntil = watchedLemurs_.GetValuePointer(address);
  // The closed probe no longer holds back a new one in `ProbeIfRestarted`, so the quiet time takes
  // over: closed at 20 s with a delay of 2 s, answers are ignored through 22 s.
  if (quietUntil != nullptr) *quietUntil = due;
  MarkPulseTimeStale();
}

}  // namespace msgkit
