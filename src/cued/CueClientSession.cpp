// CueClientSession.cpp — one client of the cue port (GUI window, console module, svdo) and its factory.
#include "cued/CueClientSession.h"

#include "cued/CuePeerAdmission.h"
#include "cued/CuePolicyLogin.h"
#include "cued/CueProjectSession.h"
#include "cued/CueCommandPrivileges.h"
#include "db/PolicyPassword.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/message/ReferenceDataArrays.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/regex/PathMatcher.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/ShortCopy.h"
#include "msgkit/util/TypeCodes.h"
#include "zebcpxd/ZebcpxdMain.h"

#include <string_view>

namespace msgkit {

namespace {

constexpr uint32_t kCcCommandSetData = MakeTypeCode("CueB");
constexpr uint32_t kCcCommandCreate = MakeTypeCode("CueC");
constexpr uint32_t kCcCommandSetCreatedData = MakeTypeCode("CueE");
constexpr uint32_t kCcCommandUpload = MakeTypeCode("CueI");
constexpr uint32_t kCcCommandClientVersion = MakeTypeCode("CueV");
constexpr uint32_t kCcCommandWantsHardwareConfig = MakeTypeCode("Cue^");
constexpr uint32_t kCcCommandNoHardwareConfig = MakeTypeCode("Cue_");
constexpr uint32_t kCcCommandPage = MakeTypeCode("Cp2q");
constexpr uint32_t kCcNoticeOpenBatch = MakeTypeCode("CdIo");
constexpr uint32_t kCcNoticeCloseBatch = MakeTypeCode("CdIp");
constexpr uint32_t kCcNoticeClientDetaching = MakeTypeCode("CdIs");
// A project save the client asked for is the one reply that may carry password hashes.
constexpr uint32_t kCcProjectSaveReply = MakeTypeCode("Creq");

constexpr const char* kCcProjectPrefix = "svproj/";
constexpr const char* kCcProjectPattern = "svproj";
constexpr const char* kCcFieldUndoTitle = "undotitle";
constexpr const char* kCcFieldSuppressReply = "suppressreply";
constexpr const char* kCcFieldCreatedTable = "csirp";
constexpr const char* kCcFieldVersion = "version";
constexpr const char* kCcFieldPasswordHash = "aph_pw";
constexpr const char* kCcChatIndex = "chat";
constexpr std::string_view kCcChatLinePrefix = "chat/";  // the names of its lines
constexpr const char* kCcChatSourceField = "ce_ip";
constexpr const char* kCcFieldHasPassword = "aph_haspw";
constexpr const char* kCcNodeGuiClient = "guiclient";
constexpr const char* kCcNodeWantsHardwareConfig = "wantshwconfig";
// Nesting a redaction walks at most: deeper Messages cannot come from the wire anyway.
constexpr uint32_t kCcMaxRedactionDepth = 64;

// "v4.5.0" from 0x040500; "(Unspecified)" for 0 or less.
String ClientVersionText(int32_t version) {
  if (version <= 0) return String("(Unspecified)");
  char text[48];
  snprintf(text, sizeof(text), "v%li.%li.%li", static_cast<long>((version >> 16) & 0xFF),
           static_cast<long>((version >> 8) & 0xFF), static_cast<long>(version & 0xFF));
  return String(text);
}

// Null when `msg` holds no password hash at any depth; otherwise a copy in which each
// "aph_pw" became the mark "aph_haspw". `*failed` is set when memory ran out, and the
// caller then sends nothing rather than the hash.
MessageRef WithoutPasswordHashes(const MessageRef& msg, uint32_t depth, bool* failed) {
  if (!msg || depth > kCcMaxRedactionDepth) return MessageRef();
  static const String passwordHash(kCcFieldPasswordHash);
  MessageRef copy;
  if (msg->HasField(passwordHash)) {
    copy = ObtainMessageCopyFromPool(*msg);
    if (!copy || copy->DeleteField(kCcFieldPasswordHash) != 0 ||
        copy->OverwriteBool(true, kCcFieldHasPassword, 0, true) != 0) {
      *failed = true;
      return MessageRef();
    }
  }
  // Each field is looked up once and its items read in place, not copied by name. Only
  // the copy is ever changed, so the walk over `msg` needs no registered iterator.
  MessageFieldIterator it = msg->IterateFieldNames(kMessageTypeCode, kHashtableIteratorNoRegister);
  const String* name;
  const AbstractDataArray* children = nullptr;
  while ((name = it.NextName(children)) != nullptr) {
    const uint32_t count = children != nullptr ? children->GetNumItems() : 0;
    for (uint32_t i = 0; i < count; ++i) {
      const void* item = nullptr;
      if (children->GetItemAddress(i, &item) != 0) break;  // below the count: cannot fail
      const MessageRef& child = *static_cast<const MessageRef*>(item);
      const MessageRef redacted = WithoutPasswordHashes(child, depth + 1, failed);
      if (*failed) return MessageRef();
      if (!redacted) continue;
      if (!copy) copy = ObtainMessageCopyFromPool(*msg);
      if (!copy || copy->OverwriteMessage(false, *name, i, redacted) != 0) {
        *failed = true;
        return MessageRef();
      }
    }
  }
  return copy;
}

// True when WithoutPasswordHashes would change `msg`: an "aph_pw" at a depth it looks
// through. Every result to every client is looked at and almost none holds one.
bool HoldsPasswordHash(const Message& msg) {
  static const String passwordHash(kCcFieldPasswordHash);
  return msg.HasFieldInTree(passwordHash, kCcMaxRedactionDepth);
}

// The latest shared fan-out result found to hold no password hash, by its mark: every
// subscriber of an edit is handed the same Message, and it is looked through once.
struct HashFreeShared {
  const Message* message = nullptr;
  uint64_t mark = 0;
};
thread_local HashFreeShared lastHashFreeShared;

// The name prefix of chat lines below the project ("chat/I3").
const String& ChatLinePrefix() {
  static const String prefix(kCcChatLinePrefix.data(), uint32_t(kCcChatLinePrefix.size()));
  return prefix;
}

// True for a name below the chat ("chat/I3"): compared in place, as every set command's
// field names are.
bool NamesChatLine(const String& name) {
  return std::string_view(name.Cstr(), name.Length()).starts_with(kCcChatLinePrefix);
}

// True when a Message field of `msg` itself is named below the chat.
bool NamesChatLineField(const Message& msg) {
  for (const MessageField& field : msg.Fields()) {
    if (field.type == kMessageTypeCode && NamesChatLine(field.name)) return true;
  }
  return false;
}

// Looks through `msg` at any depth: `*clear` is set for an "aph_pw" that is not a stored
// password form (a clear password the server would have to keep or hash), `*marked` for
// a has-password mark. `*namesChatLine` (when given) is set for a Message field of `msg`
// itself named below the chat: the same walk tells whether the chat sources need stamping.
void ScanPasswordFields(const Message& msg, uint32_t depth, bool* clear, bool* marked, bool* namesChatLine) {
  if (depth > kCcMaxRedactionDepth) return;
  // Every command a client sends passes here: texts and children are read in place, and
  // the walk over a Message that nothing changes meanwhile needs no registered iterator.
  static const String passwordHash(kCcFieldPasswordHash);
  static const String hasPassword(kCcFieldHasPassword);
  if (msg.HasField(passwordHash)) {
    const char* password = nullptr;
    for (uint32_t i = 0; msg.ReadStringPointer(passwordHash, i, password) == 0; ++i) {
      if (!IsPolicyPasswordHash(String(password))) *clear = true;
    }
  }
  if (msg.HasField(hasPassword)) *marked = true;
  MessageFieldIterator it = msg.IterateFieldNames(kMessageTypeCode, kHashtableIteratorNoRegister);
  const AbstractDataArray* children = nullptr;
  const String* name;
  while ((name = it.NextName(children)) != nullptr) {
    if (namesChatLine != nullptr && !*namesChatLine && NamesChatLine(*name)) *namesChatLine = true;
    if (children == nullptr) continue;
    const Queue<MessageRef>& values = static_cast<const MessageDataArray*>(children)->GetItems();
    for (uint32_t i = 0; i < values.GetNumItems(); ++i) {
      if (values[i]) ScanPasswordFields(*values[i], depth + 1, clear, marked, nullptr);
    }
  }
}

// Removes every has-password mark from `msg` at any depth: the mark stands for a form
// only the server holds, so it is never stored. `msg` came from the client's socket and
// is this session's own.
void DropPasswordMarks(Message& msg, uint32_t depth) {
  if (depth > kCcMaxRedactionDepth) return;
  (void)msg.DeleteField(kCcFieldHasPassword);  // absent: nothing to drop
  MessageFieldIterator it = msg.IterateFieldNames(kMessageTypeCode);
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    MessageRef child;
    for (uint32_t i = 0; msg.ReadMessage(*name, i, child) == 0; ++i) {
      if (child) DropPasswordMarks(*child, depth + 1);
    }
  }
}

// The stored node of the policy header that `path` ("<project>/policies/<id>") names in
// `policies`, the project's policies folder; null for any other path.
const DataNode* StoredPolicyHeader(const String& path, const DataNode& policies) {
  const DataNode* project = policies.GetParent();
  if (project == nullptr) return nullptr;
  const String prefix = project->GetNodeName() + "/" + policies.GetNodeName() + "/";
  if (!path.StartsWith(prefix) || path.Length() == prefix.Length()) return nullptr;
  const String id = path.Substring(prefix.Length());
  for (uint32_t i = 0; i < id.Length(); ++i) {
    if (id.Cstr()[i] < '0' || id.Cstr()[i] > '9') return nullptr;
  }
  return policies.FindChild(id);
}

}  // namespace

CueClientSession::CueClientSession(const String& sharedMemoryKey, const String& operatorToken)
    : sharedMemoryKey_(sharedMemoryKey), operatorToken_(operatorToken) {}

int32_t CueClientSession::OnAttachedToServer() {
  if (CueSession::OnAttachedToServer() != 0) return -1;
  return CountAsCueClient();
}

void CueClientSession::AboutToDetachFromServer() {
  // Only the project sessions act on the notice: a crowd of clients leaving at once
  // must not hand it to every session for each of them.
  MessageRef notice = ObtainMessageFromPool(kCcNoticeClientDetaching);
  if (notice) SendToProjectSessions(notice);
  CueSession::AboutToDetachFromServer();
}

void CueClientSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg,
                                                  void* userData) {
  if (msg && IsCueNoticeCode(msg->what)) return;
  CueSession::MessageReceivedFromSession(from, msg, userData);
}

int32_t CueClientSession::AddOutgoingMessage(const MessageRef& msg) {
  if (!msg || msg->what == kCcProjectSaveReply) return CueSession::AddOutgoingMessage(msg);
  // A marked Message never changes while its mark lasts, so the verdict holds for it.
  const uint64_t mark = SharedBodyMark(msg.GetItem());
  HashFreeShared& hashFree = lastHashFreeShared;
  if (mark != 0 && hashFree.message == msg.GetItem() && hashFree.mark == mark) {
    return CueSession::AddOutgoingMessage(msg);
  }
  if (!HoldsPasswordHash(*msg)) {
    if (mark != 0) hashFree = HashFreeShared{msg.GetItem(), mark};
    return CueSession::AddOutgoingMessage(msg);
  }
  bool failed = false;
  const MessageRef redacted = WithoutPasswordHashes(msg, 0, &failed);
  if (failed) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return CueSession::AddOutgoingMessage(redacted ? redacted : msg);
}

void CueClientSession::QueueNodeUpdate(DataNode& node, const MessageRef& oldPayload, bool isBeingRemoved) {
  if (suppressDepth_ == 0 || forcedNotifyDepth_ > 0) CueSession::QueueNodeUpdate(node, oldPayload, isBeingRemoved);
}

void CueClientSession::QueueIndexUpdate(DataNode& node, char op, uint32_t position, const char* childName) {
  if (suppressDepth_ == 0 || forcedNotifyDepth_ > 0) CueSession::QueueIndexUpdate(node, op, position, childName);
}

int32_t CueClientSession::StoreDataNode(const String& path, const MessageRef& payload, bool overwrite, bool create,
                                        bool quiet, bool addToIndex, const char* insertBefore) {
  static const String projectFolder(kCcProjectPattern);
  if (path == projectFolder || path.StartsWith(kCcProjectPrefix)) {
    (void)WriteLogLine(kLogWarning, "%s: storing \"%s\" refused: \"%s\" below a session is the project's\n",
                       DescriptionText().Cstr(), EscapeLogText(path).Cstr(), kCcProjectPattern);
    return -1;
  }
  return CueSession::StoreDataNode(path, payload, overwrite, create, quiet, addToIndex, insertBefore);
}

bool CueClientSession::IsActionPermitted(int32_t privilege) const {
  if (isOperator_) return true;
  return policies_.IsActionPermitted(FindPoliciesFolder(), privilege);
}

bool CueClientSession::IsActionPermittedAt(int32_t privilege, const ControlPointAddress& address) const {
  if (isOperator_) return true;
  return policies_.IsActionPermitted(FindPoliciesFolder(), privilege, &address);
}

bool CueClientSession::MayBeRefusedObjects() const {
  if (isOperator_) return false;
  const DataNode* folder = FindPoliciesFolder();
  return folder != nullptr && folder->HasAnyChildren();
}

int32_t CueClientSession::FindRefusedObject(const Queue<ObjectPrivilege>& objects) const {
  if (isOperator_ || objects.IsEmpty()) return -1;
  const DataNode* folder = FindPoliciesFolder();
  if (folder == nullptr || !folder->HasAnyChildren()) return -1;
  AccessPolicyTable table;
  if (policies_.BuildTable(*folder, table) != 0) return 0;  // out of memory: fail closed
  for (uint32_t i = 0; i < objects.GetNumItems(); ++i) {
    const ControlPointAddress address(objects[i].objectId);
    if (!table.IsActionPermitted(objects[i].privilege, &address)) return int32_t(i);
  }
  return -1;
}

const DataNode* CueClientSession::FindPoliciesFolder() const {
  // "<session>/svproj/<project>/policies" of the first project session the server listed.
  // Every privilege check asks: the project tree found last is used while it still hangs
  // there (a tree or "svproj" node replaced or removed has no parent), and only the
  // folder is looked up in it, again only after some node of the process moved: the
  // policies themselves are read by the caller.
  static const String projectFolder(kCcProjectPattern);
  static const String policiesFolder("policies");
  if (policiesFound_.tree && GetNumProjectSessions() > 0 &&
      GetProjectSessionAt(0) == policiesFound_.project.GetItem()) {
    // Found under the same project session while no node has moved or been renamed
    // since: the tree still hangs where it was checked to, under its name.
    if (policiesFound_.folderKnown && policiesFound_.folderSeenAt == DataNode::GetTreeGeneration()) {
      return policiesFound_.folder.GetItem();
    }
    const DataNode* tree = policiesFound_.tree.GetItem();
    const DataNode* svproj = tree->GetParent();
    const DataNode* sessionNode = policiesFound_.projectView->GetSessionNode().GetItem();
    if (svproj != nullptr && sessionNode != nullptr && svproj->GetParent() == sessionNode &&
        tree->GetNodeName() == policiesFound_.projectView->GetProjectName()) {
      const uint64_t generation = DataNode::GetTreeGeneration();
      if (!policiesFound_.folderKnown || policiesFound_.folderSeenAt != generation) {
        policiesFound_.folder = DataNodeRef(tree->FindChild(policiesFolder));
        policiesFound_.folderSeenAt = generation;
        policiesFound_.folderKnown = true;
      }
      return policiesFound_.folder.GetItem();
    }
  }
  policiesFound_ = PoliciesFound{};
  for (uint32_t i = 0; i < GetNumProjectSessions(); ++i) {
    const CueProjectSession* project = dynamic_cast<const CueProjectSession*>(GetProjectSessionAt(i));
    const DataNode* node = project != nullptr ? project->GetSessionNode().GetItem() : nullptr;
    if (node == nullptr || (node = node->FindChild(projectFolder)) == nullptr) continue;
    const DataNode* tree = node->FindChild(project->GetProjectName());
    if (tree == nullptr) return nullptr;
    if (i == 0) {
      policiesFound_.project = CueSessionRef(GetProjectSessionAt(0));
      policiesFound_.projectView = project;
      policiesFound_.tree = DataNodeRef(const_cast<DataNode*>(tree));
    }
    return tree->FindChild(policiesFolder);
  }
  return nullptr;
}

void CueClientSession::MessageReceivedFromGateway(const MessageRef& msg, void* userData) {
  if (!msg) return;
  lastMessageTimeMicros_ = CurrentRunTimeMicros();
  Message& command = *msg;
  if (IsCueNoticeCode(command.what)) {
    // Notices only ever come from the server's own sessions: a client that sends one
    // would open batches, close them or write log lines past the privilege checks.
    (void)WriteLogLine(kLogDebug, "%s: notice from the client dropped\n", DescriptionText().Cstr());
    return;
  }
  if (IsPolicyLoginCode(command.what)) {
    HandlePolicyLogin(*this, msg);
    return;
  }
  if (IsCueCommandCode(command.what)) {
    HandleCueCommand(msg);
    return;
  }
  if (command.what == kCommandBatch && command.HasField(kCcFieldUndoTitle, kStringTypeCode)) {
    DeliverTitledBatch(msg);
    return;
  }
  if (command.what == kCcCommandPage && !MayPage(command)) {
    (void)WriteLogLine(kLogWarning, "%s: page without the privilege to send pages refused\n", DescriptionText().Cstr());
    RejectMessage(kResultNoPrivilege, msg);
    return;
  }
  CueSession::MessageReceivedFromGateway(msg, userData);
}

void CueClientSession::DeliverTitledBatch(const MessageRef& msg) {
  msg->what = kCcNoticeOpenBatch;
  DeliverToProject(msg);
  msg->what = kCommandBatch;
  CueSession::MessageReceivedFromGateway(msg, nullptr);
  msg->what = kCcNoticeCloseBatch;
  DeliverToProject(msg);
  msg->what = kCommandBatch;
}

void CueClientSession::HandleCueCommand(const MessageRef& msg) {
  Message& command = *msg;
  bool clearPassword = false;
  bool passwordMarked = false;
  bool namesChatLine = false;
  // Almost no command holds either password field: one walk for both names tells, and
  // only a command that holds one is scanned field by field.
  static const String passwordFields[] = {String(kCcFieldPasswordHash), String(kCcFieldHasPassword)};
  if (command.HasFieldInTree(passwordFields, 2, kCcMaxRedactionDepth)) {
    ScanPasswordFields(command, 0, &clearPassword, &passwordMarked, &namesChatLine);
  } else {
    namesChatLine = NamesChatLineField(command);
  }
  if (clearPassword) {
    // Policy passwords are kept only as salted hashes, made by the client that sets one.
    (void)WriteLogLine(kLogWarning, "%s: command with a clear policy password refused\n", DescriptionText().Cstr());
    RejectMessage(kResultNoPrivilege, msg);
    return;
  }
  if (passwordMarked && command.what == kCcCommandSetData && KeepStoredPasswordForms(command) != 0) {
    RejectMessage(kResultNoPrivilege, msg);  // sending it on would drop a password
    return;
  }
  if (passwordMarked) DropPasswordMarks(command, 0);
  static const String suppressReply(kCcFieldSuppressReply);  // read for every command
  bool suppress = false;
  (void)command.ReadBool(suppressReply, 0, suppress);  // absent: false
  if (suppress) ++suppressDepth_;
  bool createdTableAdded = false;
  bool delivered = false;
  switch (command.what) {
    case kCcCommandSetData:
      if (namesChatLine) StampChatSources(command, false);  // most edits write no chat line
      delivered = DeliverPrefixedEdit(command);
      if (!delivered) PrefixMessageFields(command);
      break;
    case kCcCommandUpload:
      PrefixMessageFields(command);
      break;
    case kCcCommandCreate:
      StampChatSources(command, true);
      createdNodes_.Clear();
      // Only this session names the table the project session fills; whatever the
      // client put under the name goes.
      (void)command.DeleteField(kCcFieldCreatedTable);
      createdTableAdded = command.AppendPointer(kCcFieldCreatedTable, &createdNodes_) == 0;
      PrefixKeys(command);
      break;
    case kCcCommandSetCreatedData:
      ExpandCreatedNodes(command);
      break;
    case kCcCommandClientVersion:
      NoteClientVersion(command);
      break;
    case kCcCommandWantsHardwareConfig:
      (void)StoreDataNode(kCcNodeWantsHardwareConfig, SharedEmptyMessage(), true, true, false, false, nullptr);
      break;
    case kCcCommandNoHardwareConfig:
      (void)DeleteMatchingNodes(kCcNodeWantsHardwareConfig, ConstQueryFilterRef(), false);
      break;
    default:
      PrefixKeys(command);
      break;
  }
  if (!delivered) DeliverToProject(msg);
  // The table lives with this session: no copy of the command may keep its address.
  if (createdTableAdded) (void)command.DeleteField(kCcFieldCreatedTable);
  if (suppress) --suppressDepth_;
}

int32_t CueClientSession::KeepStoredPasswordForms(Message& command) {
  const DataNode* policies = FindPoliciesFolder();
  MessageFieldIterator it = command.IterateFieldNames(kMessageTypeCode);
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    MessageRef payload;
    if (command.ReadMessage(*name, 0, payload) != 0 || !payload || !payload->HasField(kCcFieldHasPassword)) continue;
    // A client never sees the stored form, so a header it writes back carries only the
    // mark: the policy keeps the form it has. Without the mark it means no password.
    bool marked = false;
    (void)payload->ReadBool(kCcFieldHasPassword, 0, marked);
    MessageRef copy = ObtainMessageCopyFromPool(*payload);
    if (!copy || copy->DeleteField(kCcFieldHasPassword) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    const DataNode* stored = policies != nullptr ? StoredPolicyHeader(*name, *policies) : nullptr;
    String form;
    if (marked && !copy->HasField(kCcFieldPasswordHash) && stored != nullptr && stored->GetData() &&
        stored->GetData()->ReadString(kCcFieldPasswordHash, 0, form) == 0 &&
        copy->AppendString(kCcFieldPasswordHash, form) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    if (command.OverwriteMessage(false, *name, 0, copy) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
  }
  return 0;
}

bool CueClientSession::MayPage(const Message& page) const {
  Queue<int32_t> needed;
  if (CollectRequiredPrivileges(page, needed) != 0) return false;  // fail closed
  for (uint32_t i = 0; i < needed.GetNumItems(); ++i) {
    if (!IsActionPermitted(needed[i])) return false;
  }
  return true;
}

void CueClientSession::StampChatSources(Message& msg, bool insert) const {
  if (insert) {
    bool intoChat = false;
    String key;
    for (uint32_t i = 0; msg.ReadString(kFieldKeys, i, key) == 0; ++i) intoChat = intoChat || key == kCcChatIndex;
    if (!intoChat) return;
  }
  // The source address of a chat line is this connection's, whatever the client wrote:
  // readers trust it to tell their own lines and the sender's machine. Most edits write
  // no chat line: the address is read only for one that does.
  const String& chatPrefix = ChatLinePrefix();
  bool addressRead = false;
  uint32_t address = 0;
  // Only the payloads change, never `msg`'s own fields: no registered iterator.
  MessageFieldIterator it = msg.IterateFieldNames(kMessageTypeCode, kHashtableIteratorNoRegister);
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    if (name->StartsWithChar('!') || (!insert && !name->StartsWith(chatPrefix))) continue;
    if (!addressRead) {
      address = ParseDottedIPAddress(PeerHostName().Cstr());
      addressRead = true;
    }
    MessageRef payload;
    for (uint32_t i = 0; msg.ReadMessage(*name, i, payload) == 0; ++i) {
      if (!payload) continue;
      (void)payload->DeleteField(kCcChatSourceField);  // absent is fine
      if (address != 0 && payload->AppendInt32(kCcChatSourceField, int32_t(address)) != 0) {
        (void)payload->DeleteField(kCcChatSourceField);  // no address rather than a forged one
      }
    }
  }
}

void CueClientSession::DeliverToProject(const MessageRef& msg) {
  // Only the sessions the server made for the project: a node a client stores proves nothing.
  if (IsAttachedToServer()) SendToProjectSessions(msg);
}

void CueClientSession::PrefixMessageFields(Message& msg) {
  // Out of memory: a field that could not be renamed is dropped, never passed on as it was.
  (void)msg.PrefixFieldNames(kMessageTypeCode, kCcProjectPrefix);
}

bool CueClientSession::DeliverPrefixedEdit(const Message& command) {
  // Most commands are edits of one node. The client's own Message keeps its names, so
  // the gateway reads the next edit over them as they are, and the kept one already has
  // the project's name of the path: neither is renamed per edit.
  if (forwardingEdit_ || command.GetNumFields() != 1) return false;
  const MessageField& field = command.Fields().FieldAt(0);
  if (field.type != kMessageTypeCode) return false;
  const Queue<MessageRef>& values = static_cast<const MessageDataArray&>(*field.array).GetItems();
  if (values.GetNumItems() != 1 || !values[0]) return false;
  const String& path = field.name;
  constexpr uint32_t prefixLength = uint32_t(std::string_view(kCcProjectPrefix).size());
  bool reused = false;
  if (forwardedEdit_ && forwardedEdit_->GetRefCount() == 1 && forwardedEdit_->GetNumFields() == 1) {
    // Compared whole, prefix too: the project sessions had it, and any of them may have
    // changed it in place.
    const String& kept = forwardedEdit_->Fields().FieldAt(0).name;
    reused = kept.Length() == prefixLength + path.Length() &&
             SameShortBytes(kept.Cstr(), kCcProjectPrefix, prefixLength) &&
             SameShortBytes(kept.Cstr() + prefixLength, path.Cstr(), path.Length()) &&
             forwardedEdit_->ReplaceSoleMessage(kept, values[0]) == 0;
  }
  if (!reused) {
    String name(kCcProjectPrefix);
    MessageRef fresh = ObtainMessageFromPool(kCcCommandSetData);
    if (name.AppendString(path) != 0 || name.Length() != prefixLength + path.Length() || !fresh ||
        fresh->AppendMessage(name, values[0]) != 0) {
      return false;  // logged where it failed; renamed in place instead
    }
    forwardedEdit_ = std::move(fresh);
  }
  forwardedEdit_->what = kCcCommandSetData;
  forwardingEdit_ = true;  // an edit this delivery sets off is renamed in place: the kept one stays as it is
  DeliverToProject(forwardedEdit_);
  forwardingEdit_ = false;
  // The payload stays held up to the next edit, which replaces it (the project stores it
  // anyway). One that somebody else holds now is theirs: the next edit takes a fresh one.
  if (forwardedEdit_->GetRefCount() != 1) forwardedEdit_ = MessageRef();
  return true;
}

void CueClientSession::PrefixKeys(Message& msg) {
  Queue<String> keys;
  String key;
  for (uint32_t i = 0; msg.ReadString(kFieldKeys, i, key) == 0; ++i) {
    if (keys.AppendItem(String(kCcProjectPrefix) + key) != 0) return;
  }
  if (keys.IsEmpty()) return;
  (void)msg.DeleteField(kFieldKeys);
  for (uint32_t i = 0; i < keys.GetNumItems(); ++i) (void)msg.AppendString(kFieldKeys, keys[i]);
}

void CueClientSession::ExpandCreatedNodes(Message& msg) {
  MessageRef payload;
  if (msg.ReadMessage(kFieldKeys, 0, payload) != 0 || !payload) return;
  msg.ClearFields();
  msg.what = kCcCommandSetData;
  DataNode::AddedNodeTable::Iterator it = createdNodes_.MakeIterator();
  const String* path;
  while ((path = it.NextKey()) != nullptr) {
    // "/<host>/<session>/svproj/..." → "svproj/...": the project's own path.
    const char* below = SkipPathClauses(3, path->Cstr());
    if (below != nullptr && *below != '\0') (void)msg.AppendMessage(String(below), payload);
  }
}

void CueClientSession::NoteClientVersion(const Message& msg) {
  (void)StoreDataNode(kCcNodeGuiClient, SharedEmptyMessage(), true, true, false, false, nullptr);
  int32_t version = 0;
  (void)msg.ReadInt32(kCcFieldVersion, 0, version);  // absent: unspecified
  if (static_cast<uint32_t>(version) == GetServerVersion()) return;
  const String serverVersion = FormatVersionBanner("");
  (void)WriteLogLine(kLogWarning, "CLIENT/SERVER VERSION MISMATCH:  Client at %s is running %s, Server is running %s\n",
                     PeerHostName().Cstr(), ClientVersionText(version).Cstr(), serverVersion.Cstr());
}

AbstractReflectSession* CueClientSessionFactory::CreateSession(const String&) {
  CueClientSession* session = NewObject<CueClientSession>(sharedMemoryKey_, operatorToken_);
  if (session == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return session;
}

bool CueClientSessionFactory::IsClientAllowed(uint32_t ip) const { return IsCuePeerAllowed(sharedMemoryKey_, ip); }

}  // namespace msgkit
