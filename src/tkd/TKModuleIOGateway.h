// TKModuleIOGateway.h — reads and writes console module packets on a module's TCP stream and as UDP datagrams.
#pragma once

#include "msgkit/iogateway/AbstractMessageIOGateway.h"
#include "msgkit/util/Hashtable.h"
#include "support/IUDPGateway.h"
#include "support/IUDPSubscriber.h"
#include "tkd/ModulePacket.h"
#include "tkd/TKModuleBuffer.h"

#include <cstdint>

namespace msgkit {

/// What a module packet gateway calls on its owner (the module session): every parsed
/// command, brackets around each input pass, and a chance to queue commands before a
/// packet is built. Loop thread only.
class TKModuleIOGatewayMaster {
 public:
  virtual ~TKModuleIOGatewayMaster() = default;

  /// Before every packet build: queue the due control updates now (`force`: all of them).
  virtual void PrepareModuleOutput(bool force) = 0;
  /// Whether the module's logic has commands it could queue.
  [[nodiscard]] virtual bool HasModuleOutput() const = 0;
  virtual void BeginModuleInput(bool viaUDP) = 0;
  /// One command record; `data` points into the packet and is valid during the call only.
  virtual void ModuleCommandReceived(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length) = 0;
  virtual void EndModuleInput() = 0;
  /// After the End of a TCP input pass.
  virtual void ModuleInputDone() = 0;
};

/// The packet gateway of one console module. Outgoing commands are queued per key
/// (code, control id, sub-index): only the newest value of a key waits, a value equal to
/// the last one queued is dropped before any allocation, and each command goes by UDP or
/// TCP as the route settings say. Each TCP write cycle and each UDP datagram carries one
/// packet, started by a clock-and-sequence record of its route. Input is read one packet
/// at a time into a 1,024-byte buffer and its records go to the master. Owned by its
/// module session (counted); the master and the UDP gateway are borrowed and outlive it.
/// Loop thread only. A bad TCP header or a record running past its packet makes the read
/// return -1 (the session then reconnects); a failed write returns -1.
///
/// Module peers are trusted by address: the daemon sits on a closed console network, and
/// what a module sends is bounded here (packet size, record bounds) but not authenticated.
class TKModuleIOGateway : public AbstractMessageIOGateway, public IUDPSubscriber {
 public:
  /// Registers with `udpGateway` (may be null: TCP only) under `moduleAddress`.
  TKModuleIOGateway(TKModuleIOGatewayMaster* master, uint32_t moduleAddress, IUDPGateway* udpGateway);
  /// Unregisters from the UDP gateway; releases both tables.
  ~TKModuleIOGateway() override;

  // Framework slots.
  /// TCP bytes unwritten or TCP output pending; otherwise whether the master has output.
  [[nodiscard]] bool HasPendingOutput() const override;
  /// Forgets input and output state and empties both tables (a new connection starts
  /// from nothing); sequence numbers, route flags and TCP output pending stay.
  void DiscardQueuedOutput() override;
  /// Builds a packet when the last one is written, then writes what the budget allows in
  /// one write. The bytes written, or -1 on a write error.
  [[nodiscard]] int32_t WriteQueuedMessages(uint32_t maxBytes) override;
  /// Reads packets within the budget, never past the current packet's end. The bytes
  /// read, or -1 (bad magic, a payload above 1,018 bytes, a malformed record, a read
  /// error). `receiver` is unused: commands go to the master.
  [[nodiscard]] int32_t ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;

  // UDP subscriber slots.
  [[nodiscard]] uint32_t BuildUDPPacket(uint8_t* buffer) override;
  void BeginUDPInput() override;
  /// A datagram under 10 bytes carries no record and delivers nothing; a malformed
  /// record drops the rest of the datagram.
  void UDPPacketReceived(const uint8_t* bytes, uint32_t length) override;
  void EndUDPInput() override;

  /// Queues a command value (0), or -1 for more than 28 data bytes or a code above 31
  /// (logged), out of memory or a table that cannot grow. A value equal to the key's last queued one is
  /// dropped (0), except for command 1. With `stateOnly` the value is recorded as shown
  /// by the module (a later equal value is then dropped) but not sent.
  [[nodiscard]] int32_t QueueCommand(uint8_t command, uint16_t controlId, uint8_t subIndex, const uint8_t* data,
                                     uint8_t length, bool stateOnly = false);
  /// Forgets the key's last value, so the next equal value is sent.
  void ForgetCommand(uint8_t command, uint16_t controlId, uint8_t subIndex);
  /// Takes every recorded command whose code is in `commandMask` and whose last send is
  /// later than `sentAfterMicros` (never-sent values have time 0), in code order; with
  /// `requeue` they are queued again. The number taken.
  uint32_t ResendCommands(uint32_t commandMask, uint64_t sentAfterMicros, bool requeue = true);
  /// The next datagram carries a fresh clock and sequence even with nothing to send.
  void RequestClockPacket();
  /// Both routes' next packets carry sequence 0; queues the upstream mode (command 19).
  void ResetSequence();
  /// Queues command 19: the upstream value as LE int32 while upstream over UDP is on, else 0.
  void SendUpstreamMode();
  void SetUpstreamUDP(bool udp);
  void SetUpstreamValue(int32_t value);
  /// A change resends every command already sent once, on its new route.
  void SetDownstreamUDP(bool udp);
  void SetUDPCommandMask(uint32_t mask);
  /// A UDP gateway is attached, downstream over UDP is on and the code's bit is set.
  [[nodiscard]] bool IsUDPCommand(uint8_t command) const;

  /// Builds one packet of the pending commands whose code is in `commandMask` into `out`
  /// (kModulePacketMaxBytes) using `*sequence`. 0 when nothing of the mask is left
  /// pending, -1 when some still waits (the packet was full). `*length` is 0 when no
  /// packet was started.
  [[nodiscard]] int32_t BuildPacket(uint32_t commandMask, int16_t* sequence, uint8_t* out, uint32_t* length);
  /// Hands each record of a whole packet (header skipped unchecked) to the master.
  /// 0, or -1 (logged) for a record running past the end; records before it have been
  /// delivered, one to three trailing bytes are ignored.
  [[nodiscard]] int32_t ParseModulePacket(const uint8_t* packet, uint32_t length);

  [[nodiscard]] bool IsDownstreamUDP() const { return downstreamUDP_; }
  [[nodiscard]] bool IsUpstreamUDP() const { return upstreamUDP_; }
  [[nodiscard]] int32_t GetUpstreamValue() const { return upstreamValue_; }
  [[nodiscard]] uint32_t GetUDPCommandMask() const { return udpCommandMask_; }
  [[nodiscard]] bool IsTCPOutputPending() const { return tcpOutputPending_; }
  [[nodiscard]] uint32_t GetNumPendingCommands() const { return pending_.GetNumItems(); }
  [[nodiscard]] uint32_t GetNumStateEntries() const { return state_.GetNumItems(); }
  [[nodiscard]] TKModuleIOGatewayMaster* GetMaster() const { return master_; }

 private:
  // Codes that go by TCP: all but the UDP mask while UDP carries any.
  [[nodiscard]] uint32_t TCPCommandMask() const;
  [[nodiscard]] bool UsesUDP() const { return GetUDPGateway() != nullptr && downstreamUDP_; }
  void MarkRoute(uint8_t command);
  // Puts `buffer` into the pending table under `key` (a waiting one keeps its place) and
  // marks it queued. 0, or -1 when the table cannot grow.
  [[nodiscard]] int32_t PutPending(uint32_t key, const TKModuleBufferRef& buffer);
  // Puts a new value for `key` into `last`, the buffer the state table holds for it, when
  // no one but the tables holds it, and queues it; false when a new buffer is needed.
  [[nodiscard]] bool RewriteInPlace(uint32_t key, const TKModuleBufferRef& last, const uint8_t* data, uint8_t length);

  TKModuleIOGatewayMaster* master_;
  uint8_t input_[kModulePacketMaxBytes];
  uint32_t inputReceived_ = 0;
  uint32_t inputExpected_ = kModulePacketHeaderBytes;
  uint8_t tcpOutput_[kModulePacketMaxBytes];
  uint32_t tcpWritten_ = 0;
  uint32_t tcpInBuffer_ = 0;
  bool tcpOutputPending_ = false;
  Hashtable<uint32_t, TKModuleBufferRef> pending_;  // insertion order is send order
  Hashtable<uint32_t, TKModuleBufferRef> state_;    // last value queued per key
  bool downstreamUDP_ = true;
  uint32_t udpCommandMask_ = kDefaultUDPCommandMask;
  bool upstreamUDP_ = true;
  int32_t upstreamValue_ = kDefaultUpstreamValue;
  int16_t tcpSequence_ = -1;
  int16_t udpSequence_ = -1;
  bool clockPacketRequested_ = false;
};

using TKModuleIOGatewayRef = Ref<TKModuleIOGateway>;

}  // namespace msgkit
