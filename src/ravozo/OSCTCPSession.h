// OSCTCPSession.h — OSC over TCP: length-prefixed packets in and out, subscribed values once output has drained.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/reflector/ReflectSessionFactory.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"
#include "ravozo/OSCSession.h"

#include <cstdint>

namespace msgkit {

/// One OSC client on a TCP connection. Each packet on the stream, both ways, is a 4-byte
/// big-endian length (1 to 2,048) and that many bytes. Replies go first; subscribed
/// values wait, newest per address, until the output queue has drained, then go out
/// together as "/got" replies. A bad length or more than 32 MiB of queued output ends
/// the session. Server loop thread only.
class OSCTCPSession : public OSCSession {
 public:
  static constexpr uint64_t kDefaultMaxQueuedPacketBytes = 32ull * 1024 * 1024;

  OSCTCPSession();
  ~OSCTCPSession() override;

  [[nodiscard]] const char* TypeName() const override { return "OSC/TCP"; }
  [[nodiscard]] const char* GetTransportName() const override { return "OSC/TCP"; }
  [[nodiscard]] bool HasPendingOutput() const override;
  [[nodiscard]] int32_t ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;
  [[nodiscard]] int32_t WriteToGateway(uint32_t maxBytes) override;

  [[nodiscard]] int32_t SubscribeClient(const ControlPointAddressSetRef& addresses, uint32_t returnWord,
                                        uint16_t returnPort) override;
  [[nodiscard]] int32_t UnsubscribeClient(const ControlPointAddressSetRef& addresses, uint32_t returnWord,
                                          uint16_t returnPort) override;
  [[nodiscard]] int32_t UnsubscribeClientFromAll(uint32_t returnWord, uint16_t returnPort) override;
  void NoteClientActivity(uint32_t returnWord, uint16_t returnPort) override;
  [[nodiscard]] IControlPointValueSubscriber* GetClientSubscriber(uint32_t returnWord, uint16_t returnPort) override;
  [[nodiscard]] uint64_t GetMaxRequestAddresses() const override { return kOSCMaxTCPRequestAddresses; }
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

  /// Counts the queued bytes; past the limit the session is ended (logged) and -1.
  [[nodiscard]] int32_t QueuePacket(const OSCPacketBufferRef& packet) override;
  void SetMaxQueuedPacketBytes(uint64_t limit) { maxQueuedBytes_ = limit; }
  /// The return word of this session's packets: its numeric id.
  [[nodiscard]] uint32_t GetReturnWord() const { return sessionId_; }
  [[nodiscard]] uint32_t GetNumPendingValues() const { return pending_.GetNumItems(); }

 private:
  // Output state of the head packet.
  uint8_t outPrefix_[4] = {0, 0, 0, 0};
  uint32_t outPrefixSent_ = 0;
  uint32_t outBodySent_ = 0;
  // Input state of the packet being received.
  OSCPacketBufferRef inPacket_;
  uint8_t inPrefix_[4] = {0, 0, 0, 0};
  uint32_t inPrefixReceived_ = 0;
  uint32_t inBodyReceived_ = 0;
  uint32_t inLength_ = 0;
  Hashtable<ControlPointAddress, ControlPointValue> pending_;
  uint32_t sessionId_ = 0;
  uint64_t queuedBytes_ = 0;
  uint64_t maxQueuedBytes_ = kDefaultMaxQueuedPacketBytes;
  bool outputCapExceeded_ = false;  // the session was ended for its queued output
};

/// Makes an OSCTCPSession for each accepted connection; admission is the process rule
/// or, with a table name, the instance's allowed-client table.
class OSCTCPSessionFactory : public ReflectSessionFactory {
 public:
  explicit OSCTCPSessionFactory(const String& allowedClientsArea = String());
  [[nodiscard]] AbstractReflectSession* CreateSession(const String& clientAddressText) override;
  [[nodiscard]] bool IsClientAllowed(uint32_t ip) const override;

 private:
  String allowedClientsArea_;
};

}  // namespace msgkit
