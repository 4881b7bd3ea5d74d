// SendSupportFileSession.h — sends one block of bytes (a support file, a Lemur project) to one device, then goes.
#pragma once

#include "cued/CueSession.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Transports of a support-file send.
constexpr uint32_t kSupportFileProtocolTcp = 0;
constexpr uint32_t kSupportFileProtocolUdp = 1;
constexpr uint32_t kSupportFileProtocolLemur = 2;
/// Largest datagram of a UDP send.
constexpr uint32_t kSupportFileUdpChunkBytes = 1500;

/// Told when every byte of a notifying Lemur send has been written: that controller is
/// back and can get its project and state again. The project session that handles Lemur
/// controllers implements it; the sender finds it among the server's project sessions.
class ILemurOnlineHandler {
 public:
  virtual ~ILemurOnlineHandler() = default;
  virtual void HandleLemurOnline(uint32_t address) = 0;
};

/// The Lemur's project-upload packet for `data` (may be null): a 4-byte big-endian length,
/// then an OSC message "/jzml" ",b" whose blob is the project header text (with an OSC
/// target when `oscAddress` and `oscPort` are both set, and the title: `fileName` up to
/// its first ".jzml") followed by the data, zero-padded to a multiple of 4. Null when
/// memory runs out.
[[nodiscard]] ByteBufferRef BuildLemurProjectPacket(const String& fileName, const ByteBuffer* data,
                                                    uint32_t oscAddress, uint16_t oscPort);

/// Delivers one block of bytes to one device and ends: raw TCP (protocol 0; the creator
/// connects it), UDP datagrams of at most 1500 bytes (1; added with a UDP socket), or the
/// Lemur's project upload over TCP (2). Reads nothing. With `notify`, tells the
/// project session that is an `ILemurOnlineHandler` once the last byte is written; a Lemur probe
/// (protocol 2 created without data) whose connection completed asks the Lemur reboot
/// detector, when it closes, to have the mixer resend OSC values two seconds later.
/// Counted; loop thread only.
class SendSupportFileSession : public CueSession {
 public:
  SendSupportFileSession(const String& fileName, uint32_t protocol, uint32_t address, uint16_t port,
                         const ByteBufferRef& data, uint32_t oscAddress, uint16_t oscPort, bool notify);

  [[nodiscard]] const char* TypeName() const override { return "Send Support File"; }
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef&, void*) override {}
  [[nodiscard]] bool OnConnectionClosed() override;
  void OnAsyncConnectCompleted() override;
  [[nodiscard]] bool HasPendingOutput() const override;
  [[nodiscard]] bool WantsInput() const override { return false; }
  [[nodiscard]] int32_t WriteToGateway(uint32_t maxBytes) override;
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;

  /// Set once the connection has ended (read by the Lemur reboot detector).
  [[nodiscard]] bool IsConnectionClosed() const { return connectionClosed_; }
  [[nodiscard]] uint32_t GetAddress() const { return address_; }

 private:
  [[nodiscard]] int32_t WriteDatagram();
  void NoteBytesSent(int32_t bytes);

  String fileName_;
  uint32_t protocol_;
  uint32_t address_;
  uint16_t port_;
  ByteBufferRef data_;
  bool createdWithoutData_;
  uint32_t oscAddress_;
  uint16_t oscPort_;
  bool notify_;
  bool connectionClosed_ = false;
  uint32_t bytesSent_ = 0;
  bool connected_ = false;
};

using SendSupportFileSessionRef = Ref<SendSupportFileSession>;

}  // namespace msgkit
