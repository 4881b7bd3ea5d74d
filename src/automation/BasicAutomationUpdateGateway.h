// BasicAutomationUpdateGateway.h — the top of a database gateway chain: many subscribers over one connection.
#pragma once

#include "automation/IAutomationSubscriber.h"
#include "automation/ProxyAutomationUpdateGateway.h"
#include "controlpoints/IAccessPolicyProvider.h"
#include "msgkit/regex/PathMatcher.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Multiplexes a window's database subscribers onto the one-subscriber gateways below:
/// keeps a path matcher per subscriber, passes subscriptions down while connected and
/// replays them after every reconnection (one subscription per path, with an any-of
/// filter over all its subscribers), fans incoming node notifications out to every
/// subscriber whose patterns match, bracketing each one's share of a burst, and routes
/// pings, tree replies and tagged server replies back to the subscriber that asked.
/// Requests that reach the target carry this gateway's subscriber face, never the
/// caller. Requests it refuses answer -1 and change nothing. Thread of the chain only;
/// a subscriber may unregister itself from inside a notification.
class BasicAutomationUpdateGateway : public ProxyAutomationUpdateGateway {
 public:
  /// `accessPolicyProvider` (may be null) answers IsActionPermitted; `target` is the
  /// gateway below. Starts disconnected and enabled.
  BasicAutomationUpdateGateway(const IAccessPolicyProvider* accessPolicyProvider, IAutomationUpdateGateway* target);
  /// Subscribers still registered are told GatewayDetached, so they never call back.
  ~BasicAutomationUpdateGateway() override;

  // Gateway side.
  [[nodiscard]] bool IsConnected() const override { return connected_; }
  [[nodiscard]] bool IsActionPermitted(int32_t action, const ControlPointAddress* address) const override;
  /// -1 while disconnected. A non-null subscriber's tag is appended to the message's
  /// "pingtag" field so that the reply finds its way back.
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber* subscriber) override;
  void DetachAllSubscribers() override;
  /// Nothing: incoming bursts are bracketed by the gateway below.
  void BeginIncomingBatch() override {}
  void EndIncomingBatch() override {}
  /// -1 for a subscriber that is not registered or a pattern the matcher refuses.
  [[nodiscard]] int32_t SubscribeToNodes(const String& path, const ConstQueryFilterRef& filter,
                                         IAutomationSubscriber* subscriber, bool quiet) override;
  /// 0 for a path nobody subscribes; -1 when no subscription of the path used `filter`.
  [[nodiscard]] int32_t UnsubscribeFromNodes(const String& path, const ConstQueryFilterRef& filter,
                                             IAutomationSubscriber* subscriber) override;
  /// Null: every subscription of every subscriber (they stay registered). Always 0.
  [[nodiscard]] int32_t UnsubscribeFromAllNodes(IAutomationSubscriber* subscriber) override;
  /// -1 for a null subscriber or while disconnected.
  [[nodiscard]] int32_t RequestNodeTree(const Queue<String>& paths, const Queue<ConstQueryFilterRef>& filters,
                                        const String& treeId, int32_t maxDepth,
                                        IAutomationSubscriber* subscriber) override;
  /// -1 unless the subscriber has that tree request outstanding and the gateway is connected.
  [[nodiscard]] int32_t CancelNodeTreeReplies(const String& treeId, IAutomationSubscriber* subscriber) override;
  /// -1 while disconnected.
  [[nodiscard]] int32_t PingServer(const String& tag, IAutomationSubscriber* subscriber) override;
  void RegisterSubscriber(IAutomationSubscriber* subscriber) override;
  void UnregisterSubscriber(IAutomationSubscriber* subscriber) override;

  // Subscriber face: what the gateway below calls.
  [[nodiscard]] int32_t HandleServerReply(const MessageRef& reply) override;
  void NodeUpdatesBegin() override {}
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void NodeTreeReceived(const String& treeId, const MessageRef& tree) override;
  void NodeUpdatesDone() override;
  void GatewayConnectionChanged() override;
  void GatewayDetached() override;
  void IndexCleared(const String& path) override;
  void IndexEntryInserted(const String& path, int32_t position, const String& entryId) override;
  void IndexEntryRemoved(const String& path, int32_t position, const String& entryId) override;
  void PingReplyReceived(const String& tag) override;
  void AccessPoliciesChanged() override {}

  /// Switching off drops the established subscriptions as a disconnection does.
  void SetEnabled(bool enabled);
  /// Whether the party this gateway serves can be reached (true until told otherwise);
  /// false acts as a disconnection, true replays the subscriptions.
  void SetConnected(bool connected);
  /// Tells every registered subscriber that the access policies changed.
  void NotifyAccessPoliciesChanged();
  /// Drops every subscriber's patterns (they stay registered), the burst's bracket state
  /// and the recorded path filters; sends nothing.
  void ClearSubscriptions();

  [[nodiscard]] bool IsRegistered(const IAutomationSubscriber* subscriber) const {
    return subscribers_.ContainsKey(const_cast<IAutomationSubscriber*>(subscriber));
  }
  /// How many subscriptions are active on `path` exactly as written (0 when none).
  [[nodiscard]] uint32_t CountPathSubscriptions(const String& path) const;

 private:
  using SubscriberTable = Hashtable<IAutomationSubscriber*, PathMatcherRef>;
  using FilterList = Queue<ConstQueryFilterRef>;
  /// One active subscription of one subscriber, path as the caller wrote it.
  struct Subscription {
    String path;
    ConstQueryFilterRef filter;
  };

  void UpdateConnectedState();
  /// The any-of filter that covers every subscription of one path; null when one of
  /// them has no filter.
  [[nodiscard]] static ConstQueryFilterRef CombineFilters(const FilterList& filters);
  /// The one registered subscriber with that identity; null for none, or for two (an
  /// ambiguous tag is dropped rather than delivered to the wrong subscriber).
  [[nodiscard]] IAutomationSubscriber* FindRegisteredSubscriber(uint32_t identity) const;
  /// Takes the last entry that is `filter` itself off the path's list, and the path
  /// when its list empties.
  void RemovePathFilterEntry(const String& path, const ConstQueryFilterRef& filter);
  /// Forgets one of the subscriber's own subscriptions and, when no other of its
  /// subscriptions has the same pattern, the pattern (and the matcher once empty).
  void ForgetSubscription(IAutomationSubscriber* subscriber, const String& path, const ConstQueryFilterRef& filter);
  /// Calls `notify` on every subscriber whose patterns match `path`, opening each one's
  /// bracket first.
  template <class Notify>
  void FanOut(const String& path, Notify notify);

  const IAccessPolicyProvider* accessPolicyProvider_;
  SubscriberTable subscribers_;
  Hashtable<IAutomationSubscriber*, bool> notified_;
  // Each subscriber's own subscriptions, so that unsubscribing all of them finds every
  // one even when two share a pattern or the caller wrote a leading '/'.
  Hashtable<IAutomationSubscriber*, Queue<Subscription>> subscriptions_;
  Hashtable<IAutomationSubscriber*, Queue<String>> treeRequests_;
  Hashtable<String, FilterList> pathFilters_;
  bool enabled_ = true;
  bool reachable_ = true;
  bool connected_ = false;
};

}  // namespace msgkit
