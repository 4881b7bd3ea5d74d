// FrameValueRequestTable.h — the frame session's outstanding value requests to the frame, by request id.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IAddressFilter.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/MultiValueSet.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"
#include "ravozo/ReceivingValuesRecord.h"

#include <cstdint>

namespace msgkit {

/// Answers the value the mixer daemon reports itself for an address, or null for none.
/// Counted; the frame session implements it. Server loop thread only.
class IValueFilter : public RefCountable {
 public:
  IValueFilter() = default;
  IValueFilter(const IValueFilter&) = delete;
  IValueFilter& operator=(const IValueFilter&) = delete;
  ~IValueFilter() override = default;

  /// The value to report; valid until the next call or until the local values change.
  [[nodiscard]] virtual const ControlPointValue* FilterValue(const ControlPointAddress& address) = 0;
};

/// One value request sent to the frame: the client's key, the addresses asked and,
/// once the frame's answer is complete, the values received. Held by `Ref` in the
/// request table; server loop thread only.
class PendingControlPointRequest : public RefCountable {
 public:
  PendingControlPointRequest(const String& key, const ControlPointAddressSetRef& addresses, uint64_t sentMicros)
      : key_(key), addresses_(addresses), sentMicros_(sentMicros) {}
  PendingControlPointRequest(const PendingControlPointRequest&) = delete;
  PendingControlPointRequest& operator=(const PendingControlPointRequest&) = delete;

  [[nodiscard]] const String& GetKey() const { return key_; }
  [[nodiscard]] ControlPointAddressSetRef GetAddresses() const { return addresses_; }
  /// Empty until the answer is complete.
  [[nodiscard]] ReceivingValuesRecordRef GetReceivedValues() const { return received_; }
  void SetReceivedValues(const ReceivingValuesRecordRef& record) { received_ = record; }
  [[nodiscard]] uint64_t GetSentMicros() const { return sentMicros_; }

 private:
  String key_;
  ControlPointAddressSetRef addresses_;
  ReceivingValuesRecordRef received_;
  uint64_t sentMicros_;
};

using PendingControlPointRequestRef = Ref<PendingControlPointRequest>;

/// What the request table does outside itself; the frame session implements it.
class IFrameValueRequestActions {
 public:
  virtual ~IFrameValueRequestActions() = default;
  /// Sends a value request command about `addresses` to `target`; 0 when queued, else -1.
  [[nodiscard]] virtual int32_t SendValueRequestCommand(uint8_t target, const ControlPointAddressSetRef& addresses,
                                                        uint16_t requestId, uint8_t flags) = 0;
  /// Brings the complete answer for `key` to its requesters.
  virtual void DeliverKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                                  const ControlPointValueSetRef& values) = 0;
  /// A request id was dropped before its answer was complete: any partial answer the
  /// gateway collects for it can go.
  virtual void ForgetRequestId(uint16_t requestId) = 0;
};

/// The frame session's table of value requests sent to the frame, keyed by a 14-bit
/// request id. A client's key may span several requests (one per frame target); its
/// answer goes out once, when every request of the key has been answered, together
/// with the requested addresses that the session serves itself (address and value
/// filter). Owned by the frame session; server loop thread only. The number of
/// pending requests is capped and an unanswered request times out, cancelling its key.
class FrameValueRequestTable {
 public:
  /// Request ids count modulo this.
  static constexpr uint16_t kRequestIdCount = 0x4000;
  static constexpr uint32_t kDefaultMaxPendingRequests = 4096;
  static constexpr uint64_t kDefaultRequestTimeoutMicros = 30'000'000;
  static constexpr uint64_t kNeverMicros = UINT64_MAX;

  /// `actions` and the filters are borrowed and must outlive the table; without a
  /// filter nothing is answered locally.
  FrameValueRequestTable(IFrameValueRequestActions& actions, const IAddressFilter* addressFilter,
                         IValueFilter* valueFilter)
      : actions_(actions), addressFilter_(addressFilter), valueFilter_(valueFilter) {}
  ~FrameValueRequestTable();
  FrameValueRequestTable(const FrameValueRequestTable&) = delete;
  FrameValueRequestTable& operator=(const FrameValueRequestTable&) = delete;

  /// Enters a request for `key` under the next id and sends it to `target`. -1 (nothing
  /// kept, the id not used up) when the table is full, memory runs out or sending fails.
  [[nodiscard]] int32_t SendValueRequest(uint8_t target, const String& key, const ControlPointAddressSetRef& addresses,
                                         uint8_t flags, uint64_t nowMicros);
  /// The frame's complete answer for `requestId`. Unknown ids are ignored. When every
  /// request of the key has answered, delivers one combined answer and removes the key.
  void DeliverRequestedValues(uint16_t requestId, const ReceivingValuesRecordRef& record);
  /// Removes every request of `key`: 0 when at least one was removed, else -1.
  [[nodiscard]] int32_t CancelKeyedValues(const String& key);
  /// Drops everything (the session ends).
  void Clear();

  /// When the oldest request times out; kNeverMicros when none can.
  [[nodiscard]] uint64_t NextPulseTime(uint64_t nowMicros) const;
  /// Cancels the key of every request older than the time-out (logged).
  void OnPulse(uint64_t nowMicros);

  /// Largest number of pending requests; clamped to 1..kRequestIdCount.
  void SetMaxPendingRequests(uint32_t count);
  [[nodiscard]] uint32_t GetMaxPendingRequests() const { return maxPendingRequests_; }
  /// Age at which an unanswered request is dropped; 0 never drops one.
  void SetRequestTimeoutMicros(uint64_t timeoutMicros) { requestTimeoutMicros_ = timeoutMicros; }
  [[nodiscard]] uint64_t GetRequestTimeoutMicros() const { return requestTimeoutMicros_; }

  [[nodiscard]] uint16_t GetNextRequestId() const { return nextRequestId_; }
  /// Starts the id sequence at `requestId` (masked to 14 bits).
  void SetNextRequestId(uint16_t requestId) { nextRequestId_ = requestId & (kRequestIdCount - 1); }
  [[nodiscard]] uint32_t GetNumPendingRequests() const { return requests_.GetNumItems(); }
  /// The pending request under `requestId`, or null.
  [[nodiscard]] PendingControlPointRequestRef GetRequest(uint16_t requestId) const;

 private:
  // Builds the combined answer of `key`'s requests; -1 when memory ran out.
  [[nodiscard]] int32_t BuildAnswer(const String& key, Ref<MultiAddressSet>& addresses, Ref<MultiValueSet>& values);
  // Appends the addresses of `requested` the session serves itself, with their values.
  [[nodiscard]] int32_t AppendLocalAnswer(const IControlPointAddressSet& requested, Queue<ControlPointAddress>& addresses,
                                          Queue<ControlPointValue>& values);

  IFrameValueRequestActions& actions_;
  const IAddressFilter* addressFilter_;
  IValueFilter* valueFilter_;
  Hashtable<uint16_t, PendingControlPointRequestRef> requests_;
  uint16_t nextRequestId_ = 0;
  uint32_t maxPendingRequests_ = kDefaultMaxPendingRequests;
  uint64_t requestTimeoutMicros_ = kDefaultRequestTimeoutMicros;
};

}  // namespace msgkit
