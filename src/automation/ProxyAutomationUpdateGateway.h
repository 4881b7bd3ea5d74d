// ProxyAutomationUpdateGateway.h — a database gateway that forwards everything to a replaceable target.
#pragma once

#include "automation/IAutomationSubscriber.h"
#include "automation/IAutomationUpdateGateway.h"

#include <cstdint>

namespace msgkit {

/// Does no work of its own: every operation goes to the target gateway with the same
/// arguments (the caller's subscriber included), and while there is no target (none, or
/// the default gateway) the requests answer the default result, IsConnected false, and
/// the rest do nothing. The target is the gateway its subscriber face is registered
/// with; retarget with SetGateway. Base of the basic gateway; the default gateway is
/// one without a target. Thread of the chain only.
class ProxyAutomationUpdateGateway : public IAutomationUpdateGateway, public IAutomationSubscriber {
 public:
  /// No target.
  explicit ProxyAutomationUpdateGateway(int32_t defaultResult = -1);
  /// Registers the subscriber face with `target` (may be null).
  ProxyAutomationUpdateGateway(IAutomationUpdateGateway* target, int32_t defaultResult);
  /// The face unregisters from the target.
  ~ProxyAutomationUpdateGateway() override = default;

  void BeginBatch(const char* undoTitle = nullptr) override;
  /// The target's result; 0 without a target.
  [[nodiscard]] int32_t EndBatch() override;
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber* subscriber) override;
  void DetachAllSubscribers() override;
  [[nodiscard]] bool IsConnected() const override;

  [[nodiscard]] int32_t SubscribeToNodes(const String& path, const ConstQueryFilterRef& filter,
                                         IAutomationSubscriber* subscriber, bool quiet) override;
  [[nodiscard]] int32_t UnsubscribeFromNodes(const String& path, const ConstQueryFilterRef& filter,
                                             IAutomationSubscriber* subscriber) override;
  [[nodiscard]] int32_t UnsubscribeFromAllNodes(IAutomationSubscriber* subscriber) override;
  [[nodiscard]] int32_t RequestNodeData(const String& path, const ConstQueryFilterRef& filter) override;
  [[nodiscard]] int32_t RequestNodeTree(const Queue<String>& paths, const Queue<ConstQueryFilterRef>& filters,
                                        const String& treeId, int32_t maxDepth,
                                        IAutomationSubscriber* subscriber) override;
  [[nodiscard]] int32_t CancelNodeTreeReplies(const String& treeId, IAutomationSubscriber* subscriber) override;
  [[nodiscard]] int32_t UploadNodeData(const String& fieldName, const MessageRef& data) override;
  [[nodiscard]] int32_t SetNodeData(const String& path, const MessageRef& data, uint32_t flags,
                                    const char* position, const char* ownerKey) override;
  [[nodiscard]] int32_t SendToSubscribedNodes(const MessageRef& message) override;
  [[nodiscard]] int32_t SendPathTextCommand(const String& path, const char* text) override;
  [[nodiscard]] int32_t PingServer(const String& tag, IAutomationSubscriber* subscriber) override;
  void RegisterSubscriber(IAutomationSubscriber* subscriber) override;
  void UnregisterSubscriber(IAutomationSubscriber* subscriber) override;

  /// The gateway requests go to, or null when there is none (the default gateway
  /// counts as none).
  [[nodiscard]] IAutomationUpdateGateway* GetTarget() const;
  /// What the requests answer without a target.
  [[nodiscard]] int32_t GetDefaultResult() const { return defaultResult_; }

 private:
  int32_t defaultResult_;
};

}  // namespace msgkit
