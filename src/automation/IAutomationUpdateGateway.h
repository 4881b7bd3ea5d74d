// IAutomationUpdateGateway.h — the gateway through which subscribers watch and change database nodes.
#pragma once

#include "controlpoints/IUpdateGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/regex/QueryFilter.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class IAutomationSubscriber;

/// The field that carries a ping's tag, so that its reply finds the gateway that sent it.
constexpr const char* kPingTagField = "pingtag";

/// SetNodeData flags. Insert: with a path ending in '/', the data becomes a new child
/// of that node, placed before the sibling named by the position text (null or no such
/// sibling: at the end); without the trailing '/' the flag does nothing.
constexpr uint32_t kSetNodeDataFlagInsert = 1;
/// The change is made without telling the window that made it.
constexpr uint32_t kSetNodeDataFlagQuiet = 2;
/// The change does not mark the project as modified.
constexpr uint32_t kSetNodeDataFlagKeepClean = 4;

/// A database gateway: subscribes to node paths, fetches nodes and subtrees, changes
/// nodes, pings the server, and hands the resulting notifications to the subscriber that
/// asked. Gateways stack into a chain; each inner gateway is a subscriber of the one
/// below it. Paths are relative to the project root as the client sees it and may be
/// wildcard patterns; a null filter means none; subscribers are known by address and
/// held without counting. Results are 0 or -1. Thread of the chain only; nothing locks.
class IAutomationUpdateGateway : public IUpdateGateway {
 public:
  IAutomationUpdateGateway() = default;
  ~IAutomationUpdateGateway() override = default;

  void BeginIncomingBatch() override {}
  void EndIncomingBatch() override {}

  /// Watches the nodes matching `path` (and passing `filter`); unless `quiet`, the
  /// current matches arrive as NodeDataUpdated.
  [[nodiscard]] virtual int32_t SubscribeToNodes(const String& path, const ConstQueryFilterRef& filter,
                                                 IAutomationSubscriber* subscriber, bool quiet) = 0;
  /// Ends one earlier subscription; `filter` must be the very object subscribed with.
  [[nodiscard]] virtual int32_t UnsubscribeFromNodes(const String& path, const ConstQueryFilterRef& filter,
                                                     IAutomationSubscriber* subscriber) = 0;
  /// Ends every subscription of `subscriber`, or of every subscriber when it is null.
  [[nodiscard]] virtual int32_t UnsubscribeFromAllNodes(IAutomationSubscriber* subscriber) = 0;
  /// One-time fetch; the matches arrive as NodeDataUpdated at every subscriber whose
  /// patterns match them.
  [[nodiscard]] virtual int32_t RequestNodeData(const String& path, const ConstQueryFilterRef& filter) = 0;
  /// Fetches whole subtrees, answered once by NodeTreeReceived with `treeId`. Filter i
  /// goes with path i; a shorter filter queue or a null entry means no filter.
  /// `maxDepth` -1 is unlimited.
  [[nodiscard]] virtual int32_t RequestNodeTree(const Queue<String>& paths, const Queue<ConstQueryFilterRef>& filters,
                                                const String& treeId, int32_t maxDepth,
                                                IAutomationSubscriber* subscriber) = 0;
  /// The server drops its not yet sent replies to that tree request.
  [[nodiscard]] virtual int32_t CancelNodeTreeReplies(const String& treeId, IAutomationSubscriber* subscriber) = 0;
  /// Sends `data` to the cue server under `fieldName`.
  [[nodiscard]] virtual int32_t UploadNodeData(const String& fieldName, const MessageRef& data) = 0;
  /// Sets, inserts (kSetNodeDataFlagInsert) or removes (null data) a node. `position`
  /// names the sibling an insert goes before (null: append); `ownerKey` (may be null)
  /// is the path of the object on whose behalf a shared object changes.
  [[nodiscard]] virtual int32_t SetNodeData(const String& path, const MessageRef& data, uint32_t flags,
                                            const char* position, const char* ownerKey) = 0;
  /// Passes `message` to the nodes this window subscribes to on the cue server.
  [[nodiscard]] virtual int32_t SendToSubscribedNodes(const MessageRef& message) = 0;
  /// Moves the node at `path` before the sibling named `text` in its parent's ordered
  /// index; null moves it to the end ("append").
  [[nodiscard]] virtual int32_t SendPathTextCommand(const String& path, const char* text) = 0;
  /// Asks the server to echo; answered by PingReplyReceived with the same tag.
  [[nodiscard]] virtual int32_t PingServer(const String& tag, IAutomationSubscriber* subscriber) = 0;
  /// Makes `subscriber` known to the gateway.
  virtual void RegisterSubscriber(IAutomationSubscriber* subscriber) = 0;
  /// Drops the subscriber's subscriptions and forgets it.
  virtual void UnregisterSubscriber(IAutomationSubscriber* subscriber) = 0;
};

using AutomationUpdateGatewayRef = Ref<IAutomationUpdateGateway>;

/// The process-wide gateway of subscribers that hold none: a proxy without a target, so
/// every request answers -1, IsConnected is false and registering keeps nothing. Made on
/// first use, kept until exit; counted handles to it never free it.
[[nodiscard]] IAutomationUpdateGateway* GetDefaultAutomationUpdateGateway();

}  // namespace msgkit
