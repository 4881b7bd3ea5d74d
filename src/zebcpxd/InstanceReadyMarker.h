// InstanceReadyMarker.h — the file by which the cue server says that the simulator holds its project, so startall can wait for it.
#pragma once

#include "msgkit/util/String.h"

#include <sys/types.h>

#include <cstdint>

namespace msgkit {

/// "<private folder of `instance`>/cued.ready"; empty (logged) when the folder cannot be had.
[[nodiscard]] String InstanceReadyMarkerPath(uint32_t instance);
/// Writes `pid` into the marker (mode 0600, replacing an older one): every processor the
/// cue server delivered its project to has confirmed it. 0, or -1 (logged).
[[nodiscard]] int32_t WriteInstanceReadyMarker(const String& path, pid_t pid);
/// Removes the marker; absent is fine.
void RemoveInstanceReadyMarker(const String& path);
/// The process id the marker names; 0 when there is none or it cannot be read.
[[nodiscard]] pid_t ReadInstanceReadyMarker(const String& path);

}  // namespace msgkit
