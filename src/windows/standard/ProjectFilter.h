// ProjectFilter.h — which objects of each project folder a save, open or merge keeps.
#pragma once

#include "controlpoints/IndexRangeSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Object ids a filter accepts.
constexpr int16_t kMaxProjectObjectId = 16383;
/// Kinds of project objects the filter restricts, in the dialog's row order.
constexpr uint32_t kNumProjectFilterKinds = 11;
extern const char* const kProjectFilterKindKeys[kNumProjectFilterKinds];

/// The ids of `text` (ranges and single ids separated by ",", and by blanks too with
/// `blanksSeparate`) within 0..kMaxProjectObjectId, merged and sorted; empty when none.
void ParseProjectFilterIds(const String& text, bool blanksSeparate, IndexRangeSet& out);
/// The same ids as text ("3,5-7"); empty when none.
[[nodiscard]] String NormalizeProjectFilterText(const String& text);

/// A selection per kind: a kind never restricted is taken whole, a restricted one keeps
/// only the ids of its set (an empty set keeps none). Apply adds the objects the kept
/// ones depend on and removes the others from project data. Not thread-safe.
class ProjectFilter {
 public:
  /// Restricts `kind` (a folder key) to `ids`; -1 on out of memory.
  [[nodiscard]] int32_t Restrict(const char* kind, const IndexRangeSet& ids);
  [[nodiscard]] bool IsRestricted(const char* kind) const { return selection_.ContainsKey(String(kind)); }
  /// The set of a restricted kind; null when the kind is taken whole.
  [[nodiscard]] const IndexRangeSet* GetIds(const char* kind) const { return selection_.GetValuePointer(String(kind)); }
  void Clear() { selection_.Clear(); }

  /// Adds dependencies until a round adds nothing (cue lists -> cues, cues -> subcues,
  /// subcue types -> control point sets and index sets, externals subcues -> the objects
  /// their entries reference), then removes from `projectData`
  /// ("kids" -> folder -> "kids") every object of a restricted kind outside its set.
  /// Missing folders and objects are skipped.
  void Apply(Message& projectData);

 private:
  /// One dependency round for kept objects of `from` referring to `to` through `field`;
  /// the number of ids added.
  uint32_t AddDependencies(const Message& projectData, const char* from, const char* to, const char* field);

  /// One round over the kept externals subcues' entry references; the number of ids added.
  uint32_t AddExternalsDependencies(const Message& projectData);

  Hashtable<String, IndexRangeSet> selection_;
};

}  // namespace msgkit
