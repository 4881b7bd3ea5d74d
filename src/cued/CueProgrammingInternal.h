// CueProgrammingInternal.h — helpers shared by the capture, programming-request and subcue-sharing files of the project session.
#pragma once

#include "db/OrvSubcueHeader.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/DataNode.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit::cueprog {

constexpr const char* kSubcueDataName = "scd";
constexpr const char* kEntrySubcueField = "se_scid";
constexpr const char* kCueListCueField = "ce_cueid";
constexpr const char* kObjectNameField = "o_name";
constexpr const char* kPermissionsField = "o_per";

/// Decimal text of an id ("%li").
[[nodiscard]] String IdText(int64_t id);

/// The id an object node is named by, or -1 for a name that is no id.
[[nodiscard]] int32_t NodeId(const DataNode& node);

/// The nodes a command's "!SnKy"/"!SnFl" select below the session node, in visiting
/// order; patterns that do not compile are left out.
void SelectNodes(StorageReflectSession& session, const Message& command, Queue<DataNodeRef>& out);

/// Reads `node`'s payload as a subcue header; false without node, payload or a header.
[[nodiscard]] bool ReadSubcueHeader(const DataNode* node, OrvSubcueHeader& out);

/// The subcue number of a data what-code ('dbon' or 0 → 0, … 'dbow' or 3 → 3), or -1.
[[nodiscard]] int32_t SubcueTypeOfData(uint32_t what);

/// The fields that belong to one copy of an object, not to its content: the stamps, the
/// use count, the permissions and the frame engine's precomputed "__as" and "__wf" at the
/// top level, and "sss_iuh" at any level.
[[nodiscard]] bool IsInstanceField(const String& name, bool topLevel);

/// Removes the instance fields from `msg` (sub-messages copied before they change),
/// `depth` levels of sub-messages deep.
void StripInstanceFields(Message& msg, bool topLevel, uint32_t depth);

/// A 64-bit digest of the data's inflated flattened bytes without its instance fields;
/// false when it does not inflate.
[[nodiscard]] bool DigestSubcueData(const MessageRef& data, uint64_t& out);

/// True when two data payloads hold the same data once inflated and without their
/// instance fields, whatever their compression.
[[nodiscard]] bool SameSubcueData(const MessageRef& a, const MessageRef& b);

/// One use of a subcue: entry `entry` of cue `cue` pointing at `subcue`.
struct SubcueUse {
  int32_t cue;
  int32_t entry;
  int32_t subcue;
};

/// The targets that a selection of subcues, cues, cue entries and cue-list entries names.
/// Uses are unique per (cue, entry) and kept in the order they were first found; a cue
/// above 65535 does not fit the key and is left out. Owned by one command's handler.
struct SubcueSelection {
  Queue<int32_t> subcues;
  Queue<int32_t> cues;
  Queue<SubcueUse> uses;
  Hashtable<int32_t, bool> subcueSet;
  Hashtable<uint32_t, bool> useKeys;  // cue id << 16 | entry number

  void AddCue(int32_t cue);
  void AddSubcue(int32_t subcue);
  void AddUse(int32_t cue, int32_t entry, int32_t subcue);
};

/// Sorts the selected nodes of `command` into `out`: subcues and cues directly in their
/// folders of `projectPath`, cue entries (children with "se_scid" ≥ 0) as uses, cue-list
/// entries (children with "ce_cueid" ≥ 0) as their cue.
void CollectSelection(StorageReflectSession& session, const Message& command, const String& projectPath,
                      SubcueSelection& out);

/// Adds every entry of each selected cue as a use, and, with `subcueUses`, every entry of
/// every cue of the project that points at a selected subcue.
void ExpandSelection(StorageReflectSession& session, const String& projectPath, bool subcueUses,
                     SubcueSelection& selection);

}  // namespace msgkit::cueprog
