// StorageReflectSessionInternal.h — what the storage session's source files share.
#pragma once

#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit::storage_internal {

// Out-of-memory lines of the storage session name this source, as log readers expect.
inline constexpr const char* kStorageSourceText = "StorageReflectSession";

// Levels of sub-messages below `msg` (0 when it holds none). Counting stops one level
// past `limit`, so a deep, or in-process cyclic, Message costs no more than the limit.
inline uint32_t NestingBelow(const Message& msg, uint32_t limit) {
  uint32_t deepest = 0;
  MessageFieldIterator it = msg.IterateFieldNames(kMessageTypeCode);
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    MessageRef sub;
    for (uint32_t i = 0; msg.ReadMessage(*name, i, sub) == 0; ++i) {
      if (limit == 0) return 1;
      const uint32_t below = sub ? 1 + NestingBelow(*sub, limit - 1) : 1;
      if (below > deepest) deepest = below;
      if (deepest > limit) return deepest;
    }
  }
  return deepest;
}

}  // namespace msgkit::storage_internal
