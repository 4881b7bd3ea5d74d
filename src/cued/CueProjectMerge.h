// CueProjectMerge.h — the tables a project merge keeps while it runs.
#pragma once

#include "db/SysexEntry.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/AbstractReflectSession.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// What a merge of another project into the current one has learned so far: which
/// incoming objects collide with different existing ones and where they go, which are
/// the same as an existing object, and which incoming paths already held a node. Lives
/// only while the merge runs; loop thread only, but for the externals that the template thread
/// regenerates while the loop waits for them.
struct CueProjectMerge {
  enum Phase : int32_t { kSurvey = 0, kClosure = 1, kStore = 2, kCollect = 3 };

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

  /// One externals entry to regenerate: the incoming entry, its result and the status.
  struct Externals {
    int32_t subcueId = 0;
    SysexEntry before;
    SysexEntry entry;
    int32_t status = -1;
  };
  /// Gathered by the collecting pass, regenerated on the template thread, used by the
  /// store pass in the same order.
  Queue<Externals> externals;
  uint32_t nextExternals = 0;
  MessageRef project;
  AbstractReflectSessionRef requester;
  String owner;
};

}  // namespace msgkit
