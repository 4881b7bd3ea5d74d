// SysexZeb9MixerSessionPlayback.cpp — playback-unit commands and drive file records of the frame session.
#include "ravozo/SysexZeb9MixerSession.h"

namespace msgkit {

void SysexZeb9MixerSession::SendPlaybackUnitCommand(uint8_t, const String&) {}
int32_t SysexZeb9MixerSession::CreateVirtualDriveFile(int32_t, int32_t, int32_t) { return 0; }
void SysexZeb9MixerSession::CreateDriveFileRecord(uint16_t, const ControlPointValue&) {}

}  // namespace msgkit
