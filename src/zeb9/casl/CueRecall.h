// CueRecall.h — the cue engine's recall: Go on a cue list entry, cues and subcues by kind, autofollows, external MIDI.
#pragma once

#include "zeb9/casl/CueDocument.h"

#include <cstdint>

namespace msgkit::engine {

/// Addresses one entry may name over a pair of its ranges (without a fast handler) before
/// it is refused: an uploaded entry must not hold the engine for minutes.
constexpr uint64_t kMaxEntryAddresses = 65536;
/// Depth at which a subcue recalling itself is refused.
constexpr int32_t kMaxRecallDepth = 16;

/// The Go of player `player` on `entry`; also the scheduled action of an autofollow.
void GoCueListEntry(int32_t player, CueListEntry* entry);
/// Starts a cue's subcues in passes (mixer parameter, sync map, external), each after its
/// delay; `longestEnd` (may be null) grows to the longest duration + delay started.
void RecallCue(const Cue* cue, int32_t player, int32_t cueId, int32_t* longestEnd);
void RecallCueInstant(const Cue* cue, int32_t player, int32_t cueId);
void Subcue_Recall(int32_t player, const CueSubcueEntry* entry);
void Subcue_InstantRecall(int32_t player, const CueSubcueEntry* entry);
/// Recalls the cue's subcue entry on the player after the entry's delay.
void ScheduleCueSubcueEntry(int32_t player, const CueSubcueEntry* entry);
/// 0, or 11 when the subcue is missing or of another kind.
int32_t RecallMixerParameterSubcue(const CueSubcueEntry* entry, bool instant, int32_t player);
/// One entry over one pair of ranges: once when both hold one index; through the fast
/// recall handler of its parameter while accelerator 0 is on; else at every pair, the
/// first range outermost (refused, and logged, past kMaxEntryAddresses).
void ApplyEntryOverRanges(const MixerParameterEntry& entry, const IndexRange& first, const IndexRange& second,
                          bool instant, int32_t player);

void ExecuteExternalCommand(int32_t player, const ExternalCommand& command);
void ScheduleExternalSubcue(int32_t player, const ExternalSubcue& subcue);
void ExecuteExternalSubcue(int32_t player, const ExternalSubcue& subcue);

/// The autofollow target of an entry, or null.
[[nodiscard]] CueListEntry* NextAutofollowEntry(const CueListEntry* entry);
/// True when autofollows from `target` come back to an entry already visited without a delay.
[[nodiscard]] bool AutofollowsLoop(const CueListEntry* target);

/// Sends byte values (one per word) to a MIDI port: each 0xF0 first sends what came before it.
void SendByteList(int32_t count, int32_t port, const int32_t* bytes);
/// The player whose external command is being sent (-1 outside one).
[[nodiscard]] int32_t CurrentExternalPlayer();

/// Where MIDI for port 1-5 goes: port 1 to this card and the link, 2-5 to the link.
using MidiPortOutput = void (*)(int32_t port, const uint8_t* bytes, uint32_t count);
void SetMidiPortOutput(MidiPortOutput output);
/// Applies one mixer parameter entry at one index pair. Without one installed: nothing
/// when the address is isolated; parameter class 0 is set through the engine's value
/// access with the entry's wait and fade (0 and 0 when instant); any other class goes to
/// the SV4 subsystem's control-point setter with the fade only.
using ParameterApply = void (*)(const MixerParameterEntry& entry, int32_t first, int32_t second, bool instant,
                                int32_t player);
void SetParameterApply(ParameterApply apply);

/// Installs the document on the mixer core and the short-message sender for note releases.
void InstallCueEngine();

}  // namespace msgkit::engine
