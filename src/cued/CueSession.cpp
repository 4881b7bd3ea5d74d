// CueSession.cpp — the common base of the cue server's sessions (all of it inline).
#include "cued/CueSession.h"
