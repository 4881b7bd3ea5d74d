// Zeb9CueProjectSessionNodes.cpp — project object loaders, auto-compression, deck file renames, orderings and labels.
#include "cued/Zeb9CueProjectSession.h"

#include "cued/CueProgrammingInternal.h"
#include "db/ReelixDeckData.h"
#include "db/SysexEntry.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace msgkit {

using cueprog::IdText;

namespace {

constexpr int32_t kNodeCompressionLevel = 6;

int32_t Sign(int64_t difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

int32_t CompareBytes(const char* a, const char* b) {
  return Sign(strcmp(a, b));  // strcmp compares as unsigned characters
}

String ObjectNameOf(const DataNode& node) {
  String name;
  const MessageRef& payload = node.GetPayload();
  if (payload) (void)payload->ReadString("o_name", 0, name);  // none: the empty text
  return name;
}

}  // namespace

int32_t Zeb9CueProjectSession::LoadObject(const String& path, OrvDBObject& object) const {
  const DataNode* node = FindNodeByPath(path);
  if (node == nullptr || !node->GetPayload()) return -1;
  return object.SetFromMessage(*node->GetPayload());
}

int32_t Zeb9CueProjectSession::LoadCueList(int32_t cueListId, OrvDBObject& object) const {
  return LoadObject(ProjectPath() + "/cuelists/" + IdText(cueListId), object);
}

int32_t Zeb9CueProjectSession::LoadCueListEntry(int32_t cueListId, int32_t entryNumber, OrvDBObject& object) const {
  return LoadObject(ProjectPath() + "/cuelists/" + IdText(cueListId) + "/I" + IdText(entryNumber), object);
}

int32_t Zeb9CueProjectSession::LoadCue(int32_t cueId, OrvDBObject& object) const {
  return LoadObject(ProjectPath() + "/cues/" + IdText(cueId), object);
}

int32_t Zeb9CueProjectSession::LoadSubcueEntry(int32_t cueId, int32_t entryId, OrvDBObject& object) const {
  return LoadObject(ProjectPath() + "/cues/" + IdText(cueId) + "/" + IdText(entryId), object);
}

int32_t Zeb9CueProjectSession::LoadSubcue(int32_t subcueId, OrvDBObject& object) const {
  return LoadObject(ProjectPath() + "/subcues/" + IdText(subcueId), object);
}

void Zeb9CueProjectSession::AutoCompressNode(DataNode& node) {
  const MessageRef payload = node.GetPayload();
  if (!payload || payload->HasField(String("_zlib"))) return;
  const uint32_t before = payload->FlattenedSize();
  // Forced: a node is deflated once, even when that does not make it smaller.
  const MessageRef deflated = CompressMessage(payload, kNodeCompressionLevel, true);
  if (!deflated) return;
  String path;
  if (node.BuildNodePath(path, 5) != 0) path = node.GetNodeName();
  (void)WriteLogLine(kLogWarning, "Auto-compressed database node [%s] (%lu -> %lu)\n", EscapeLogText(path).Cstr(),
                     static_cast<unsigned long>(before), static_cast<unsigned long>(deflated->FlattenedSize()));
  // Same content: subscribers keep the Message they were sent.
  SetPayloadQuietly(node, deflated);
}

int32_t Zeb9CueProjectSession::ReplaceDeckFileReferences(DataNode& node, const String& oldText,
                                                         const String& newText) {
  const int32_t depth = static_cast<int32_t>(node.GetDepth());
  const MessageRef inflated = DecompressMessage(node.GetPayload());
  ReelixDeckData deck;
  if (!inflated || deck.SetFromMessage(*inflated) != 0) return depth;
  bool changed = false;
  ReelixDeckData::EntryTable::Iterator it = deck.GetEntries().MakeIterator();
  for (ReelixDeckEntryRef* entry = it.NextValue(); entry != nullptr; entry = it.NextValue()) {
    if (!*entry) continue;
    String name = (*entry)->GetFileName();
    if (name.Length() == 0 || oldText.Length() == 0 || strstr(name.Cstr(), oldText.Cstr()) == nullptr) continue;
    if (name.ReplaceOccurrences(oldText, newText) < 0) continue;
    (*entry)->SetFileName(name);
    changed = true;
  }
  if (!changed) return depth;
  MessageRef saved = ObtainMessageFromPool(inflated->what);
  if (!saved || deck.SaveToMessage(*saved) != 0) return depth;
  saved->what = inflated->what;
  const MessageRef deflated = CompressMessage(saved, kNodeCompressionLevel, true);
  if (deflated) node.SetPayload(deflated, this, false);  // tells subscribers and the frame
  return depth;
}

int32_t Zeb9CueProjectSession::GetPermissionBits(const Message* message) {
  int32_t bits = -1;
  if (message == nullptr || message->ReadInt32("o_per", 0, bits) != 0) return -1;
  return bits;
}

int32_t Zeb9CueProjectSession::CompareNodeNamesNumerically(const String& a, const String& b) {
  // atol reads the leading digits after an optional sign; no digits count 0.
  return Sign(static_cast<int64_t>(atol(a.Cstr())) - static_cast<int64_t>(atol(b.Cstr())));
}

int32_t Zeb9CueProjectSession::CompareNodesByObjectName(const DataNode& a, const DataNode& b) {
  return CompareBytes(ObjectNameOf(a).Cstr(), ObjectNameOf(b).Cstr());
}

int32_t Zeb9CueProjectSession::CompareStringsIgnoreCase(const String& a, const String& b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a.Cstr());
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b.Cstr());
  for (;; ++p, ++q) {
    const int x = tolower(*p);
    const int y = tolower(*q);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

int32_t Zeb9CueProjectSession::CompareSubcueEntriesByWait(const OrvSubcueEntry& a, const OrvSubcueEntry& b) {
  if (a.GetWaitTimeSeconds() < b.GetWaitTimeSeconds()) return -1;
  if (a.GetWaitTimeSeconds() > b.GetWaitTimeSeconds()) return 1;
  return Sign(static_cast<int64_t>(a.GetSubcueID()) - b.GetSubcueID());
}

int32_t Zeb9CueProjectSession::CompareSysexEntriesByWait(const SysexEntry& a, const SysexEntry& b) {
  return Sign(static_cast<int64_t>(a.GetWaitTimeMillis()) - static_cast<int64_t>(b.GetWaitTimeMillis()));
}

String Zeb9CueProjectSession::GetObjectLabel(const OrvDBObject& object) {
  if (object.GetComment().Length() == 0) return object.GetName();
  String label = object.GetName();
  if (label.Length() > 0) label = label + " ";
  return label + "{" + object.GetComment() + "}";
}

}  // namespace msgkit
