// CueSysex.cpp — class 17 cue commands: create a cue, put a subcue entry into it, recall it on a player.
#include "zeb9/casl/CueSysex.h"

#include "zeb9/casl/CaslErrors.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/CueListSysex.h"
#include "zeb9/casl/CueSubcueSysex.h"
#include "zeb9/casl/CueRecall.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/casl/MixerParameterSubcueSysex.h"
#include "zeb9/casl/Panoscape.h"
#include "zeb9/subsys/MIDISubSystemManager.h"

#include <algorithm>
#include <vector>

namespace msgkit::engine {
namespace {

// Turns cue messages into changes to the cue document and into recalls on a player.
// HandleCueCommand checks the fixed length, dispatches by command byte, and passes what it does
// not know to the cue list handler and then to the subcue handler. The handlers follow one order:
// document, then cue or subcue, then entry, then player, so the code returned names the first
// thing missing. The recall functions at the end offer the same operations to callers that have
// ids instead of a message. Ids and values are 14-bit, low seven bits first.
uint32_t Word14At(const MIDISysEx& m, uint32_t at) { return uint32_t(m.At(at) & 0x7F) | uint32_t(m.At(at + 1) & 0x7F) << 7; }

/// Tenths of a second to engine ticks (93.75 a second).
int32_t TenthsToTicks(uint32_t tenths) { return int32_t(uint64_t(tenths) * 75 / 8); }

/// The byte at `at` when the message holds it before its checksum, else `absent`.
uint8_t OptionalByte(const MIDISysEx& m, uint32_t at, uint8_t absent) { return at + 2 < m.Length() ? m.At(at) : absent; }

// The cue named at bytes 6-7, or the error's code (no document 10, missing cue 13).
Cue* CueOf(const MIDISysEx& m, int32_t* error) {
  // Tested before the lookup so that a missing document and a missing cue give different codes.
  // `error` is left alone on success.
  if (GetCueDocument() == nullptr) {
    *error = CASL_ERROR(CaslError::kNoDocument, 0);
    return nullptr;
  }
  const int32_t id = int32_t(Word14At(m, 6));
  Cue* cue = FindCue(id);
  if (cue == nullptr) *error = CASL_ERROR(CaslError::kCue, id);
  return cue;
}

// Commands 22-25: one field of the cue's subcue entry named at bytes 8-9, from bytes 10-11.
int32_t SetEntryField(const MIDISysEx& m, uint8_t command) {
  // Edits the stored entry in place. The four commands share one layout, so the value is read once
  // and only its meaning depends on the command.
  int32_t error = 0;
  Cue* cue = CueOf(m, &error);
  if (cue == nullptr) return error;
  const int32_t key = int32_t(Word14At(m, 8));
  CueSubcueEntry** found = cue->entries.GetValuePointer(key);
  if (found == nullptr) return CASL_ERROR(CaslError::kSubcueEntry, key);
  CueSubcueEntry& entry = **found;
  const uint32_t v = Word14At(m, 10);
  switch (command) {
    case kCmdSetEntryWait: entry.delay = TenthsToTicks(v); break;
    // The second time is kept at 1 tick or more: 0 tenths would give 0 and becomes 1, while 1
    // tenth gives 9. The wait above may be 0.
    case kCmdSetEntrySecondTime: entry.value1 = std::max(TenthsToTicks(v), 1); break;
    case kCmdSetEntryValue: entry.value2 = int32_t(v); break;
    // The subcue id is stored without a lookup, so an entry can name a subcue that does not exist.
    default: entry.subcue = int32_t(v); break;
  }
  return 0;
}

// The commands here share the cue lookup; the bytes after the cue id are read per command. Their
// lengths were checked by HandleCueCommand.
int32_t HandleCueFlagsOrRemoval(const MIDISysEx& m, uint8_t command) {
  int32_t error = 0;
  Cue* cue = CueOf(m, &error);
  if (cue == nullptr) return error;
  switch (command) {
    case kCmdDuplicateCue:
      // Bytes 8-9 hold the id for the copy; bytes 6-7 name the source.
      return DuplicateCue(cue, int32_t(Word14At(m, 8))) != nullptr ? 0 : kCaslCreateFailed;
    case kCmdClearCueEntries: {
      // The keys are copied first because removing entries changes the table the iterator walks.
      std::vector<int32_t> keys;
      HashtableIterator<int32_t, CueSubcueEntry*> it(cue->entries);
      while (const int32_t* key = it.NextKey()) keys.push_back(*key);
      for (const int32_t key : keys) RemoveCueSubcueEntry(cue, key);
      return 0;
    }
    case kCmdRemoveCueEntry: {
      const int32_t key = int32_t(Word14At(m, 8));
      // Tested here so that an absent entry is reported to the sender instead of being answered
      // with 0.
      if (!cue->entries.ContainsKey(key)) return CASL_ERROR(CaslError::kSubcueEntry, key);
      RemoveCueSubcueEntry(cue, key);
      return 0;
    }
    case kCmdSetCueKeepRunning:
      cue->keepRunning = m.At(8) != 0 ? 1 : 0;
      return 0;
    case kCmdSetCueFlags:
      cue->keepRunning = m.At(8) != 0 ? 1 : 0;
      // Byte 9 is optional. At length 11 that index holds the checksum, so it is read only from
      // length 12 on; a shorter message enables the cue.
      cue->enabled = m.Length() >= 12 ? (m.At(9) != 0 ? 1 : 0) : 1;
      return 0;
    default:  // kCmdDeleteCue
      // Storing null under the id is how a cue is deleted. `cue` must not be used after this call.
      Doc_PutCueByID(cue->id, nullptr);
      return 0;
  }
}

// Highest fixed byte each command reads before its checksum; -1 for the others.
int32_t HighestByte(uint8_t command) {
  // Unlike in the subcue handler, -1 here does not refuse the command: it only skips the general
  // length test. The recall command is one of these and checks its own length.
  switch (command) {
    case kCmdNewDocument: return 5;
    case kCmdDeleteCue:
    case kCmdDeleteSubcue:
    case kCmdClearCueEntries: return 7;
    case kCmdCreateCue:
    case kCmdSetCueKeepRunning:
    case kCmdSetCueFlags: return 8;
    case kCmdCreateSubcue:
    case kCmdDuplicateCue:
    case kCmdRemoveCueEntry: return 9;
    case kCmdSetEntryWait:
    case kCmdSetEntrySecondTime:
    case kCmdSetEntryValue:
    case kCmdSetEntrySubcue: return 11;
    case kCmdPutCueSubcueEntry: return 17;
    default: return -1;
  }
}

}  // namespace

int32_t HandleCueCommand(const MIDISysEx& m) {
  const uint8_t command = m.At(5);
  const int32_t highest = HighestByte(command);
  // The three extra bytes are the index-to-length step plus the checksum and the closing byte: a
  // highest byte of 8 needs a length of 11.
  if (highest >= 0 && m.Length() < uint32_t(highest) + 3) return kResultBadLength;
  switch (command) {
    case kCmdNewDocument:
      // Trajectories are stopped while the old document still exists, then it is destroyed and an
      // empty one made. If that fails there is no document, and the code says so.
      GetPanoscape().StopTrajectories(-1);
      DestroyCueDocument();
      return CreateCueDocument() != nullptr ? 0 : CASL_ERROR(CaslError::kNoDocument, 0);
    case kCmdCreateCue: return HandleCreateCue(m);
    case kCmdCreateSubcue: {
      if (GetCueDocument() == nullptr) return CASL_ERROR(CaslError::kNoDocument, 0);
      // Only two kinds can be made by this command. Another kind is reported but still answered
      // with 0, and the creation result is ignored as well, so 0 does not prove that the subcue
      // exists.
      const int32_t kind = int32_t(Word14At(m, 6));
      if (kind != kSubcueExternal && kind != kSubcueMixerParameter) {
        (void)CASL_CREATE_FAILED("subcue");
        return 0;
      }
      (void)CreateSubcue(kind, int32_t(Word14At(m, 8)), 0, 0, 0);
      return 0;
    }
    case kCmdPutCueSubcueEntry: return HandlePutCueSubcueEntry(m);
    case kCmdSetEntryWait:
    case kCmdSetEntrySecondTime:
    case kCmdSetEntryValue:
    case kCmdSetEntrySubcue: return SetEntryField(m, command);
    case kCmdRecallCue: return HandleRecallCue(m);
    case kCmdDuplicateCue:
    case kCmdClearCueEntries:
    case kCmdRemoveCueEntry:
    case kCmdSetCueKeepRunning:
    case kCmdSetCueFlags:
    case kCmdDeleteCue: return HandleCueFlagsOrRemoval(m, command);
    case kCmdDeleteSubcue: {
      if (GetCueDocument() == nullptr) return CASL_ERROR(CaslError::kNoDocument, 0);
      const int32_t id = int32_t(Word14At(m, 6));
      // Looking the subcue up first turns the deletion of an unknown id into an error. Storing
      // null then removes it.
      if (FindSubcue(id) == nullptr) return CASL_ERROR(CaslError::kSubcue, id);
      Doc_PutSubcueByID(id, nullptr);
      return 0;
    }
    case kCmdNewMixerParameterSubcue: return HandleNewMixerParameterSubcue(m);
    case kCmdAddMixerParameterSubcueData: return HandleAddMixerParameterSubcueData(m);
    default: {
      // The handlers form a chain in which kResultUnknownCommand means "not mine". A handler that
      // returned it for a known command would have the message offered to the next one; the subcue
      // handler comes last, so its answer is final.
      const int32_t result = HandleCueListCommand(m);
      return result != kResultUnknownCommand ? result : HandleSubcueCommand(m);
    }
  }
}

// Has no length test of its own: byte 8 is covered by the test in HandleCueCommand, and a direct
// caller must ensure a length of 11.
int32_t HandleCreateCue(const MIDISysEx& m) {
  const int32_t id = int32_t(Word14At(m, 6));
  const uint8_t keepRunning = m.At(8) != 0 ? 1 : 0;
  const uint8_t enabled = m.Length() >= 12 ? (m.At(9) != 0 ? 1 : 0) : 1;
  // Both problems are reported, the missing document first, but the sender receives the creation
  // code.
  if (GetCueDocument() == nullptr) {
    (void)CASL_ERROR(CaslError::kNoDocument, 0);
    return CASL_CREATE_FAILED("Cue");
  }
  if (CreateCue(id, keepRunning, enabled) == nullptr) return CASL_CREATE_FAILED("Cue");
  return 0;
}

// Relies on HandleCueCommand for the 20 bytes that cover the fields up to byte 17. The named
// subcue is not looked up here, so entries may be sent before their subcue.
int32_t HandlePutCueSubcueEntry(const MIDISysEx& m) {
  if (GetCueDocument() == nullptr) return CASL_ERROR(CaslError::kNoDocument, 0);
  const int32_t cueId = int32_t(Word14At(m, 6));
  Cue* cue = FindCue(cueId);
  if (cue == nullptr) return CASL_ERROR(CaslError::kCue, cueId);
  const int32_t subcue = int32_t(Word14At(m, 8));
  const int32_t entryId = int32_t(Word14At(m, 10));
  const int32_t wait = TenthsToTicks(Word14At(m, 12));
  // At least 1 tick, the same lower limit that SetEntryField applies to this field.
  const int32_t second = std::max(TenthsToTicks(Word14At(m, 14)), 1);
  const int32_t value = int32_t(Word14At(m, 16));
  // The enabled byte at 18 needs a length of 21. At 20 that index is the checksum, and the entry
  // is enabled.
  const uint8_t enabled = m.Length() > 20 ? (m.At(18) != 0 ? 1 : 0) : 1;
  PutCueSubcueEntry(cue, entryId, subcue, wait, second, value, enabled);
  return 0;
}

int32_t HandleRecallCue(const MIDISysEx& m) {
  // Below 8 bytes the answer is -1, at 8 or 9 a bad length. With 10 the cue id is complete but no
  // player is given, so player 0 is used; from 11 on byte 8 names the player.
  if (m.Length() < 8) return -1;
  if (m.Length() < 10) return kResultBadLength;
  if (GetCueDocument() == nullptr) return CASL_ERROR(CaslError::kNoDocument, 0);
  const int32_t cueId = int32_t(Word14At(m, 6));
  const Cue* cue = FindCue(cueId);
  if (cue == nullptr) return CASL_ERROR(CaslError::kCue, cueId);
  const int32_t player = OptionalByte(m, 8, 0);
  if (GetMixerCore().GetPlayer(player) == nullptr) return CASL_ERROR(CaslError::kPlayer, player);
  RecallCue(cue, player, cueId, nullptr);
  return 0;
}

// Takes ids where the overload called below takes a cue pointer, a different function chosen by
// its arguments. A release passes through the same checks and then answers 0 without acting.
int32_t RecallCue(int32_t cueId, int32_t player, bool release) {
  if (GetCueDocument() == nullptr) return CASL_ERROR(CaslError::kNoDocument, 0);
  const Cue* cue = FindCue(cueId);
  if (cue == nullptr) return CASL_ERROR(CaslError::kCue, cueId);
  if (GetMixerCore().GetPlayer(player) == nullptr) return CASL_ERROR(CaslError::kPlayer, player);
  if (!release) RecallCue(cue, player, cueId, nullptr);
  return 0;
}

int32_t RecallSubcue(int32_t subcueId, int32_t player, bool release) {
  if (GetCueDocument() == nullptr) return CASL_ERROR(CaslError::kNoDocument, 0);
  if (FindSubcue(subcueId) == nullptr) return CASL_ERROR(CaslError::kSubcue, subcueId);
  if (GetMixerCore().GetPlayer(player) == nullptr) return CASL_ERROR(CaslError::kPlayer, player);
  // Placed after the checks, so releasing a missing subcue or naming a missing player still fails.
  if (release) return 0;
  CueSubcueEntry entry;  // a bare entry: no delay, enabled
  entry.subcue = subcueId;
  Subcue_Recall(player, &entry);
  return 0;
}

// Checks from the outside in: document, cue, entry, player. With several missing, the first one
// decides the code.
int32_t RecallCueSubcueEntry(int32_t cueId, int32_t key, int32_t player, bool release) {
  if (GetCueDocument() == nullptr) return CASL_ERROR(CaslError::kNoDocument, 0);
  Cue* cue = FindCue(cueId);
  if (cue == nullptr) return CASL_ERROR(CaslError::kCue, cueId);
  CueSubcueEntry** found = cue->entries.GetValuePointer(key);
  if (found == nullptr) return CASL_ERROR(CaslError::kSubcueEntry, key);
  if (GetMixerCore().GetPlayer(player) == nullptr) return CASL_ERROR(CaslError::kPlayer, player);
  // `found` points at the table's slot, so one dereference gives the entry itself.
  if (!release) ScheduleCueSubcueEntry(player, *found);
  return 0;
}

}  // namespace msgkit::engine
