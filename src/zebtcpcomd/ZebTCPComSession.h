// ZebTCPComSession.h — one connection of the frame link hub: a client, the upstream link, an LNet link or the UDP port.
#pragma once

#include "msgkit/reflector/AbstractReflectSession.h"
#include "msgkit/util/Hashtable.h"
#include "support/FrameLinkRouting.h"
#include "support/SysexBuffer.h"
#include "zebtcpcomd/FailoverDataIO.h"

#include <cstdint>

namespace msgkit {

class AbstractSysexIOGateway;
class ZebTCPComSession;

/// Routing words of a `SysexLinkItem` as the gateway sets them.
constexpr uint32_t kLinkItemPassThrough = 0;
constexpr uint32_t kLinkItemCommand = 1;
constexpr uint32_t kLinkItemTimeCode = 4;
constexpr uint32_t kLinkItemQuarterFrame = 0x80000000u;  // + the quarter-frame data byte

/// What codes of the Messages the sessions pass to each other.
constexpr uint32_t kTypeChordChangedWhat = 6666;  // user data: a TypeChordChange
constexpr uint32_t kForcedFailoverWhat = 6667;

/// Deepest nesting of sysex embedded in link commands 6 and 7.
constexpr int32_t kMaxInjectDepth = 64;

/// One session's client type changed from one chord to another.
struct TypeChordChange {
  uint16_t oldChord = 0;
  uint16_t newChord = 0;
};

/// One sysex on its way through the hub: what the gateway parsed, or what a session
/// passes on. A plain record handed by pointer as user data; never kept beyond the call.
/// `data` is borrowed from the gateway or from `buffer`.
struct SysexLinkItem {
  int32_t mmt = 0;       // sysex kind (0 checksummed, 1 full frame, 2 quarter frame, 3 raw, 4 plain)
  uint32_t what = 0;     // routing word; the route tag once passed through
  const uint8_t* data = nullptr;  // payload without the leading F0
  uint32_t numBytes = 0;
  const uint64_t* timestamp = nullptr;  // receive time stamp, may be null
  SysexBufferRef buffer;                // framed copy, made on first need
  ZebTCPComSession* ss = nullptr;       // the session that passed it on

  SysexLinkItem() = default;
  SysexLinkItem(int32_t kind, uint32_t routingWord, const uint8_t* payload, uint32_t payloadBytes,
                const uint64_t* receiveTime);
  /// Kind, payload and length taken from a framed buffer.
  SysexLinkItem(const SysexBufferRef& framed, uint32_t routingWord, const uint64_t* receiveTime);

  /// The framed buffer, built on first call from the payload (null when there is no
  /// payload or no memory; logged).
  [[nodiscard]] const SysexBufferRef& GetSysexBuffer();
};

/// One connection of `zebtcpcomd`: reads frame sysex from its peer through a
/// `ZebTCPComIOGateway`, executes the link commands addressed to the hub, passes other
/// traffic to the sessions whose client type wants it and writes what it hears to its
/// peer. The upstream session also keeps the frame told of its clients' types (the type
/// chord), announces the version and keeps a serial link alive. Counted, held by `Ref`;
/// loop thread only. Failures to queue output only lose that item; a link that fails
/// ends the session (the upstream's end ends the server).
class ZebTCPComSession : public AbstractReflectSession, public IFailoverNotifyTarget {
 public:
  /// Interval of the serial keep-alive and of the version announcement.
  static constexpr uint64_t kKeepAliveIntervalMicros = 10'000'000;
  static constexpr uint64_t kAnnounceIntervalMicros = 180'000'000;
  /// Read-pass slice of the upstream gateway.
  static constexpr uint64_t kUpstreamTimeSliceMicros = 20'000;

  /// An ordinary session (in 3 / out 2) or the upstream one (in 2 / out 3); type "Deaf".
  ZebTCPComSession(int32_t inTag, int32_t outTag);
  /// An LNet session: type "lnet", `index1` = the connection number.
  ZebTCPComSession(int32_t inTag, int32_t outTag, uint16_t lnetConnection, uint16_t lnetServer);
  ~ZebTCPComSession() override;

  /// Declares the client type; a change is announced to every session of the server (the
  /// upstream session then re-sends the type chord). Same type and indexes: nothing.
  void SetClientType(uint8_t type, uint16_t index1, uint16_t index2);
  void SetUpstream(bool isUpstream) { isUpstream_ = isUpstream; }
  /// The link the next `CreateDefaultDataIO` hands out (once) instead of a TCP socket.
  void SetPendingDataIO(const DataIORef& dataIO) { pendingDataIO_ = dataIO; }
  /// Serial links get a keep-alive every 10 s.
  void SetSerialLink(bool isSerial);
  /// Announce the version upstream now and every 180 s.
  void SetAnnounceVersion(bool announce);

  [[nodiscard]] uint8_t GetClientType() const { return route_.clientType; }
  [[nodiscard]] uint16_t GetIndex1() const { return route_.index1; }
  [[nodiscard]] uint16_t GetIndex2() const { return index2_; }
  [[nodiscard]] uint16_t GetLNetServerIndex() const { return lnetServerIndex_; }
  [[nodiscard]] int32_t GetInTag() const { return route_.inTag; }
  [[nodiscard]] int32_t GetOutTag() const { return route_.outTag; }
  [[nodiscard]] bool IsUpstream() const { return isUpstream_; }
  [[nodiscard]] bool IsSerialLink() const { return isSerialLink_; }
  [[nodiscard]] uint16_t GetTypeChord() const { return chordCounters_.GetTypeChord(); }
  [[nodiscard]] int32_t GetInjectDepth() const { return route_.injectDepth; }
  /// What the routing rules read of this session.
  [[nodiscard]] const FrameLinkRouteSession& GetRouteView() const { return route_; }

  /// "Deaf" … "zarudoduvo"; "<Unknown>" for any other value.
  [[nodiscard]] static const char* GetClientTypeName(uint8_t type);
  /// "zarudoduvo" for device 56, else "Frame #<device + 1>".
  [[nodiscard]] static String GetFrameName(uint8_t device);
  /// "v<major>.<minor>.<patch>" of a version code, "(Unspecified)" for 0 or less.
  [[nodiscard]] static String FormatFirmwareVersion(int32_t version);

  // Server framework.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void AboutToDetachFromServer() override;
  /// Type chord changes, forced failover, and items passed on by other sessions.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  [[nodiscard]] bool OnConnectionClosed() override;
  void OnAsyncConnectCompleted() override;
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  [[nodiscard]] DataIO* CreateDefaultDataIO(int32_t socket) override;
  [[nodiscard]] const char* TypeName() const override { return "ZebTCPCom"; }
  /// Every item the gateway parsed (`HandleLinkMessage`).
  void MessageReceivedFromGateway(const MessageRef& message, void* userData) override;
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;
  void DataIOFailover(FailoverDataIO& io) override;

  /// Handles one item from this session's peer (`item` may be null: nothing).
  void HandleLinkMessage(const MessageRef& message, SysexLinkItem* item);
  /// The same with the run-time clock reading given (µs).
  void HandleLinkItem(SysexLinkItem& item, uint64_t nowMicros);
  /// Tags the item and offers it to every other session of the server.
  void PassThrough(SysexLinkItem& item);
  /// True when this session, as a session of `type`, wants the item; sets *priority
  /// (may be null) for DSP commands going upstream.
  [[nodiscard]] bool WantsItem(const SysexLinkItem& item, uint8_t type, bool* priority) const;
  /// Queues `bytes` on `target` as one checksummed sysex. 0 or -1.
  [[nodiscard]] int32_t SendSysexTo(ZebTCPComSession& target, const uint8_t* bytes, uint32_t length);
  /// Registers the hub upstream as a "multi" client of the type chord (or as "Deaf").
  [[nodiscard]] int32_t SendTypeChordFilter();

 protected:
  /// True for the UDP session: its peers are unauthenticated datagram senders.
  [[nodiscard]] virtual bool IsDatagramSession() const { return false; }
  /// Queues a framed buffer on this session's gateway within the queued-output cap; a
  /// peer past the cap is dropped. 0 or -1.
  [[nodiscard]] int32_t QueueSysexOnGateway(const SysexBufferRef& buffer, bool priority);
  /// Queues a Message with one raw "sysex" item on this session's own peer.
  [[nodiscard]] int32_t SendSysexToPeer(const uint8_t* bytes, uint32_t length);

 private:
  void ApplyTypeChordChange(const TypeChordChange& change);
  void ForceFailover();
  void HandleQuarterFrame(uint8_t data, uint64_t nowMicros);
  void SendTimeCode(const SysexLinkItem& item, uint64_t nowMicros);
  void HandleLinkCommand(SysexLinkItem& item, uint64_t nowMicros);
  void OpenLNetConnection(const uint8_t* p, uint32_t len);
  void SendLNetData(const uint8_t* p, uint32_t len, bool toServer);
  void CloseLNet(const uint8_t* p, bool byServer);
  void SendResetToSessions();
  void StopLocalMasterDaemons();
  void RecheckAllowedClients();
  void AnswerLinkType();
  void CheckVersion(const uint8_t* p);
  void SetTimeCodeLogic(const uint8_t* p, uint32_t len);
  void AddCustomPrefix(const uint8_t* p, uint32_t len);
  void ReportIdentity(SysexLinkItem& item);
  [[nodiscard]] AbstractSysexIOGateway* GetSysexGateway() const;

  FrameLinkRouteSession route_;  // client type, tags, index1, hearing types, inject depth
  uint16_t index2_ = 0;
  uint16_t lnetServerIndex_ = 0;
  Hashtable<uint16_t, bool> lnetSentTo_;
  uint32_t mtcAssembly_ = 0;
  uint8_t mtcNextShift_ = 0;
  uint64_t mtcLastPieceTime_ = 0;
  uint64_t lastItemTimestamp_ = 0;
  DataIORef pendingDataIO_;
  DataIORef handedOutDataIO_;  // held from CreateDefaultDataIO until attached
  bool isUpstream_ = false;
  bool isSerialLink_ = false;
  uint64_t nextKeepAliveTime_ = 0;
  bool announceVersion_ = false;
  uint64_t nextAnnounceTime_ = 0;
  TypeChordCounters chordCounters_;
  uint32_t lastSentTimeCode_ = 0;
  uint64_t lastTimeCodeSendTime_ = 0;
  CustomSysexParseTree customParse_;
  FailoverDataIORef failoverLink_;  // the link this session is notify target of
  bool lnetConnectPending_ = false;
  bool droppedForOutputCap_ = false;  // ended for queueing too much; takes nothing more
};

using ZebTCPComSessionRef = Ref<ZebTCPComSession>;

/// The hub's UDP port: datagrams from admitted senders carry frame sysex and link
/// commands into the hub; nothing is ever sent back and it hears nothing. Each datagram
/// is parsed on its own (a sysex it leaves open is dropped). Link commands that reset,
/// fail over, or open connections are refused from it.
class ZebUDPComSession : public ZebTCPComSession {
 public:
  explicit ZebUDPComSession(uint16_t udpPort);
  ~ZebUDPComSession() override;

  /// Ignores everything.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  /// Discards everything queued; 0.
  [[nodiscard]] int32_t WriteToGateway(uint32_t maxBytes) override;
  /// The hub's gateway, parsing each datagram on its own.
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  /// Binds `socket` to the port (0: any free port, read back) and wraps it; null on failure.
  [[nodiscard]] DataIO* CreateDefaultDataIO(int32_t socket) override;
  [[nodiscard]] const char* TypeName() const override { return "ZebUDPCom"; }

  /// The bound port (after attaching).
  [[nodiscard]] uint16_t GetUDPPort() const { return udpPort_; }

 protected:
  [[nodiscard]] bool IsDatagramSession() const override { return true; }

 private:
  uint16_t udpPort_;
};

}  // namespace msgkit
