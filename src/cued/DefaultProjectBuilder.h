// DefaultProjectBuilder.h — the factory-default project: index sets, subcue types with their control-point sets, map, trajectory and cue list.
#pragma once

#include "cued/CueProjectSession.h"
#include "db/OrvDBObject.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Option word of the builder's project session: every bit but externals reprocessing
/// debug and automatic modification times.
constexpr uint32_t kDefaultProjectBuilderOptions = 0xFFFFFFE7;

/// Fills `project` with the factory-default project ("proj_format" 9 first): on a
/// temporary server without sockets, a builder project session creates the objects and
/// its detach writes them into `project`. The same objects under the same ids every
/// time. 0, or -1 when the builder could not attach (then `project` holds only
/// "proj_format"). Single objects that fail are logged and left out.
[[nodiscard]] int32_t BuildDefaultProject(uint64_t serverId, Message& project);

/// The project session that builds the default project on attach (see
/// `BuildDefaultProject`, its only user). Counted; the temporary server's thread only.
class SetupDefaultProjectSession : public CueProjectSession {
 public:
  SetupDefaultProjectSession(uint64_t serverId, Message& project, Message& log);

  [[nodiscard]] int32_t OnAttachedToServer() override;

  /// An index set at "csets/<id>": category text parsed as an address (commas and blanks
  /// separate components), default and allowed index texts (null: none). The store
  /// result, -1 when the category does not parse.
  [[nodiscard]] int32_t AddIndexSet(const char* category, const char* name, const char* defaultIndices,
                                    const char* allowedIndices, int32_t id, const char* comment);
  /// A control-point set named `name` holding `pattern`, a subcue type header with the
  /// display order `*order` (then raised by 1) and the type's data listing the set and
  /// the index sets (-1: none). The data's store result or -1.
  [[nodiscard]] int32_t AddSubcueType(float* order, const char* pattern, const char* name, const char* category,
                                      int32_t indexSet1, int32_t indexSet2, int32_t indexSet3, const char* comment,
                                      bool keepEnableBit);
  /// The subcue types of one mixer category (see the source for the rows).
  void AddCategorySubcueTypes(const char* category, float* order, int16_t componentCode, int32_t channelSet,
                              int32_t eqSet, int32_t dynamicsSet, int32_t vgroupIndexSet);
  /// Archives `object` (permission bits 1 and 3 cleared when asked, bit 2 cleared unless
  /// kept) and stores it below `folder` ("csets/0", or "psets/" for the next free id).
  /// The object's id or -1.
  [[nodiscard]] int32_t StoreObject(const char* folder, OrvDBObject& object, bool clearEditBits, bool keepEnableBit);
  /// Stores `payload` at "svproj/default/" + `path` (a path ending in "/" gets the next
  /// free id). The id, or -1.
  [[nodiscard]] int32_t StoreDefaultNode(const String& path, const MessageRef& payload);
};

/// The control-point pattern of one category's EQs and dynamics: one clause
/// "(<category> <group> <parameter> * *)" per parameter.
[[nodiscard]] String MakeEQPattern(const String& category);
[[nodiscard]] String MakeDynamicsPattern(const String& category);

}  // namespace msgkit
