// ReducerAutomationUpdateGateway.h — holds back and merges a batch's node subscription changes.
#pragma once

#include "automation/IAutomationSubscriber.h"
#include "automation/IAutomationUpdateGateway.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Sits between the basic gateway and the network gateway and serves exactly one
/// subscriber (requests naming another answer -1 and do nothing). Inside a batch it
/// queues subscription changes: a repeated subscription of one path with the very same
/// filter object merges into a subscribe entry at the end of the queue, and an
/// unsubscribe-all discards everything queued before it. The queue goes out in order at
/// the outermost EndBatch, or before any other request. Everything else passes through;
/// requests whose answers must come back get the subscriber's routing tag. Its
/// subscriber face is registered with the gateway below. Thread of the chain only.
class ReducerAutomationUpdateGateway : public IAutomationUpdateGateway, public ProxyAutomationSubscriber {
 public:
  static constexpr int32_t kSubscribe = 0;
  static constexpr int32_t kUnsubscribe = 1;
  static constexpr int32_t kUnsubscribeAll = 2;

  /// One held-back subscription change.
  struct SubscriptionEntry {
    String path;
    ConstQueryFilterRef filter;
    int32_t kind = kSubscribe;
    bool quiet = false;
  };

  /// Registers the subscriber face with `target` (may be null).
  explicit ReducerAutomationUpdateGateway(IAutomationUpdateGateway* target);
  /// A subscriber still registered is told GatewayDetached, so it never calls back.
  ~ReducerAutomationUpdateGateway() override;

  /// Nests; only the outermost title goes down.
  void BeginBatch(const char* undoTitle = nullptr) override;
  /// The outermost end sends the queue, then ends the target's batch: the target's
  /// result, or -1 when a queued change failed.
  [[nodiscard]] int32_t EndBatch() override;
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber* subscriber) override;
  void BeginIncomingBatch() override {}
  void EndIncomingBatch() override {}
  /// Lets go of the target, then tells the subscriber GatewayDetached and forgets it.
  void DetachAllSubscribers() override;
  [[nodiscard]] bool IsConnected() const override;

  /// In a batch: 0 when queued or merged, -1 when it cannot be queued.
  [[nodiscard]] int32_t SubscribeToNodes(const String& path, const ConstQueryFilterRef& filter,
                                         IAutomationSubscriber* subscriber, bool quiet) override;
  [[nodiscard]] int32_t UnsubscribeFromNodes(const String& path, const ConstQueryFilterRef& filter,
                                             IAutomationSubscriber* subscriber) override;
  /// Null stands for the one subscriber.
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
  /// Takes the place of the subscriber registered before, whose subscriptions are all
  /// ended first.
  void RegisterSubscriber(IAutomationSubscriber* subscriber) override;
  void UnregisterSubscriber(IAutomationSubscriber* subscriber) override;

  // Subscriber face: replies tagged for anyone but the subscriber are dropped.
  void NodeTreeReceived(const String& treeId, const MessageRef& tree) override;
  void PingReplyReceived(const String& tag) override;

  /// Sends the queued changes to the target in order and empties the queue; every
  /// change is sent even after a failure. The last failure (-1), or 0.
  [[nodiscard]] int32_t FlushSubscriptionEntries();
  [[nodiscard]] int32_t GetBatchDepth() const { return batchDepth_; }
  [[nodiscard]] const Queue<SubscriptionEntry>& GetPendingEntries() const { return pending_; }

 private:
  [[nodiscard]] bool IsOwnSubscriber(const IAutomationSubscriber* subscriber) const {
    return subscriber != nullptr && subscriber == GetTargetSubscriber();
  }
  /// True when the tagged text names the subscriber; `text` then holds the untagged part.
  [[nodiscard]] bool StripOwnTag(String& text) const;

  int32_t batchDepth_ = 0;
  Queue<SubscriptionEntry> pending_;
};

}  // namespace msgkit
