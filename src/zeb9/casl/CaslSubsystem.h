// CaslSubsystem.h — the engine's cue and automation subsystem CASLSUB: registration, its sysex entry and its cycle.
#pragma once

#include <cstdint>

namespace msgkit::engine {

class MIDISubSystemManager;
class MIDISysEx;
struct SubsystemRecord;

constexpr int32_t kCaslFirstClass = 16;
constexpr int32_t kCaslLastClass = 31;

/// Registers CASLSUB (classes 16 to 31, version "1909") with `manager`: its sysex entry,
/// the engine start as initialisation, the mixer cycle as the periodic entry and the
/// time-code entry; feeds the status reply's configuration sum. False when the manager refuses.
[[nodiscard]] bool RegisterCaslSubsystem(MIDISubSystemManager* manager);
/// Gives EXTSUB the engine's players, taper, names and verbose mode (CaslVerbose) (done by the registration).
void InstallExtsubHooks();
/// The sysex entry: class 16 control commands (mixer configuration, player modes, value
/// sets, relays), class 17 the cue document, class 18 Panoscape and class 31 alerts; the
/// other classes of the range, and class 17 commands it does not list, are taken and
/// ignored. Player commands held for the project (below) answer 0 at once.
int32_t CaslSysex(SubsystemRecord* record, MIDISubSystemManager* manager, const MIDISysEx* sysex);
/// Gives show control the cue engine's player operations (done by the registration).
void InstallMscOperations();
/// Player commands (go, stop, next, previous, top, move standby, select list, and the
/// player controls set as values: pick a list, load, go) that come while the document is
/// empty and no project has been confirmed yet are held, at most 16 for at most 10 s
/// each; past that they are refused with a log line. The first confirmed project (a
/// matching signature check) first gives player 0 the project's first list when its
/// configuration found none, then runs them in order and ends the hold.
void RunHeldPlayerCommands();
/// Holds the player control `operation` (as set through the engine's values) while
/// player commands wait for the project; false when it is to run now.
[[nodiscard]] bool HoldPlayerControl(int32_t operation, int32_t player, int32_t value);
/// Drops every held command and holds again until a project is confirmed (done by the registration).
void ResetPlayerCommandHold();

}  // namespace msgkit::engine
