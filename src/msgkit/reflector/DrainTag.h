// DrainTag.h — the counted token whose release answers a transceiver's drain request.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/RefCount.h"

namespace msgkit {

class ProcessMutex;
class ThreadSupervisorSession;

/// Travels with a drain request ("mcc5") to every selected worker session that still has
/// output queued; each holds a reference until its output is written, its connection
/// closes or it leaves the server. When the last reference goes, the destructor asks the
/// supervisor that registered the tag to post the reply ("mcr8") to the owner; a tag
/// without a supervisor, or released after the supervisor left, posts nothing. The last
/// reference may go on any thread: the link to the supervisor is guarded by a lock.
class DrainTag : public RefCountable {
 public:
  DrainTag() = default;
  DrainTag(const DrainTag&) = delete;
  DrainTag& operator=(const DrainTag&) = delete;
  ~DrainTag() override;

  /// The result posted when the tag is released (empty: none).
  void SetReply(const MessageRef& reply) { reply_ = reply; }
  [[nodiscard]] const MessageRef& GetReply() const { return reply_; }

 private:
  friend class ThreadSupervisorSession;

  ThreadSupervisorSession* owner_ = nullptr;  // guarded by DrainTagLock()
  MessageRef reply_;
};

using DrainTagRef = Ref<DrainTag>;

namespace internal {
/// Guards every tag's supervisor link and every supervisor's tag table.
[[nodiscard]] ProcessMutex& DrainTagLock();
}  // namespace internal

}  // namespace msgkit
