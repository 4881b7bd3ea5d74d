// Zeb9CueProjectSessionUpgrade.cpp — projects of older file formats brought up to date as they load.
#include "cued/Zeb9CueProjectSession.h"

namespace msgkit {

void Zeb9CueProjectSession::ProjectLoadStarting() {
  CueProjectSession::ProjectLoadStarting();
}

void Zeb9CueProjectSession::ProjectLoadFinished() {
  CueProjectSession::ProjectLoadFinished();
}

}  // namespace msgkit
