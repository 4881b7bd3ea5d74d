// IUpdateGateway.h — the operations that control-point and automation gateways share.
#pragma once

#include "controlpoints/IAccessPolicyProvider.h"
#include "controlpoints/IUpdateGatewaySubscriber.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// One gateway of a chain between subscribers and a server: batches outgoing work,
/// brackets bursts of incoming messages and passes raw messages to the server.
/// Counted (members of a chain object are referenced without counting); every
/// operation runs on the thread that owns the chain, and none locks.
/// BeginBatch/EndBatch and BeginIncomingBatch/EndIncomingBatch nest and must balance;
/// held-back work is done at the outermost end.
class IUpdateGateway : public RefCountable, public IAccessPolicyProvider {
 public:
  IUpdateGateway() = default;
  IUpdateGateway(const IUpdateGateway&) = delete;
  IUpdateGateway& operator=(const IUpdateGateway&) = delete;
  ~IUpdateGateway() override = default;

  /// Opens a (nested) batch; the undo title of the outermost one counts (null: none).
  virtual void BeginBatch(const char* undoTitle = nullptr) { (void)undoTitle; }
  /// Closes a batch. The outermost end sends what the batch collected and returns the
  /// send status (-1 when that failed); inner ends and gateways without output give 0.
  [[nodiscard]] virtual int32_t EndBatch() { return 0; }
  /// Passes `message` towards the server for `subscriber` (may be null), whose
  /// HandleServerReply receives the answer. 0 or -1.
  [[nodiscard]] virtual int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber* subscriber) = 0;
  /// Bracket a burst of incoming messages; deliveries inside may wait for the outermost end.
  virtual void BeginIncomingBatch() {}
  virtual void EndIncomingBatch() {}
  /// Forgets every subscriber without telling them.
  virtual void DetachAllSubscribers() = 0;
  /// True while the link to the server is up.
  [[nodiscard]] virtual bool IsConnected() const = 0;
};

using UpdateGatewayRef = Ref<IUpdateGateway>;

}  // namespace msgkit
