// IAutomationSubscriber.h — what a database gateway notifies, the forwarding subscriber, and reply routing tags.
#pragma once

#include "automation/IAutomationUpdateGateway.h"
#include "controlpoints/IUpdateGatewaySubscriber.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Anything that shows database nodes: registers with its gateway when constructed with
/// one (or moved onto one by SetGateway) and unregisters when destroyed. Notifications
/// of one incoming burst come between NodeUpdatesBegin and NodeUpdatesDone, and only
/// when the burst concerns this subscriber. A null data reference means the node was
/// removed. Every default does nothing. Thread of the gateway chain only.
class IAutomationSubscriber : public IUpdateGatewaySubscriber {
 public:
  /// Registers with `gateway` unless it is null.
  explicit IAutomationSubscriber(IAutomationUpdateGateway* gateway = nullptr);
  /// Unregisters from the remembered gateway, if any.
  ~IAutomationSubscriber() override;

  virtual void NodeUpdatesBegin() {}
  virtual void NodeDataUpdated(const String& path, const MessageRef& data) {
    (void)path;
    (void)data;
  }
  /// The answer to RequestNodeTree: one Message field per matched node, named by the
  /// node's project path and holding its subtree.
  virtual void NodeTreeReceived(const String& treeId, const MessageRef& tree) {
    (void)treeId;
    (void)tree;
  }
  virtual void NodeUpdatesDone() {}
  /// The gateway's IsConnected changed.
  virtual void GatewayConnectionChanged() {}
  /// The gateway let go of this subscriber: it is forgotten without unregistering.
  virtual void GatewayDetached() { gateway_ = nullptr; }
  /// The ordered index of the node at `path` was emptied.
  virtual void IndexCleared(const String& path) { (void)path; }
  /// `entryId` (a child name) entered the ordered index at 0-based `position`.
  virtual void IndexEntryInserted(const String& path, int32_t position, const String& entryId) {
    (void)path;
    (void)position;
    (void)entryId;
  }
  virtual void IndexEntryRemoved(const String& path, int32_t position, const String& entryId) {
    (void)path;
    (void)position;
    (void)entryId;
  }
  /// The echo of PingServer, with the caller's own tag.
  virtual void PingReplyReceived(const String& tag) { (void)tag; }
  virtual void AccessPoliciesChanged() {}

  /// Moves to `gateway` (may be null): unregisters from the old one, registers with the
  /// new one. Nothing happens when it is the gateway already remembered.
  void SetGateway(IAutomationUpdateGateway* gateway);
  /// The remembered gateway, or null.
  [[nodiscard]] IAutomationUpdateGateway* GetGateway() const { return gateway_; }
  /// True when the gateway (the default one when none) is not the default gateway.
  [[nodiscard]] bool HasGateway() const;

 private:
  IAutomationUpdateGateway* gateway_ = nullptr;
};

/// A subscriber that passes every notification on to a target subscriber and keeps the
/// target's begin/done bracket intact: the bracket opens with the first forwarded
/// notification and closes at the next NodeUpdatesDone, so a burst that forwards
/// nothing reaches the target not at all. Without a target notifications are dropped and
/// HandleServerReply answers -1. Access-policy changes are not forwarded.
class ProxyAutomationSubscriber : public IAutomationSubscriber {
 public:
  ProxyAutomationSubscriber(IAutomationUpdateGateway* gateway, IAutomationSubscriber* target);
  ~ProxyAutomationSubscriber() override = default;

  [[nodiscard]] int32_t HandleServerReply(const MessageRef& reply) override;
  /// Nothing: the bracket is opened lazily.
  void NodeUpdatesBegin() override {}
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void NodeTreeReceived(const String& treeId, const MessageRef& tree) override;
  void NodeUpdatesDone() override;
  void GatewayConnectionChanged() override;
  /// Tells the target; this proxy keeps its own gateway.
  void GatewayDetached() override;
  void IndexCleared(const String& path) override;
  void IndexEntryInserted(const String& path, int32_t position, const String& entryId) override;
  void IndexEntryRemoved(const String& path, int32_t position, const String& entryId) override;
  void PingReplyReceived(const String& tag) override;

  /// Replaces the target without telling either one; the bracket counts as closed.
  void SetTargetSubscriber(IAutomationSubscriber* target);
  [[nodiscard]] IAutomationSubscriber* GetTargetSubscriber() const { return target_; }
  /// Opens (true) or closes (false) the target's bracket when the state changes.
  void SetNotifying(bool notifying);
  [[nodiscard]] bool IsNotifying() const { return notifying_; }

 private:
  void OpenBracket();

  IAutomationSubscriber* target_ = nullptr;
  bool notifying_ = false;
};

/// A subscriber's 32-bit identity: the low 32 bits of its address (an automation
/// subscriber and its IUpdateGatewaySubscriber base give the same identity).
[[nodiscard]] uint32_t SubscriberIdentity(const IUpdateGatewaySubscriber* subscriber);
/// The eight letters of the subscriber's identity, ':', then `text` ("BAAAAAAA:abc" for
/// identity 1). Empty only when memory runs out (logged): a tagged text never is.
[[nodiscard]] String PrefixSubscriberTag(const IAutomationSubscriber* subscriber, const String& text);
/// Takes one tag off `text`: without a ':' (or when empty) returns 0 and leaves `text`
/// alone; otherwise returns the identity read from the first eight characters (0 when
/// the whole text is shorter than eight) and keeps only what follows the first ':'.
[[nodiscard]] uint32_t StripSubscriberTag(String& text);

}  // namespace msgkit
