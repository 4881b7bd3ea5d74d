// FirmwareArchive.h — the firmware images (".csf" entries) of a zip archive, checked in the
// archive's directory before any is inflated and then inflated one at a time.
#pragma once

#include "msgkit/util/ByteBuffer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace msgkit {

/// The largest firmware image the frames take.
constexpr uint32_t kMaxFirmwareImageBytes = 15728640;

struct FirmwareArchiveLimits {
  uint32_t maxEntryBytes = kMaxFirmwareImageBytes;  // every entry of the archive
  uint64_t maxTotalBytes = 64ull << 20;             // all entries together
};

enum class FirmwareArchiveResult : uint8_t {
  kNotArchive,  // not a zip archive: the caller reads the file as it is
  kRefused,     // a zip archive that fails a check; `error` says which entry and why
  kDone,        // every image was handed on
};

/// Takes one image (entry path, bytes); 0 when it was sent (counted), anything else when not.
using FirmwareImageSender = std::function<int32_t(const std::string& entryPath, const ByteBufferRef& bytes)>;

/// Hands every ".csf" entry (letter case ignored, in directory order) to `send`, each
/// inflated only after the whole directory passed `limits`, and released before the
/// next. An entry that inflates to another size than its directory states, or fails
/// its check sum, refuses the rest. `sent` counts the images `send` took.
[[nodiscard]] FirmwareArchiveResult ForEachFirmwareImage(const std::string& path, const FirmwareArchiveLimits& limits,
                                                         const FirmwareImageSender& send, uint32_t& sent,
                                                         std::string& error);

}  // namespace msgkit
