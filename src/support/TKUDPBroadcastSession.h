// TKUDPBroadcastSession.h — receives the frame's broadcast metering datagrams for one sender.
#pragma once

#include "controlpoints/MeteringSocket.h"
#include "msgkit/dataio/DataIO.h"
#include "msgkit/iogateway/AbstractMessageIOGateway.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// What the metering session feeds: the UDP metering gateway, or anything else that
/// decodes "MT" meter datagrams. Loop thread only.
class IMeteringPacketSink {
 public:
  IMeteringPacketSink() = default;
  IMeteringPacketSink(const IMeteringPacketSink&) = delete;
  IMeteringPacketSink& operator=(const IMeteringPacketSink&) = delete;
  virtual ~IMeteringPacketSink() = default;

  /// With a packet: keep it for decoding (the buffer is the sink's to keep). With an
  /// empty reference: decode the packets kept so far.
  virtual void HandleMeteringPacket(const ByteBufferRef& packet) = 0;
};

/// Reads the metering datagrams on one socket and hands those from the expected sender
/// (and admitted by the allowed-client table) to its sink, then asks it to decode once
/// per read pass. Writes nothing. Publishes the node "udpbroad". Counted, held by its
/// server and by its `TKMeteringSocketObject`; loop thread only.
class TKUDPBroadcastSession : public StorageReflectSession {
 public:
  /// Bytes of the buffer each datagram is read into.
  static constexpr uint32_t kPacketBufferBytes = 1600;

  TKUDPBroadcastSession(uint32_t senderAddress, IMeteringPacketSink* sink);

  /// The storage session's attach, then the empty node "udpbroad"; -1 when either fails.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  [[nodiscard]] bool HasPendingOutput() const override { return false; }
  /// The bytes taken within `maxBytes`; -1 without a socket.
  [[nodiscard]] int32_t ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;
  [[nodiscard]] int32_t WriteToGateway(uint32_t) override { return 0; }
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  /// A non-blocking datagram data I/O owning `socket`.
  [[nodiscard]] DataIO* CreateDefaultDataIO(int32_t socket) override;

  /// Null stops the hand-over (the socket object does it when it goes).
  void SetMeteringSink(IMeteringPacketSink* sink) { sink_ = sink; }
  [[nodiscard]] IMeteringPacketSink* GetMeteringSink() const { return sink_; }
  [[nodiscard]] uint32_t GetSenderAddress() const { return senderAddress_; }

  [[nodiscard]] const char* NodeName() const { return "udpbroad"; }
  [[nodiscard]] const char* Description() const { return "UDP Broadcast Receive"; }
  [[nodiscard]] const char* PeerName() const { return "UDP Broadcast"; }

 private:
  uint32_t senderAddress_;
  IMeteringPacketSink* sink_;
};

using TKUDPBroadcastSessionRef = Ref<TKUDPBroadcastSession>;

/// Ties a metering session's life to the metering gateway that uses it: the gateway
/// holds this object while it needs the address; when the last reference goes the
/// session stops feeding the sink and, when attached, ends (closing its socket).
class TKMeteringSocketObject : public RefCountable {
 public:
  TKMeteringSocketObject(uint32_t address, IMeteringPacketSink* sink, const TKUDPBroadcastSessionRef& session);
  ~TKMeteringSocketObject() override;

  [[nodiscard]] uint32_t GetAddress() const { return address_; }
  [[nodiscard]] IMeteringPacketSink* GetMeteringSink() const { return sink_; }
  [[nodiscard]] const TKUDPBroadcastSessionRef& GetSession() const { return session_; }

 private:
  uint32_t address_;
  IMeteringPacketSink* sink_;
  TKUDPBroadcastSessionRef session_;
};

using TKMeteringSocketObjectRef = Ref<TKMeteringSocketObject>;

/// Opens the metering socket for `senderAddress` and makes the session and its socket
/// object. Returns the socket (the caller adds the session to its server with it, and
/// closes it when that fails), or -1 with both outs empty when anything failed (the
/// socket is then closed here).
[[nodiscard]] int32_t CreateMeteringSession(IMeteringPacketSink* sink, uint32_t senderAddress,
                                            TKUDPBroadcastSessionRef& outSession,
                                            TKMeteringSocketObjectRef& outSocketObject);

}  // namespace msgkit
