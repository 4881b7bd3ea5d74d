// CueRecall.h — the cue engine's recall: Go on a cue list entry, cues and subcues by kind, autofollows, external MIDI.
#pragma once

#include "zeb9/casl/CueDocument.h"

#include <cstdint>

namespace msgkit::engine {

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
/// 0, or 11 when the subcue is missing or of another kind.
int32_t RecallMixerParameterSubcue(const CueSubcueEntry* entry, bool instant, int32_t player);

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
/// Applies one mixer parameter setting to an address pair (`b` null for none). Without
/// one installed the engine's value access sets `a` unless it is isolated; another
/// frame's items are left to the remote apply, which this engine lacks.
using ParameterApply = void (*)(const MixerParameterItem& item, const EngineAddress& a, const EngineAddress* b,
                                bool instant, int32_t player);
void SetParameterApply(ParameterApply apply);

/// Installs the document on the mixer core and the short-message sender for note releases.
void InstallCueEngine();

}  // namespace msgkit::engine
