// StorageReflectSessionInternal.h — what the storage session's source files share.
#pragma once

namespace msgkit::storage_internal {

// Out-of-memory lines of the storage session name this source, as log readers expect.
inline constexpr const char* kStorageSourceText = "StorageReflectSession";

}  // namespace msgkit::storage_internal
