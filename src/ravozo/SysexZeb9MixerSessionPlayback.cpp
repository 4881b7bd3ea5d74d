// SysexZeb9MixerSessionPlayback.cpp — playback-unit commands and drive file records of the frame session.
#include "ravozo/SysexZeb9MixerSession.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/SysexWriter.h"
#include "support/TargetDSPSet.h"
#include "ravozo/Zeb9SysexClasses.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace msgkit {

namespace {

// The mark in a keyed request's key that a playback-unit command follows.
constexpr std::string_view kTapxMark = ":__tapx_";
constexpr size_t kCodeChars = 3;

// Unit commands by the key code that asks for them; the unit gives them their meaning.
constexpr uint8_t kUnitCommandWf = 44;    // "wf_"
constexpr uint8_t kUnitCommandEp = 53;    // "ep_"
constexpr uint8_t kUnitCommandPr = 54;    // "pr_"
constexpr uint8_t kUnitCommandTi = 61;    // "ti_"
constexpr uint8_t kUnitCommandFile = 64;  // "fi_", "fr_"

// A nibble text doubles in the sysex; the unit takes fewer than this many text bytes.
constexpr size_t kMaxNibbleTextBytes = 1024;
constexpr uint32_t kU64Groups = 10;

constexpr uint32_t kDriveFileRecordReplyCode = MakeTypeCode("ovr7");
constexpr int32_t kMaxDriveId = 127;  // one 7-bit sysex byte

// A decimal number of a key: read from the first digit to the next non-digit, its sign
// flipped by every '-' met before that digit. No digit reads as 0; digits past 64 bits
// wrap, which is what the unit then receives.
uint64_t ReadKeyNumber(std::string_view text) {
  bool negative = false;
  size_t i = 0;
  for (; i < text.size() && (text[i] < '0' || text[i] > '9'); ++i) {
    if (text[i] == '-') negative = !negative;
  }
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + uint64_t(text[i] - '0');
  return negative ? ~value + 1 : value;
}

// One playback-unit sysex under construction; remembers the first failed append so
// that a partly built message is never sent.
class UnitCommand {
 public:
  UnitCommand(uint8_t target, uint8_t command) {
    ok_ = writer_.BeginTargetedMessage(TargetDSPSet(target), kPlaybackUnitClass, command) == 0;
  }
  void Byte(uint8_t value) {
    if (ok_) ok_ = writer_.AppendByte(value) == 0;
  }
  void U32(uint32_t value) {
    if (ok_) ok_ = writer_.AppendUInt32(value) == 0;
  }
  // Ten 7-bit groups, least significant first; the last one holds bit 63 alone.
  void U64(uint64_t value) {
    for (uint32_t group = 0; group < kU64Groups; ++group) Byte(uint8_t((value >> (7 * group)) & 0x7F));
  }
  // Each byte as "A" + low nibble, then "A" + high nibble.
  void NibbleText(std::string_view text) {
    for (const char c : text) {
      const uint8_t byte = uint8_t(c);
      Byte(uint8_t('A' + (byte & 0x0F)));
      Byte(uint8_t('A' + (byte >> 4)));
    }
  }
  void Send(ISysexSender& sender) {
    if (!ok_) return;
    // Unit commands report nothing back: a refused send only loses this command, and
    // the keyed request that carried it goes on.
    (void)FinishAndSendSysex(sender, writer_);
  }

 private:
  SysexWriter writer_;
  bool ok_ = false;
};

// The non-empty tokens of `text` between underscores, at most `maxTokens` of them.
size_t SplitTokens(std::string_view text, std::string_view* tokens, size_t maxTokens) {
  size_t count = 0;
  size_t i = 0;
  while (count < maxTokens && i < text.size()) {
    const size_t end = std::min(text.find('_', i), text.size());
    if (end > i) tokens[count++] = text.substr(i, end - i);
    i = end + 1;
  }
  return count;
}

void SendWfCommand(ISysexSender& sender, uint8_t target, std::string_view arguments) {
  std::string_view tokens[4];
  const size_t count = SplitTokens(arguments, tokens, 4);
  if (count < 3) return;
  UnitCommand command(target, kUnitCommandWf);
  command.U32(uint32_t(ReadKeyNumber(tokens[0])));
  command.U64(ReadKeyNumber(tokens[1]));
  command.U64(ReadKeyNumber(tokens[2]));
  command.U64(count > 3 ? ReadKeyNumber(tokens[3]) : 0);
  command.Send(sender);
}

void SendTextCommand(ISysexSender& sender, uint8_t target, uint8_t code, std::string_view text) {
  if (text.size() >= kMaxNibbleTextBytes) return;
  UnitCommand command(target, code);
  command.NibbleText(text);
  command.Send(sender);
}

void SendPrCommand(ISysexSender& sender, uint8_t target, std::string_view arguments) {
  const size_t first = arguments.find('_');
  if (first == std::string_view::npos) return;
  const size_t second = arguments.find('_', first + 1);
  if (second == std::string_view::npos) return;
  const std::string_view text = arguments.substr(second + 1);
  if (text.size() >= kMaxNibbleTextBytes) return;
  UnitCommand command(target, kUnitCommandPr);
  command.U64(ReadKeyNumber(arguments.substr(0, first)));
  command.U64(ReadKeyNumber(arguments.substr(first + 1, second - first - 1)));
  command.NibbleText(text);
  command.Send(sender);
}

void SendFileCommand(ISysexSender& sender, uint8_t target, bool fr, std::string_view arguments) {
  const size_t split = arguments.find('_');
  if (split == std::string_view::npos) return;
  const std::string_view text = arguments.substr(split + 1);
  if (text.size() >= kMaxNibbleTextBytes) return;
  UnitCommand command(target, kUnitCommandFile);
  command.Byte(fr ? 1 : 0);
  command.NibbleText(text);
  command.Send(sender);
}

}  // namespace

void SysexZeb9MixerSession::SendPlaybackUnitCommand(uint8_t target, const String& key) {
  const std::string_view text(key.Cstr(), key.Length());
  const size_t mark = text.find(kTapxMark);
  if (mark == std::string_view::npos) return;
  const std::string_view rest = text.substr(mark + kTapxMark.size());
  if (rest.size() < kCodeChars) return;
  const std::string_view code = rest.substr(0, kCodeChars);
  const std::string_view arguments = rest.substr(kCodeChars);
  ISysexSender& sender = GetBatchSender();
  if (code == "wf_") {
    SendWfCommand(sender, target, arguments);
  } else if (code == "ep_") {
    SendTextCommand(sender, target, kUnitCommandEp, arguments);
  } else if (code == "ti_") {
    SendTextCommand(sender, target, kUnitCommandTi, arguments);
  } else if (code == "pr_") {
    SendPrCommand(sender, target, arguments);
  } else if (code == "fi_" || code == "fr_") {
    SendFileCommand(sender, target, code == "fr_", arguments);
  }
}

int32_t SysexZeb9MixerSession::CreateVirtualDriveFile(int32_t clientSessionId, int32_t frameId, int32_t driveId) {
  // The ids travel as single 7-bit bytes: refuse what would arrive as another unit or drive.
  if (frameId < 0 || frameId > FrameCueCommands::kMaxPlaybackUnit || driveId < 0 || driveId > kMaxDriveId) {
    WriteLogLine(kLogError, "CreateVirtualDriveFile: no drive %li on frame %li (client session %li)\n",
                 long(driveId), long(frameId), long(clientSessionId));
    return 0;
  }
  if (driveFileRecords_.CreateVirtualDriveFile(GetBatchSender(), clientSessionId, uint8_t(frameId),
                                               uint8_t(driveId)) != 0) {
    return 0;
  }
  return driveFileRecords_.GetNextRecordId();
}

void SysexZeb9MixerSession::CreateDriveFileRecord(uint16_t tag, const ControlPointValue& value) {
  if (value.GetType() != kValueTypeMessage || value.GetMessage().GetItem() == nullptr) {
    const String text = value.ToString();
    WriteLogLine(kLogError, "CreateDriveFileRecord tag=%u value is wrong type! (%s)\n", unsigned(tag),
                 EscapeLogText(text).Cstr());
    return;
  }
  DriveFileRequest request;
  if (driveFileRecords_.TakeRequest(tag, request) != 0) {
    WriteLogLine(kLogWarning, "Couldn't find CreateDriveFileRecord for tag %u\n", unsigned(tag));
    return;
  }

  char idText[24];
  std::snprintf(idText, sizeof(idText), "%li", long(request.clientSessionId));
  AbstractReflectSessionRef client;
  if (IsAttachedToServer()) client = FindSessionById(idText);
  if (!client || client.GetItem() == this) {
    WriteLogLine(kLogError, "Couldn't find session %s to pass back CreateDriveFileRecord (tag=%u)\n",
                 EscapeLogText(idText).Cstr(), unsigned(tag));
    return;
  }

  int32_t tapxId = -1;
  auto it = GetPlaybackUnitMap().MakeIterator();
  for (const int16_t* unit = it.NextKey(); unit != nullptr; unit = it.NextKey()) {
    const uint8_t* frame = GetPlaybackUnitMap().GetValuePointer(*unit);
    if (frame != nullptr && *frame == request.frameId) {
      tapxId = *unit;
      break;
    }
  }

  const MessageRef reply = ObtainMessageFromPool(kDriveFileRecordReplyCode);
  if (!reply) return;  // logged by the pool
  if (reply->AppendInt32("driveid", request.driveId) != 0 || reply->AppendInt32("frameid", request.frameId) != 0 ||
      reply->AppendInt32("tapxid", tapxId) != 0 || reply->AppendMessage("vdrive", value.GetMessage()) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  client->MessageReceivedFromSession(*this, reply, nullptr);
}

}  // namespace msgkit
