// ReceivingValuesRecord.cpp — collecting a frame request's answer into blocks and value lists.
#include "ravozo/ReceivingValuesRecord.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

int32_t ReceivingValuesRecord::AddValues(const BlockAddressSet& block, const ControlPointValue& value,
                                         uint32_t count) {
  // Check the value side first so that a refused value leaves the addresses alone too.
  const bool extendsLastValue = lastList_ && lastList_->GetValues().GetNumItems() > 0 &&
                                lastList_->GetValues().Tail() == value;
  const uint32_t covered = lastList_ ? static_cast<uint32_t>(lastList_->GetVirtualCount()) : 0;
  if (extendsLastValue && count > kMaxCoveredAddresses - covered) {
    WriteLogLine(kLogError, "Error adding value to ReceivingValuesRecord!\n");
    return -1;
  }
  if (count > kMaxCoveredAddresses) {
    WriteLogLine(kLogError, "Error adding value to ReceivingValuesRecord!\n");
    return -1;
  }
  if (AddAddressBlock(block) != 0 || AddValue(value, count) != 0) {
    WriteLogLine(kLogError, "Error adding value to ReceivingValuesRecord!\n");
    return -1;
  }
  return 0;
}

int32_t ReceivingValuesRecord::AddAddressBlock(const BlockAddressSet& block) {
  // A merge that fails leaves the last block as it was.
  if (lastBlock_ && lastBlock_->MergeWith(block, true) == 0) return 0;
  BlockAddressSetRef copy(NewObject<BlockAddressSet>(block));
  if (!copy) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  if (addresses_.GetSubsets().AppendItem(copy) != 0) return -1;
  lastBlock_ = copy;
  return 0;
}

int32_t ReceivingValuesRecord::AddValue(const ControlPointValue& value, uint32_t count) {
  if (lastList_) {
    Queue<ControlPointValue>& held = lastList_->GetValues();
    const int32_t covered = lastList_->GetVirtualCount();
    if (held.GetNumItems() > 0 && held.Tail() == value) {
      lastList_->SetVirtualCount(covered + static_cast<int32_t>(count));
      return 0;
    }
    // Only a list whose values each cover one address can take another value: the
    // repeated tail of any other list would pair the new value with the wrong address.
    if (static_cast<uint32_t>(covered) == held.GetNumItems() &&
        count <= kMaxCoveredAddresses - static_cast<uint32_t>(covered)) {
      if (held.AppendItem(value) != 0) return -1;
      lastList_->SetVirtualCount(covered + static_cast<int32_t>(count));
      return 0;
    }
  }
  Ref<ListValueSet> list(NewObject<ListValueSet>());
  if (!list) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  if (list->GetValues().AppendItem(value) != 0) return -1;
  list->SetVirtualCount(static_cast<int32_t>(count));
  if (values_.GetSubsets().AppendItem(list) != 0) return -1;
  lastList_ = list;
  return 0;
}

}  // namespace msgkit
