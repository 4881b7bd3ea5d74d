// FrameCueCommands.cpp — frame sysexes for cue-list players, fades, playback-unit drives and reporting.
#include "ravozo/FrameCueCommands.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/TargetDSPSet.h"

namespace msgkit {

namespace {

constexpr uint8_t kClassCueControl = 0x10;
constexpr uint8_t kClassCuePlayers = 0x11;
constexpr uint8_t kClassPlaybackUnit = 0x31;

constexpr uint8_t kCommandEndFades = 0x01;
constexpr uint8_t kCommandStopAllPlayers = 0x02;
constexpr uint8_t kCommandStopPlayers = 0x0D;
constexpr uint8_t kCommandGoPlayers = 0x50;
constexpr uint8_t kCommandMoveForward = 0x4D;
constexpr uint8_t kCommandMoveBack = 0x4E;
constexpr uint8_t kCommandMoveBy = 0x6E;
constexpr uint8_t kCommandExternalsEntry = 0x5E;
constexpr uint8_t kCommandExternalsEnd = 0x5F;
constexpr uint8_t kCommandReportingDSP = 0x06;

constexpr uint8_t kUnitFormatDrive = 0x16;
constexpr uint8_t kUnitBackUpDrive = 0x19;
constexpr uint8_t kUnitVirtualDriveFile = 0x2A;
constexpr uint8_t kUnitDriveStatus = 0x2E;
constexpr uint8_t kUnitMountDrives = 0x38;
constexpr uint8_t kUnitUnmountDrives = 0x39;
constexpr uint8_t kUnitRepairDrive = 0x3F;

constexpr uint8_t kEndFadesFinish = 3;
constexpr uint8_t kEndFadesCancel = 2;
constexpr int32_t kMoveOffset = 8192;
// The player byte that names every player. An empty set means every player; the engine
// stops every player on a stop without player bytes but refuses a go or move without
// one, so those carry this byte instead.
constexpr uint8_t kEveryPlayer = 0x7F;

constexpr uint8_t kExternalsFrameMarker = 0x14;
constexpr uint8_t kExternalsPortMarker = 0x3C;
constexpr uint8_t kExternalsEndMarker = 0x55;

// A sysex being built: remembers the first failed append so that a partly built
// message is never sent.
class CommandBuilder {
 public:
  CommandBuilder(uint8_t device, uint8_t classByte, uint8_t command) {
    ok_ = writer_.BeginMessage(device, classByte, command) == 0;
  }
  void Byte(uint8_t value) {
    if (ok_) ok_ = writer_.AppendByte(value) == 0;
  }
  void U14(uint32_t value) {
    if (ok_) ok_ = writer_.AppendValue(value & FrameCueCommands::kMaxU14, 2) == 0;
  }
  void Text(const char* text) {
    for (; *text != '\0'; ++text) Byte(uint8_t(*text));
  }
  void Players(const IndexRangeSet& players) {
    if (!ok_) return;
    Queue<int16_t> indices;
    if (players.GetIndexQueue(indices) != 0) {
      ok_ = false;
      return;
    }
    for (uint32_t i = 0; i < indices.GetNumItems(); ++i) Byte(uint8_t(indices[i] & 0x7F));
  }
  /// Players of a go or move: at least one byte, every player for an empty set.
  void PlayersOrEvery(const IndexRangeSet& players) {
    if (players.IsEmpty()) {
      Byte(kEveryPlayer);
      return;
    }
    Players(players);
  }
  [[nodiscard]] int32_t Send(ISysexSender& sender) {
    if (!ok_) return -1;
    return FinishAndSendSysex(sender, writer_);
  }

 private:
  SysexWriter writer_;
  bool ok_ = false;
};

// Begins the playback-unit form for `unit`: the broadcast header of the targeted class,
// the one-byte bitmap span of target unit + 64, then the unit's inner header.
CommandBuilder BeginUnitCommand(uint8_t unit, uint8_t innerCommand) {
  CommandBuilder builder(kAllCardsDeviceId, kTargetedSysexClass, kTargetedSysexCommand);
  const uint8_t target = uint8_t(unit + kFirstPlaybackDeviceId);
  builder.Byte(target / 7);
  builder.Byte(1);
  builder.Byte(uint8_t(1u << (target % 7)));
  builder.Byte(kFrameSysexId0);
  builder.Byte(kFrameSysexId1);
  builder.Byte(kClassPlaybackUnit);
  builder.Byte(unit);
  builder.Byte(innerCommand);
  return builder;
}

bool IsPlaybackUnit(uint8_t unit) { return unit <= FrameCueCommands::kMaxPlaybackUnit; }

int32_t SendPlayersCommand(ISysexSender& sender, uint8_t classByte, uint8_t command,
                           const IndexRangeSet& players) {
  CommandBuilder builder(kAllCardsDeviceId, classByte, command);
  if (classByte == kClassCuePlayers) {
    builder.PlayersOrEvery(players);
  } else {
    builder.Players(players);
  }
  return builder.Send(sender);
}

int32_t SendDriveCommand(ISysexSender& sender, uint8_t unit, uint8_t innerCommand, uint8_t driveId,
                         const char* word) {
  if (!IsPlaybackUnit(unit)) return -1;
  CommandBuilder builder = BeginUnitCommand(unit, innerCommand);
  builder.Byte(driveId);
  builder.Text(word);
  return builder.Send(sender);
}

int32_t SendExternalsEntry(ISysexSender& sender, uint32_t position, const SysexEntry& entry) {
  const Queue<uint8_t>& data = entry.GetData();
  const uint32_t count = data.GetNumItems();
  const uint32_t tenths = entry.GetWaitTimeMillis() / 100;
  CommandBuilder builder(kAllCardsDeviceId, kClassCuePlayers, kCommandExternalsEntry);
  builder.U14(position);
  builder.Byte(kExternalsFrameMarker);
  builder.Byte(entry.GetFrame());
  builder.Byte(kExternalsPortMarker);
  builder.Byte(entry.GetPort());
  builder.U14(tenths < FrameCueCommands::kMaxU14 ? tenths : FrameCueCommands::kMaxU14);
  builder.Byte(0x00);
  builder.Byte(0x00);
  builder.U14(count);
  for (uint32_t i = 0; i < count; ++i) {
    builder.Byte(data[i] & 0x0F);
    builder.Byte(data[i] >> 4);
  }
  builder.Byte(kExternalsEndMarker);
  return builder.Send(sender);
}

}  // namespace

int32_t FrameCueCommands::StopCueListPlayers(ISysexSender& sender, const IndexRangeSet& players) {
  return SendPlayersCommand(sender, kClassCueControl, kCommandStopPlayers, players);
}

int32_t FrameCueCommands::GoCueListPlayers(ISysexSender& sender, const IndexRangeSet& players) {
  return SendPlayersCommand(sender, kClassCuePlayers, kCommandGoPlayers, players);
}

int32_t FrameCueCommands::MoveCueListPlayers(ISysexSender& sender, const IndexRangeSet& players,
                                             int32_t delta) {
  if (delta == 1) return SendPlayersCommand(sender, kClassCuePlayers, kCommandMoveForward, players);
  if (delta == -1) return SendPlayersCommand(sender, kClassCuePlayers, kCommandMoveBack, players);
  // Clamp in 64 bits: delta + 8192 overflows int32 near INT32_MAX.
  int64_t shifted = int64_t(delta) + kMoveOffset;
  if (shifted < 0) shifted = 0;
  if (shifted > int64_t(kMaxU14)) shifted = kMaxU14;
  CommandBuilder builder(kAllCardsDeviceId, kClassCuePlayers, kCommandMoveBy);
  builder.U14(uint32_t(shifted));
  builder.PlayersOrEvery(players);
  return builder.Send(sender);
}

int32_t FrameCueCommands::EndFades(ISysexSender& sender, bool finish) {
  CommandBuilder builder(kAllCardsDeviceId, kClassCueControl, kCommandEndFades);
  builder.Byte(finish ? kEndFadesFinish : kEndFadesCancel);
  return builder.Send(sender);
}

int32_t FrameCueCommands::StopAllCueListPlayers(ISysexSender& sender, const IndexRangeSet& players) {
  return SendPlayersCommand(sender, kClassCueControl, kCommandStopAllPlayers, players);
}

int32_t FrameCueCommands::SendSysexSubcue(ISysexSender& sender, const SysexSubcueData& data) {
  const Queue<SysexEntryRef>& entries = data.GetEntries();
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    const SysexEntry* entry = entries[i].GetItem();
    if (entry == nullptr || entry->GetData().IsEmpty()) continue;
    if (i > kMaxU14 || entry->GetData().GetNumItems() > kMaxU14) {
      WriteLogLine(kLogWarning, "Externals entry %u with %u bytes is too large to send, skipped\n",
                   i, entry->GetData().GetNumItems());
      continue;
    }
    const int32_t result = SendExternalsEntry(sender, i, *entry);
    if (result != 0) return result;
  }
  CommandBuilder end(kAllCardsDeviceId, kClassCuePlayers, kCommandExternalsEnd);
  return end.Send(sender);
}

int32_t FrameCueCommands::FormatDrive(ISysexSender& sender, uint8_t frameId, uint8_t driveId) {
  return SendDriveCommand(sender, frameId, kUnitFormatDrive, driveId, "FORMAT");
}

int32_t FrameCueCommands::RepairDrive(ISysexSender& sender, uint8_t frameId, uint8_t driveId) {
  return SendDriveCommand(sender, frameId, kUnitRepairDrive, driveId, "REPAIR");
}

int32_t FrameCueCommands::BackUpDrive(ISysexSender& sender, uint8_t frameId, uint8_t driveId1,
                                      uint8_t driveId2) {
  if (!IsPlaybackUnit(frameId)) return -1;
  CommandBuilder builder = BeginUnitCommand(frameId, kUnitBackUpDrive);
  builder.Byte(driveId1);
  builder.Byte(driveId2);
  builder.Text("BACKUP");
  return builder.Send(sender);
}

int32_t FrameCueCommands::RequestDriveStatus(ISysexSender& sender, uint8_t frameId) {
  if (!IsPlaybackUnit(frameId)) return -1;
  return BeginUnitCommand(frameId, kUnitDriveStatus).Send(sender);
}

int32_t FrameCueCommands::SetDrivesMounted(ISysexSender& sender, uint8_t frameId, bool mount) {
  if (!IsPlaybackUnit(frameId)) return -1;
  return BeginUnitCommand(frameId, mount ? kUnitMountDrives : kUnitUnmountDrives).Send(sender);
}

int32_t FrameCueCommands::SendVirtualDriveFileRequest(ISysexSender& sender, uint8_t frameId,
                                                      uint8_t driveId, uint16_t recordId) {
  if (!IsPlaybackUnit(frameId)) return -1;
  CommandBuilder builder = BeginUnitCommand(frameId, kUnitVirtualDriveFile);
  builder.Byte(driveId);
  builder.Text("VDFILE");
  builder.U14(recordId);
  return builder.Send(sender);
}

int32_t FrameCueCommands::SendReportingDSP(ISysexSender& sender, uint8_t dspId) {
  CommandBuilder builder(kAllCardsDeviceId, kClassPlaybackUnit, kCommandReportingDSP);
  builder.Byte(dspId);
  return builder.Send(sender);
}

int32_t ReportingDSPSelector::SelectReportingDSP(ISysexSender& sender, uint8_t dspId) {
  if (dspId == primaryDSP_) return 0;
  primaryDSP_ = dspId;
  return FrameCueCommands::SendReportingDSP(sender, dspId);
}

int32_t DriveFileRecordTable::CreateVirtualDriveFile(ISysexSender& sender, int32_t clientSessionId,
                                                     uint8_t frameId, uint8_t driveId) {
  const uint16_t recordId = nextRecordId_;
  if (requests_.PutValue(recordId, DriveFileRequest{clientSessionId, frameId, driveId}) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  const int32_t result = FrameCueCommands::SendVirtualDriveFileRequest(sender, frameId, driveId, recordId);
  if (result != 0) {
    (void)requests_.RemoveEntry(recordId);
    return result;
  }
  nextRecordId_ = recordId >= FrameCueCommands::kMaxU14 ? 1 : uint16_t(recordId + 1);
  return 0;
}

int32_t DriveFileRecordTable::TakeRequest(uint16_t recordId, DriveFileRequest& out) {
  return requests_.RemoveEntry(recordId, &out) == 0 ? 0 : -1;
}

}  // namespace msgkit
