// CueSubcueSysex.cpp — class 17 subcue commands: recalls and releases, external commands, audition, sync maps.
#include "zeb9/casl/CueSubcueSysex.h"

#include "zeb9/casl/CaslErrors.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/CueRecall.h"
#include "zeb9/casl/EngineValues.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISubSystemManager.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <vector>

namespace msgkit::engine {
// Named: the unity build joins this file with the other handlers.
namespace cue_subcue_sysex {

using namespace subcue_cmd;

// Decodes subcue messages and applies them to the open cue document, the mixer core and a
// process-wide audition list. HandleSubcueCommand is the entry: it checks the message length
// first, answers the few commands that need no document, then requires one and hands the rest to
// helpers that look up their target before touching it. Numbers arrive as 7-bit groups with the
// low group first, and times in tenths of a second become ticks. External commands are owned by a
// subcue or by the audition list, and queued events know them by address, so events must be
// cancelled before a command is destroyed.
constexpr uint8_t kEndMarker = 'U';
/// Audition commands sent through the scheduler stay alive this many runs of the list.
constexpr size_t kKeptAuditions = 256;

// Low group first: bytes 0x05, 0x01 give 5 + 128 = 133, and the largest value is 16383. The mask
// drops the top bit of each byte.
uint32_t W14(const MIDISysEx& m, uint32_t at) { return uint32_t(m.At(at) & 0x7F) | uint32_t(m.At(at + 1) & 0x7F) << 7; }
uint32_t W21(const MIDISysEx& m, uint32_t at) { return W14(m, at) | uint32_t(m.At(at + 2) & 0x7F) << 14; }
// A tenth is 9.375 ticks, and the division rounds down: 16 tenths give 150 ticks, 10 give 93, and
// 0 stays 0.
int32_t TenthsToTicks(uint32_t tenths) { return int32_t(uint64_t(tenths) * 75 / 8); }
// `highest` is the index of the last byte to be read. Two more bytes must follow it, the checksum
// and the closing byte, so reading up to byte 7 needs a length of 10.
bool Holds(const MIDISysEx& m, uint32_t highest) { return m.Length() >= highest + 3; }
// This is the same bound as Holds. Without it the checksum of a shorter message would be taken for
// the optional field.
uint8_t OptionalByte(const MIDISysEx& m, uint32_t at, uint8_t absent) { return at + 2 < m.Length() ? m.At(at) : absent; }
/// Hours, minutes, seconds, frames as a 30-frame count.
int32_t TimeCodeAt(const MIDISysEx& m, uint32_t at) {
  // 1 h 2 min 3 s 4 frames give 108000 + 3600 + 90 + 4 = 111694. The parts are not range-checked.
  return m.At(at + 3) + 30 * m.At(at + 2) + 1800 * m.At(at + 1) + 108000 * m.At(at);
}
/// A nibble pair (low, high) as one byte.
int32_t NibblesAt(const MIDISysEx& m, uint32_t at) { return (m.At(at) & 0x0F) | (m.At(at + 1) & 0x0F) << 4; }

// Commands collect in `waiting` until the list is run. Those given to the scheduler then move to
// `scheduled`, which keeps them alive for their events and drops the oldest from the front.
struct Audition {
  std::vector<std::unique_ptr<ExternalCommand>> waiting;
  std::deque<std::unique_ptr<ExternalCommand>> scheduled;  // their events point at them
};
Audition& GetAudition() {
  static Audition audition;
  return audition;
}

// Returns 0 for an existing player, so callers can write `if (bad = CheckPlayer(...)) return bad`
// and pass the code straight on.
int32_t CheckPlayer(int32_t player) {
  return GetMixerCore().GetPlayer(player) != nullptr ? 0 : CASL_ERROR(CaslError::kPlayer, player);
}

/// The external-command subcue named at bytes 6-7, or the failure's code.
ExternalSubcue* ExternalOf(const MIDISysEx& m, int32_t* error) {
  const int32_t id = int32_t(W14(m, 6));
  // The cast also gives null for a subcue of another kind, so a wrong kind and a missing id are
  // reported with the same code.
  auto* subcue = dynamic_cast<ExternalSubcue*>(FindSubcue(id));
  if (subcue == nullptr) *error = CASL_ERROR(CaslError::kSubcue, id);
  return subcue;
}

/// The cue at bytes 6-7 and its subcue entry at 8-9, or the failure's code.
const CueSubcueEntry* CueEntryOf(const MIDISysEx& m, int32_t* error) {
  // `error` is written only on failure, so callers test the returned pointer and not the code.
  const int32_t cueId = int32_t(W14(m, 6));
  Cue* cue = FindCue(cueId);
  if (cue == nullptr) {
    *error = CASL_ERROR(CaslError::kCue, cueId);
    return nullptr;
  }
  const int32_t key = int32_t(W14(m, 8));
  // The table stores entry pointers, so the lookup yields the address of a slot. A null slot
  // address means the key is absent.
  CueSubcueEntry** entry = cue->entries.GetValuePointer(key);
  if (entry == nullptr) {
    *error = CASL_ERROR(CaslError::kSubcueEntry, key);
    return nullptr;
  }
  return *entry;
}

/// The command at `position`, or a new one appended when none is there.
ExternalCommand* CommandAt(std::vector<std::unique_ptr<ExternalCommand>>* commands, uint32_t position) {
  // A position past the end does not leave a gap: with two commands, position 9 appends the new
  // one as index 2. The returned pointer survives growth of the vector, because the vector holds
  // owning pointers and not the commands themselves.
  if (position < commands->size()) return (*commands)[position].get();
  std::unique_ptr<ExternalCommand> made = CreateExternalCommand();
  if (!made) return nullptr;
  commands->push_back(std::move(made));
  return commands->back().get();
}

/// One external command from the block starting at `at` (position, type, byte parameters,
/// wait, second time, data or six values, 'U'). 0, 20, 101 or 124.
int32_t PutExternalBlock(const MIDISysEx& m, uint32_t at, std::vector<std::unique_ptr<ExternalCommand>>* commands,
                         ExternalCommand** out) {
  // The fixed part runs from `at` to `at + 11`, ending with the two count bytes. A block too short
  // for it is refused before a command is looked up or appended.
  if (!Holds(m, at + 11)) return kResultBadLength;
  const uint32_t count = W14(m, at + 10);
  const uint32_t values = at + 12;
  // The data length decides where the marker lies. For a block at 8, values start at 20: a count
  // of 3 puts the marker at 26, while a count of 0 means six nibble pairs and a marker at 32.
  const uint32_t marker = values + (count != 0 ? 2 * count : 12);
  ExternalCommand* command = CommandAt(commands, W14(m, at));
  if (command == nullptr) return CASL_CREATE_FAILED("external command");
  *out = command;
  SetExternalCommandType(command, m.At(at + 2));
  command->device = m.At(at + 3);
  command->parameter = m.At(at + 4);
  command->port = m.At(at + 5);
  // Type, parameters and times are stored before the marker is tested, so a block refused for its
  // marker has still updated or appended its command. Only the data or the six values are held
  // back.
  command->delay = TenthsToTicks(W14(m, at + 6));
  command->noteLength = TenthsToTicks(W14(m, at + 8));
  // Data or values are taken only from a block that holds its end marker.
  if (!Holds(m, marker) || m.At(marker) != kEndMarker) return CASL_ERROR(CaslError::kEndMarker, 0);
  // A long message replaces the old data and leaves the six short values alone. A count of 0
  // empties the long data, so the command is left with its short values. Each value is a low and a
  // high nibble: 0x0C, 0x03 give 0x3C.
  if (count != 0) {
    command->longMessage.resize(count);
    for (uint32_t i = 0; i < count; ++i) command->longMessage[i] = NibblesAt(m, values + 2 * i);
  } else {
    command->longMessage.clear();
    for (uint32_t i = 0; i < 6; ++i) command->message[i] = NibblesAt(m, values + 2 * i);
  }
  return 0;
}

/// Commands 56-69: one field of the subcue's external command at bytes 8-9.
int32_t EditExternal(const MIDISysEx& m, uint8_t command) {
  int32_t error = 0;
  ExternalSubcue* subcue = ExternalOf(m, &error);
  if (subcue == nullptr) return error;
  const uint32_t position = W14(m, 8);
  // Adding comes before the range check because its useful position is one that does not exist
  // yet. An existing position is left untouched and still answers 0, so repeating the message adds
  // nothing.
  if (command == kAddExternal) {
    if (position < subcue->commands.size()) return 0;
    std::unique_ptr<ExternalCommand> made = CreateExternalCommand();
    if (!made) return CASL_CREATE_FAILED("external command");
    subcue->commands.push_back(std::move(made));
    return 0;
  }
  // From here on the command must already exist. `position` is unsigned, so this one comparison
  // covers the whole range.
  if (position >= subcue->commands.size()) return CASL_ERROR(CaslError::kExternalCommand, int32_t(position));
  ExternalCommand& x = *subcue->commands[position];
  // Read for every edit, though the removal and the 14-bit fields do not use it. The shortest of
  // these messages, the removal, has 12 bytes, so index 10 still lies inside it.
  const uint8_t b = m.At(10);
  switch (command) {
    case kRemoveExternal:
      // Queued events hold this command's address, so they go before erase destroys it. Later
      // commands move down one position: after removing 1, the former 2 is addressed as 1.
      GetMixerCore().CancelEventsOf(reinterpret_cast<intptr_t>(&x));
      subcue->commands.erase(subcue->commands.begin() + position);
      break;
    case kSetExternalType: SetExternalCommandType(&x, b); break;
    case kSetExternalWait:
      x.delay = TenthsToTicks(W14(m, 10));
      // The subcue's duration must reach its longest wait. It is only raised here: shortening a
      // wait does not bring it down.
      subcue->duration = std::max(subcue->duration, x.delay);
      break;
    case kSetExternalFirst: x.device = b; break;
    case kSetExternalThird: x.port = b; break;
    case kSetExternalSecond: x.parameter = b; break;
    // Replaces the low nibble and keeps the high one: 0x93 with channel byte 5 becomes 0x95.
    case kSetExternalChannel: x.message[0] = (x.message[0] & 0xF0) | (b & 0x0F); break;
    case kSetExternalValue2: x.message[1] = b; break;
    case kSetExternalValue3: x.message[2] = b; break;
    case kSetExternalSecondTime: x.noteLength = TenthsToTicks(W14(m, 10)); break;
    default: {  // kSetExternalData
      // HandleSubcueCommand has already checked that all pairs are present. A count of 3 reads
      // bytes 12 to 17, which matches its bound of 11 + 2 * 3. A count of 0 empties the data.
      const uint32_t count = W14(m, 10);
      x.longMessage.resize(count);
      for (uint32_t i = 0; i < count; ++i) x.longMessage[i] = (m.At(12 + 2 * i) & 0x0F) | (m.At(13 + 2 * i) & 0x0F) << 4;
      break;
    }
  }
  return 0;
}

// Runs the waiting commands on player 0, through the scheduler when it runs and directly
// otherwise. The result is 0 or the missing-player code; one failure does not end the loop.
int32_t RunAudition() {
  Audition& audition = GetAudition();
  std::vector<std::unique_ptr<ExternalCommand>> list;
  // The swap empties the waiting list at the start, so the commands run once, and those that find
  // no player are discarded with the local list.
  list.swap(audition.waiting);
  MixerCore& core = GetMixerCore();
  bool warned = false;
  int32_t result = 0;
  for (std::unique_ptr<ExternalCommand>& command : list) {
    if (core.SchedulerRunning()) {
      if (core.GetPlayer(0) == nullptr) {
        if (result == 0) result = CASL_ERROR(CaslError::kPlayer, 0);
        continue;
      }
      // Scheduling works on a subcue, so each command is wrapped in a temporary one. Ownership is
      // moved back out before the temporary ends; the command's address does not change, so events
      // pointing at it stay valid.
      ExternalSubcue one;
      one.commands.push_back(std::move(command));
      ScheduleExternalSubcue(0, one);
      audition.scheduled.push_back(std::move(one.commands.front()));
      continue;
    }
    // Direct execution has no way to wait, so delays are dropped. The warning appears once per
    // run, however many commands carry a delay.
    if (command->delay != 0 && !warned) {
      LogMessage("&wAuditionExternal:  Ignoring wait time(s) because the CASL scheduler isn't running.");
      warned = true;
    }
    ExecuteExternalCommand(0, *command);
  }
  // The limit counts commands, oldest first: 250 held plus 10 new make 260, so four are dropped.
  // Their events are cancelled before the memory is freed, which means a dropped command that has
  // not fired yet will not fire.
  while (audition.scheduled.size() > kKeptAuditions) {
    core.CancelEventsOf(reinterpret_cast<intptr_t>(audition.scheduled.front().get()));
    audition.scheduled.pop_front();
  }
  return result;
}

// Decodes one 33-byte item, offsets 0 to 32. The caller must have checked the length.
void ReadSyncMapItem(const MIDISysEx& m, uint32_t at, SyncMapPoint* point) {
  point->start = TimeCodeAt(m, at);
  // Bus, trajectory and map numbers count from 1 in the message and from 0 here, so a sent 0
  // becomes -1. The loop count is not shifted.
  point->bus = int32_t(W14(m, at + 4)) - 1;
  point->trajectory = int32_t(W14(m, at + 6)) - 1;
  point->map = int32_t(W14(m, at + 8)) - 1;
  point->secondMap = int32_t(W14(m, at + 10)) - 1;
  point->loops = int32_t(W14(m, at + 12));
  // An offset of 1000 lets the unsigned field carry negative values in steps of 0.001: 1000000
  // gives 0, 0 gives -1000 and the maximum 2097151 gives about 1097.151.
  point->settings[0] = float(W21(m, at + 14) * 0.001 - 1000.0);
  point->settings[1] = float(W21(m, at + 17) * 0.001 - 1000.0);
  // 127 in the hours byte stands for no duration and is stored as -1; the other three bytes are
  // then ignored.
  point->duration = m.At(at + 20) == 127 ? -1 : TimeCodeAt(m, at + 20);
  // 8192 is the zero point of these 14-bit fields: 9192 gives 10.0 at a step of 0.01, and 100.0 at
  // the 0.1 step used for settings[4].
  point->settings[2] = float((int32_t(W14(m, at + 24)) - 8192) * 0.01);
  point->settings[3] = float((int32_t(W14(m, at + 26)) - 8192) * 0.01);
  point->settings[4] = float((int32_t(W14(m, at + 28)) - 8192) * 0.1);
  // The message order differs from the array order here: byte 30 fills index 6 and byte 31 fills
  // index 5. Each is scaled so that 127 gives 1.0.
  point->settings[6] = float(m.At(at + 30)) / 127.0f;
  point->settings[5] = float(m.At(at + 31)) / 127.0f;
  point->settings[7] = float(m.At(at + 32)) / 127.0f;
  point->progress = 1'000'000;
}

// The whole message is checked and decoded into a local vector before a map is created, so a short
// message changes nothing.
int32_t PutSyncMap(const MIDISysEx& m) {
  if (!Holds(m, 16)) return kResultBadLength;
  const uint32_t count = W14(m, 15);
  // The last item ends at byte 16 + count * 33: two items need byte 82, so a length of 85. A count
  // of 0 is accepted and gives a map without points.
  if (!Holds(m, 16 + count * kSyncMapItemBytes)) return kResultBadLength;
  const int32_t subcueId = int32_t(W14(m, 6));
  const int32_t id = int32_t(W14(m, 8));
  const uint8_t follows = m.At(10) & 1;
  const int32_t start = TimeCodeAt(m, 11);
  std::vector<SyncMapPoint> points(count);
  for (uint32_t i = 0; i < count; ++i) ReadSyncMapItem(m, 17 + i * kSyncMapItemBytes, &points[i]);
  // Subcue id 16383, both bytes at 127, means no subcue: the map is then stored in the document
  // under its own id. For other ids the points go into the map that the new subcue carries.
  if (subcueId != 0x3FFF) {
    SyncMapSubcue* subcue = CreateSyncMapSubcue(subcueId, id, start, follows);
    if (subcue == nullptr) return CASL_CREATE_FAILED("SyncMapSubcue");
    subcue->syncMap->points = std::move(points);
    return 0;
  }
  SyncMap* map = CreateSyncMap(id, start, follows);
  if (map == nullptr) return CASL_CREATE_FAILED("SyncMap");
  map->points = std::move(points);
  Doc_PutSyncMapByID(id, map);
  return 0;
}

/// Highest fixed byte each command reads before its checksum; -1: not of this group.
int32_t HighestByte(uint8_t command) {
  // A 0 lets the message through the general length test because the command does its own, while
  // -1 marks a command that is not handled here. A new command must be listed here or it is
  // refused as unknown.
  switch (command) {
    case kAccepted55:
    case kAccepted58:
    case kAccepted59:
    case kRunAudition: return 5;
    case kRecallSubcue:  // lengths tested by the command
    case kReleaseCue:
    case kPutExternal:
    case kPutAudition:
    case kPutSyncMap:
    case kSetProjectCount: return 0;
    case kRecallCueWithNotice: return 7;
    case kRecallCueEntry:
    case kReleaseSubcue:
    case kReleaseCueEntry:
    case kAddExternal:
    case kRemoveExternal: return 9;
    case kSetExternalType:
    case kSetExternalFirst:
    case kSetExternalThird:
    case kSetExternalSecond:
    case kSetExternalChannel:
    case kSetExternalValue2:
    case kSetExternalValue3: return 10;
    case kSetExternalWait:
    case kSetExternalSecondTime:
    // Covers the count bytes only; HandleSubcueCommand makes a second test once the count can be
    // read.
    case kSetExternalData: return 11;
    default: return -1;
  }
}

}  // namespace cue_subcue_sysex

// Counts commands not yet run; those already handed to the scheduler are not included.
int32_t AuditionCount() { return int32_t(cue_subcue_sysex::GetAudition().waiting.size()); }

// Drops both lists. Events of scheduled commands are cancelled while the commands still exist,
// since they are found by address.
void ClearAudition() {
  cue_subcue_sysex::Audition& audition = cue_subcue_sysex::GetAudition();
  audition.waiting.clear();
  for (const auto& command : audition.scheduled) GetMixerCore().CancelEventsOf(reinterpret_cast<intptr_t>(command.get()));
  audition.scheduled.clear();
}

int32_t HandleSubcueCommand(const MIDISysEx& m) {
  using namespace cue_subcue_sysex;
  const uint8_t command = m.At(5);
  const int32_t highest = HighestByte(command);
  // Must come before the length test: -1 converted to unsigned and increased by 3 wraps to 2,
  // which nearly any message would pass.
  if (highest < 0) return kResultUnknownCommand;
  if (!Holds(m, uint32_t(highest))) return kResultBadLength;
  if (command == kSetExternalData && !Holds(m, 11 + 2 * W14(m, 10))) return kResultBadLength;

  switch (command) {
    // Acknowledged without any effect, even when no document is open.
    case kAccepted55:
    case kAccepted58:
    case kAccepted59: return 0;
    case kSetProjectCount:
      // Three outcomes by length: below 8 it is logged and answered with 0, at 8 or 9 it is a bad
      // length, and from 10 the count is set. No document is needed.
      if (m.Length() < 8) {
        LogMessage("sxSV4SetProjectCount length too short!!");
        return 0;
      }
      if (!Holds(m, 7)) return kResultBadLength;
      GetEngineValues().SetProjectCount(W14(m, 6));
      return 0;
    case kRecallSubcue:
      if (m.Length() < 10) return CASL_ERROR(CaslError::kNoDocument, 0);
      break;
    case kReleaseCue:
      // A message without room for the cue id answers -1, and one with 8 or 9 bytes is a bad
      // length. From 10 on, bytes 6-7 can be read.
      if (m.Length() < 8) return -1;
      if (!Holds(m, 7)) return kResultBadLength;
      break;
    default: break;
  }
  if (GetCueDocument() == nullptr) return CASL_ERROR(CaslError::kNoDocument, 0);

  int32_t error = 0;
  switch (command) {
    case kRecallSubcue: {
      const int32_t id = int32_t(W14(m, 6));
      if (FindSubcue(id) == nullptr) return CASL_ERROR(CaslError::kSubcue, id);
      // The optional fields build on each other: length 10 has the id alone, 12 adds the wait, 14
      // the second time and 16 the value. The player byte needs 17, and player 0 is used without
      // it.
      const int32_t player = OptionalByte(m, 14, 0);
      if (const int32_t bad = CheckPlayer(player)) return bad;
      CueSubcueEntry entry;
      entry.subcue = id;
      entry.delay = m.Length() >= 12 ? TenthsToTicks(W14(m, 8)) : 0;
      entry.value1 = m.Length() >= 14 ? TenthsToTicks(W14(m, 10)) : 0;
      entry.value2 = m.Length() >= 16 ? int32_t(W14(m, 12)) : 0;
      Subcue_Recall(player, &entry);
      return 0;
    }
    case kRecallCueEntry:
    case kReleaseCueEntry: {
      const CueSubcueEntry* entry = CueEntryOf(m, &error);
      if (entry == nullptr) return error;
      const int32_t player = OptionalByte(m, 10, 0);
      if (const int32_t bad = CheckPlayer(player)) return bad;
      // Both commands make the same cue, entry and player checks; only the recall schedules
      // anything.
      if (command == kRecallCueEntry) {
        ScheduleCueSubcueEntry(player, entry);
      } else if (FindSubcue(entry->subcue) == nullptr) {
        // Releasing leaves the subcue's queued work to run out; only the lookup can fail.
        return CASL_ERROR(CaslError::kSubcue, entry->subcue);
      }
      return 0;
    }
    case kRecallCueWithNotice:
    case kReleaseCue: {
      const int32_t id = int32_t(W14(m, 6));
      const Cue* cue = FindCue(id);
      if (cue == nullptr) return CASL_ERROR(CaslError::kCue, id);
      const int32_t player = OptionalByte(m, 8, 0);
      if (const int32_t bad = CheckPlayer(player)) return bad;
      // The notice goes out after the recall, and only once cue and player are known to exist. A
      // release ends with those checks.
      if (command == kRecallCueWithNotice) {
        RecallCue(cue, player, id, nullptr);
        GetMixerCore().SendCaslNotice(28, id, 0);
      }
      return 0;
    }
    case kReleaseSubcue: {
      const int32_t id = int32_t(W14(m, 6));
      if (FindSubcue(id) == nullptr) return CASL_ERROR(CaslError::kSubcue, id);
      return CheckPlayer(OptionalByte(m, 10, 0));
    }
    case kPutExternal: {
      // The block starts at byte 8, so its fixed part ends at 19. Testing this first makes a short
      // message a length error even when the subcue is missing too.
      if (!Holds(m, 19)) return kResultBadLength;
      ExternalSubcue* subcue = ExternalOf(m, &error);
      if (subcue == nullptr) return error;
      ExternalCommand* written = nullptr;
      const int32_t result = PutExternalBlock(m, 8, &subcue->commands, &written);
      // `written` is set as soon as a command is found or made, so the duration also follows a new
      // wait when the block then fails its marker test.
      if (written != nullptr) subcue->duration = std::max(subcue->duration, written->delay);
      return result;
    }
    case kPutAudition: {
      ExternalCommand* written = nullptr;
      return PutExternalBlock(m, 6, &GetAudition().waiting, &written);
    }
    case kRunAudition: return RunAudition();
    case kPutSyncMap: return PutSyncMap(m);
    // What remains are the edits of one external command; HighestByte has already turned away
    // codes outside the group.
    default: return EditExternal(m, command);
  }
}

}  // namespace msgkit::engine
