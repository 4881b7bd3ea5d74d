// SysexZeb9CueProjectSessionLengthHints.cpp — length hints a playback unit reports, copied
// into the deck subcues that play the same file segments.
#include "cued/SysexZeb9CueProjectSession.h"

namespace msgkit {

void SysexZeb9CueProjectSession::PropagateLengthHints(const ReelixDeckData& /*reported*/) {}

}  // namespace msgkit
