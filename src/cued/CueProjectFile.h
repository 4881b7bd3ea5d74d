// CueProjectFile.h — the Message a project file holds: the project Message wrapped so it can be sent back unchanged.
#pragma once

#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit {

/// What-code of the Message a project file holds.
constexpr uint32_t kProjectFileTypeCode = 0x7170726Au;  // 'qprj'

/// Fills `file` ('qprj') with "project": a copy of `project` whose what-code is 'CueJ',
/// so that a client can send it to the cue server as it is. -1 on out of memory.
[[nodiscard]] int32_t WrapProjectForFile(const Message& project, Message& file);
/// The project Message of a project file's Message; null when it is no 'qprj' or holds
/// no "project".
[[nodiscard]] MessageRef ProjectFromFileMessage(const Message& file);

}  // namespace msgkit
