// OrvDBObject.cpp — common fields of database objects, drag Messages and last-generated-id tokens.
#include "db/OrvDBObject.h"

#include "db/OrvDBObjectInternal.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

// SaveToMessage and SetFromMessage share these names, so they are the archive format: after a
// rename, archives written earlier would restore that field as its default.
constexpr const char* kNameField = "o_name";
constexpr const char* kCommentField = "o_cmt";
constexpr const char* kUseCountField = "o_uc";
constexpr const char* kPermissionField = "o_per";
constexpr const char* kDatesField = "o_cdate";

// Value i of "drg_key" belongs to value i of "drg_obj"; the two fields must stay the same length
// and in the same order.
constexpr const char* kDragKeyField = "drg_key";
constexpr const char* kDragObjectField = "drg_obj";
constexpr const char* kDragDescriptionField = "drg_desc";

constexpr const char* kTokenStart = "%lgid=";
// Must equal the length of kTokenStart, since the expansion adds it to a token's start to find the
// key.
constexpr uint32_t kTokenStartLength = 6;

}  // namespace

// Fields at their defaults are left out because SetFromMessage gives a missing field the same
// default. After a failed append the archive keeps the fields added so far, so a caller should
// drop it, as CreateDragMessage does.
int32_t OrvDBObject::SaveToMessage(Message& archive) const {
  if (name_.Length() > 0 && archive.AppendString(kNameField, name_) != 0) return -1;
  if (comment_.Length() > 0 && archive.AppendString(kCommentField, comment_) != 0) return -1;
  if (useCount_ != 0 && archive.AppendInt32(kUseCountField, useCount_) != 0) return -1;
  if (permissionBits_ != -1 && archive.AppendInt32(kPermissionField, permissionBits_) != 0) return -1;
  if (KeepsDates()) {
    // Both values always, even when 0: readers take the second as the modification time.
    if (archive.AppendInt64(kDatesField, int64_t(creationTime_)) != 0) return -1;
    if (archive.AppendInt64(kDatesField, int64_t(modificationTime_)) != 0) return -1;
  }
  // Kinds that add fields call this method first, so the code is already set when they append
  // their own.
  archive.what = GetTypeCode();
  return 0;
}

int32_t OrvDBObject::SetFromMessage(const Message& archive) {
  // A what-code of 0 passes for every kind, so an untyped Message restores by its field names
  // alone.
  if (archive.what != 0 && !AcceptsTypeCode(archive.what)) return -1;

  // Everything is read into locals and stored at the end. No step after the what-code check
  // returns -1, so the object is either untouched or replaced as a whole.
  String name, comment;
  (void)archive.ReadString(kNameField, name);  // missing or mistyped: the empty default
  (void)archive.ReadString(kCommentField, comment);
  // The same values as the member initializers; -1 means that all permission bits are set.
  int32_t useCount = 0, permissionBits = -1;
  (void)archive.ReadInt32(kUseCountField, useCount);
  (void)archive.ReadInt32(kPermissionField, permissionBits);
  int64_t created = 0, modified = 0;
  // For a kind without dates both times become 0, even if the archive carries "o_cdate".
  if (KeepsDates()) {
    (void)archive.ReadInt64(kDatesField, 0, created);
    (void)archive.ReadInt64(kDatesField, 1, modified);
  }
  name_.SwapContents(name);
  comment_.SwapContents(comment);
  useCount_ = useCount;
  permissionBits_ = permissionBits;
  creationTime_ = uint64_t(created);
  modificationTime_ = uint64_t(modified);
  return 0;
}

bool OrvDBObject::IsEqualTo(const OrvDBObject& other) const {
  return GetTypeCode() == other.GetTypeCode() && CommonFieldsEqual(other);
}

bool OrvDBObject::CommonFieldsEqual(const OrvDBObject& other) const {
  // Kinds that override IsEqualTo call this method directly, so the type codes are compared here
  // as well.
  if (GetTypeCode() != other.GetTypeCode()) return false;
  if (!(name_ == other.name_) || !(comment_ == other.comment_)) return false;
  if (useCount_ != other.useCount_ || permissionBits_ != other.permissionBits_) return false;
  if (KeepsDates() && (creationTime_ != other.creationTime_ || modificationTime_ != other.modificationTime_)) {
    return false;
  }
  return true;
}

// The shift works on unsigned values so that bit 31 can be set without signed overflow. The mask
// keeps the shift within 0 to 31: n = 33 sets bit 1.
void OrvDBObject::SetPermissionBit(int32_t n) {
  permissionBits_ = int32_t(uint32_t(permissionBits_) | (1u << (n & 31)));
}

void OrvDBObject::ClearPermissionBit(int32_t n) {
  permissionBits_ = int32_t(uint32_t(permissionBits_) & ~(1u << (n & 31)));
}

// From the default -1, locking clears bits 1 and 3 and leaves 0xFFFFFFF5 (-11). IsLocked looks at
// the editable bit alone, so clearing just that bit also reads as locked.
void OrvDBObject::SetLocked(bool locked) {
  if (locked) {
    ClearPermissionBit(kPermissionEditable);
    ClearPermissionBit(kPermissionDeletable);
  } else {
    SetPermissionBit(kPermissionEditable);
    SetPermissionBit(kPermissionDeletable);
  }
}

void OrvDBObject::SetEnabled(bool enabled) {
  if (enabled) {
    SetPermissionBit(kPermissionEnabled);
  } else {
    ClearPermissionBit(kPermissionEnabled);
  }
}

String OrvDBObject::ToString() const {
  // The name goes in as a value, not as part of the pattern, so a name holding "%1" is printed as
  // it is.
  String text = dbinternal::FillPlaceholders("%1: name=[%2]", {GetClassName(), name_});
  if (comment_.Length() > 0) (void)text.AppendString(dbinternal::FillPlaceholders(" comment=[%1]", {comment_}));
  return text;
}

const char* GetFolderForTypeName(const char* typeName) {
  struct FolderOfType {
    const char* typeName;
    const char* folder;
  };
  // The folder is not always the plural of the type name ("supportfile" gives "sfiles"), hence a
  // table. The rows point to string literals, so a returned folder stays valid and must not be
  // freed.
  static constexpr FolderOfType kFolders[] = {
      {"subcue", "subcues"},      {"cue", "cues"},        {"cuelist", "cuelists"},
      {"indexset", "csets"},      {"keymapping", "kmaps"}, {"supportfile", "sfiles"},
      {"controlpointset", "psets"}, {"subcuetype", "stypes"}, {"panoscape", "maps"},
      {"trajectory", "traj"},
  };
  if (typeName == nullptr) return nullptr;
  for (const FolderOfType& row : kFolders) {
    if (strcmp(row.typeName, typeName) == 0) return row.folder;
  }
  return nullptr;
}

MessageRef CreateDragMessage(const Hashtable<int32_t, const OrvDBObject*>& objects) {
  if (objects.IsEmpty()) return MessageRef();
  MessageRef drag = ObtainMessageFromPool(0);
  if (!drag) return MessageRef();
  HashtableIterator<int32_t, const OrvDBObject*> it = objects.MakeIterator(kHashtableIteratorNoRegister);
  const int32_t* key = nullptr;
  const OrvDBObject** object = nullptr;
  while (it.GetNextKeyAndValue(key, object) == 0) {
    // One null object gives up the whole drag; the Message built so far is released with its
    // reference.
    if (*object == nullptr) {
      (void)WriteLogLine(kLogError, "CreateDragMessage:  no object for key %i\n", *key);
      return MessageRef();
    }
    // Overwritten on each pass, so the last object in table order decides the what-code of a mixed
    // drag.
    drag->what = (*object)->GetTypeCode();
    MessageRef archive = ObtainMessageFromPool(0);
    if (!archive || (*object)->SaveToMessage(*archive) != 0) return MessageRef();
    // Key and archive are appended in the same pass, which keeps the two fields aligned for
    // GetDraggedObjects.
    if (drag->AppendInt32(kDragKeyField, *key) != 0) return MessageRef();
    if (drag->AppendMessage(kDragObjectField, archive) != 0) return MessageRef();
  }
  return drag;
}

// Call it after the objects are in the drag, because the choice depends on their count; a drag
// with none gets the text for many. A second call adds another value, while GetDragDescription
// keeps returning the first.
int32_t SetDragDescription(Message& drag, const String& oneText, const String& manyText) {
  const bool single = drag.CountFieldItems(kDragObjectField, kMessageTypeCode) == 1;
  return drag.AppendString(kDragDescriptionField, single ? oneText : manyText);
}

int32_t GetDragDescription(const Message& drag, String& out) {
  return drag.ReadString(kDragDescriptionField, 0, out);
}

int32_t GetDraggedObjects(const Message& drag, Hashtable<int32_t, MessageRef>& out) {
  // The first index without an archive ends the loop with success, so a drag with no objects gives
  // 0 and adds nothing. `out` is not cleared first, and after a -1 it keeps the pairs already put.
  for (uint32_t i = 0;; ++i) {
    MessageRef archive;
    if (drag.ReadMessage(kDragObjectField, i, archive) != 0) return 0;
    int32_t key = 0;
    if (drag.ReadInt32(kDragKeyField, i, key) != 0) return -1;
    // An empty reference would reach the caller's restore as a null archive.
    if (!archive) return -1;
    if (out.PutValue(key, archive) != 0) return -1;
  }
}

// Without slashes the token stays a single path level: "a/b" gives "%lgid=a_b%", and the expansion
// turns the key back into "a/b" for its lookup. Out of memory gives an empty String.
String MakeLastGeneratedIDToken(const String& folderPath) {
  String token(kTokenStart);
  if (token.AppendString(folderPath) != 0 || token.AppendChar('%') != 0) return String();
  (void)token.ReplaceCharacter('/', '_');
  return token;
}

int32_t ExpandLastGeneratedIDTokens(String& path, const Hashtable<String, uint32_t>& lastIds, bool batchOpen) {
  // A loop, not a recursion: a path from the network may hold any number of tokens.
  // Each pass removes every copy of one token and adds only digits, so it ends.
  for (;;) {
    if (path.Length() == 0) return 0;
    const int32_t start = path.FindText(kTokenStart);
    if (start < 0) return 0;
    // Room is needed for a key of at least one character and the closing "%".
    const uint32_t keyStart = uint32_t(start) + kTokenStartLength;
    if (keyStart + 1 >= path.Length()) return 0;
    // The search starts one character into the key, so a key is never empty. An unclosed token is
    // left as plain text.
    const int32_t end = path.IndexOfChar('%', keyStart + 1);
    if (end < 0) return 0;
    // Checked only once a complete token is found, so a path without one passes outside a batch
    // too.
    if (!batchOpen) {
      (void)WriteLogLine(kLogCritical, "ExpandLastGeneratedIDTokens:  Tried to expand [%s] outside of a command batch!\n",
                         EscapeLogText(path).Cstr());  // a client's path: one line, nothing a terminal acts on
      return -1;
    }
    String key;
    if (key.AssignSubstring(path, keyStart, uint32_t(end)) != 0) return -1;
    (void)key.ReplaceCharacter('_', '/');
    const uint32_t* id = lastIds.IsEmpty() ? nullptr : lastIds.GetValuePointer(key);
    if (id == nullptr) return 0;  // this token and any later one stay as they are
    String token;
    // The token is taken with both "%" signs. With id 12 stored for "cues",
    // "default/%lgid=cues%/x" has its token at 8, its key at 14 to 17 and its closing "%" at 18,
    // and becomes "default/12/x".
    if (token.AssignSubstring(path, uint32_t(start), uint32_t(end) + 1) != 0) return -1;
    // The largest 32-bit id has 10 digits, so it fits with its terminator.
    char idText[16];
    snprintf(idText, sizeof(idText), "%lu", static_cast<unsigned long>(*id));
    if (path.ReplaceOccurrences(token, idText) < 0) return -1;
  }
}

}  // namespace msgkit
