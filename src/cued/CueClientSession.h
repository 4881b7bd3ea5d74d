// CueClientSession.h — one client of the cue port (GUI window, console module, svdo) and its factory.
#pragma once

#include "cued/CueClientPolicies.h"
#include "cued/CueSession.h"
#include "msgkit/reflector/DataNode.h"
#include "msgkit/reflector/ReflectSessionFactory.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// What-codes of the cue-server commands: 'CueA' up to this one.
constexpr uint32_t kFirstCueCommandCode = 0x43756541;  // 'CueA'
constexpr uint32_t kLastCueCommandCode = 0x43756584;
/// The cue server's session-to-session notices 'CdIn' … 'CdIx'; never sent to a client.
constexpr uint32_t kFirstCueNoticeCode = 0x4364496E;
constexpr uint32_t kLastCueNoticeCode = 0x43644978;

[[nodiscard]] constexpr bool IsCueCommandCode(uint32_t what) {
  return what >= kFirstCueCommandCode && what <= kLastCueCommandCode;
}
[[nodiscard]] constexpr bool IsCueNoticeCode(uint32_t what) {
  return what >= kFirstCueNoticeCode && what <= kLastCueNoticeCode;
}

/// Serves one TCP client of the cue port. The tree-database commands work as on any
/// storage session; cue-server commands ('CueA' …) are rewritten to the project's paths
/// ("svproj/" + path) and handed to the project session, titled batches are bracketed
/// by the undo notices 'CdIo'/'CdIp', and the session's access policies (applied by
/// default plus those its client opened with 'CuLg') answer the project session's
/// privilege checks; a client that presented the instance's operator token holds every
/// privilege. Outgoing data never carries a policy's password hash except in a
/// project save. Counted; loop thread only. Commands that reach no project session are
/// dropped without a reply.
class CueProjectSession;

class CueClientSession : public CueSession {
 public:
  /// `operatorToken`: the instance's operator token (empty: no operator login).
  CueClientSession(const String& sharedMemoryKey, const String& operatorToken);

  [[nodiscard]] const char* TypeName() const override { return "Cue Client"; }
  /// Counts the client among its host's (see `CueClientsOfHost`).
  [[nodiscard]] int32_t OnAttachedToServer() override;
  /// Tells the project sessions with 'CdIs' (while still counted), then the storage detach.
  void AboutToDetachFromServer() override;
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;
  /// Notices 'CdIn'…'CdIx' are dropped; everything else is queued for the client.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  /// Queues for the client with every "aph_pw" replaced by the mark "aph_haspw" (a
  /// project save 'Creq' goes out as it is). -1 as the base.
  [[nodiscard]] int32_t AddOutgoingMessage(const MessageRef& msg) override;
  /// Node and index changes reach the client unless it asked not to hear of its own
  /// (while the project session forces them through, they do).
  void QueueNodeUpdate(DataNode& node, const MessageRef& oldPayload, bool isBeingRemoved) override;
  void QueueIndexUpdate(DataNode& node, char op, uint32_t position, const char* childName) override;
  /// As the base, but a path below "svproj" is refused (-1, logged): under a session node
  /// that name is the project's, and every client reads the project at "*/*/svproj".
  [[nodiscard]] int32_t StoreDataNode(const String& path, const MessageRef& payload, bool overwrite, bool create,
                                      bool quiet, bool addToIndex, const char* insertBefore) override;

  [[nodiscard]] bool IsCueClient() const override { return true; }
  [[nodiscard]] bool IsActionPermitted(int32_t privilege) const override;
  [[nodiscard]] bool IsActionPermittedAt(int32_t privilege, const ControlPointAddress& address) const override;
  [[nodiscard]] bool MayBeRefusedObjects() const override;
  [[nodiscard]] int32_t FindRefusedObject(const Queue<ObjectPrivilege>& objects) const override;
  [[nodiscard]] uint64_t GetLastMessageTime() const override { return lastMessageTimeMicros_; }
  void IncrementForcedNotifyDepth() override { ++forcedNotifyDepth_; }
  void DecrementForcedNotifyDepth() override {
    if (forcedNotifyDepth_ > 0) --forcedNotifyDepth_;
  }

  /// The policies this client opened; the login service adds to them.
  [[nodiscard]] CueClientPolicies& GetPolicies() { return policies_; }
  /// The project's "policies" folder, or null while no project session holds one.
  [[nodiscard]] const DataNode* FindPoliciesFolder() const;
  /// The operator login: a session holding it may do everything.
  [[nodiscard]] const String& GetOperatorToken() const { return operatorToken_; }
  [[nodiscard]] bool IsOperator() const { return isOperator_; }
  void SetOperator(bool isOperator) { isOperator_ = isOperator; }
  /// Hands a cue-server command with project paths ("svproj/...") to the project
  /// session, as this client's own.
  void DeliverProjectCommand(const MessageRef& msg) { DeliverToProject(msg); }

 private:
  void HandleCueCommand(const MessageRef& msg);
  void DeliverTitledBatch(const MessageRef& msg);
  /// Hands `msg` to every project session the server keeps.
  void DeliverToProject(const MessageRef& msg);
  /// Puts the stored password form back into each policy header of a 'CueB' that
  /// carries the has-password mark and no form, and drops the mark; -1 when out of memory.
  [[nodiscard]] int32_t KeepStoredPasswordForms(Message& command);
  void PrefixMessageFields(Message& msg);
  /// Hands an edit of one node (one Message field of one value) to the project as the
  /// kept forwardedEdit_, named with the project prefix; false (nothing sent) for any
  /// other shape, whose names are then prefixed in place.
  [[nodiscard]] bool DeliverPrefixedEdit(const Message& command);
  void PrefixKeys(Message& msg);
  void ExpandCreatedNodes(Message& msg);
  /// Sets "ce_ip" of the chat lines `msg` writes (an insert into "chat", or a set of
  /// nodes below it) to this session's peer address.
  void StampChatSources(Message& msg, bool insert) const;
  /// Whether this client holds what `page` ('Cp2q') needs: sending one, not cancelling.
  [[nodiscard]] bool MayPage(const Message& page) const;
  void NoteClientVersion(const Message& msg);

  String sharedMemoryKey_;
  DataNode::AddedNodeTable createdNodes_;
  uint64_t lastMessageTimeMicros_ = 0;
  uint32_t suppressDepth_ = 0;
  uint32_t forcedNotifyDepth_ = 0;
  CueClientPolicies policies_;
  // The last edit handed on by DeliverPrefixedEdit: the next one of the same path takes
  // it again, with its own value, while nobody else holds it.
  MessageRef forwardedEdit_;
  bool forwardingEdit_ = false;  // while forwardedEdit_ is being handed on
  String operatorToken_;
  bool isOperator_ = false;
  // What FindPoliciesFolder found last under the first project session (see there).
  struct PoliciesFound {
    CueSessionRef project;
    const CueProjectSession* projectView = nullptr;
    DataNodeRef tree;
    // Its "policies" child (null: none) as found while the tree generation was `folderSeenAt`.
    DataNodeRef folder;
    uint64_t folderSeenAt = 0;
    bool folderKnown = false;
  };
  mutable PoliciesFound policiesFound_;
};

using CueClientSessionRef = Ref<CueClientSession>;

/// Makes a `CueClientSession` for every connection to the cue port that the
/// allowed-client rule admits (CuePeerAdmission.h). Null (logged) when memory runs out.
/// Loop thread only.
class CueClientSessionFactory : public ReflectSessionFactory {
 public:
  CueClientSessionFactory(const String& sharedMemoryKey, const String& operatorToken)
      : sharedMemoryKey_(sharedMemoryKey), operatorToken_(operatorToken) {}
  [[nodiscard]] AbstractReflectSession* CreateSession(const String& clientAddressText) override;
  [[nodiscard]] bool IsClientAllowed(uint32_t ip) const override;

 private:
  String sharedMemoryKey_;
  String operatorToken_;
};

}  // namespace msgkit
