// OSCSession.h — the mixer daemon's OSC sessions: the built-in methods, their replies and the process-wide OSC state.
#pragma once

#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "osc/OSCContainer.h"
#include "osc/OSCGotReply.h"
#include "osc/OSCPacketBuffer.h"

#include <cstdint>

namespace msgkit {

class Zeb9MixerSession;

/// Most addresses one /get, /getblock or /subscribe may name over UDP (a small datagram
/// must not make a large answer) ...
constexpr uint64_t kOSCMaxUDPRequestAddresses = 4096;
/// ... and over TCP.
constexpr uint64_t kOSCMaxTCPRequestAddresses = 1048576;
/// Most "/got" packets one UDP answer may take.
constexpr uint32_t kOSCMaxUDPGotPackets = 64;
/// The request tag of the empty "/got" that follows the /pong to a UDP peer without
/// subscriptions here: it should send its /subscribe again. One peer is told at most once
/// per kUnsubscribedNoticeIntervalMicros, so a plain pinger costs one reply per ping.
constexpr const char* kUnsubscribedRequestTag = "unsubscribed";
constexpr uint64_t kUnsubscribedNoticeIntervalMicros = 10'000'000;

/// The base of the two OSC transports: it registers the 18 built-in methods in the
/// process-wide address space, runs each method call against the frame session or its
/// control-point gateway, and keeps the outgoing packets (each with its return address)
/// for the transport to send. Answers to /get arrive on its subscriber side. Server loop
/// thread only.
class OSCSession : public StorageReflectSession, public IControlPointValueSubscriber, public IOSCGotReplyTarget {
 public:
  OSCSession();
  ~OSCSession() override;

  /// Finds the frame session and registers with its control-point gateway; -1 (logged)
  /// when there is none.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  /// Drops every queued packet and leaves the gateway.
  void AboutToDetachFromServer() override;
  /// OSC sessions take no Messages from other sessions.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  [[nodiscard]] bool HasPendingOutput() const override { return !outgoing_.IsEmpty(); }

  // ---- Transport operations (the caller's return address) ----
  [[nodiscard]] virtual int32_t SubscribeClient(const ControlPointAddressSetRef& addresses, uint32_t returnWord,
                                                uint16_t returnPort) = 0;
  [[nodiscard]] virtual int32_t UnsubscribeClient(const ControlPointAddressSetRef& addresses, uint32_t returnWord,
                                                  uint16_t returnPort) = 0;
  [[nodiscard]] virtual int32_t UnsubscribeClientFromAll(uint32_t returnWord, uint16_t returnPort) = 0;
  /// Called before every built-in method call.
  virtual void NoteClientActivity(uint32_t returnWord, uint16_t returnPort) = 0;
  [[nodiscard]] virtual const char* GetTransportName() const = 0;
  /// The subscriber a /set from this client comes from (it is not told of its own
  /// change); null for none.
  [[nodiscard]] virtual IControlPointValueSubscriber* GetClientSubscriber(uint32_t returnWord, uint16_t returnPort);
  /// True when a /ping from this client should be followed by the "unsubscribed" notice:
  /// a UDP peer without subscriptions here, told at most once in a while. Never over TCP,
  /// whose subscriptions end with the connection the peer sees close.
  [[nodiscard]] virtual bool TakeUnsubscribedNotice(uint32_t returnWord, uint16_t returnPort) {
    (void)returnWord;
    (void)returnPort;
    return false;
  }
  /// Most addresses a request of this transport may name.
  [[nodiscard]] virtual uint64_t GetMaxRequestAddresses() const = 0;
  /// Most "/got" packets one answer may queue; 0: unlimited.
  [[nodiscard]] virtual uint32_t GetMaxGotPackets() const { return 0; }

  // ---- Outgoing packets ----
  /// Appends a packet (its return address set) to the outgoing queue; -1 when it cannot
  /// be queued.
  [[nodiscard]] virtual int32_t QueuePacket(const OSCPacketBufferRef& packet);
  [[nodiscard]] Queue<OSCPacketBufferRef>& GetOutgoingPackets() { return outgoing_; }
  [[nodiscard]] const Queue<OSCPacketBufferRef>& GetOutgoingPackets() const { return outgoing_; }
  /// One "/got" into the outgoing queue; -1 when none can be built or this answer's
  /// packet budget is spent.
  [[nodiscard]] int32_t QueueGotPacket(const char* requestTag, const String& pairTags, const uint8_t* arguments,
                                       uint32_t argumentsLength, uint32_t returnWord, uint16_t returnPort) override;
  /// Appends one message to the open bundle (opening one for the return address); a
  /// bundle that would reach 2,048 bytes is queued first. -1 (logged) when the message
  /// alone would reach 2,048 bytes or no packet can be had.
  [[nodiscard]] int32_t AddOSCMessageToBundle(const char* address, const char* typeTags, const uint8_t* arguments,
                                              uint32_t argumentsLength, uint32_t returnWord, uint16_t returnPort);
  /// Queues the open bundle, if any.
  void FlushBundle();
  /// Packs pairs of 4-bit values (first in the high half; an odd last one is dropped)
  /// into one packet for the return address; -1 past 4,096 values or without a packet.
  [[nodiscard]] int32_t QueueNybblePacket(uint32_t returnWord, uint16_t returnPort, const uint8_t* nybbles,
                                          uint32_t count);

  /// The frame session found on attaching, or null.
  [[nodiscard]] Zeb9MixerSession* GetFrameSession() const { return frameSession_; }
  /// Whether this session registered the method of `name`.
  [[nodiscard]] bool OwnsMethodName(const char* name) const;
  void RegisterOwnMethodName(const char* name);

  /// Answers /get requests: keys "get-<word>:<port>,<tag>".
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;

  /// Runs the built-in method `name` (without '/') on this session as if the message had
  /// arrived with these argument bytes; for tests of single methods.
  void CallBuiltInMethod(const char* name, const uint8_t* arguments, int32_t argumentsLength, uint32_t returnWord,
                         uint16_t returnPort);

 protected:
  /// Sends one answer of pairs with this session's packet budget in force.
  [[nodiscard]] int32_t SendBudgetedGotReply(const char* requestTag, const IControlPointAddressSet& addresses,
                                             const IControlPointValueSet& values, uint32_t returnWord,
                                             uint16_t returnPort);
 private:
  Queue<OSCPacketBufferRef> outgoing_;
  Zeb9MixerSession* frameSession_ = nullptr;
  Hashtable<String, bool> ownMethodNames_;
  OSCPacketBufferRef bundle_;
  uint32_t gotPacketsLeft_ = 0;  // while an answer is being built; 0 with no budget in force
  bool gotBudgetActive_ = false;
  bool gotBudgetSpent_ = false;   // a packet of this answer was refused
};

/// Runs one received packet: queues its messages by time tag and calls the methods of
/// those that are due; the current session's pulse is then looked at again.
void ProcessOSCPacket(OSCSession& session, const OSCPacketBufferRef& packet);

/// The process-wide address space, filled with the built-in methods (context `context`)
/// on the first call.
[[nodiscard]] const OSCContainer& BuildOSCMethodTable(OSCSession* context);
/// Makes `session` (or none) the context of the built-in methods.
void SetCurrentOSCSession(OSCSession* session);
[[nodiscard]] OSCSession* GetCurrentOSCSession();
/// Live OSCSession objects of the process.
[[nodiscard]] uint32_t GetNumOSCSessions();

/// Adds (or replaces) a method of the address space that a transport defines at run
/// time; 0, or -1 (logged) when it cannot be made.
[[nodiscard]] int32_t AddOSCMethod(const char* name, OSCMethodCallback callback, const char* description,
                                   void* context);
/// Use counting of methods that transports add at run time: 0, or -1 when absent.
[[nodiscard]] int32_t AcquireOSCMethod(const char* name);
[[nodiscard]] int32_t ReleaseOSCMethod(const char* name);

}  // namespace msgkit
