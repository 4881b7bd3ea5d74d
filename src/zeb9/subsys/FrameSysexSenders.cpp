// FrameSysexSenders.cpp — frame sysex the simulated card sends on its own: cue recall by program change and parameter sets.
#include "zeb9/subsys/FrameSysexSenders.h"

#include "zeb9/subsys/MIDISysEx.h"
#include "zeb9/subsys/ZarudoduvoMain.h"

namespace msgkit::engine {
namespace {

// F0 goes in uncounted so that it stays out of the sum Finish turns into the checksum. The masks
// keep each header byte within the 7 bits sysex data may use.
void Begin(MIDISysEx* buffer, uint8_t classByte, uint8_t device, uint8_t command) {
  buffer->Clear();
  (void)buffer->AppendUncounted(0xF0);
  const uint8_t head[5] = {0x1F, 0x7E, uint8_t(classByte & 0x7F), uint8_t(device & 0x7F), uint8_t(command & 0x7F)};
  buffer->AppendBytes(head, 5);
}

// The checksum brings the counted bytes to a multiple of 128: a sum of 272 gives 112, and 272 +
// 112 = 384. It must come after the last payload byte.
void Finish(MIDISysEx* buffer) {
  (void)buffer->AppendUncounted(uint8_t(-buffer->Sum() & 0x7F));
  (void)buffer->AppendUncounted(0xF7);
}

int32_t Route(RouteFunction route, int32_t target, const MIDISysEx* buffer) {
  return (route != nullptr ? route : &EmulatorRouteMidiOutput)(target, buffer->Data(), buffer, -1);
}

}  // namespace

void BuildProgramChangeCueRecall(MIDISysEx* buffer, int32_t cueNumber) {
  Begin(buffer, 0x11, 0x3F, 0x1E);
  buffer->AppendValue7Bit(cueNumber, 2);
  Finish(buffer);
}

void BuildFrameSysex(MIDISysEx* buffer, int32_t device, int32_t classByte, int32_t command, int32_t byte4, int32_t a,
                     int32_t b, int32_t c) {
  Begin(buffer, uint8_t(classByte), uint8_t(device), uint8_t(command));
  const uint8_t fourth = uint8_t(byte4 & 0x7F);
  buffer->AppendBytes(&fourth, 1);
  buffer->AppendValue7Bit(a, 2);
  buffer->AppendValue7Bit(b, 2);
  // A negative `c` drops the third value altogether, which makes the message two bytes shorter.
  if (c >= 0) buffer->AppendValue7Bit(c, 2);
  Finish(buffer);
}

void BuildSysex(MIDISysEx* buffer, int32_t classByte, int32_t device, int32_t command, int32_t length,
                const uint8_t* data) {
  buffer->Clear();
  // The count has to fit one 7-bit byte, hence the limit of 127. The 9 covers F0, five header
  // bytes, the count, the checksum and F7. Room is secured before anything is appended, so a
  // refused message stays empty instead of being cut short.
  if (length < 0 || length > 127 || !buffer->EnsureRoom(uint32_t(length) + 9)) return;
  Begin(buffer, uint8_t(classByte), uint8_t(device), uint8_t(command));
  const uint8_t count = uint8_t(length);
  buffer->AppendBytes(&count, 1);
  buffer->Append7BitBytes(data, length);
  Finish(buffer);
}

int32_t SendProgramChangeCueRecall(MIDISysEx* buffer, int32_t cueNumber, RouteFunction route) {
  BuildProgramChangeCueRecall(buffer, cueNumber);
  return Route(route, kRouteAllTargets, buffer);
}

int32_t SendFrameSysexToTarget(int32_t target, MIDISysEx* buffer, int32_t device, int32_t classByte,
                               int32_t command, int32_t byte4, int32_t a, int32_t b, int32_t c, RouteFunction route) {
  BuildFrameSysex(buffer, device, classByte, command, byte4, a, b, c);
  return Route(route, target, buffer);
}

}  // namespace msgkit::engine
