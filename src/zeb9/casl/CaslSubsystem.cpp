// CaslSubsystem.cpp — the engine's cue and automation subsystem CASLSUB: registration, its sysex entry and its cycle.
#include "zeb9/casl/CaslSubsystem.h"

#include "zeb9/casl/CaslErrors.h"
#include "zeb9/casl/CueListSysex.h"
#include "zeb9/casl/CueRecall.h"
#include "zeb9/casl/CueSysex.h"
#include "zeb9/casl/EngineValues.h"
#include "zeb9/casl/FrameConfiguration.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/casl/Panoscape.h"
#include "zeb9/casl/PanoscapeSysex.h"
#include "zeb9/casl/Taper.h"
#include "zeb9/casl/caslsx.h"
#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/Extsub.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/MIDISysEx.h"
#include "zeb9/subsys/MSCReception.h"
#include "zeb9/subsys/SV4Subsystem.h"
#include "zeb9/subsys/SystemSubsystems.h"
#include "zeb9/subsys/TimeCode.h"
#include "zeb9/subsys/ZarudoduvoMain.h"

#include <deque>

namespace msgkit::engine {
namespace {

// Connects the cue engine to the subsystem manager and keeps early player commands until a project
// can serve them. Incoming sysex first passes the hold: a player command that arrives too early is
// queued, and everything else goes on to the handler of its class. The periodic poll drops
// commands that waited too long and then runs the mixer cycle, while the project confirmation
// replays the queue in arrival order. Small adapter functions give show control and EXTSUB plain
// function pointers into the players. Registration ties all this together and leaves an empty
// document with the hold active.
constexpr uint8_t kNoticePortLetter = '>';

// The manager is given this record's address, so it has static storage and outlives the
// registration call.
SubsystemRecord& CaslRecord() {
  static SubsystemRecord record;
  return record;
}

void CaslInit(SubsystemRecord*, MIDISubSystemManager*) { (void)GetMixerCore().Init(); }

// Player commands that come while the engine is still empty, before any project has been
// confirmed, wait for the project (bounded) and are then run in order.
constexpr size_t kMaxHeldPlayerCommands = 16;
// 10,000 ms at 38,000 ticks per ms is 380,000,000 ticks, which fits in 32 bits.
constexpr uint32_t kHeldPlayerCommandTicks = 10'000u * 38'000u;  // 10 s of the emulated clock

/// A held command: a class 16/17 sysex, or a player control set through the SV4
/// subsystem (a list pick, a load or a go by value) when `control` is set.
struct HeldPlayerCommand {
  // Meaningful only while control is false; otherwise operation, player and value describe the
  // command.
  MIDISysEx sysex;
  bool control = false;
  int32_t operation = 0;
  int32_t player = 0;
  int32_t value = 0;
  // Clock reading taken when the command was queued, from which its expiry is measured.
  uint32_t since = 0;
};

struct PlayerCommandHold {
  // Once true, nothing more is held until ResetPlayerCommandHold clears it.
  bool projectConfirmed = false;
  // Oldest first: commands are added at the back and both run and expire from the front.
  std::deque<HeldPlayerCommand> held;
};

PlayerCommandHold& Hold() {
  static PlayerCommandHold hold;
  return hold;
}

// A stop waits only behind held commands: alone it has nothing to wait for.
bool IsPlayerCommand(const MIDISysEx& m) {
  // Byte 3 of a message is its class and byte 5 its command, after F0 and two leading bytes. A
  // stop joins a queue that is not empty, so it cannot overtake the go it was meant to end.
  if (m.At(3) == kClassControl) return m.At(5) == 13 && !Hold().held.empty();  // stop players
  if (m.At(3) != kClassDocument) return false;
  switch (m.At(5)) {
    case cuelist_cmd::kNext:
    case cuelist_cmd::kPrevious:
    case cuelist_cmd::kTop:
    case cuelist_cmd::kGo:
    case cuelist_cmd::kSelect:
    case cuelist_cmd::kSelectWithNotice:
    case cuelist_cmd::kMoveStandby: return true;
    default: return false;
  }
}

const char* PlayerControlName(int32_t operation) {
  switch (operation) {
    case 16: return "select cue list";
    // Operations 0 and 17 are both a go, and any number not listed here is named as a load.
    case 0:
    case 17: return "go";
    case 19: return "recall cue";
    case 20: return "recall subcue";
    default: return "load entry";
  }
}

const char* PlayerCommandName(const HeldPlayerCommand& held) {
  if (held.control) return PlayerControlName(held.operation);
  const MIDISysEx& m = held.sysex;
  if (m.At(3) == kClassControl) return "stop";
  switch (m.At(5)) {
    case cuelist_cmd::kNext: return "next";
    case cuelist_cmd::kPrevious: return "previous";
    case cuelist_cmd::kTop: return "top";
    case cuelist_cmd::kGo: return "go";
    case cuelist_cmd::kMoveStandby: return "move standby";
    // Both select commands end here, with and without notice.
    default: return "select cue list";
  }
}

// Declared ahead because the replay of held commands needs it before its definition. The later
// unnamed namespace in this source is the same one, so both name one function.
int32_t RunCaslSysex(MIDISubSystemManager* manager, const MIDISysEx& sysex);

void RefusePlayerCommand(const HeldPlayerCommand& held, const char* why) {
  LogMessage("Player command %s refused: %s", PlayerCommandName(held), why);
}

void ExpireHeldPlayerCommands();

// Whether a player command that comes now waits for the project. Without a document no
// project is on its way: the command fails as ever.
bool Holding() {
  // All three conditions must hold: no confirmation yet, a document to fill, and no objects in it.
  // A document that already has objects lets commands run at once even without a confirmation.
  return !Hold().projectConfirmed && GetCueDocument() != nullptr && CueDocumentObjectCount() == 0;
}

// A new place behind the held commands, to be filled in; null when the bound is
// reached (`refused` is then refused in its place).
HeldPlayerCommand* HoldCommand(const HeldPlayerCommand& refused) {
  PlayerCommandHold& hold = Hold();
  // Expired commands go first, so they do not take up places that the new command could use.
  ExpireHeldPlayerCommands();
  if (hold.held.size() >= kMaxHeldPlayerCommands) {
    RefusePlayerCommand(refused, "too many commands are waiting for the project");
    return nullptr;
  }
  hold.held.emplace_back();
  // The place is stamped here, so callers fill in only what the command is.
  hold.held.back().since = EmulatorClockTicks();
  return &hold.held.back();
}

// True when `sysex` was taken to run once the project is confirmed.
bool HoldPlayerCommand(const MIDISysEx& sysex) {
  // Holding is tested first, so in normal running a message is not examined further here.
  if (!Holding() || !IsPlayerCommand(sysex)) return false;
  HeldPlayerCommand command;
  command.sysex = sysex;
  if (HeldPlayerCommand* held = HoldCommand(command)) held->sysex = sysex;
  // Also true when the queue was full and the command was refused: the caller must not run it now
  // in either case, and CaslSysex answers 0.
  return true;
}

void ExpireHeldPlayerCommands() {
  std::deque<HeldPlayerCommand>& held = Hold().held;
  // The front is the oldest entry, so the loop can stop at the first one still in time. A command
  // exactly 10 s old is kept.
  while (!held.empty() && EmulatorClockTicksSince(held.front().since) > kHeldPlayerCommandTicks) {
    RefusePlayerCommand(held.front(), "no project arrived within 10 s");
    held.pop_front();
  }
}

}  // namespace

bool HoldPlayerControl(int32_t operation, int32_t player, int32_t value) {
  // False hands the control back to the caller, who then carries it out itself.
  if (!Holding()) return false;
  HeldPlayerCommand command;
  command.control = true;
  command.operation = operation;
  command.player = player;
  command.value = value;
  // Null means the bound was reached and the refusal is already logged; the control still counts
  // as dealt with.
  if (HeldPlayerCommand* held = HoldCommand(command)) {
    held->control = true;
    held->operation = operation;
    held->player = player;
    held->value = value;
  }
  return true;
}

void RunHeldPlayerCommands() {
  PlayerCommandHold& hold = Hold();
  // Set before anything runs, so that HoldPlayerControl answers false during the replay and a
  // control cannot be put back into the queue being emptied.
  hold.projectConfirmed = true;
  // Players configured before the project came take its first list before any
  // held pick or go runs.
  GetMixerCore().SelectFirstCueListIfDue();
  // Commands past their time are refused here as well, since the last poll may have been before
  // they expired.
  ExpireHeldPlayerCommands();
  while (!hold.held.empty()) {
    // This refers to the queue's own element, so the entry is removed only after its command has
    // run.
    const HeldPlayerCommand& command = hold.held.front();
    if (command.control) {
      EngineValues::ControlPlayer(command.operation, command.player, command.value);
    } else {
      (void)RunCaslSysex(nullptr, command.sysex);
    }
    hold.held.pop_front();
  }
}

void ResetPlayerCommandHold() {
  Hold().held.clear();
  Hold().projectConfirmed = false;
}

namespace {

void CaslPoll(SubsystemRecord*, MIDISubSystemManager*) {
  // Expiry comes before the cycle and needs no project or mixer activity to happen.
  if (!Hold().held.empty()) ExpireHeldPlayerCommands();
  GetMixerCore().Cycle();
}

// A waiting command counts as work because its time limit is checked in CaslPoll.
bool CaslBusy(const SubsystemRecord*) { return !Hold().held.empty() || GetMixerCore().HasWorkDue(); }

void CaslTimeCode(SubsystemRecord*, MIDISubSystemManager*, const TimeCode* timeCode) {
  // A null time code is passed on as null, not turned into eight zero bytes, which would read as a
  // real position.
  if (timeCode == nullptr) return GetMixerCore().HandleTimeCode(nullptr);
  // The mixer core takes the fields as bytes in exactly this order.
  const uint8_t bytes[8] = {timeCode->hours,   timeCode->minutes, timeCode->seconds, timeCode->frames,
                            timeCode->quarter, timeCode->rate,    timeCode->forward, timeCode->moving};
  GetMixerCore().HandleTimeCode(bytes);
}

int32_t ConfigurationSum() { return GetMixerCore().CountSum(); }

uint32_t HostClock() { return EmulatorClockTicks(); }

int32_t EngineTicks() {
  ZarudoduvoEngine* engine = ZarudoduvoEngine::Current();
  // Without a running engine the tick count stays at 0.
  return engine != nullptr ? int32_t(engine->FrameTime()) : 0;
}

// A touched map runtime record is one bus's: it is rendered again.
void RecomputeMap(int32_t mapIndex) {
  // A map index without a bus is ignored.
  if (PanoscapeEngineBus* bus = GetPanoscape().Bus(mapIndex)) bus->Render();
}

void SendNoticeToLink(void*, const MIDISysEx& notice) {
  (void)EmulatorRouteMidiOutput(kNoticePortLetter, notice.Data(), &notice, -1);
}

bool PlayerLastCue(int32_t player, int32_t* cue) {
  const CueListPlayer* record = GetMixerCore().GetPlayer(player);
  // The output is left untouched when the player does not exist, so callers must test the result.
  if (record == nullptr) return false;
  *cue = record->currentCue;
  return true;
}

float StandardPositionAtIndex(int32_t index) {
  const Taper* taper = GetTaper(kTaperStandard);
  return taper != nullptr ? taper->PositionAtIndex(index) : 0.0f;
}

// Show control's cue recall: the class 17 recall command with the cue and player.
int32_t MscRecallCue(int32_t cue, int32_t player) {
  // The checksum is the low seven bits of the negated sum, which brings the total to a multiple of
  // 128: a sum of 0x85 gives 0x7B, together 0x100. The player is cut to seven bits to stay a valid
  // sysex data byte.
  MIDISysEx recall;
  (void)recall.AppendUncounted(0xF0);
  const uint8_t head[5] = {0x1F, 0x7E, kClassDocument, 0x3E, kCmdRecallCue};
  recall.AppendBytes(head, 5);
  recall.AppendValue7Bit(cue, 2);
  (void)recall.AppendCounted(uint8_t(player & 0x7F));
  (void)recall.AppendUncounted(uint8_t(-recall.Sum() & 0x7F));
  (void)recall.AppendUncounted(0xF7);
  return HandleRecallCue(recall);
}

void MscStopPlayer(int32_t player) { GetMixerCore().StopPlayer(player); }

int32_t MscCurrentCueList(int32_t player) {
  const CueListPlayer* record = GetMixerCore().GetPlayer(player);
  // No such player reads as list -1.
  return record != nullptr ? record->cueList : -1;
}

int32_t MscPlayerCount() { return GetMixerCore().PlayerCount(); }

int32_t MscGoPlayer(int32_t player) { return GoPlayer(player, true); }

int32_t MscSelectCueList(int32_t player, int32_t cueList) { return SelectCueList(player, cueList, true); }

int32_t MscRecallCueSubcueEntry(int32_t cue, int32_t entry, int32_t player) {
  return RecallCueSubcueEntry(cue, entry, player, false);
}
int32_t MscRecallSubcue(int32_t subcue, int32_t player) { return RecallSubcue(subcue, player, false); }
// The leading flag of PlayCueListEntry decides how the number is read: false for a position here,
// true for an entry id in the function below.
int32_t MscPlayEntryByPosition(int32_t cueList, int32_t position, int32_t player) {
  return PlayCueListEntry(false, cueList, position, player, false);
}
int32_t MscPlayEntryById(int32_t cueList, int32_t entry, int32_t player) {
  return PlayCueListEntry(true, cueList, entry, player, false);
}
int32_t MscLoadEntryById(int32_t player, int32_t entry) { return LoadEntryById(player, entry); }
int32_t MscLoadEntryByIndex(int32_t player, int32_t index) { return LoadEntryByIndex(player, index); }

}  // namespace

void InstallMscOperations() {
  MscCueOperations operations;
  operations.recallCue = &MscRecallCue;
  operations.stopPlayer = &MscStopPlayer;
  operations.currentCueList = &MscCurrentCueList;
  operations.playerCount = &MscPlayerCount;
  operations.goPlayer = &MscGoPlayer;
  operations.selectCueList = &MscSelectCueList;
  // MoveStandby fits the hook as it is; the other operations go through adapters that fix extra
  // arguments or the form of the result.
  operations.moveStandby = &MoveStandby;
  operations.recallCueSubcueEntry = &MscRecallCueSubcueEntry;
  operations.recallSubcue = &MscRecallSubcue;
  operations.playEntryByPosition = &MscPlayEntryByPosition;
  operations.playEntryById = &MscPlayEntryById;
  operations.loadEntryByIndex = &MscLoadEntryByIndex;
  operations.loadEntryById = &MscLoadEntryById;
  SetMscCueOperations(operations);
}

void InstallExtsubHooks() {
  ExtsubEngineHooks hooks;
  hooks.playerLastCue = &PlayerLastCue;
  hooks.verbose = &CaslVerbose;
  hooks.standardPositionAtIndex = &StandardPositionAtIndex;
  hooks.spaceName = &GetKindName;
  hooks.categoryName = &GetParameterName;
  SetExtsubEngineHooks(hooks);
}

namespace {

// The manager matters only to class 18. The replay passes null for it, which is sound because
// IsPlayerCommand lets only classes 16 and 17 into the queue.
int32_t RunCaslSysex(MIDISubSystemManager* manager, const MIDISysEx& sysex) {
  switch (sysex.At(3)) {
    case kClassControl: return HandleControlCommand(sysex);
    case kClassDocument: {
      const int32_t result = HandleCueCommand(sysex);
      return result == kResultUnknownCommand ? 0 : result;  // an unlisted command is taken and ignored
    }
    case kClassPanoscape: return HandlePanoscapeSysex(manager, sysex);
    case kClassAlert: return HandleAlertCommand(sysex);
    default: return 0;  // the other classes of the range are taken and ignored
  }
}

}  // namespace

int32_t CaslSysex(SubsystemRecord*, MIDISubSystemManager* manager, const MIDISysEx* sysex) {
  if (sysex == nullptr) return kResultUnknownCommand;
  // The hold must be asked before the dispatch, or an early go would run against the empty
  // document and be lost.
  if (HoldPlayerCommand(*sysex)) return 0;
  return RunCaslSysex(manager, *sysex);
}

bool RegisterCaslSubsystem(MIDISubSystemManager* manager) {
  MixerCore& core = GetMixerCore();
  // Without an engine the core keeps the clocks and notice output it already has.
  if (ZarudoduvoEngine::Current() != nullptr) {
    core.SetClocks(&HostClock, &EngineTicks);
    core.SetNoticeOutput(&SendNoticeToLink, nullptr);
  }
  core.SetOwnDevice(manager->OwnDevice());
  core.SetEchoPortSource(&SyssubSelectedPort);
  SubsystemRecord& record = CaslRecord();
  // The record is static, so it is cleared first and a repeated registration starts from defaults.
  record = SubsystemRecord();
  record.sysex = &CaslSysex;
  record.reset = &CaslInit;
  record.poll = &CaslPoll;
  record.busy = &CaslBusy;
  record.timeCode = &CaslTimeCode;
  record.firstClass = kCaslFirstClass;
  record.lastClass = kCaslLastClass;
  record.version = "1909";
  // On refusal the hooks, counters and document below stay as they were; the core settings above
  // have already been made.
  if (!manager->RegisterSubsystem(&record, "CASLSUB")) return false;
  GetEngineCounters().caslConfigurationSum = &ConfigurationSum;
  GetEngineCounters().objectCount = &CueDocumentObjectCount;
  SetSV4MapRecompute(&RecomputeMap);
  SetEngineValueAccess(&GetEngineValues());
  // The hold is emptied before the confirmation handler is installed, so commands from an earlier
  // registration cannot be replayed.
  ResetPlayerCommandHold();
  SetProjectConfirmedHandler(&RunHeldPlayerCommands);
  InstallExtsubHooks();
  InstallMscOperations();
  InstallCueEngine();
  ResetCueDocument();
  return true;
}

}  // namespace msgkit::engine
