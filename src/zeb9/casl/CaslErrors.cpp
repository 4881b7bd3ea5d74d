// CaslErrors.cpp — the cue engine's error reporters: one log line each, and the code the command returns.
#include "zeb9/casl/CaslErrors.h"

#include "zeb9/casl/MixerCore.h"
#include "zeb9/subsys/EngineLog.h"

#include <cstring>

namespace msgkit::engine {
namespace {

// Turns a cue engine failure into one log line and a numeric result that the caller can hand back
// as its command's answer. The failing source's name is first mapped through a small table, so a
// log line shows the handler's published name instead of the real one. Kinds with their own
// wording are logged directly, and the rest share one "not found" pattern filled in by a subject
// lookup. The verbose flag is separate state: no reporter reads it.
bool verbose = false;

// The handlers' source names, which the failure lines print in place of this tree's file
// names: operators and peers know the handlers by them.
struct SourceName {
  // Bare file name without directories, as __FILE_NAME__ in the reporting macros supplies it; a
  // full path would not match.
  const char* file;
  const char* name;
};
constexpr SourceName kSourceNames[] = {
    {"caslsx.cpp", "zeb9/casl/caslsx"},           // classes 16 and 31
    {"CueListSysex.cpp", "zeb9/casl/caslsx2"},    // cue lists, entries and players
    {"CueRecall.cpp", "zeb9/casl/caslsx2"},       // the players' recalls
    {"CueSysex.cpp", "zeb9/casl/caslsx4"},        // cues and their subcue entries
    {"CueSubcueSysex.cpp", "zeb9/casl/caslsx5"},  // subcues, external commands, sync maps
    {"MixerParameterSubcueSysex.cpp", "zeb9/casl/caslsx6"},
    {"PanoscapeSysex.cpp", "zeb9/casl/caslsx8"},  // class 18
};

const char* SourceNameOf(const char* file) {
  for (const SourceName& s : kSourceNames) {
    if (strcmp(s.file, file) == 0) return s.name;
  }
  // An unlisted file keeps its own name, so a new handler still logs sensibly before it gets a
  // table row.
  return file;
}

const char* NotFoundSubject(CaslError kind) {
  switch (kind) {
    case CaslError::kSubcue: return "Subcue";
    case CaslError::kSubcueEntry: return "Subcue Entry";
    case CaslError::kCue: return "Cue";
    case CaslError::kCueList: return "Cue List";
    case CaslError::kCueEntry: return "Cue Entry";
    case CaslError::kExternalCommand: return "External Cmd";
    case CaslError::kPanoscape: return "Panoscape";
    case CaslError::kTrajectory: return "Trajectory";
    case CaslError::kTriset: return "Triset";
    case CaslError::kSpeaker: return "Speaker";
    case CaslError::kSpeakerWeight: return "SpeakerWeight";
    case CaslError::kPlayer: return "Cue List Player";
    // Null tells ReportCaslError to log nothing; the code is still returned.
    default: return nullptr;
  }
}

}  // namespace

int32_t ReportCaslError(CaslError kind, int32_t value, const char* file, int32_t line) {
  const int32_t code = int32_t(kind);
  switch (kind) {
    case CaslError::kNoDocument:
      LogMessage("&eThere is no document. (%s:%d)\n", SourceNameOf(file), line);
      return code;
    case CaslError::kIndex:
      LogMessage("&eIndex out of range. (%s:%d)\n", SourceNameOf(file), line);
      return code;
    case CaslError::kEndMarker:
      LogMessage("&eCASL sysex end marker not found. (%s:%d)\n", SourceNameOf(file), line);
      return code;
    case CaslError::kPlayer:
      if (GetMixerCore().IsConfigured()) {
        // Players count from 0 in the engine but from 1 in the log, so value 0 prints as player 1.
        LogMessage("&eCue List Player %d not found. (%s:%d)\n", value + 1, SourceNameOf(file), line);
      }
      return code;
    default:
      break;
  }
  const char* subject = NotFoundSubject(kind);
  if (subject != nullptr) LogMessage("&e%s %d not found. (%s:%d)\n", subject, value, SourceNameOf(file), line);
  return code;
}

int32_t ReportCaslCreateFailed(const char* what, const char* file, int32_t line) {
  LogMessage("&cFailed to create %s. (%s:%d)\n", what, SourceNameOf(file), line);
  return kCaslCreateFailed;
}

int32_t ReportCaslIdMismatch(const char* what, int32_t a, int32_t b, int32_t c, const char* file, int32_t line) {
  LogMessage("&e%s ID mismatch. %d %d %d (%s:%d)\n", what, a, b, c, SourceNameOf(file), line);
  return kCaslCreateFailed;
}

int32_t ReportCaslAlreadyPresent(const char* what, const char* file, int32_t line) {
  LogMessage("&e%s already present. (%s:%d)\n", what, SourceNameOf(file), line);
  // Zero is also what a command that was taken returns, so a duplicate is logged without failing
  // the command.
  return 0;
}

void SetCaslVerbose(bool on) { verbose = on; }

// EXTSUB gets the address of this function, not a copy of the flag, so a later SetCaslVerbose
// takes effect there too.
bool CaslVerbose() { return verbose; }

}  // namespace msgkit::engine
