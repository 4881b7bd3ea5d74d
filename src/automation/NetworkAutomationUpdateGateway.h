// NetworkAutomationUpdateGateway.h — the bottom of an automation chain: storage and cue-server commands out, node notifications up.
#pragma once

#include "automation/IAutomationSubscriber.h"
#include "automation/IAutomationUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "controlpoints/INetworkReceiver.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

/// Generic storage commands and replies of the automation protocol.
constexpr uint32_t kStorageSetParametersCode = MakeTypeCode("!Pc1");
constexpr uint32_t kStorageRemoveParametersCode = MakeTypeCode("!Pc3");
constexpr uint32_t kStorageSetDataCode = MakeTypeCode("!Pc4");
constexpr uint32_t kStorageGetDataCode = MakeTypeCode("!Pc5");
constexpr uint32_t kStorageRemoveDataCode = MakeTypeCode("!Pc6");
constexpr uint32_t kStorageInsertOrderedDataCode = MakeTypeCode("!Pc8");
constexpr uint32_t kStoragePingCode = MakeTypeCode("!Pc9");
constexpr uint32_t kStorageBatchCode = MakeTypeCode("!Pc=");
constexpr uint32_t kStorageReorderDataCode = MakeTypeCode("!Pc?");
constexpr uint32_t kStorageGetDataTreesCode = MakeTypeCode("!PcC");
constexpr uint32_t kStorageCancelDataTreesCode = MakeTypeCode("!PcD");
constexpr uint32_t kStorageDataItemsReply = MakeTypeCode("!Pr2");
constexpr uint32_t kStorageIndexUpdatedReply = MakeTypeCode("!Pr4");
constexpr uint32_t kStoragePongReply = MakeTypeCode("!Pr5");
constexpr uint32_t kStorageDataTreesReply = MakeTypeCode("!Pr7");
/// The cue server's own node commands.
constexpr uint32_t kCueSetNodesCode = MakeTypeCode("CueB");
constexpr uint32_t kCueInsertNodeCode = MakeTypeCode("CueC");
constexpr uint32_t kCueReorderNodeCode = MakeTypeCode("CueD");
constexpr uint32_t kCueSetSubscribedNodesCode = MakeTypeCode("CueE");
constexpr uint32_t kCueRemoveNodesCode = MakeTypeCode("CueH");
constexpr uint32_t kCueUploadNodesCode = MakeTypeCode("CueI");

/// Client side of the automation protocol on one connection of a transmitter, in the
/// cue-server dialect (node changes as the cue server's commands, storage paths under
/// "svproj/") or the plain storage dialect (storage commands only, paths unchanged).
/// Serves one subscriber (the gateway above); requests for another answer -1 and send
/// nothing. Inside a batch every request is collected into one "!Pc=" message, sent at
/// the outermost EndBatch with the outermost title as "undotitle"; with a marker, each
/// titled batch is followed by an echo request whose answer retires the title, and the
/// oldest title not yet answered goes to the transmitter's PendingBatchesChanged.
/// Owned by its chain (or by value); thread of the chain only; send failures give -1.
class NetworkAutomationUpdateGateway : public IAutomationUpdateGateway, public INetworkReceiver {
 public:
  /// `transmitter` (may be null: every send then fails) outlives this gateway.
  /// `makeMarker` asks for batch acknowledgement (the cue daemon's connection).
  NetworkAutomationUpdateGateway(bool plainDialect, bool makeMarker, INetworkTransmitter* transmitter,
                                 int32_t connectionId);
  /// A subscriber still registered is told GatewayDetached, so it never calls back.
  ~NetworkAutomationUpdateGateway() override;

  // IUpdateGateway.
  /// Nests; the outermost title (null: none) becomes the batch's undo title.
  void BeginBatch(const char* undoTitle = nullptr) override;
  /// The outermost end sends the collected "!Pc=" (and the marker after a titled one):
  /// the batch's send status, or 0 when it collected nothing or was not outermost.
  [[nodiscard]] int32_t EndBatch() override;
  /// Outside a batch straight to the transmitter; inside, collected. The subscriber is
  /// not used: the basic gateway routes replies by the message's own "pingtag".
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber* subscriber) override;
  void BeginIncomingBatch() override {}
  void EndIncomingBatch() override {}
  /// Tells the subscriber GatewayDetached and forgets it.
  void DetachAllSubscribers() override;
  [[nodiscard]] bool IsConnected() const override { return connected_; }

  // IAutomationUpdateGateway.
  [[nodiscard]] int32_t SubscribeToNodes(const String& path, const ConstQueryFilterRef& filter,
                                         IAutomationSubscriber* subscriber, bool quiet) override;
  /// The filter is not sent: the server removes every subscription of the path.
  [[nodiscard]] int32_t UnsubscribeFromNodes(const String& path, const ConstQueryFilterRef& filter,
                                             IAutomationSubscriber* subscriber) override;
  [[nodiscard]] int32_t UnsubscribeFromAllNodes(IAutomationSubscriber* subscriber) override;
  [[nodiscard]] int32_t RequestNodeData(const String& path, const ConstQueryFilterRef& filter) override;
  [[nodiscard]] int32_t RequestNodeTree(const Queue<String>& paths, const Queue<ConstQueryFilterRef>& filters,
                                        const String& treeId, int32_t maxDepth,
                                        IAutomationSubscriber* subscriber) override;
  [[nodiscard]] int32_t CancelNodeTreeReplies(const String& treeId, IAutomationSubscriber* subscriber) override;
  /// "CueI" in both dialects; -1 for null data.
  [[nodiscard]] int32_t UploadNodeData(const String& fieldName, const MessageRef& data) override;
  [[nodiscard]] int32_t SetNodeData(const String& path, const MessageRef& data, uint32_t flags,
                                    const char* position, const char* ownerKey) override;
  /// "CueE"; -1 in the plain dialect, which has no such command, and for null.
  [[nodiscard]] int32_t SendToSubscribedNodes(const MessageRef& message) override;
  [[nodiscard]] int32_t SendPathTextCommand(const String& path, const char* text) override;
  [[nodiscard]] int32_t PingServer(const String& tag, IAutomationSubscriber* subscriber) override;
  /// Replaces any earlier subscriber without telling it.
  void RegisterSubscriber(IAutomationSubscriber* subscriber) override;
  /// Forgets the subscriber (when it is the one) and closes a burst without telling it.
  void UnregisterSubscriber(IAutomationSubscriber* subscriber) override;

  // INetworkReceiver (the connection id is not used).
  void BeginIncomingBatch(int32_t connectionId) override;
  /// Turns "!Pr2", "!Pr4", "!Pr5" and "!Pr7" into notifications and hands other replies
  /// that carry a "pingtag" to the subscriber's HandleServerReply (its result). -1 for
  /// no message, no subscriber, or a reply nobody handles.
  [[nodiscard]] int32_t NetworkMessageReceived(const MessageRef& message, int32_t connectionId) override;
  /// Closes the subscriber's burst bracket when one is open.
  void EndIncomingBatch(int32_t connectionId) override;
  void NetworkConnected(int32_t connectionId) override;
  /// Forgets the pending titles (telling the transmitter once), then reports the change.
  /// An open batch stays open.
  void NetworkDisconnected(int32_t connectionId) override;

  /// A project path as the server names it: under "svproj/" in the cue-server dialect.
  [[nodiscard]] String MapOutgoingPath(const String& path) const;
  /// 0 and the project path of a server node path (host, session, "svproj" and the
  /// project path, in the cue-server dialect); -1 for a path outside the project root.
  [[nodiscard]] int32_t MapIncomingPath(const char* serverPath, String& out) const;

  [[nodiscard]] IAutomationSubscriber* GetSubscriber() const { return subscriber_; }
  [[nodiscard]] INetworkTransmitter* GetTransmitter() const { return transmitter_; }
  [[nodiscard]] int32_t GetConnectionId() const { return connectionId_; }
  [[nodiscard]] bool IsPlainDialect() const { return plainDialect_; }
  [[nodiscard]] bool HasAcknowledgementMarker() const { return marker_.GetItem() != nullptr; }
  [[nodiscard]] int32_t GetBatchDepth() const { return batchDepth_; }
  [[nodiscard]] const Queue<String>& GetPendingTitles() const { return pendingTitles_; }
  [[nodiscard]] bool IsNotifying() const { return notifying_; }

 private:
  [[nodiscard]] bool IsOwnSubscriber(const IAutomationSubscriber* subscriber) const {
    return subscriber != nullptr && subscriber == subscriber_;
  }
  /// SendMessageToServer of a request just built; -1 for a null one.
  [[nodiscard]] int32_t SendRequest(const MessageRef& request);
  [[nodiscard]] int32_t Transmit(const MessageRef& message);
  /// Opens the subscriber's burst bracket once per burst.
  void BeginNotifying();
  /// True when `tagged` carries this gateway's subscriber's tag; `tagged` then holds the rest.
  [[nodiscard]] bool StripOwnTag(String& tagged) const;
  void HandleDataItems(const Message& reply);
  void HandleIndexUpdates(const Message& reply);
  void HandlePong(const Message& reply);
  void HandleDataTrees(const Message& reply);
  void RetireOldestTitle();

  bool connected_ = false;
  bool notifying_ = false;
  bool plainDialect_;
  INetworkTransmitter* transmitter_;
  int32_t connectionId_;
  int32_t batchDepth_ = 0;
  MessageRef batchMessage_;
  String undoTitle_;
  IAutomationSubscriber* subscriber_ = nullptr;
  MessageRef marker_;
  Queue<String> pendingTitles_;
};

}  // namespace msgkit
