// LemurRebootDetectSession.h — notices Lemur controllers that restarted and has their project and OSC state sent again.
#pragma once

#include "cued/CueSession.h"
#include "cued/SendSupportFileSession.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Hashtable.h"

#include <cstdint>

namespace msgkit {

/// Where the detector listens, pings and probes; the defaults are the Lemur's own ports
/// (tests use free loopback ports).
struct LemurDetectPorts {
  uint16_t listenPort = 8001;       // bound on any address, shared
  uint32_t pingAddress = 0xFFFFFFFFu;  // broadcast
  uint16_t pingPort = 8001;
  uint16_t probePort = 8002;        // the Lemur's project-upload port
};

/// The answer of a Lemur that has just restarted: somewhere in `bytes` the OSC message
/// "/lemur" ",sii" begins, and after its address, type tags and string (each
/// zero-padded to a multiple of 4) the second int32 is 0.
[[nodiscard]] bool IsLemurRestartAnswer(const uint8_t* bytes, uint32_t length);

/// Watches the Lemur controllers the project session registers. Once a second (from five
/// seconds after the first is watched) it broadcasts the OSC ping "/lemur"; a watched
/// Lemur that answers as just restarted gets a probe (`SendSupportFileSession` sending an
/// empty project "(no project sent)" to its upload port), whose completed send tells the
/// project session the Lemur is back; when the probe's connection closes, the mixer daemon
/// is asked two seconds later ('ovtU' "ip" to the session holding "mixermonitor") to
/// resend every OSC value to it. Publishes the node "lemurreboot". Counted; loop thread
/// only.
class LemurRebootDetectSession : public CueSession {
 public:
  explicit LemurRebootDetectSession(const LemurDetectPorts& ports = LemurDetectPorts());

  [[nodiscard]] const char* TypeName() const override { return "Lemur Reboot Monitor"; }
  [[nodiscard]] int32_t OnAttachedToServer() override;
  /// Binds the listen port (shared) and enables broadcast; null refuses the session.
  [[nodiscard]] DataIO* CreateDefaultDataIO(int32_t socket) override;
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  [[nodiscard]] int32_t ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;
  [[nodiscard]] bool HasPendingOutput() const override { return false; }
  [[nodiscard]] int32_t WriteToGateway(uint32_t) override { return 0; }
  /// Notices of other sessions are dropped: nothing goes out but pings.
  [[nodiscard]] int32_t AddOutgoingMessage(const MessageRef&) override { return 0; }
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  /// The project session (un)registers the Lemur at `address`, with the session that
  /// sends it its project (may be null).
  void SetLemurWatched(uint32_t address, bool watch, const SendSupportFileSessionRef& sender);
  /// A probe's connection closed: the OSC resend request for `address` goes to the mixer
  /// daemon after `delayMicros`; the Lemur's answers are ignored until then.
  void ScheduleResendNotice(uint32_t address, uint64_t delayMicros);

  /// The port actually bound (the listen port, or the one chosen for port 0).
  [[nodiscard]] uint16_t GetBoundPort() const { return boundPort_; }

 private:
  void ProbeIfRestarted(const uint8_t* bytes, uint32_t length, uint32_t address, uint64_t nowMicros);
  void SendPing();
  void SendDueNotices(uint64_t nowMicros);
  [[nodiscard]] bool EarliestNotice(uint32_t* address, uint64_t* dueMicros) const;

  LemurDetectPorts ports_;
  uint16_t boundPort_ = 0;
  Hashtable<uint32_t, SendSupportFileSessionRef> sendSessions_;
  Hashtable<uint32_t, uint64_t> watchedLemurs_;
  Hashtable<uint32_t, uint64_t> pendingNotices_;
  uint64_t nextPingTimeMicros_ = NeverTime;
  uint32_t pingErrors_ = 0;
  ByteBufferRef receiveBuffer_;
};

using LemurRebootDetectSessionRef = Ref<LemurRebootDetectSession>;

}  // namespace msgkit
