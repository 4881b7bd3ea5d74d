// SvdoCommandCodes.h — what-codes of the commands svdo sends and of the questions it asks about them.
#pragma once

#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

// Mixer daemon.
constexpr uint32_t kSvdoGoCode = MakeTypeCode("ovt9");
constexpr uint32_t kSvdoStopCode = MakeTypeCode("ovt8");
// Top and bottom share this code, sent as "delta" -8000 and 8000.
constexpr uint32_t kSvdoMoveCode = MakeTypeCode("ovt?");
constexpr uint32_t kSvdoSetValuesCode = MakeTypeCode("ovt4");
// Both address sets go under "a", source first, then destination; their order alone tells them
// apart.
constexpr uint32_t kSvdoCopyValuesCode = MakeTypeCode("ovtC");
constexpr uint32_t kSvdoKeyedRequestCode = MakeTypeCode("ovt7");
constexpr uint32_t kSvdoKeyedValuesCode = MakeTypeCode("ovr2");

// Cue server.
constexpr uint32_t kSvdoRecallCode = MakeTypeCode("CueG");
// Targets are path strings in "!SnKy": cue ids 3,5-6 give three, the first "default/cues/3".
constexpr uint32_t kSvdoUpdateCode = MakeTypeCode("CueU");
constexpr uint32_t kSvdoDeleteCode = MakeTypeCode("CueH");
constexpr uint32_t kSvdoDuplicateCode = MakeTypeCode("CueF");
constexpr uint32_t kSvdoShareifyCode = MakeTypeCode("Cueo");
constexpr uint32_t kSvdoUniquifyCode = MakeTypeCode("Cuen");
// Each object is archived under its path as field name; id -1 leaves the bare folder,
// "default/cues/".
constexpr uint32_t kSvdoCreateCode = MakeTypeCode("CueB");
// Carries no path; the ids travel as "subcueid" and "subcuetypeid".
constexpr uint32_t kSvdoCreateSubcueCode = MakeTypeCode("Cueb");
constexpr uint32_t kSvdoAppendLogCode = MakeTypeCode("CueC");

}  // namespace msgkit
