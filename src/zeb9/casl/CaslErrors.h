// CaslErrors.h — the cue engine's error reporters: one log line each, and the code the command returns.
#pragma once

#include <cstdint>

namespace msgkit::engine {

/// What was missing or failed; each value is also the code its reporter returns.
enum class CaslError : int32_t {
  kNoDocument = 10,
  kSubcue = 11,
  kSubcueEntry = 12,
  kCue = 13,
  kCueList = 14,
  kCueEntry = 15,
  kExternalCommand = 16,
  kIndex = 17,
  kPanoscape = 18,
  kTrajectory = 19,
  kTriset = 21,
  kSpeaker = 22,
  kSpeakerWeight = 23,
  kPlayer = 24,
  kEndMarker = 101,
};
constexpr int32_t kCaslCreateFailed = 20;

/// Logs "&e<what> %d not found. (source:line)" (or the kind's own line) and returns the
/// kind's code. A command handler's file prints as its source name ("zeb9/casl/caslsx2"
/// for the cue-list handlers), any other file as given. The player line is logged only
/// while the mixer is configured and names `value` + 1.
int32_t ReportCaslError(CaslError kind, int32_t value, const char* file, int32_t line);
/// "&cFailed to create <what>. (file:line)", code 20.
int32_t ReportCaslCreateFailed(const char* what, const char* file, int32_t line);
/// "&e<what> ID mismatch. a b c (file:line)", code 20.
int32_t ReportCaslIdMismatch(const char* what, int32_t a, int32_t b, int32_t c, const char* file, int32_t line);
/// "&e<what> already present. (file:line)", code 0.
int32_t ReportCaslAlreadyPresent(const char* what, const char* file, int32_t line);

void SetCaslVerbose(bool on);
[[nodiscard]] bool CaslVerbose();

}  // namespace msgkit::engine

#define CASL_ERROR(kind, value) ::msgkit::engine::ReportCaslError((kind), (value), __FILE_NAME__, __LINE__)
#define CASL_ID_MISMATCH(what, a, b, c) \
  ::msgkit::engine::ReportCaslIdMismatch((what), (a), (b), (c), __FILE_NAME__, __LINE__)
#define CASL_ALREADY_PRESENT(what) ::msgkit::engine::ReportCaslAlreadyPresent((what), __FILE_NAME__, __LINE__)
#define CASL_CREATE_FAILED(what) ::msgkit::engine::ReportCaslCreateFailed((what), __FILE_NAME__, __LINE__)
