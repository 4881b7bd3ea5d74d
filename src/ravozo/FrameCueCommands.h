// FrameCueCommands.h — frame sysexes for cue-list players, fades, playback-unit drives and reporting.
#pragma once

#include "controlpoints/IndexRangeSet.h"
#include "db/SysexSubcueData.h"
#include "msgkit/util/Hashtable.h"
#include "support/SysexWriter.h"

#include <cstdint>

namespace msgkit {

/// Builders of the frame session's transport, drive and reporting sysexes. Each one
/// builds its sysex(es) completely and hands each finished one to `sender`. Player
/// lists go out as one byte per index in ascending order. Results: 0 when every sysex
/// was accepted; -1 when a sysex could not be built (out of memory, logged; nothing of
/// it is sent), for a playback unit above kMaxPlaybackUnit (nothing sent), or the
/// sender's non-zero result. Stateless; any thread that owns `sender`.
class FrameCueCommands {
 public:
  /// Highest playback unit id a drive command can address.
  static constexpr uint8_t kMaxPlaybackUnit = 56;
  /// Values a u14 field holds.
  static constexpr uint32_t kMaxU14 = 16383;

  /// Class 0x10 command 0x0D with the players.
  [[nodiscard]] static int32_t StopCueListPlayers(ISysexSender& sender, const IndexRangeSet& players);
  /// Class 0x11 command 0x50 with the players.
  [[nodiscard]] static int32_t GoCueListPlayers(ISysexSender& sender, const IndexRangeSet& players);
  /// Class 0x11: command 0x4E for delta -1, 0x4D for +1, else 0x6E with delta + 8192
  /// (clamped to 0..16383) as u14; then the players.
  [[nodiscard]] static int32_t MoveCueListPlayers(ISysexSender& sender, const IndexRangeSet& players,
                                                  int32_t delta);
  /// Class 0x10 command 1 with 3 (finish the running fades) or 2 (cancel them).
  [[nodiscard]] static int32_t EndFades(ISysexSender& sender, bool finish);
  /// Class 0x10 command 2 with the players.
  [[nodiscard]] static int32_t StopAllCueListPlayers(ISysexSender& sender, const IndexRangeSet& players);
  /// One class 0x11 command 0x5E sysex per entry with data (its position, frame, port,
  /// wait in tenths of a second, byte count and the bytes as nybbles, low first), then
  /// the end sysex (command 0x5F). Entries with no data are skipped; so are entries
  /// whose position or byte count does not fit 14 bits (logged). Stops at the first
  /// failure; the end sysex then is not sent.
  [[nodiscard]] static int32_t SendSysexSubcue(ISysexSender& sender, const SysexSubcueData& data);

  /// Playback-unit commands (drive maintenance on a playback unit's disks).
  [[nodiscard]] static int32_t FormatDrive(ISysexSender& sender, uint8_t frameId, uint8_t driveId);
  [[nodiscard]] static int32_t RepairDrive(ISysexSender& sender, uint8_t frameId, uint8_t driveId);
  /// Copies drive `driveId1` onto `driveId2`.
  [[nodiscard]] static int32_t BackUpDrive(ISysexSender& sender, uint8_t frameId, uint8_t driveId1,
                                           uint8_t driveId2);
  [[nodiscard]] static int32_t RequestDriveStatus(ISysexSender& sender, uint8_t frameId);
  [[nodiscard]] static int32_t SetDrivesMounted(ISysexSender& sender, uint8_t frameId, bool mount);
  /// Asks for a virtual drive file whose record the unit reports back under `recordId`
  /// (sent as u14).
  [[nodiscard]] static int32_t SendVirtualDriveFileRequest(ISysexSender& sender, uint8_t frameId,
                                                           uint8_t driveId, uint16_t recordId);

  /// Device 63, class 0x31, command 6 with the DSP id: the DSP that reports positions.
  [[nodiscard]] static int32_t SendReportingDSP(ISysexSender& sender, uint8_t dspId);
};

/// The DSP whose cue and subcue position reports count, kNoReportingDSP until one is
/// chosen. Owned by the frame session; server loop thread only.
class ReportingDSPSelector {
 public:
  static constexpr uint8_t kNoReportingDSP = 127;

  /// Nothing for the current primary DSP; else stores `dspId` and tells the frames.
  /// The id stays stored when sending fails. 0 or the send result.
  [[nodiscard]] int32_t SelectReportingDSP(ISysexSender& sender, uint8_t dspId);
  [[nodiscard]] uint8_t GetPrimaryDSP() const { return primaryDSP_; }
  [[nodiscard]] bool HasPrimaryDSP() const { return primaryDSP_ != kNoReportingDSP; }

 private:
  uint8_t primaryDSP_ = kNoReportingDSP;
};

/// Who asked for a virtual drive file, kept until the unit reports the file's record.
struct DriveFileRequest {
  int32_t clientSessionId = 0;
  uint8_t frameId = 0;
  uint8_t driveId = 0;
};

/// The outstanding virtual-drive-file requests, by record id (1..16383, handed out in
/// turn and wrapping back to 1). Owned by the frame session; server loop thread only.
class DriveFileRecordTable {
 public:
  /// Enters the request under the next record id and sends the request sysex; on any
  /// failure the entry is removed and the id is not used up. 0 or -1 / the send result.
  [[nodiscard]] int32_t CreateVirtualDriveFile(ISysexSender& sender, int32_t clientSessionId, uint8_t frameId,
                                               uint8_t driveId);
  /// Removes and hands back the request of `recordId`; -1 when none is outstanding.
  [[nodiscard]] int32_t TakeRequest(uint16_t recordId, DriveFileRequest& out);
  [[nodiscard]] uint16_t GetNextRecordId() const { return nextRecordId_; }
  [[nodiscard]] uint32_t GetNumOutstanding() const { return requests_.GetNumItems(); }

 private:
  Hashtable<uint16_t, DriveFileRequest> requests_;
  uint16_t nextRecordId_ = 1;
};

}  // namespace msgkit
