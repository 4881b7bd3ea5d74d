// CueProjectMerge.h — the tables a project merge keeps while it runs.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// What a merge of another project into the current one has learned so far: which
/// incoming objects collide with different existing ones and where they go, which are
/// the same as an existing object, and which incoming paths already held a node. Lives
/// only while the merge runs; loop thread only.
struct CueProjectMerge {
  enum Phase : int32_t { kSurvey = 0, kClosure = 1, kStore = 2 };

  int32_t phase = kSurvey;
  /// Objects newly found in the current closure pass.
  int32_t closureCount = 0;
  /// Object path → new object path (empty while a new id is still to be chosen).
  Hashtable<String, String> remap;
  /// Incoming object paths mapped onto an identical existing object.
  Hashtable<String, bool> identical;
  /// Object path → whether a node existed at that path in the current project.
  Hashtable<String, bool> incoming;
  /// Folder prefix ("svproj/default/cues/") → next number to try for new ids.
  Hashtable<String, uint32_t> nextIds;
};

}  // namespace msgkit
