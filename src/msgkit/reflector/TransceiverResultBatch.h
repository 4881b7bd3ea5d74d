// TransceiverResultBatch.h — the Messages one transceiver server pass received, handed to the owner as one unit.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// One result of a transceiver thread as its owner reads it: the result code, the
/// Message it carries ("mssg"), the sender's session path ("sfrm") and a factory's port.
struct TransceiverResult {
  uint32_t code = 0;
  uint16_t port = 0;
  MessageRef message;
  String sessionPath;
};

/// The Messages that the worker sessions of one server pass received ("mcr0"), in order,
/// each with its session's path. Filled on the internal thread, then read by the owner;
/// never both at once. Comes from the thread's `TransceiverResultBatchPool`, which takes
/// it back when the owner lets go of it and hands it to the internal thread again: the
/// Messages it still holds are released there, by the thread that made them, keeping
/// that thread's pools warm and the owner's drain short. Counted.
class TransceiverResultBatch : public RefCountable {
 public:
  /// Appends a received Message from the session at `sessionPath`. 0, or -1 (logged)
  /// when memory runs out.
  [[nodiscard]] int32_t AppendReceived(const MessageRef& msg, const String& sessionPath);
  [[nodiscard]] uint32_t GetNumResults() const { return numResults_; }
  /// Result `index` (below GetNumResults()).
  [[nodiscard]] const TransceiverResult& GetResult(uint32_t index) const { return results_[index]; }
  /// Releases every Message; keeps the slots (and their path buffers) for the next pass.
  void Clear();

 private:
  Queue<TransceiverResult> results_;  // slots past numResults_ are spare
  uint32_t numResults_ = 0;
};

using TransceiverResultBatchRef = Ref<TransceiverResultBatch>;

/// A transceiver thread's spare batches. A batch comes back uncleared when its last
/// reference goes (usually on the owner's thread) and is cleared when taken again (on
/// the internal thread); a returned batch thus keeps its Messages until then, at most
/// `kMaxSpareBatches` batches. Must outlive every batch it handed out. Any thread.
class TransceiverResultBatchPool : public ObjectPool<TransceiverResultBatch> {
 public:
  static constexpr uint32_t kMaxSpareBatches = 16;
  TransceiverResultBatchPool();
};

/// A result Message standing for `batch` in a reply queue; null (logged) when memory
/// runs out.
[[nodiscard]] MessageRef WrapResultBatch(const TransceiverResultBatchRef& batch);
/// The batch `msg` stands for, or empty when it is an ordinary result (or null).
[[nodiscard]] TransceiverResultBatchRef UnwrapResultBatch(const MessageRef& msg);

}  // namespace msgkit
