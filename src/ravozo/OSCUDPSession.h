// OSCUDPSession.h — the mixer daemon's OSC endpoint on UDP: datagrams in, queued packets out, subscribed clients, pulse.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"
#include "ravozo/OSCSession.h"

#include <cstdint>

namespace msgkit {

class PagedAddressSet;

/// A client of the UDP session: its IPv4 address, and its port in the low half of a word
/// whose bit 31 marks a subscribing ("Quil") client, so a subscriber and a mapped client
/// of one address and port are two entries.
struct UDPClientKey {
  uint32_t address = 0;
  uint32_t portWord = 0;
  [[nodiscard]] bool operator==(const UDPClientKey& other) const {
    return address == other.address && portWord == other.portWord;
  }
  [[nodiscard]] uint32_t HashCode() const { return address; }
};

/// Bit 31 of a UDPClientKey's port word: the client subscribed with /subscribe.
constexpr uint32_t kQuilClientKeyBit = 0x80000000u;

/// The single OSC session on the daemon's UDP port. Reads datagrams (at most 2,048 bytes;
/// larger ones are dropped, never parsed cut) from admitted senders, runs them through
/// the OSC methods, and sends the queued packets one datagram each, retrying a failed
/// one once and reporting dropped ones per address a second later. Keeps one record per
/// subscribing client, whose changes go out as coalesced "/got" replies, one client per
/// output call in turn; a client silent for 30 s goes at the next check (every minute).
/// Its pulse also runs time-tagged bundles when they fall due. Server loop thread only.
class OSCUDPSession : public OSCSession {
 public:
  /// A client record; the session serves clients' output in table order.
  class UDPClient : public RefCountable {
   public:
    UDPClient(OSCUDPSession& session, uint32_t address, uint16_t port, uint64_t nowMicros)
        : address_(address), port_(port), session_(&session), lastActivityMicros_(nowMicros) {}
    ~UDPClient() override = default;
    [[nodiscard]] virtual bool ExpiresWhenSilent() const = 0;
    [[nodiscard]] virtual bool HasPendingOutput() const = 0;
    /// Queues the client's pending output on the session.
    virtual void WriteOutput() = 0;

    [[nodiscard]] uint32_t GetAddress() const { return address_; }
    [[nodiscard]] uint16_t GetPort() const { return port_; }
    [[nodiscard]] uint64_t GetLastActivity() const { return lastActivityMicros_; }
    void SetLastActivity(uint64_t micros) { lastActivityMicros_ = micros; }

   protected:
    uint32_t address_;
    uint16_t port_;
    OSCUDPSession* session_;
    uint64_t lastActivityMicros_;
  };
  using UDPClientRef = Ref<UDPClient>;

  /// A client that subscribed: the newest value per address waits in its pending table
  /// until its turn, then goes out as "/got" replies.
  class QuilUDPClient : public UDPClient, public IControlPointValueSubscriber {
   public:
    QuilUDPClient(OSCUDPSession& session, uint32_t address, uint16_t port, uint64_t nowMicros,
                  IControlPointValueUpdateGateway* gateway);
    [[nodiscard]] bool ExpiresWhenSilent() const override { return true; }
    [[nodiscard]] bool HasPendingOutput() const override { return pending_.GetNumItems() > 0; }
    void WriteOutput() override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

   private:
    Hashtable<ControlPointAddress, ControlPointValue> pending_;
  };

  // Mapped methods and the objects behind them (OSCUserMappings.h).
  class OSCUserCommand;
  class OSCPagingSingleAddressSubscriber;
  class RangeOSCUserCommand;
  class OSCPointGlue;
  class OSCLocalAddressBridge;
  class MapButtonOSCUserCommand;
  class OSCMethodCallback;
  class OSCPerClientUserMethod;
  class MappedUDPClient;
  class MessageValueGather;

  using Clock = uint64_t (*)();

  static constexpr uint64_t kClientSilenceLimitMicros = 30'000'000;
  static constexpr uint64_t kExpiryCheckIntervalMicros = 60'000'000;
  static constexpr uint64_t kFailureReportDelayMicros = 1'000'000;
  static constexpr uint32_t kDefaultMaxQuilClients = 64;
  static constexpr uint32_t kDefaultMaxMappedClients = 256;
  static constexpr uint32_t kDefaultMaxMethodsPerClient = 256;
  static constexpr uint32_t kDefaultMaxGlues = 4096;

  OSCUDPSession();
  ~OSCUDPSession() override;

  [[nodiscard]] const char* TypeName() const override { return "OSC/UDP"; }
  [[nodiscard]] const char* GetTransportName() const override { return "OSC/UDP"; }

  /// OSCSession's attach, then this session becomes the current one.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void AboutToDetachFromServer() override;
  [[nodiscard]] bool HasPendingOutput() const override;
  [[nodiscard]] int32_t ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;
  [[nodiscard]] int32_t WriteToGateway(uint32_t maxBytes) override;
  /// A datagram I/O on the (bound, non-blocking) socket.
  [[nodiscard]] DataIO* CreateDefaultDataIO(int32_t socket) override;
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  [[nodiscard]] int32_t SubscribeClient(const ControlPointAddressSetRef& addresses, uint32_t returnWord,
                                        uint16_t returnPort) override;
  [[nodiscard]] int32_t UnsubscribeClient(const ControlPointAddressSetRef& addresses, uint32_t returnWord,
                                          uint16_t returnPort) override;
  [[nodiscard]] int32_t UnsubscribeClientFromAll(uint32_t returnWord, uint16_t returnPort) override;
  void NoteClientActivity(uint32_t returnWord, uint16_t returnPort) override;
  [[nodiscard]] IControlPointValueSubscriber* GetClientSubscriber(uint32_t returnWord, uint16_t returnPort) override;
  [[nodiscard]] bool TakeUnsubscribedNotice(uint32_t returnWord, uint16_t returnPort) override;
  [[nodiscard]] uint64_t GetMaxRequestAddresses() const override { return maxRequestAddresses_; }
  [[nodiscard]] uint32_t GetMaxGotPackets() const override { return maxGotPackets_; }

  /// The client of that address and port (Quil or mapped), made when `create` is set and
  /// there is none; null when none results (also past the Quil client limit, logged).
  [[nodiscard]] UDPClient* GetOrCreateClient(uint32_t address, uint16_t port, bool create, bool quil);
  [[nodiscard]] uint32_t GetNumClients() const { return clients_.GetNumItems(); }

  /// Address aliases defined by the frame.
  [[nodiscard]] static int32_t SetOSCAlias(const String& from, const String& to);
  static void ClearOSCAliases();
  /// Forces the resend of mapped control values to a device (all ones / 0: every one).
  void ResendControlValues(uint32_t address, uint16_t port);

  // ---- Mappings from the frame ("Map OSC Controls"), per client address and port ----
  /// Maps the control points of `controlText` to argument positions of a method (or to
  /// mapped addresses with a "quil…:" prefix) as range commands of `valueType` (1 bool,
  /// 2 float, 3 int32, 4 string); 0, or -1 when a text cannot be read or a command made.
  [[nodiscard]] int32_t MapRangeControl(uint32_t address, uint16_t port, const String& oscText,
                                        const String& controlText, const String& oscRange, int32_t outputWindow,
                                        uint8_t outputRate, const String& controlRange, int32_t inputWindow,
                                        uint8_t inputRate, uint8_t valueType);
  void MapButton(uint32_t address, uint16_t port, const String& oscText, uint8_t pressKind, uint8_t pressSelector,
                 uint16_t pressNumber, uint8_t releaseKind, uint8_t releaseSelector, uint16_t releaseNumber,
                 int32_t player);
  void RemoveMapping(uint32_t address, uint16_t port, const String& oscText);
  /// All ones: any address; 0: any port.
  void ClearClientMappings(uint32_t address, uint16_t port);
  /// Every mapping goes; subscribers stay.
  void ClearAllMappings();
  /// The glues send their points at the next pulse.
  void ScheduleGlueRefresh();
  /// Hands `msg` to the cue daemon's monitor connection; -1 without one.
  [[nodiscard]] int32_t SendToMixerMonitor(const MessageRef& msg);
  [[nodiscard]] bool IsBuiltInMethodName(const char* name) const { return OwnsMethodName(name); }
  [[nodiscard]] uint32_t GetNumMappedMethods() const { return methods_.GetNumItems(); }
  [[nodiscard]] uint32_t GetNumPointGlues() const { return glues_.GetNumItems(); }
  /// The mapped client of that address and port, or null.
  [[nodiscard]] MappedUDPClient* FindMappedClient(uint32_t address, uint16_t port);
  /// Caps of the mappings (defaults: 256 clients, 256 methods per client, 4,096 glues).
  void SetMappingLimits(uint32_t clients, uint32_t methodsPerClient, uint32_t glues) {
    maxMappedClients_ = clients;
    maxMethodsPerClient_ = methodsPerClient;
    maxGlues_ = glues;
  }
  [[nodiscard]] Clock GetRunClock() const { return runClock_; }
  /// The range commands that took values from one mapped message, in the message's
  /// order: they apply them at this session's pulse, their sends to one gateway gathered
  /// into one set command.
  void QueueMessageValues(const Ref<OSCUserCommand>* commands, uint32_t count);
  /// Off: every mapped value is sent on its own at its command's pulse (default on).
  void SetGathersMessageValues(bool gather) { gathersMessageValues_ = gather; }
  [[nodiscard]] bool GathersMessageValues() const { return gathersMessageValues_; }

  /// Datagram senders are checked against this allowed-client table ("" for the process
  /// rule: loopback only unless opened).
  void SetAllowedClientsArea(const String& areaName) { allowedClientsArea_ = areaName; }
  [[nodiscard]] bool IsSenderAllowed(uint32_t address) const;
  /// Limits against amplification (defaults: 4,096 addresses, 64 packets, 64 clients).
  void SetMaxRequestAddresses(uint64_t limit) { maxRequestAddresses_ = limit; }
  void SetMaxGotPackets(uint32_t limit) { maxGotPackets_ = limit; }
  void SetMaxQuilClients(uint32_t limit) { maxQuilClients_ = limit; }
  /// The run-time clock of client activity and the time-tag clock of due bundles; tests
  /// set their own.
  void SetClocks(Clock runTimeMicros, Clock timeTagNow) {
    runClock_ = runTimeMicros;
    tagClock_ = timeTagNow;
  }
  /// Datagrams dropped for their sender or size so far.
  [[nodiscard]] uint64_t GetNumRefusedDatagrams() const { return refusedDatagrams_; }
  [[nodiscard]] uint64_t GetNumOversizedDatagrams() const { return oversizedDatagrams_; }

 private:
  void DropFailedPacket(const OSCPacketBufferRef& packet);
  void LogPacketBytes(const char* heading, const uint8_t* data, uint32_t length, uint32_t address, uint16_t port,
                      bool sent) const;
  [[nodiscard]] uint32_t CountQuilClients() const;
  [[nodiscard]] uint64_t DueTimeOfEarliestTag(uint64_t nowMicros) const;
  [[nodiscard]] uint32_t CountMappedClients() const;
  [[nodiscard]] int32_t CreateRangeCommand(uint32_t address, uint16_t port, const String* name, uint32_t directions,
                                           const ControlPointAddress* mapped, uint32_t position,
                                           const ControlPointAddress& control, const String& oscRange,
                                           int32_t outputWindow, uint8_t outputRate, const String& controlRange,
                                           int32_t inputWindow, uint8_t inputRate, uint8_t valueType,
                                           const PagedAddressSet* m, const PagedAddressSet& c);
  struct UserCommandTarget;
  [[nodiscard]] int32_t RegisterUserCommand(const UserCommandTarget& target, const Ref<OSCUserCommand>& command);
  void RemoveFromGlue(OSCUserCommand* command);
  void ApplyQueuedMessageValues();

  Hashtable<UDPClientKey, UDPClientRef> clients_;
  // When each peer without subscriptions was last told so (at most kMaxNoticedPeers).
  Hashtable<UDPClientKey, uint64_t> noticeTimes_;
  uint64_t nextExpiryCheckMicros_ = 0;
  const OSCPacketBuffer* lastFailedPacket_ = nullptr;
  Hashtable<uint32_t, uint32_t> failedSends_;
  uint64_t failureReportMicros_ = 0;
  String allowedClientsArea_;
  uint64_t maxRequestAddresses_ = kOSCMaxUDPRequestAddresses;
  uint32_t maxGotPackets_ = kOSCMaxUDPGotPackets;
  uint32_t maxQuilClients_ = kDefaultMaxQuilClients;
  Clock runClock_;
  Clock tagClock_;
  uint64_t refusedDatagrams_ = 0;
  uint64_t oversizedDatagrams_ = 0;
  Hashtable<String, Ref<OSCMethodCallback>> methods_;
  Hashtable<ControlPointAddress, Ref<OSCPointGlue>> glues_;
  uint64_t localMethodCounter_ = 0;
  bool glueRefreshPending_ = false;
  // Commands of queued messages, each message closed by a null entry.
  Queue<Ref<OSCUserCommand>> queuedMessageValues_;
  Ref<MessageValueGather> gather_;
  bool gathersMessageValues_ = true;
  uint32_t maxMappedClients_ = kDefaultMaxMappedClients;
  uint32_t maxMethodsPerClient_ = kDefaultMaxMethodsPerClient;
  uint32_t maxGlues_ = kDefaultMaxGlues;
};

}  // namespace msgkit
