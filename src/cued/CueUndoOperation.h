// CueUndoOperation.h — one undoable step of the cue project: the changes of one batch, each with what it replaced.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// One recorded change: enough to put the node or index entry back as it was.
struct CueUndoOp {
  enum Code : int32_t { kPayload = 0, kIndexRemoved = 1, kIndexInserted = 2 };

  int32_t opcode = kPayload;
  /// The changed node (payload ops) or the node owning the index (index ops), relative
  /// to the project session's node.
  String path;
  /// Payload ops: the payload before the change; null when the node did not exist.
  /// Index ops: one int32 field, named by the child, holding its index position.
  MessageRef payload;
};

/// The changes of one batch, in the order they happened, with the host that made them,
/// the batch's title and a size estimate that counts into the session's history total
/// (added as ops arrive, taken back when the step is emptied or destroyed). Counted;
/// loop thread only. The step must not outlive the total it counts into.
class CueUndoOperation : public RefCountable {
 public:
  /// The estimate of a step before its ops: fixed part, owner and title.
  static constexpr uint32_t kFixedEstimateBytes = 208;

  CueUndoOperation(uint32_t* byteTotal, int32_t token, const String& owner, const String& title);
  ~CueUndoOperation() override;
  CueUndoOperation(const CueUndoOperation&) = delete;
  CueUndoOperation& operator=(const CueUndoOperation&) = delete;

  /// Appends an op; its payload's flattened size joins the estimate. -1 out of memory.
  [[nodiscard]] int32_t AddOp(int32_t opcode, const String& path, const MessageRef& payload);
  /// Writes the step as an 'Undo' Message: parallel "opc", "opp", "opm" per op (a null
  /// payload as an empty Message, marked in "opx" so it reads back as null), then "uop_lab".
  [[nodiscard]] int32_t SaveToMessage(Message& out) const;
  /// Replaces the ops and the title from an 'Undo' Message. -1 for another what-code,
  /// without "uop_lab", or out of memory. In a Message without "opx" an empty payload
  /// stands for a node that did not exist.
  [[nodiscard]] int32_t SetFromMessage(const Message& in);
  /// Drops every op and takes the estimate back from the total (the estimate becomes 0).
  void Clear();

  [[nodiscard]] const Queue<CueUndoOp>& GetOps() const { return ops_; }
  [[nodiscard]] int32_t GetToken() const { return token_; }
  [[nodiscard]] const String& GetOwner() const { return owner_; }
  [[nodiscard]] const String& GetTitle() const { return title_; }
  [[nodiscard]] uint32_t GetByteEstimate() const { return byteEstimate_; }

 private:
  void AddToEstimate(uint32_t bytes);

  Queue<CueUndoOp> ops_;
  int32_t token_ = 0;
  String owner_;
  String title_;
  uint32_t byteEstimate_ = 0;
  uint32_t* byteTotal_;
};

using CueUndoOperationRef = Ref<CueUndoOperation>;

}  // namespace msgkit
