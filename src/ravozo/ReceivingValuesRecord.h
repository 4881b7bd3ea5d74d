// ReceivingValuesRecord.h — the values the frame returns for one request id, collected reply by reply.
#pragma once

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/MultiValueSet.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// Collects the answer to one frame value request: blocks of addresses in arrival order
/// and value lists that pair with them in order, each list repeating its last value
/// over the rest of the addresses it covers. Held by `Ref` (the gateway while replies
/// arrive, then the pending request); server loop thread only. A value that cannot be
/// added is logged and refused with -1, the record unchanged by it.
class ReceivingValuesRecord : public RefCountable {
 public:
  /// A list never covers more addresses than this (its count is an int32).
  static constexpr uint32_t kMaxCoveredAddresses = 0x7FFFFFFF;

  ReceivingValuesRecord() = default;
  ReceivingValuesRecord(const ReceivingValuesRecord&) = delete;
  ReceivingValuesRecord& operator=(const ReceivingValuesRecord&) = delete;

  /// Adds `value` for the `count` addresses of `block`: the block extends the last
  /// address member when it continues it in address order, else becomes a new member.
  /// 0, or -1 (logged) on out of memory or a covered count past kMaxCoveredAddresses.
  [[nodiscard]] int32_t AddValues(const BlockAddressSet& block, const ControlPointValue& value, uint32_t count);

  /// The address members ('csi2' blocks) in arrival order.
  [[nodiscard]] const MultiAddressSet& GetAddresses() const { return addresses_; }
  /// The value lists; each list's virtual count is the number of addresses it covers.
  [[nodiscard]] const MultiValueSet& GetValues() const { return values_; }
  [[nodiscard]] bool IsEmpty() const { return addresses_.GetSubsets().GetNumItems() == 0; }

 private:
  [[nodiscard]] int32_t AddAddressBlock(const BlockAddressSet& block);
  [[nodiscard]] int32_t AddValue(const ControlPointValue& value, uint32_t count);

  MultiAddressSet addresses_;
  MultiValueSet values_;
  // The members last appended to addresses_ and values_ (the ones that can grow).
  BlockAddressSetRef lastBlock_;
  Ref<ListValueSet> lastList_;
};

using ReceivingValuesRecordRef = Ref<ReceivingValuesRecord>;

}  // namespace msgkit
