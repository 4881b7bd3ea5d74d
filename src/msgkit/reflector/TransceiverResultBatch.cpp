// TransceiverResultBatch.cpp — the Messages one transceiver server pass received, handed to the owner as one unit.
#include "msgkit/reflector/TransceiverResultBatch.h"

#include "msgkit/reflector/TransceiverConstants.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {

// Outside the reserved result codes: an owner never sees it as a result of its own.
constexpr uint32_t kResultBatchCode = MakeTypeCode("mcrb");
constexpr const char* kResultBatchField = "batch";

// A burst can grow a batch far beyond a usual pass: a spare does not keep that much.
constexpr uint32_t kMaxKeptSlots = 4096;

void ClearTakenBatch(TransceiverResultBatch* batch, void*) { batch->Clear(); }

}  // namespace

int32_t TransceiverResultBatch::AppendReceived(const MessageRef& msg, const String& sessionPath) {
  if (numResults_ == results_.GetNumItems()) {
    if (results_.AppendItem(TransceiverResult()) != 0) return -1;  // logged by the queue
  }
  TransceiverResult& slot = results_[numResults_];
  if (slot.sessionPath.AssignChars(sessionPath.Cstr(), sessionPath.Length()) != 0) return -1;  // logged by the string
  slot.code = kTransceiverMessageReceived;
  slot.port = 0;
  slot.message = msg;
  ++numResults_;
  return 0;
}

void TransceiverResultBatch::Clear() {
  if (results_.GetNumItems() > kMaxKeptSlots) {
    results_.RemoveAllItems(true);
  } else {
    // The owner's thread read these last, so most of what a release reads is in another
    // core's cache: fetch the Messages, their field slots and arrays a few releases ahead.
    constexpr uint32_t kStep = 4;
    for (uint32_t i = 0; i < numResults_; ++i) {
      if (i + 3 * kStep < numResults_) __builtin_prefetch(results_[i + 3 * kStep].message.GetItem());
      if (i + 2 * kStep < numResults_ && results_[i + 2 * kStep].message) {
        results_[i + 2 * kStep].message->PrefetchForRelease(0);
      }
      if (i + kStep < numResults_ && results_[i + kStep].message) results_[i + kStep].message->PrefetchForRelease(1);
      results_[i].message.ReleaseItem();
    }
  }
  numResults_ = 0;
}

TransceiverResultBatchPool::TransceiverResultBatchPool()
    : ObjectPool<TransceiverResultBatch>(kMaxSpareBatches, nullptr, nullptr, ClearTakenBatch) {}

MessageRef WrapResultBatch(const TransceiverResultBatchRef& batch) {
  MessageRef carrier = ObtainMessageFromPool(kResultBatchCode);
  if (!carrier) return carrier;  // logged by the pool
  if (carrier->AppendTag(kResultBatchField, TagRef(batch)) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return MessageRef();
  }
  return carrier;
}

TransceiverResultBatchRef UnwrapResultBatch(const MessageRef& msg) {
  if (!msg || msg->what != kResultBatchCode) return TransceiverResultBatchRef();
  TagRef tag;
  if (msg->ReadTag(kResultBatchField, 0, tag) != 0) return TransceiverResultBatchRef();
  return TransceiverResultBatchRef(tag);
}

}  // namespace msgkit
