// FrameSessionCommands.h — the cue-server commands that act on the frame itself: recall
// of project items, the hardware-configuration request and the deck check.
#pragma once

#include "msgkit/message/Message.h"
#include "support/SysexWriter.h"
#include "support/TargetDSPSet.h"

#include <cstdint>

namespace msgkit {

class Zeb9CueProjectSession;

/// What-codes of the commands.
constexpr uint32_t kCommandRecallItems = MakeTypeCode("CueG");
constexpr uint32_t kCommandHardwareConfig = MakeTypeCode("Cue^");
constexpr uint32_t kCommandVerifyDecks = MakeTypeCode("Cuel");

/// Builds the frame sysexes of the recall and frame-query commands and hands them to
/// `sender`. Stateless; loop thread only. Recalls with an empty target set send nothing;
/// items that name no recallable folder are logged and skipped, the others still run.
class FrameSessionCommands {
 public:
  /// Sends one recall per "!SnKy" path of a 'CueG' ("clplayerid", "nodelay", for
  /// trajectories "map" and "bus") in path order, and logs each subcue recalled (by
  /// itself or by a cue entry) in `session`'s project log.
  static void Recall(Zeb9CueProjectSession& session, ISysexSender& sender, const TargetDSPSet& targets,
                     const Message& command);
  /// The recall sysex of one item path; 0 when sent or nothing was due, -1 when the
  /// sysex could not be built or sent. `subcueToLog` is set to the subcue the frame
  /// recalls directly, -1 otherwise; `entryToLog` to the cue entry's path when one is recalled.
  [[nodiscard]] static int32_t RecallItem(ISysexSender& sender, const TargetDSPSet& targets, const String& path,
                                          int32_t player, bool noDelay, int32_t map, int32_t bus,
                                          int32_t& subcueToLog, bool& isCueEntry);
  /// A cue: 0x11/33 with `noDelay`, else 0x11/28: [cue:2] [player:1].
  [[nodiscard]] static int32_t SendCueRecall(ISysexSender& sender, const TargetDSPSet& targets, int32_t player,
                                             int32_t cueId, bool noDelay);
  /// A cue list: 0x11/36 [cue list:2] [player:1].
  [[nodiscard]] static int32_t SendCueListRecall(ISysexSender& sender, const TargetDSPSet& targets, int32_t player,
                                                 int32_t cueListId);
  /// F0 1F 7E 00 3F 25 <checksum> F7: every processor reports its hardware.
  [[nodiscard]] static int32_t SendHardwareConfigRequest(ISysexSender& sender);
  /// 0x31/55 to `targets`: the playback units check their deck subcues.
  [[nodiscard]] static int32_t SendDeckVerification(ISysexSender& sender, const TargetDSPSet& targets);
  /// Appends "Recalled Subcue #<id>: <name>" to the project log when the subcue exists.
  static void LogSubcueRecall(Zeb9CueProjectSession& session, int32_t subcueId);
};

}  // namespace msgkit
