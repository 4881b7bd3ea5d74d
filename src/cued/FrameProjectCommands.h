// FrameProjectCommands.h — the frame sysexes that tell the cue and Panoscape engines about
// project objects, and the counted and flattened-message encodings they share.
#pragma once

#include "msgkit/message/Message.h"
#include "support/SysexWriter.h"
#include "support/TargetDSPSet.h"

#include <cstdint>

namespace msgkit {

/// Engine classes of the frame.
constexpr uint8_t kFrameSystemClass = 0x00;
constexpr uint8_t kFrameCueEngineClass = 0x11;
constexpr uint8_t kFramePanoscapeClass = 0x12;
constexpr uint8_t kFrameDspSystemClass = 0x31;

/// Each builds one sysex for `targets` (none for an empty set, none for the changes the
/// frame does not need) and hands it to `sender`: 0, or -1 when building or sending
/// failed. `data` is the object's Message, null for a removal.
class FrameProjectCommands {
 public:
  /// Appends a counted value: the number of septets k (0 for 0, else the fewest that hold
  /// the value, at most 10), then k septets, least significant first.
  [[nodiscard]] static int32_t AppendCountedValue(SysexWriter& writer, uint64_t value);
  /// Appends the flattened form of `message` (00 00 for null): counted size, counted
  /// length of the split bytes, the low seven bits of every byte, then per group of
  /// seven bytes one byte of their top bits.
  [[nodiscard]] static int32_t AppendFlattenedMessage(SysexWriter& writer, const Message* message);
  /// A position coordinate for [:3]: trunc((c + 1000) × 1000), -1000 .. about +1097
  /// onto 21 bits; a coordinate outside that range is sent as the nearer end (never
  /// wrapped), one that is no number as 0.
  [[nodiscard]] static uint32_t PositionCoordinate(float c);
  /// Appends `length` bytes split as above (low bits, then one top-bit byte per seven).
  [[nodiscard]] static int32_t AppendSplitBytes(SysexWriter& writer, const uint8_t* data, uint32_t length);

  [[nodiscard]] static int32_t SendVersion(ISysexSender& sender, uint8_t dsp, uint32_t version);
  [[nodiscard]] static int32_t SendProjectHeader(ISysexSender& sender, const TargetDSPSet& targets,
                                                 int32_t generation);
  [[nodiscard]] static int32_t SendTrajectoryCreated(ISysexSender& sender, const TargetDSPSet& targets, int32_t id);
  [[nodiscard]] static int32_t SendTrajectoryChanged(ISysexSender& sender, const TargetDSPSet& targets, int32_t id,
                                                     const Message* data);
  [[nodiscard]] static int32_t SendTrajectoryCleared(ISysexSender& sender, const TargetDSPSet& targets, int32_t id);
  [[nodiscard]] static int32_t SendTrajectoryNode(ISysexSender& sender, const TargetDSPSet& targets, int32_t id,
                                                  int32_t position, const Message* data);
  [[nodiscard]] static int32_t SendTrajectoryIndexChanged(ISysexSender& sender, const TargetDSPSet& targets,
                                                          int32_t id, int32_t position, const Message* data);
  [[nodiscard]] static int32_t SendMapCreated(ISysexSender& sender, const TargetDSPSet& targets, int32_t mapId);
  [[nodiscard]] static int32_t SendMapChanged(ISysexSender& sender, const TargetDSPSet& targets, int32_t mapId,
                                              const Message* data);
  [[nodiscard]] static int32_t SendMapNodeCreated(ISysexSender& sender, const TargetDSPSet& targets, int32_t mapId,
                                                  int32_t nodeId, const Message* data);
  [[nodiscard]] static int32_t SendMapNodeChanged(ISysexSender& sender, const TargetDSPSet& targets, int32_t mapId,
                                                  int32_t nodeId, const Message* data);
  [[nodiscard]] static int32_t SendMapLinkChanged(ISysexSender& sender, const TargetDSPSet& targets, int32_t mapId,
                                                  int32_t nodeId, int32_t linkId, const Message* data);
  [[nodiscard]] static int32_t SendMapTrisetChanged(ISysexSender& sender, const TargetDSPSet& targets,
                                                    int32_t mapId, int32_t setId, const Message* data);
  [[nodiscard]] static int32_t SendCueListCreated(ISysexSender& sender, const TargetDSPSet& targets, int32_t listId);
  [[nodiscard]] static int32_t SendCueListChanged(ISysexSender& sender, const TargetDSPSet& targets, int32_t listId,
                                                  const Message* data);
  [[nodiscard]] static int32_t SendCueListEntryChanged(ISysexSender& sender, const TargetDSPSet& targets,
                                                       int32_t listId, int32_t entry, const Message* data);
  [[nodiscard]] static int32_t SendCueListIndexChanged(ISysexSender& sender, const TargetDSPSet& targets,
                                                       int32_t listId, int32_t entry, char op, int32_t position);
  [[nodiscard]] static int32_t SendCueCreated(ISysexSender& sender, const TargetDSPSet& targets, int32_t cueId,
                                              const Message* data);
  [[nodiscard]] static int32_t SendCueChanged(ISysexSender& sender, const TargetDSPSet& targets, int32_t cueId,
                                              const Message* data);
  [[nodiscard]] static int32_t SendCueEntryChanged(ISysexSender& sender, const TargetDSPSet& targets, int32_t cueId,
                                                   int32_t entry, const Message* data);
  [[nodiscard]] static int32_t SendSubcueName(ISysexSender& sender, const TargetDSPSet& targets, int32_t subcueId,
                                              const Message* subcue);
  [[nodiscard]] static int32_t SendProjectSignature(ISysexSender& sender, uint8_t dsp, uint32_t value,
                                                    int32_t signature);
  [[nodiscard]] static int32_t SendMessageToDSP(ISysexSender& sender, uint8_t dsp, const Message* message);
  [[nodiscard]] static int32_t GreetNewDSP(ISysexSender& sender, uint8_t dsp);
  /// Builds and finishes (checksum, F7) the track-from-top notice for `targets` in
  /// `writer` without sending it; -1 when building failed, 0 otherwise (an inactive
  /// writer for an empty set).
  [[nodiscard]] static int32_t BuildTrackFromTopDone(SysexWriter& writer, const TargetDSPSet& targets,
                                                     int32_t player, int32_t listId, int32_t index,
                                                     int32_t sequence);
};

}  // namespace msgkit
