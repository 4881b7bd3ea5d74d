// SettingsStore.h — the per-user settings store (one message file per key) and plain message files.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Largest message file read whole (and largest expanded size of a compressed one).
constexpr uint32_t kMaxMessageFileBytes = 64u * 1024 * 1024;

/// $HOME/Sonavo_Settings with `subFolder` appended (none when null or empty), created
/// (mode 0700) when `create`. The empty text when there is no home folder, or the folder
/// is missing and could not be (or was not to be) made.
[[nodiscard]] String GetSettingsFolder(const char* subFolder, bool create);

/// Reads a flattened message, plain or as one "zlic" block. -1 when the file cannot be
/// opened, exceeds kMaxMessageFileBytes (logged), or does not unflatten (an empty file
/// included).
[[nodiscard]] int32_t LoadMessageFromFile(const char* fileName, Message& out);
/// Writes `message` flattened, compressed as one "zlic" block when `level` is 1 to 9
/// (plain when compression fails). The bytes go to a temporary file in the same folder
/// that replaces the old one only once fully written and synced, so -1 always leaves the
/// old file whole.
[[nodiscard]] int32_t SaveMessageToFile(const char* fileName, const Message& message, int32_t level);

/// Stores `message` as the settings key `keyName` (file "key_<name>", uncompressed) under
/// the store's own lock (".lock" in its folder), creating the folders; not synced to disk,
/// the replacing rename keeps the key whole. -1 is logged with the step
/// that failed.
[[nodiscard]] int32_t SaveMessageToRegistry(const char* keyName, const Message& message);
/// Loads the settings key `keyName` under the same lock; -1 (not logged, nothing created)
/// for a key never stored, a missing store or a file that does not parse.
[[nodiscard]] int32_t LoadMessageFromRegistry(const char* keyName, Message& out);

/// Keeps `message` in memory as the next contents of the settings key `keyName` instead
/// of writing it now: holding the key again replaces it, LoadMessageFromRegistry returns
/// it, and SaveMessageToRegistry of the key drops it (the saved message is newer). -1
/// when no copy could be made (nothing held; the caller saves at once). Any thread.
[[nodiscard]] int32_t HoldRegistryKey(const char* keyName, const Message& message);
/// True while some key is held. Any thread.
[[nodiscard]] bool HasHeldRegistryKeys();
/// Saves every held key once, with its last message, in the order first held. -1 when a
/// save failed (logged by the save). Any thread.
int32_t WriteHeldRegistryKeys();

}  // namespace msgkit
