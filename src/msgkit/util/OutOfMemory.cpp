// OutOfMemory.cpp — the one log line every failed allocation produces.
#include "msgkit/util/OutOfMemory.h"

#include "msgkit/util/Log.h"

namespace msgkit {

void LogOutOfMemory(const char* sourceText, int32_t line) {
  (void)WriteLogLine(kLogCritical, "ERROR--OUT OF MEMORY!  (%s:%i)\n", sourceText, line);
}

}  // namespace msgkit
