// SysexZeb9CueProjectSessionBoot.cpp — boot parameters to the mixer daemon and the
// auto-start sequence after a boot from flash.
#include "cued/FrameProjectCommands.h"
#include "cued/FrameSessionCommands.h"
#include "cued/SysexZeb9CueProjectSession.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"

#include <algorithm>

namespace msgkit {

namespace {

constexpr uint8_t kCueListAutoGoCommand = 110;
constexpr uint8_t kCueListGoCommand = 80;
constexpr uint8_t kDisplayTextCommand = 11;
constexpr uint32_t kMaxCompletionChars = 100;

int32_t ReadInt32Or(const Message& message, const char* name, int32_t fallback) {
  int32_t value = fallback;
  return message.ReadInt32(name, value) == 0 ? value : fallback;
}

// One command to `targets` with `payload` (nothing for no target).
int32_t SendToTargets(ISysexSender& sender, const TargetDSPSet& targets, uint8_t classByte, uint8_t command,
                      const uint8_t* payload, uint32_t length) {
  SysexWriter writer;
  if (writer.BeginTargetedMessage(targets, classByte, command) != 0) return -1;
  if (!writer.IsActive()) return 0;
  if (length > 0 && writer.AppendBytes(payload, length) != 0) return -1;
  return FinishAndSendSysex(sender, writer);
}

}  // namespace

void SysexZeb9CueProjectSession::SendBootParams() {
  if (!bootParams_ || GetCurrentTargets().GetCount() == 0) return;
  IControlPointValueUpdateGateway& gateway = MixerGateway();
  if (!gateway.IsConnected()) return;
  const MessageRef ping = GetMessageFromPool(kCommandPing);
  if (!ping || ping->AppendMessage("bootparams", bootParams_) != 0) return;  // logged by the pool
  if (gateway.SendMessageToServer(ping, nullptr) == 0) bootParams_.ReleaseItem();
}

void SysexZeb9CueProjectSession::AutoStart(const MessageRef& settings, bool now) {
  if (!settings) return;
  const int32_t delay = ReadInt32Or(*settings, "startupdelay", 0);
  if (!now && delay > 0) {
    (void)WriteLogLine(kLogInfo, "Auto-startup will begin in %li seconds\n", static_cast<long>(delay));
    autoStartTime_ = CurrentTimeMicros() + static_cast<uint64_t>(delay) * kMicrosPerSecond;
    autoStartSettings_ = settings;
    MarkPulseTimeStale();
    return;
  }
  (void)WriteLogLine(kLogInfo, "Sending auto-startup commands now.\n");
  const int32_t cue = ReadInt32Or(*settings, "startupcue", -1);
  if (cue >= 0) {
    (void)WriteLogLine(kLogInfo, "Auto-startup cue is #%li\n", static_cast<long>(cue));
    (void)SendCueRecall(0, cue, false);
  }
  const int32_t cueList = ReadInt32Or(*settings, "startupcuelist", -1);
  if (cueList >= 0) {
    (void)WriteLogLine(kLogInfo, "Auto-startup cue list is #%li\n", static_cast<long>(cueList));
    (void)SendCueListRecall(0, cueList);
    bool autoGo = false;
    if (settings->ReadBool("autostartcuelist", autoGo) == 0 && autoGo) {
      (void)WriteLogLine(kLogInfo, "CueList Auto-go is active\n");
      static const uint8_t kZero[] = {0, 0};
      (void)SendToTargets(frameSender_, GetCurrentTargets(), kFrameCueEngineClass, kCueListAutoGoCommand, kZero,
                          sizeof(kZero));
      // The engine refuses a go that names no player: name player 0, whose list was recalled.
      static const uint8_t kPlayerZero[] = {0};
      (void)SendToTargets(frameSender_, GetCurrentTargets(), kFrameCueEngineClass, kCueListGoCommand, kPlayerZero,
                          sizeof(kPlayerZero));
    }
  }
  String text;
  if (settings->ReadString("completionmessage", 0, text) == 0 && text.Length() > 0) {
    (void)WriteLogLine(kLogInfo, "Auto-start completion message is [%s]\n", EscapeLogText(text).Cstr());
    uint8_t payload[kMaxCompletionChars + 2] = {};
    const uint32_t count = std::min(text.Length(), kMaxCompletionChars);
    for (uint32_t i = 0; i < count; ++i) payload[1 + i] = static_cast<uint8_t>(text.Cstr()[i] & 0x7F);
    (void)SendToTargets(frameSender_, GetCurrentTargets(), kFrameSystemClass, kDisplayTextCommand, payload,
                        count + 2);
  }
}

int32_t SysexZeb9CueProjectSession::SendCueRecall(int32_t player, int32_t cueId, bool nodelay) {
  return FrameSessionCommands::SendCueRecall(frameSender_, GetCurrentTargets(), player, cueId, nodelay);
}

int32_t SysexZeb9CueProjectSession::SendCueListRecall(int32_t player, int32_t cueListId) {
  return FrameSessionCommands::SendCueListRecall(frameSender_, GetCurrentTargets(), player, cueListId);
}

}  // namespace msgkit
