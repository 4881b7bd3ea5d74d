// VirtualDiskFile.h — saving a playback drive's tree as a ".quilDisk" file.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Writes the first "vdrive" sub-message of `driveMessage` (an "ovr7" reply), flattened
/// and unchanged, to `fileName`. The bytes go to a new temporary file beside it, reach
/// the disk, and only then replace the name, so a crash or a full disk leaves the old
/// file or the new one, never part of one. Logs "Saved virtual disk file to [%s]" on
/// success; 0. -1 (logged, nothing left behind) without "vdrive" or when any step fails.
/// Any thread.
[[nodiscard]] int32_t SaveVirtualDiskFile(const Message& driveMessage, const String& fileName);

}  // namespace msgkit
