// DeckEntriesFromDrops.h — turns dropped files, deck data, cues and subcues into entries of a playback deck.
#pragma once

#include "db/ReelixDeckData.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"

#include <cstdint>

class QMimeData;
class QString;

namespace msgkit {

/// MIME types of the drive browser's hints: one little-endian int64 length per file, one
/// channel-count byte per file.
inline constexpr const char* kDeckLengthsHintMimeType = "data/x-vnd.quil-sv4-rl-lengths-hint";
inline constexpr const char* kDeckChannelsHintMimeType = "data/x-vnd.quil-sv4-rl-chans-hint";

/// Entry kinds made for dragged cues (and cue entries) and subcues (and subcue entries).
constexpr uint8_t kDeckEntryKindCue = 9;
constexpr uint8_t kDeckEntryKindSubcue = 10;

/// Nested Messages a drop is searched through at most; deeper ones are refused.
constexpr int32_t kMaxDropNesting = 64;
/// Values of one archived set a drop is searched through at most.
constexpr uint32_t kMaxDropValues = 1000000;

using NewDeckEntryTable = Hashtable<uint8_t, ReelixDeckEntryRef>;

/// The name a deck entry plays the file at `path` by: its path inside the drive's audio
/// folder ("tapxaudio/"), else its bare name; pattern characters escaped, ";" matching
/// any one character, in the local file-name encoding.
[[nodiscard]] String EntryFileNameFromPath(const QString& path);

/// Whether the drop would give deck entries: any URL list (sets `contentFlag`), else the
/// program's drag payload tried on scratch deck data.
[[nodiscard]] bool CreateDeckDataFromMimeData(const QMimeData* mimeData, bool acceptDatabaseObjects, bool& contentFlag);
/// Adds the drop's entries to `destination` (new ones also to `newEntries` when given):
/// one per file URL (sends from `firstChannel`, none when negative), or what the drag
/// payload gives. 0, or -1 with what was added before kept.
[[nodiscard]] int32_t InsertDeckEntriesFromMimeData(const QMimeData* mimeData, ReelixDeckData& destination,
                                                    NewDeckEntryTable* newEntries, int32_t firstChannel,
                                                    bool& filesAdded, int64_t playAt, bool acceptDatabaseObjects,
                                                    bool& contentFlag);
/// Entries from a control-point archive (searched through its nested Messages), deck
/// data (replacing `destination`'s content) or dragged cues and subcues. 0 or -1.
[[nodiscard]] int32_t AddDeckEntriesFromMessage(const Message& message, ReelixDeckData& destination,
                                                NewDeckEntryTable* newEntries, int64_t playAt,
                                                bool acceptDatabaseObjects, bool& contentFlag);

}  // namespace msgkit
