// ZipFileUtilityFunctions.h — Message trees saved as zip archives and loaded back.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/system/TimeUtility.h"

#include <cstdint>

namespace msgkit {

/// Largest expanded entry a load accepts by default (the stream body limit).
constexpr uint32_t kDefaultMaxZipEntryBytes = 64u * 1024 * 1024;
/// Largest sum of expanded entries a load accepts by default: many entries just under the
/// entry limit must not add up to gigabytes either.
constexpr uint64_t kDefaultMaxZipArchiveBytes = 256ull * 1024 * 1024;
/// Deepest folder nesting of a saved or loaded tree (Messages inside Messages).
constexpr uint32_t kMaxZipFolderDepth = 64;

/// Writes `message` as a new zip archive: every "MSGG" field is a folder named by the
/// field (all Messages of one field merge into that folder), every raw ("RAWT") field a
/// file with one entry per value; other fields and what-codes are not stored. Entries are
/// deflated at `compressionLevel` (clamped to 0..9; 0 stores them) and stamped with
/// `localTimeMicros` (local time; NeverTime means now). The archive is written beside
/// `fileName` and renamed over it only when complete, so a failed save (-1, logged)
/// leaves any earlier file as it was.
[[nodiscard]] int32_t SaveMessageAsZipArchive(const String& fileName, const Message& message,
                                              int32_t compressionLevel = 9,
                                              uint64_t localTimeMicros = NeverTime);

/// Reads a whole archive into a new Message tree (what-code 0 at every level): folders
/// become "MSGG" fields holding one Message, files raw fields (a path given twice gives
/// two values). All or nothing: an unreadable, encrypted or damaged entry, an entry or
/// archive that expands past the limits, or folders nested deeper than
/// kMaxZipFolderDepth give an empty reference (logged).
[[nodiscard]] MessageRef LoadZipArchiveAsMessage(const String& fileName);

/// Limits of LoadZipArchiveAsMessage for every thread.
void SetZipArchiveLimits(uint32_t maxEntryBytes, uint64_t maxArchiveBytes);
[[nodiscard]] uint32_t MaxZipEntryBytes();
[[nodiscard]] uint64_t MaxZipArchiveBytes();

}  // namespace msgkit
