// OutOfMemory.h — the one log line every failed allocation produces.
#pragma once

#include <cstdint>

namespace msgkit {

/// Logs "ERROR--OUT OF MEMORY!  (<sourceText>:<line>)" at the critical level.
/// Containers pass their fixed source texts ("..\\..\\msgkit\\util/Queue", 692 …);
/// everything else uses MSGKIT_WARN_OUT_OF_MEMORY with its own file and line.
void LogOutOfMemory(const char* sourceText, int32_t line);

}  // namespace msgkit

#define MSGKIT_WARN_OUT_OF_MEMORY ::msgkit::LogOutOfMemory(__FILE__, __LINE__)
