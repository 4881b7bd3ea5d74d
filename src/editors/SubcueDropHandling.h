// SubcueDropHandling.h — dropped subcue data into new subcues and cues on the cue server.
#pragma once

#include "automation/IAutomationUpdateGateway.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IWildcardLookup.h"
#include "db/ReelixDeckData.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"

#include <QString>

#include <cstdint>

class QMimeData;

namespace msgkit {

using ControlPointValueTable = Hashtable<ControlPointAddress, ControlPointValue>;

/// Whether the drop carries a non-empty payload (mixer settings are made of any
/// payload); `wholeData` when its item kind is "sv4v" or "dbon".
[[nodiscard]] bool IsMixerSettingsDragData(const QMimeData* mimeData, bool& wholeData);
/// A payload Message of what-code "dbou" or 1; `wholeData` for "dbou".
[[nodiscard]] bool IsExternalsDragData(const QMimeData* mimeData, bool& wholeData);
/// A payload Message of what-code "dbov" or 2; `wholeData` for "dbov".
[[nodiscard]] bool IsSyncMapDragData(const QMimeData* mimeData, bool& wholeData);
/// Deck, sync-map, externals or mixer-settings data, tried in that order.
[[nodiscard]] bool CanParseDroppedSubcueData(const QMimeData* mimeData, bool& wholeData);
/// One compressed subcue-data Message (what-code the subcue type) with its undo title,
/// name suffix and name; deck data without units gets `defaultUnit`. 0, or -1 when
/// nothing usable was dropped.
[[nodiscard]] int32_t ParseDroppedSubcueData(const QMimeData* mimeData, QString& undoTitle, QString& nameSuffix,
                                             QString& name, MessageRef& data, int16_t defaultUnit, bool& fromFiles,
                                             bool& wholeData);
/// In one undo step: a new cue (named, else named by the server after "Cue"), the
/// subcue in it and, for `cueListID` >= 0, an entry for the cue in that list before
/// entry `position` (appended when negative). 0 or -1.
[[nodiscard]] int32_t UploadNewCueWithSubcue(IAutomationUpdateGateway& gateway, const QString& undoTitle,
                                             const QString& nameSuffix, const QString& name, const MessageRef& data,
                                             int32_t cueListID, int32_t position, bool fromFiles);
/// "CueL" for a new subcue in cue `cueID` (-1: the cue made earlier in the batch), then
/// "CueU" for mixer settings or "Cuei" for decks from files. The create command's send status.
[[nodiscard]] int32_t AddSubcueToCue(IAutomationUpdateGateway& gateway, const QString& undoTitle,
                                     const QString& nameSuffix, const QString& name, const MessageRef& data,
                                     int32_t cueID, bool fromFiles, bool replace);
/// The largest range start of the playback-unit mapping `lookup` gives, else `defaultUnit`.
[[nodiscard]] int16_t GetDefaultPlaybackUnit(const IWildcardLookup* lookup, int16_t defaultUnit);
/// Merges the address/value archive of a "tklA" Message (the last value repeating,
/// status addresses skipped, unset values only for new addresses), then that of every
/// nested Message, down to 64 levels.
void MergeMessageIntoValueTable(const Message& message, ControlPointValueTable& table);

}  // namespace msgkit
