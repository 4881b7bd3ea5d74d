// CueProjectSessionIds.cpp — free object ids, path tokens, automatic and unique names of the project session.
#include "cued/CueProjectSession.h"

#include "cued/CueProjectPaths.h"
#include "db/OrvCueEntry.h"
#include "db/OrvDBObject.h"
#include "msgkit/reflector/NodePathMatcher.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace msgkit {

namespace {

constexpr const char* kFieldAutoName = "autoname";
constexpr const char* kFieldObjectName = "o_name";
constexpr const char* kCueFolderLabel = "default/cues";

String DecimalText(uint64_t value) {
  char text[24];
  snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
  return String(text);
}

// The id a resolved path that names its node ends in (0 when its last clause is no id),
// or -1 for an empty path or one from the root, outside the session's own subtree.
int32_t NamedPathId(const String& resolved) {
  if (resolved.Length() == 0 || resolved.StartsWithChar('/')) return -1;
  const size_t slash = std::string_view(resolved.Cstr(), resolved.Length()).rfind('/');  // in place: every edit asks
  const char* last = resolved.Cstr() + (slash != std::string_view::npos ? slash + 1 : 0);
  uint32_t plain = 0;
  if (ReadPlainDecimal(last, plain)) return plain < kCueProjectIdCount ? static_cast<int32_t>(plain) : 0;
  char* end = nullptr;
  const unsigned long id = strtoul(last, &end, 10);
  const bool numbered = end != last && *end == '\0' && id < kCueProjectIdCount;
  return numbered ? static_cast<int32_t>(id) : 0;
}

// The walk state of the name look-ups.
struct NameSearch {
  const String* name;
  bool found;
};
struct NumberSearch {
  const String* base;
  bool any;
  uint64_t highest;
};

}  // namespace

int32_t CueProjectSession::FindFreeChildID(const String& parentPath, uint32_t& outId) {
  DataNode* parent = FindNodeByPath(parentPath);
  if (parent == nullptr) {
    if (parentPath.StartsWithChar('/') ||
        StoreDataNode(parentPath, SharedEmptyMessage(), false, true, false, false, nullptr) != 0) {
      return -1;
    }
    parent = FindNodeByPath(parentPath);
    if (parent == nullptr) return -1;
  }
  uint32_t candidate = parent->GetIndexNameCounter() % kCueProjectIdCount;
  char plain[16];
  char indexed[16];
  for (uint32_t tries = 0; tries < kCueProjectIdCount; ++tries) {
    snprintf(plain, sizeof(plain), "%lu", static_cast<unsigned long>(candidate));
    snprintf(indexed, sizeof(indexed), "I%lu", static_cast<unsigned long>(candidate));
    if (!parent->ContainsChild(String(plain)) && !parent->ContainsChild(String(indexed))) {
      outId = candidate;
      return 0;
    }
    candidate = (candidate + 1) % kCueProjectIdCount;
  }
  (void)WriteLogLine(kLogCritical, "Couldn't find available child ID for node path [%s]!\n",
                     EscapeLogText(parentPath).Cstr());
  return -1;
}

int32_t CueProjectSession::ResolveNewNodePath(String& path, bool ordered) {
  // Tokens all start with '%': a path without one (most of them) is resolved in place.
  const bool hasTokens = path.IndexOfChar('%') >= 0;
  String expanded;
  if (hasTokens) {
    expanded = path;
    if (ExpandLastGeneratedIDTokens(expanded, lastGeneratedIds_, batchDepth_ > 0) != 0) return -1;
    const AbstractReflectSession* requester = CurrentRequester();
    if (requester != nullptr && expanded.IndexOfChar('%') >= 0) {  // most paths name no client
      (void)expanded.ReplaceOccurrences("%clientip%", requester->PeerHostName());  // -1 only out of memory
      (void)expanded.ReplaceOccurrences("%clientid%", requester->SessionIdText());
    }
  }
  const String& resolved = hasTokens ? expanded : path;
  // Only the session's own subtree: a path from the root would reach other sessions.
  if (resolved.Length() == 0 || resolved.StartsWithChar('/')) return -1;
  if (!resolved.EndsWithCharacter('/')) {
    const int32_t id = NamedPathId(resolved);
    if (id >= 0 && hasTokens) path = std::move(expanded);
    return id;
  }
  const String parentPath = resolved.GetRange(0, resolved.Length() - 1);
  uint32_t id = 0;
  if (FindFreeChildID(parentPath, id) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't generate new ID for child of node [%s]!\n", EscapeLogText(path).Cstr());
    return -1;
  }
  // The label: the requested path after its first "/", up to its last "/".
  const int32_t first = path.IndexOfChar('/');
  const int32_t lastSlash = path.LastIndexOfChar('/');
  if (first >= 0 && lastSlash > first) {
    const String label = path.GetRange(static_cast<uint32_t>(first) + 1, static_cast<uint32_t>(lastSlash));
    if (label.Length() > 0) (void)lastGeneratedIds_.PutValue(label, id);  // out of memory: no token for it
  }
  path = parentPath + (ordered ? "/I" : "/") + DecimalText(id);
  return static_cast<int32_t>(id);
}

int32_t CueProjectSession::MakeAutoName(const String& path, const MessageRef& payload, bool ordered,
                                        const char* insertBefore, const char* nameSuffix) {
  // A path that names its node (no token, no free id wanted) is stored as it is, uncopied.
  const bool named = memchr(path.Cstr(), '%', path.Length()) == nullptr && !path.EndsWithCharacter('/');
  String copy;
  if (!named) copy = path;
  const int32_t id = named ? NamedPathId(path) : ResolveNewNodePath(copy, ordered);
  if (id < 0) return -1;
  const String& resolved = named ? path : copy;
  // The payload given is stored itself, unless it asks for a name (no handle of it made).
  const MessageRef* toStore = &payload;
  MessageRef withName;
  static const String autoNameField(kFieldAutoName);  // every stored edit asks
  String autoName;
  if (payload && payload->ReadString(autoNameField, 0, autoName) == 0) {
    // A copy: the requester's Message is not ours to change.
    withName = ObtainMessageCopyFromPool(*payload);
    String name = autoName + " " + DecimalText(static_cast<uint64_t>(id));
    if (nameSuffix != nullptr) name = name + nameSuffix;
    if (!withName || withName->OverwriteString(true, kFieldObjectName, 0, name) != 0 ||
        withName->DeleteField(kFieldAutoName) != 0) {
      return -1;
    }
    toStore = &withName;
  }
  const bool addToIndex = ordered && path.EndsWithCharacter('/');
  if (StoreDataNode(resolved, *toStore, true, true, false, addToIndex, insertBefore) != 0) return -1;
  return id;
}

void CueProjectSession::StoreEdit(const String& path, const MessageRef& payload) {
  static const String autoNameField(kFieldAutoName);
  const uint32_t length = path.Length();
  const bool named = memchr(path.Cstr(), '%', length) == nullptr && (length == 0 || path.Cstr()[length - 1] != '/');
  if (!named || (payload && payload->HasField(autoNameField, kStringTypeCode))) {
    (void)MakeAutoName(path, payload, false, nullptr, nullptr);  // an unresolvable spec is logged there
    return;
  }
  // Outside the session's own subtree, as NamedPathId tells: nothing is stored.
  if (length == 0 || path.Cstr()[0] == '/') return;
  (void)StoreDataNode(path, payload, true, true, false, false, nullptr);
}

void CueProjectSession::StoreSubtreeAtNewPath(const String& path, const Message& tree) {
  String resolved = path;
  if (ResolveNewNodePath(resolved, false) < 0) return;
  (void)RestoreTreeFromMessage(tree, resolved, true, false, -1);  // what was stored stays
}

bool CueProjectSession::IsNameInUse(const String& pattern, const String& name) {
  NodePathMatcher matcher;
  if (pattern.Length() == 0 || !GetSessionNode() || matcher.AddPathPattern(pattern, ConstQueryFilterRef()) != 0) {
    return false;
  }
  NameSearch search{&name, false};
  (void)matcher.VisitMatchingNodes(
      [](StorageReflectSession&, DataNode& node, void* userData) -> int32_t {
        NameSearch& s = *static_cast<NameSearch*>(userData);
        String name;
        if (node.GetPayload() && node.GetPayload()->ReadString(kFieldObjectName, 0, name) == 0 && name == *s.name) {
          s.found = true;
          return -1;
        }
        return static_cast<int32_t>(node.GetDepth());
      },
      *this, *GetSessionNode(), false, &search);
  return search.found;
}

void CueProjectSession::MakeUniqueName(const String& pattern, String& name) {
  String stem;
  uint64_t next = 0;
  FirstUniqueNameCandidate(name, stem, next);
  // Ids bound the objects of a folder, so this many candidates always find a free one.
  for (uint32_t tries = 0; tries <= kCueProjectIdCount; ++tries, ++next) {
    const String candidate = stem + DecimalText(next);
    if (tries == kCueProjectIdCount || !IsNameInUse(pattern, candidate)) {
      name = candidate;
      return;
    }
  }
}

String CueProjectSession::NameWithNextNumber(const String& pattern, const String& baseName) {
  NodePathMatcher matcher;
  if (!GetSessionNode() || matcher.AddPathPattern(pattern, ConstQueryFilterRef()) != 0) return baseName;
  NumberSearch search{&baseName, false, 0};
  (void)matcher.VisitMatchingNodes(
      [](StorageReflectSession&, DataNode& node, void* userData) -> int32_t {
        NumberSearch& s = *static_cast<NumberSearch*>(userData);
        String name;
        if (node.GetPayload() && node.GetPayload()->ReadString(kFieldObjectName, 0, name) == 0 &&
            name.StartsWith(*s.base)) {
          const uint64_t number = TrailingNumberOf(name, 1);
          if (!s.any || number > s.highest) s.highest = number;
          s.any = true;
        }
        return static_cast<int32_t>(node.GetDepth());
      },
      *this, *GetSessionNode(), false, &search);
  if (!search.any) return baseName;
  return baseName + " " + DecimalText(search.highest + 1);
}

void CueProjectSession::AppendCueToCueList(const String& cueListPath, const char* insertBefore) {
  const uint32_t* cueId = lastGeneratedIds_.GetValuePointer(String(kCueFolderLabel));
  if (cueId == nullptr) return;
  OrvCueEntry entry;
  entry.SetCueID(static_cast<int32_t>(*cueId));
  MessageRef payload = ObtainMessageFromPool(0);
  if (!payload || entry.SaveToMessage(*payload) != 0) return;  // logged by the pool
  (void)MakeAutoName(cueListPath + "/", payload, true, insertBefore, nullptr);  // a refusal is logged there
}

int32_t CueProjectSession::ExpandKeyTokens(const MessageRef& msg, MessageRef& out) {
  out = msg;
  if (!msg) return 0;
  String key;
  for (uint32_t i = 0; msg->ReadString(kFieldKeys, i, key) == 0; ++i) {
    const String original = key;
    if (ExpandLastGeneratedIDTokens(key, lastGeneratedIds_, batchDepth_ > 0) != 0) return -1;
    if (key == original) continue;
    // The sender still holds its Message: the expanded keys go into a copy.
    if (out.GetItem() == msg.GetItem()) out = ObtainMessageCopyFromPool(*msg);
    if (!out || out->OverwriteString(false, kFieldKeys, i, key) != 0) return -1;
  }
  return 0;
}

}  // namespace msgkit
