// CueProjectSessionQueries.cpp — 'CueQ', 'Cue`' and 'Cuea': what the cues hold, and removal of typed entries.
#include "cued/CueProjectSession.h"

#include "db/OrvSubcueEntry.h"
#include "db/OrvSubcueHeader.h"
#include "db/OrvSubcueTypeHeader.h"
#include "msgkit/reflector/NodePathMatcher.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdio>
#include <cstdlib>

namespace msgkit {

namespace {

constexpr uint32_t kReplySubcueTypes = MakeTypeCode("Crer");
constexpr uint32_t kReplyCueContents = MakeTypeCode("Cre|");
constexpr const char* kFieldEntries = "entries";
constexpr const char* kFieldSubcues = "subcues";
constexpr const char* kFieldSubcueData = "subcuedata";

// The matched cue nodes of a query, kept alive while they are read.
void CollectMatchingNodes(StorageReflectSession& session, const Message& command, Queue<DataNodeRef>& out) {
  NodePathMatcher matcher;
  (void)matcher.AddPatternsFromMessage(kFieldKeys, kFieldFilters, command, nullptr);  // refused ones left out
  if (!session.GetSessionNode()) return;
  (void)matcher.VisitMatchingNodes(
      [](StorageReflectSession&, DataNode& node, void* userData) -> int32_t {
        (void)static_cast<Queue<DataNodeRef>*>(userData)->AppendItem(DataNodeRef(&node));
        return static_cast<int32_t>(node.GetDepth());
      },
      session, *session.GetSessionNode(), true, &out);
}

// Puts `value` under `name`, replacing a value that is there already.
int32_t PutMessage(Message& target, const String& name, const MessageRef& value) {
  return target.OverwriteMessage(true, name, 0, value);
}

// The per-cue sub-message `name` of `parent`, made on first use.
MessageRef SubMessage(Message& parent, const char* name) {
  MessageRef sub;
  if (parent.ReadMessage(name, 0, sub) == 0 && sub) return sub;
  sub = ObtainMessageFromPool(0);
  if (sub && parent.AppendMessage(name, sub) != 0) return MessageRef();
  return sub;
}

String SubcueIdText(int32_t id) {
  char text[16];
  snprintf(text, sizeof(text), "%li", static_cast<long>(id));
  return String(text);
}

}  // namespace

void CueProjectSession::ListCueSubcues(const Message& msg) {
  MessageRef reply = ObtainMessageFromPool(kReplySubcueTypes);
  if (!reply) return;  // logged by the pool
  const String subcuesPath = String("svproj/") + projectName_ + "/subcues";
  const DataNode* subcues = FindNodeByPath(subcuesPath);
  if (subcues != nullptr) {
    Queue<DataNodeRef> cues;
    CollectMatchingNodes(*this, msg, cues);
    for (uint32_t i = 0; i < cues.GetNumItems(); ++i) {
      MessageRef perCue = ObtainMessageFromPool(0);
      if (!perCue || reply->AppendMessage(cues[i]->GetNodeName(), perCue) != 0) break;
      DataNode::ChildTable::Iterator it = cues[i]->GetChildIterator();
      DataNodeRef* child;
      while ((child = it.NextValue()) != nullptr) {
        OrvSubcueEntry entry;
        OrvSubcueHeader header;
        const DataNode* subcue = nullptr;
        if (!(*child)->GetPayload() || entry.SetFromMessage(*(*child)->GetPayload()) != 0 ||
            (subcue = subcues->FindChild(SubcueIdText(entry.GetSubcueID()))) == nullptr || !subcue->GetPayload() ||
            header.SetFromMessage(*subcue->GetPayload()) != 0) {
          continue;
        }
        if (header.GetSubcueType() != kSubcueTypeMixerSettings && header.GetSubcueType() != kSubcueTypePlaybackDeck) {
          continue;
        }
        (void)perCue->AppendInt32(header.GetTypeText(), atoi((*child)->GetNodeName().Cstr()));
      }
    }
  }
  SendToRequester(reply);
}

void CueProjectSession::ReturnCueContents(const MessageRef& msg) {
  // The request's own fields go back with the answer.
  MessageRef reply = ObtainMessageCopyFromPool(*msg);
  if (!reply) return;  // logged by the pool
  reply->what = kReplyCueContents;
  const DataNode* subcues = FindNodeByPath(String("svproj/") + projectName_ + "/subcues");
  Queue<DataNodeRef> cues;
  CollectMatchingNodes(*this, *msg, cues);
  for (uint32_t i = 0; i < cues.GetNumItems(); ++i) {
    MessageRef perCue = ObtainMessageFromPool(0);
    if (!perCue || PutMessage(*reply, cues[i]->GetNodeName(), perCue) != 0) break;
    DataNode::ChildTable::Iterator it = cues[i]->GetChildIterator();
    DataNodeRef* child;
    while ((child = it.NextValue()) != nullptr) {
      OrvSubcueEntry entry;
      if (subcues == nullptr || !(*child)->GetPayload() || entry.SetFromMessage(*(*child)->GetPayload()) != 0) continue;
      const String id = SubcueIdText(entry.GetSubcueID());
      const DataNode* subcue = subcues->FindChild(id);
      const DataNode* data = subcue != nullptr ? subcue->FindChild(String("scd")) : nullptr;
      if (data == nullptr) continue;
      char number[16];
      snprintf(number, sizeof(number), "%lu", strtoul((*child)->GetNodeName().Cstr(), nullptr, 10));
      const MessageRef entries = SubMessage(*perCue, kFieldEntries);
      const MessageRef headers = SubMessage(*perCue, kFieldSubcues);
      const MessageRef contents = SubMessage(*perCue, kFieldSubcueData);
      if (!entries || !headers || !contents) continue;
      (void)PutMessage(*entries, String(number), (*child)->GetPayload());
      (void)PutMessage(*headers, id, subcue->GetPayload() ? subcue->GetPayload() : SharedEmptyMessage());
      (void)PutMessage(*contents, id, data->GetPayload() ? data->GetPayload() : SharedEmptyMessage());
    }
  }
  SendToRequester(reply);
}

void CueProjectSession::RemoveTypedSubcueEntries(const Message& msg) {
  const String projectPath = String("svproj/") + projectName_;
  Hashtable<String, bool> typeNames;
  const DataNode* types = FindNodeByPath(projectPath + "/stypes");
  if (types != nullptr) {
    DataNode::ChildTable::Iterator it = types->GetChildIterator();
    DataNodeRef* child;
    while ((child = it.NextValue()) != nullptr) {
      OrvSubcueTypeHeader header;
      if ((*child)->GetPayload() && header.SetFromMessage(*(*child)->GetPayload()) == 0) {
        (void)typeNames.PutValue(header.GetName(), true);
      }
    }
  }
  const DataNode* subcues = FindNodeByPath(projectPath + "/subcues");
  Queue<DataNodeRef> entries;
  CollectMatchingNodes(*this, msg, entries);
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    OrvSubcueEntry entry;
    OrvSubcueHeader header;
    const DataNode& node = *entries[i];
    if (subcues == nullptr || !node.GetPayload() || entry.SetFromMessage(*node.GetPayload()) != 0 ||
        entry.GetSubcueID() < 0) {
      continue;
    }
    const DataNode* subcue = subcues->FindChild(SubcueIdText(entry.GetSubcueID()));
    if (subcue == nullptr || !subcue->GetPayload() || header.SetFromMessage(*subcue->GetPayload()) != 0 ||
        !typeNames.ContainsKey(header.GetTypeText())) {
      continue;
    }
    String path;
    if (node.GetParent() == nullptr || node.BuildNodePath(path, 3) != 0) continue;
    (void)EscapePatternCharacters(path);
    (void)DeleteMatchingNodes(path, ConstQueryFilterRef(), false);
  }
}

}  // namespace msgkit
