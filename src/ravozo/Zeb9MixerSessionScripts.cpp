// Zeb9MixerSessionScripts.cpp — background scripts of the frame mixer session.
#include "ravozo/Zeb9MixerSession.h"

namespace msgkit {

int32_t Zeb9MixerSession::RunScriptCommand(int16_t, const String&) { return -1; }
int32_t Zeb9MixerSession::SendUserCommand(const String&, const String&) { return -1; }
void Zeb9MixerSession::ResetScriptControlPoints() {}
void Zeb9MixerSession::ScriptControlPointChanged(const ControlPointAddress&, const ControlPointValue&) {}
void Zeb9MixerSession::LocalChangesDone() {}
void Zeb9MixerSession::SetScriptState(int32_t, const String&, int32_t) {}
int32_t Zeb9MixerSession::RunBackgroundScript(const String&, const String&, const String&) { return -1; }
int32_t Zeb9MixerSession::StartScriptProcess(int32_t, const String&, const String&, const String&) { return -1; }

}  // namespace msgkit
