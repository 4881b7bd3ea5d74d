// CueSubcueSysex.h — class 17 subcue commands: recalls and releases, external commands, audition, sync maps.
#pragma once

#include "zeb9/subsys/MIDISysEx.h"

#include <cstdint>

namespace msgkit::engine {

namespace subcue_cmd {
constexpr uint8_t kRecallSubcue = 26;
constexpr uint8_t kRecallCueEntry = 27;
constexpr uint8_t kRecallCueWithNotice = 30;
constexpr uint8_t kReleaseSubcue = 31;
constexpr uint8_t kReleaseCueEntry = 32;
constexpr uint8_t kReleaseCue = 33;
constexpr uint8_t kAccepted55 = 55;
constexpr uint8_t kAddExternal = 56;
constexpr uint8_t kRemoveExternal = 57;
constexpr uint8_t kAccepted58 = 58;
constexpr uint8_t kAccepted59 = 59;
constexpr uint8_t kSetExternalType = 60;
constexpr uint8_t kSetExternalWait = 61;
constexpr uint8_t kSetExternalFirst = 62;
constexpr uint8_t kSetExternalThird = 63;
constexpr uint8_t kSetExternalSecond = 64;
constexpr uint8_t kSetExternalChannel = 65;
constexpr uint8_t kSetExternalValue2 = 66;
constexpr uint8_t kSetExternalValue3 = 67;
constexpr uint8_t kSetExternalSecondTime = 68;
constexpr uint8_t kSetExternalData = 69;
constexpr uint8_t kPutExternal = 70;
constexpr uint8_t kPutAudition = 94;
constexpr uint8_t kRunAudition = 95;
constexpr uint8_t kPutSyncMap = 101;
constexpr uint8_t kSetProjectCount = 103;
}  // namespace subcue_cmd

/// Bytes of one sync map item in command 101.
constexpr uint32_t kSyncMapItemBytes = 33;

/// The class 17 subcue commands: the result (0, a lookup code, 20 when an object cannot be
/// made, 101 for a missing end marker, 124 for a message too short for its fields, with
/// nothing changed), or kResultUnknownCommand for a command not of this group.
int32_t HandleSubcueCommand(const MIDISysEx& message);

/// External commands waiting in the audition list (commands 94 and 95).
[[nodiscard]] int32_t AuditionCount();
void ClearAudition();

}  // namespace msgkit::engine
