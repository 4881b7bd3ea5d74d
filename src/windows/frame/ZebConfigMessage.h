// ZebConfigMessage.h — the top level of the frame configuration message ("ovt5"): the global
// counts, the system level's label, the report and the 33 frame entries.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif

#include <QString>

#include <cstdint>
#include <vector>

namespace msgkit {

class ZebFrameListItem;

/// 32 frames, then the system extensions.
constexpr int32_t kNumFrameListItems = 33;

struct ZebGlobalCounts {
  int32_t numVGroups = 32;
  int32_t numBuses = 32;
  int32_t numPlayers = 1;
  int32_t numAssigns = 16;
};

/// Writes the configuration: counts, "syslevellabel", "configreport" (the report text
/// compressed at level 6; left out when it cannot be made), the what-code "ovt5" and one
/// "frame" entry per list item. 0, or -1 at the first field that cannot be appended.
[[nodiscard]] int32_t SaveConfigToMessage(Message& out, Message* sendSide, const ZebGlobalCounts& counts,
                                          const QString& reportText, const std::vector<ZebFrameListItem*>& items);
/// Reads the configuration: the counts only with `restoreGlobals` (absent or mistyped fields
/// give the defaults), then each item from its "frame" entry (an empty one when missing;
/// entries past the items are ignored). Conflicts are resolved when the counts are not restored.
void RestoreConfigFromMessage(const Message& in, bool restoreGlobals, ZebGlobalCounts& counts,
                              const std::vector<ZebFrameListItem*>& items);

}  // namespace msgkit
