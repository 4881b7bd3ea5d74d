// ProjectFilter.cpp — selection of project objects by id, with the objects they depend on.
#include "windows/standard/ProjectFilter.h"

#include "db/OrvDBObject.h"
#include "db/SysexSubcueData.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cstdlib>

namespace msgkit {

// Turns typed id lists into range sets and cuts project data down to the selected objects. The
// selection maps a folder key to a set: a missing key means the whole kind is taken, an empty set
// means none of it. Apply grows the sets first, following the references of kept objects until a
// round adds no id, and deletes afterwards; deleting earlier would drop objects that kept ones
// still need. Restrict therefore has to come before Apply, and the ids Apply adds stay in the
// selection.
const char* const kProjectFilterKindKeys[kNumProjectFilterKinds] = {
    "subcues", "cues", "cuelists", "kmaps", "sfiles", "policies", "stypes", "psets", "csets", "maps", "traj"};

namespace {

// Kept objects of the first folder refer to the second through the field of their children's data.
struct Dependency {
  const char* from;
  const char* to;
  const char* field;
};
// Row order saves rounds: a cue added by the first row is already scanned by the second, so a
// chain from cue list to subcue resolves in one round.
constexpr Dependency kDependencies[] = {
    {"cuelists", "cues", "ce_cueid"},
    {"cues", "subcues", "se_scid"},
    {"stypes", "psets", "cps_ps"},
    {"stypes", "csets", "cps_cs"},
};

// Reference kinds of externals entries and the folders that hold them.
struct ReferenceFolder {
  const char* reference;
  const char* kind;
};
// No row leads to "policies", so a restricted policies set stays as the caller gave it.
constexpr ReferenceFolder kReferenceFolders[] = {
    {"subcue", "subcues"},      {"cue", "cues"},         {"cuelist", "cuelists"},         {"indexset", "csets"},
    {"keymapping", "kmaps"},    {"supportfile", "sfiles"}, {"controlpointset", "psets"}, {"subcuetype", "stypes"},
    {"panoscape", "maps"},      {"trajectory", "traj"},
};

// Externals data is stored under its subcue type number; older projects carry the type code.
bool IsExternalsData(uint32_t what) { return what == 1 || what == kSysexSubcueDataTypeCode; }

// The object folder "kids" -> `kind` -> "kids" of project data; null when missing.
MessageRef GetObjectFolder(const Message& projectData, const char* kind) {
  MessageRef kids, folder, objects;
  if (projectData.ReadMessage("kids", kids) != 0 || !kids) return MessageRef();
  if (kids->ReadMessage(kind, folder) != 0 || !folder) return MessageRef();
  // Only the read status is tested here, so callers must check the returned reference for null.
  if (folder->ReadMessage("kids", objects) != 0) return MessageRef();
  return objects;
}

// An object's name as its 16-bit id.
int16_t ObjectId(const String& name) { return static_cast<int16_t>(std::atol(name.Cstr())); }

// Returns true only for an id that was new to the set. Apply repeats while ids are added, so
// counting a duplicate would keep it looping forever.
bool AddId(IndexRangeSet& set, int32_t id) {
  // The range test must precede the cast: 65541 narrowed to 16 bits would pass as id 5.
  if (id < 0 || id > kMaxProjectObjectId || set.ContainsIndex(static_cast<int16_t>(id))) return false;
  if (set.AppendRange(IndexRange(static_cast<int16_t>(id), static_cast<int16_t>(id))) != 0) return false;
  set.MergeOverlappingRanges();
  return true;
}

}  // namespace

void ParseProjectFilterIds(const String& text, bool blanksSeparate, IndexRangeSet& out) {
  String separated = text;
  // With blanks as separators, "3 5-7" is parsed as "3,5-7".
  if (blanksSeparate) (void)separated.ReplaceCharacter(' ', ',');
  IndexRangeSet parsed;
  // Cleared before the parse result is looked at, so text that does not parse leaves an empty set.
  out.Clear();
  if (parsed.SetFromString(separated, false) != 0) return;
  if (separated.TrimmedCopy() == "*") {
    (void)out.AppendRange(IndexRange(0, kMaxProjectObjectId));
    return;
  }
  for (uint32_t i = 0; i < parsed.GetNumRanges(); i++) {
    const IndexRange& range = parsed.GetRanges()[i];
    if (range.IsNone()) continue;
    // Clamps to the accepted ids: 16000-20000 becomes 16000-16383, while 17000-18000 becomes
    // 17000-16383 and is dropped by the order test below.
    const int16_t first = range.GetFirst() < 0 ? int16_t{0} : range.GetFirst();
    const int16_t last = range.GetLast() > kMaxProjectObjectId ? kMaxProjectObjectId : range.GetLast();
    if (first > last) continue;
    if (out.AppendRange(IndexRange(first, last)) != 0) return;
  }
  out.MergeOverlappingRanges();
}

// Parses and prints again, so different spellings of a selection compare equal as text: "5-7 3"
// gives "3,5-7".
String NormalizeProjectFilterText(const String& text) {
  IndexRangeSet ids;
  ParseProjectFilterIds(text, true, ids);
  return ids.IsEmpty() ? String() : ids.ToString(false, false);
}

// An empty set is stored too, because the presence of the key is what marks a kind as restricted.
int32_t ProjectFilter::Restrict(const char* kind, const IndexRangeSet& ids) {
  return selection_.PutValue(String(kind), ids);
}

uint32_t ProjectFilter::AddDependencies(const Message& projectData, const char* from, const char* to,
                                        const char* field) {
  // The pointers into the selection stay usable for the whole scan, since AddId changes a set but
  // adds no key to the table.
  IndexRangeSet* target = selection_.GetValuePointer(String(to));
  if (target == nullptr) return 0;  // taken whole already
  const IndexRangeSet* source = selection_.GetValuePointer(String(from));
  // A null source means every object of the folder is kept and scanned; an empty one keeps no
  // object, so nothing can refer onward.
  if (source != nullptr && source->IsEmpty()) return 0;
  MessageRef objects = GetObjectFolder(projectData, from);
  if (!objects) return 0;
  uint32_t added = 0;
  MessageFieldIterator objectNames(*objects, kMessageTypeCode);
  for (const String* name = objectNames.NextName(); name != nullptr; name = objectNames.NextName()) {
    if (source != nullptr && !source->ContainsIndex(ObjectId(*name))) continue;
    MessageRef object, children;
    if (objects->ReadMessage(*name, object) != 0 || !object) continue;
    if (object->ReadMessage("kids", children) != 0 || !children) continue;
    MessageFieldIterator childNames(*children, kMessageTypeCode);
    for (const String* child = childNames.NextName(); child != nullptr; child = childNames.NextName()) {
      MessageRef entry, data;
      if (children->ReadMessage(*child, entry) != 0 || !entry) continue;
      if (entry->ReadMessage("data", data) != 0 || !data) continue;
      int32_t id = 0;
      // One field can hold several ids; the index advances until a read fails.
      for (uint32_t i = 0; data->ReadInt32(field, i, id) == 0; i++) {
        if (AddId(*target, id)) added++;
      }
      // A message field holds slots; each slot that names an object by "sss_id" counts.
      MessageRef slots;
      if (data->ReadMessage(field, slots) != 0 || !slots) continue;
      MessageFieldIterator slotNames(*slots, kMessageTypeCode);
      for (const String* slotName = slotNames.NextName(); slotName != nullptr; slotName = slotNames.NextName()) {
        MessageRef slot;
        bool usesSet = false;
        if (slots->ReadMessage(*slotName, slot) != 0 || !slot) continue;
        if (slot->ReadBool("sss_iuh", usesSet) == 0 && slot->ReadInt32("sss_id", id) == 0 && AddId(*target, id)) {
          added++;
        }
      }
    }
  }
  return added;
}

// Does for entry references what AddDependencies does for plain fields, but one pass can feed many
// kinds. A "subcue" reference adds to the very set that selects the objects scanned here: an id
// further along the walk is picked up in this pass, one already passed waits for Apply's next
// round.
uint32_t ProjectFilter::AddExternalsDependencies(const Message& projectData) {
  const IndexRangeSet* kept = selection_.GetValuePointer(String("subcues"));
  if (kept != nullptr && kept->IsEmpty()) return 0;
  MessageRef objects = GetObjectFolder(projectData, "subcues");
  if (!objects) return 0;
  uint32_t added = 0;
  MessageFieldIterator objectNames(*objects, kMessageTypeCode);
  for (const String* name = objectNames.NextName(); name != nullptr; name = objectNames.NextName()) {
    if (kept != nullptr && !kept->ContainsIndex(ObjectId(*name))) continue;
    MessageRef object, children, node, stored;
    if (objects->ReadMessage(*name, object) != 0 || !object) continue;
    if (object->ReadMessage("kids", children) != 0 || !children) continue;
    if (children->ReadMessage("scd", node) != 0 || !node) continue;
    // The type is checked before decompressing, so other subcue data costs no unpacking.
    if (node->ReadMessage("data", stored) != 0 || !stored || !IsExternalsData(stored->what)) continue;
    const MessageRef plain = DecompressMessage(stored);
    if (!plain) continue;  // damaged data names nothing we could keep
    SysexSubcueData data;
    (void)data.SetFromMessage(*plain);  // never fails
    const Queue<SysexEntryRef>& entries = data.GetEntries();
    for (uint32_t e = entries.GetNumItems(); e-- > 0;) {
      if (!entries[e]) continue;
      for (const ReferenceFolder& folder : kReferenceFolders) {
        const Queue<int32_t>* ids = entries[e]->GetReferences().GetValuePointer(String(folder.reference));
        // A null target is a kind taken whole, which needs no additions.
        IndexRangeSet* target = selection_.GetValuePointer(String(folder.kind));
        if (ids == nullptr || target == nullptr) continue;
        for (uint32_t i = 0; i < ids->GetNumItems(); i++) {
          if (AddId(*target, (*ids)[i])) added++;
        }
      }
    }
  }
  return added;
}

// The loop ends because each set can gain at most 16384 ids and only new ones count. With cue list
// 2 kept, cue 5 in it and subcue 9 in that cue, round one adds 5 and 9 and round two adds nothing.
// If subcue 9 is externals data naming cue 12, round two is what scans that cue.
void ProjectFilter::Apply(Message& projectData) {
  uint32_t added = 0;
  do {
    added = 0;
    for (const Dependency& dependency : kDependencies) {
      added += AddDependencies(projectData, dependency.from, dependency.to, dependency.field);
    }
    added += AddExternalsDependencies(projectData);
  } while (added > 0);

  for (const char* kind : kProjectFilterKindKeys) {
    const IndexRangeSet* ids = GetIds(kind);
    if (ids == nullptr) continue;
    MessageRef objects = GetObjectFolder(projectData, kind);
    if (!objects) continue;
    // No type code is given, unlike in the dependency scans, so fields of other types are judged
    // by their names as well.
    MessageFieldIterator names(*objects);
    for (const String* name = names.NextName(); name != nullptr; name = names.NextName()) {
      // The field is deleted while the iterator stands on it, so the loop relies on the iterator
      // allowing that.
      if (!ids->ContainsIndex(ObjectId(*name))) (void)objects->DeleteField(*name);
    }
  }
}

}  // namespace msgkit
