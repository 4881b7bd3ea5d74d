// SysexZeb9CueProjectSessionRequests.cpp — the frame's requests to the cue server:
// dispatch of commands 80-100, GUI-client requests, track from top, hardware reports,
// voice-detection matrices and playback-unit deck reports.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "cued/FrameClientRequests.h"
#include "cued/FrameProjectCommands.h"
#include "cued/SysexZeb9CueProjectSession.h"
#include "db/OrvSubcueHeader.h"
#include "db/ReelixDeckData.h"
#include "db/SysexSubcueData.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "support/SysexValueHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// HandleFrameSysex drops numbers outside this inclusive range, so HandleServerCommand needs a case
// for a new command and these bounds must cover it as well.
constexpr uint8_t kRequestFirstCommand = 80;
constexpr uint8_t kRequestLastCommand = 100;
constexpr uint8_t kHardwareReportTag = 37;
// Counted from the class byte, as the offsets in HandleServerCommand are. The body has two ID
// bytes before that, so a report needs at least 11 body bytes.
constexpr uint32_t kHardwareReportDataPos = 9;
constexpr uint32_t kMaxFrames = 32;
// The client list fills bytes 3 to 14, so the first byte a request can use after it is 15.
constexpr uint32_t kClientListPos = 3;
constexpr uint32_t kClientListChars = 12;
// The largest number two seven-bit bytes can carry, 127 + 128 * 127 = 16383. It stands for "no
// number given", so 16383 can't be used as a real cue, list or entry number in these requests.
constexpr int32_t kNone14 = 0x3FFF;
constexpr uint8_t kFirstPlaybackUnit = 64;
constexpr const char* kTrackFromTopKeyPrefix = "TFT_";
constexpr uint32_t kVoiceMatrixMaxStoredBytes = 256;
// Level 9 is zlib's strongest and slowest setting. The deck data saved by
// HandlePlaybackUnitMessage uses it too, so a change here affects both.
constexpr uint32_t kMatrixUpdatedCompression = 9;

// Joins two seven-bit bytes, low byte first: 5 and 2 give 5 + 128 * 2 = 261. It checks no length,
// so the caller must have made sure that both positions lie inside the message.
int32_t Read14(const uint8_t* f, uint32_t low, uint32_t high) { return f[low] + 128 * f[high]; }

const char* MatrixKindName(uint32_t kind) {
  static const char* const kNames[] = {"Speech", "Music", "Silence"};
  return kind < 3 ? kNames[kind] : "???";
}

// Used both to ask for the value and to recognise the answer in KeyedValuesReceived. Both sides
// must build the address here, or the comparison there would find nothing.
ControlPointAddress ActiveCueListAddress(int16_t player) {
  return ControlPointAddress(component::kAutomation, component::kActive, component::kCueList, component::kID, player);
}

ControlPointAddress NextEntryAddress(int16_t player) {
  return ControlPointAddress(component::kAutomation, component::kNext, component::kCueEntry, component::kIndex,
                             player);
}

String SubcueDataPath(const String& projectPath, long id) {
  // The longest result is 9 characters, a 20-character number, 4 more and the NUL, 34 in all, so
  // the buffer doesn't truncate.
  char tail[48];
  std::snprintf(tail, sizeof(tail), "/subcues/%li/scd", id);
  return projectPath + tail;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Dispatch

void SysexZeb9CueProjectIOGateway::HandleFrameSysex(const uint8_t* body, uint32_t length) {
  // Four bytes cover the two ID bytes plus class and device, which lets the code below read
  // frame[0] and frame[1] without another check.
  if (length < 4 || body[0] != kFrameSysexId0 || body[1] != kFrameSysexId1) return;
  // From the class byte on: 0 class, 1 device, 2 sender or command, ...
  const uint8_t* frame = body + 2;
  const uint32_t n = length - 2;
  if (frame[0] == kFrameSystemClass) {
    if (n < 6) return;
    if (frame[3] == 0 || frame[3] == 1) {
      HandleLogLine(frame, n);
    } else if (frame[3] == kHardwareReportTag && frame[2] < kMaxFrames && n >= kHardwareReportDataPos) {
      (void)session_.HandleHardwareReport(frame[2], frame + kHardwareReportDataPos, n - kHardwareReportDataPos);
    }
    return;
  }
  if (frame[0] != kFrameDspSystemClass || n < 3) return;
  // A message marked with the report device has its sender at 2 and its command at 3, so arguments
  // start at 4. In the other form the command is at 2 and arguments start at 3. The handlers index
  // from the class byte and so use different offsets depending on the form their command comes in.
  const uint32_t commandPos = frame[1] == kFrameReportDevice ? 3 : 2;
  if (commandPos >= n) return;
  const uint8_t command = frame[commandPos];
  if (command < kRequestFirstCommand || command > kRequestLastCommand) return;
  HandleServerCommand(command, frame, n);
}

// The caller has only checked that the command byte itself exists. Each case must therefore test n
// against the highest offset it reads; a message that is too short is mostly dropped without a log
// line.
void SysexZeb9CueProjectIOGateway::HandleServerCommand(uint8_t command, const uint8_t* f, uint32_t n) {
  SysexZeb9CueProjectSession& s = session_;
  switch (command) {
    case 80: {
      if (n < 6) return;
      const int32_t cue = Read14(f, 3, 4);
      const bool first = f[5] != 0;
      const bool second = n >= 7 && f[6] != 0;
      // Without a cue number the request is about the active cue, and byte 7 is passed along if
      // present, else 0. With a number, that cue is updated directly and byte 7 is not looked at.
      if (cue == kNone14) {
        (void)s.RequestActiveCueUpdate(first, 1, second, n >= 8 ? f[7] : 0);
      } else {
        (void)s.UpdateCueFromMixer(cue, first, true, second);
      }
      return;
    }
    case 81:
      if (n >= 5) (void)s.RequestSubcueUpdate(Read14(f, 3, 4), -1, -2, -1, nullptr, false);
      return;
    case 82:
      // The length tests of the client requests all exceed 15, so the whole client list is
      // readable. The built message may be null; SendToFrameClients then does nothing.
      if (n >= 27) s.SendToFrameClients(f + kClientListPos, FrameClientRequests::BuildOpenWindow(f, n));
      return;
    case 83:
      if (n >= 23) s.SendToFrameClients(f + kClientListPos, FrameClientRequests::BuildOpenNamedWindow(f, n));
      return;
    case 84:
      if (n >= 32) s.SendToFrameClients(f + kClientListPos, FrameClientRequests::BuildSelect(f, n));
      return;
    case 85:
      if (n >= 16) s.SendToFrameClients(f + kClientListPos, FrameClientRequests::BuildCaptureWindow(f, n));
      return;
    case 86:
    case 87:
    case 88:
    case 89:
      HandleFlashReadBack(command, f, n);
      return;
    case 90: {
      if (n < 5) return;
      const String name = GetTargetDeviceName(f[2]);
      (void)WriteLogLine(kLogWarning, "%s reported a checksum mismatch on batch-data-stream #%u\n", name.Cstr(),
                         static_cast<unsigned>(f[4]));
      // Only the two project streams lead to a resend. A mismatch on another stream ends with the
      // warning above.
      if (f[4] == kCompressedProjectStream || f[4] == kPlainProjectStream) {
        (void)WriteLogLine(kLogWarning,
                           "Scheduling an automatic project-resend to %s, to recover from transmission errors\n",
                           name.Cstr());
        s.ScheduleResend(f[2]);
      }
      return;
    }
    case 91: {
      if (n < 7) return;
      const String matrix = FrameClientRequests::TextAt(f, n, 7);
      for (uint32_t kind = 0; kind < 3; ++kind) {
        // Byte 6 is a bit mask with one bit for each matrix kind, so one command can update
        // several with the same text. The value 5 (binary 101) updates kinds 0 and 2, Speech and
        // Silence, and leaves 1, Music, alone.
        if ((f[6] & (1u << kind)) != 0) s.UpdateVoiceDetectMatrix(static_cast<uint32_t>(Read14(f, 4, 5)), kind, matrix);
      }
      return;
    }
    case 92:
      // The four letters must follow the command, so a bare 92 doesn't start the upload. Testing n
      // >= 7 first keeps memcmp inside the message.
      if (n >= 7 && std::memcmp(f + 3, "SAVE", 4) == 0) s.UploadProjectToFlash(true);
      return;
    case 93:
      if (n >= 7 && std::memcmp(f + 3, "LOAD", 4) == 0) s.RequestFlashFile(kFlashProject);
      return;
    case 94:
    case 97: {
      // Short replies are not dropped here: below 9 bytes the sequence counts as 0, and below 10
      // the signature counts as not matching. The reply still reaches HandleProjectVerification.
      const uint32_t sequence = n >= 9 ? static_cast<uint32_t>(SevenBitBytesToValue64(f + 4, 5)) : 0;
      const bool matches = n >= 10 && f[9] != 0;
      // Playback units number themselves from 0 in command 97 but share one ID space with the
      // other processors. Unit 3 becomes 67, for example.
      const uint8_t dsp = command == 97 ? static_cast<uint8_t>(f[2] + kFirstPlaybackUnit) : f[2];
      s.HandleProjectVerification(dsp, sequence, matches);
      return;
    }
    case 95: {
      if (n < 5) return;
      // With exactly 5 bytes the cursor equals the end pointer, so the parser is given an empty
      // range, which is still valid to pass.
      const uint8_t* cursor = f + 5;
      ControlPointValue value;
      if (ParseNextValueFromSysex(f[4], cursor, f + n, value) != 0 || value.GetType() != kValueTypeMessage) return;
      // HandlePlaybackUnitMessage uses its message without a null test, so this check has to stay
      // in front of it.
      if (value.GetMessage() && value.GetMessage()->GetNumFields() > 0) {
        s.HandlePlaybackUnitMessage(f[2], value.GetMessage());
      }
      return;
    }
    case 96: {
      if (n < 7) return;
      const int32_t list = Read14(f, 3, 4);
      const int32_t entry = Read14(f, 5, 6);
      // The "none" marker turns into -1, which RequestTrackFromTop takes as "ask the mixer".
      // Without a player byte, player 0 is used.
      s.RequestTrackFromTop(n >= 8 ? f[7] : 0, list == kNone14 ? -1 : list, entry == kNone14 ? -1 : entry);
      return;
    }
    case 98: {
      bool moreLayout = true;
      bool loadPorts = false;
      String fileName;
      if (!FrameClientRequests::ReadLayoutRequest(f, n, moreLayout, loadPorts, fileName)) return;
      Queue<uint32_t> clients;
      s.ResolveFrameClients(f + kClientListPos, clients);
      for (uint32_t i = 0; i < clients.GetNumItems(); ++i) {
        (void)s.TellClientToOpenLayout(clients[i], moreLayout, loadPorts, fileName);
      }
      return;
    }
    case 99:
      if (n >= 4) ParseIPAliasTableFromSysex(s.GetIPAliases(), f + 3, n - 3);
      return;
    case 100:
      if (n >= 18) s.SendToFrameClients(f + kClientListPos, FrameClientRequests::BuildCustomButton(f, n));
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------------------
// GUI clients

void SysexZeb9CueProjectSession::ResolveFrameClients(const uint8_t* list, Queue<uint32_t>& out) {
  // Reads up to twelve bytes from the list without knowing the message length; the callers' length
  // checks must guarantee them.
  const String text(reinterpret_cast<const char*>(list), kClientListChars);  // stops at a NUL
  (void)ResolveIPAddressList(text.Cstr(), ipAliases_, "client", out);
}

void SysexZeb9CueProjectSession::SendToFrameClients(const uint8_t* list, const MessageRef& msg) {
  // Accepting null here lets the command handlers pass on the result of a Build call without
  // testing it themselves.
  if (!msg) return;
  Queue<uint32_t> clients;
  ResolveFrameClients(list, clients);
  for (uint32_t i = 0; i < clients.GetNumItems(); ++i) {
    (void)FindNewestGUIClient(static_cast<int32_t>(clients[i]), msg);
  }
}

int32_t SysexZeb9CueProjectSession::TellClientToOpenLayout(uint32_t client, bool moreLayout, bool loadPorts,
                                                           const String& pattern) {
  const MessageRef data = FindSupportFileData(pattern.Cstr());
  // The file is looked up before anything is built, so a name that isn't among the project's
  // support files is logged and no client is contacted.
  if (!data) {
    (void)WriteLogLine(kLogError,
                       "TellClientToOpenLayout:  Couldn't find file [%s] in the project's support files list!\n",
                       EscapeLogText(pattern).Cstr());
    return -1;
  }
  const MessageRef request = GetMessageFromPool(kOpenLayoutCode);
  if (!request || request->AppendMessage("filedata", data) != 0 || request->AppendBool("morelayout", moreLayout) != 0 ||
      request->AppendBool("loadports", loadPorts) != 0) {
    return -1;
  }
  // Success needs a count above zero from the lookup, so a client that can't be found yields -1.
  return FindNewestGUIClient(static_cast<int32_t>(client), request) > 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------------------
// Track from top

void SysexZeb9CueProjectSession::RequestTrackFromTop(int32_t player, int32_t cueList, int32_t entry) {
  // Works in two steps. With both numbers known the jump is made now; otherwise the mixer is
  // asked, and KeyedValuesReceived fills the gaps and calls this method again. For player 0, list
  // 5 and no entry, the key is "TFT_0_5_-1"; if the mixer answers entry 7, the second call gets 0,
  // 5 and 7.
  if (cueList >= 0 && entry >= 0) {
    const MessageRef request = GetMessageFromPool(MakeTypeCode("Cuej"));
    if (!request || request->AppendInt32("cuelistid", cueList) != 0 || request->AppendInt32("clplayerid", player) != 0 ||
        request->AppendInt32("cueentryidx", entry - 1) != 0) {
      return;
    }
    // The session handles the request as a message from itself, so the jump takes the same path as
    // a message received from a session.
    MessageReceivedFromSession(*this, request, nullptr);
    return;
  }
  char key[64];
  // The whole request is kept in the key, so no state has to be held while the mixer answers.
  // Three numbers of at most 11 characters, the prefix, two underscores and the NUL need 40 bytes
  // at most.
  std::snprintf(key, sizeof(key), "TFT_%li_%li_%li", static_cast<long>(player), static_cast<long>(cueList),
                static_cast<long>(entry));
  const auto p = static_cast<int16_t>(player);
  // Both values are requested even if only one is missing; the receiver ignores the answer it
  // doesn't need.
  const ControlPointAddressSetRef addresses(NewObject<ListAddressSet>(ActiveCueListAddress(p), NextEntryAddress(p)));
  if (!addresses) return;
  (void)MixerGateway().RequestKeyedValues(String(key), addresses, 0, this);
}

void SysexZeb9CueProjectSession::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                                     const ControlPointValueSetRef& values) {
  // Keys with another prefix belong to requests of the base class and must be passed on, or their
  // answers would be lost.
  if (!key.StartsWith(kTrackFromTopKeyPrefix)) {
    Zeb9CueProjectSession::KeyedValuesReceived(key, addresses, values);
    return;
  }
  // "TFT_<player>_<list>_<entry>"
  const char* parts[4] = {key.Cstr(), nullptr, nullptr, nullptr};
  uint32_t numParts = 1;
  // The parts are pointers into the key itself, not copies. strtol stops at the next underscore,
  // so "TFT_0_-1_7" is read as 0, -1 and 7 without cutting the string up.
  for (const char* c = key.Cstr(); *c != '\0' && numParts < 4; ++c) {
    if (*c == '_') parts[numParts++] = c + 1;
  }
  if (numParts < 4) {
    (void)WriteLogLine(kLogError, "Couldn't track from top, key was malformed (%s)\n", EscapeLogText(key).Cstr());
    return;
  }
  const auto player = static_cast<int32_t>(std::strtol(parts[1], nullptr, 10));
  auto cueList = static_cast<int32_t>(std::strtol(parts[2], nullptr, 10));
  auto entry = static_cast<int32_t>(std::strtol(parts[3], nullptr, 10));
  AddressIteratorRef a;
  ValueIteratorRef v;
  if (addresses && values && addresses->GetIterator(a) == 0 && values->GetIterator(v) == 0) {
    const ControlPointAddress listAddress = ActiveCueListAddress(static_cast<int16_t>(player));
    const ControlPointAddress entryAddress = NextEntryAddress(static_cast<int16_t>(player));
    int32_t answeredList = -1;
    int32_t answeredEntry = -1;
    // Addresses and values are matched by position, so both iterators must advance on every round.
    // Skipping a value that isn't an int32 comes after both steps and keeps the pairs aligned; its
    // answer stays at -1.
    for (;;) {
      const ControlPointAddress* address = a->GetNextAddress();
      const ControlPointValue* value = v->GetNextValue();
      if (address == nullptr || value == nullptr) break;
      if (value->GetType() != kValueTypeInt32) continue;
      if (*address == listAddress) answeredList = value->GetInt32();
      if (*address == entryAddress) answeredEntry = value->GetInt32();
    }
    // A number given in the request wins over the mixer's answer, which only fills in what was
    // negative.
    if (cueList < 0) cueList = answeredList;
    if (entry < 0) entry = answeredEntry;
  }
  // Past this test both numbers are at least 0, so the call below takes the direct branch. Without
  // it a missing answer would make the two methods ask the mixer over and over.
  if (cueList < 0 || entry < 0) {
    (void)WriteLogLine(kLogError, "Couldn't track from top, target value was missing (%li,%li,%li)\n",
                       static_cast<long>(player), static_cast<long>(cueList), static_cast<long>(entry));
    return;
  }
  RequestTrackFromTop(player, cueList, entry);
}

// ---------------------------------------------------------------------------------------
// Hardware report

int32_t SysexZeb9CueProjectSession::HandleHardwareReport(uint8_t frame, const uint8_t* data, uint32_t length) {
  const MessageRef report = FrameClientRequests::BuildHardwareReport(frame, data, length);
  if (!report) return -1;
  SessionRefTable found;
  // Sessions receive the report by having a node that matches this path. The same message goes to
  // each of them, and 0 is returned even when none matched.
  if (FindSessionsMatchingPath("wantshwconfig", ConstQueryFilterRef(), found, false, 0xFFFFFFFF) != 0) return -1;
  SessionRefTable::Iterator it = found.MakeIterator();
  AbstractReflectSessionRef* next;
  while ((next = it.NextValue()) != nullptr) (*next)->MessageReceivedFromSession(*this, report, nullptr);
  return 0;
}

// ---------------------------------------------------------------------------------------
// Voice-detection matrices

bool SysexZeb9CueProjectSession::RewriteVoiceMatrixSysex(Queue<uint8_t>& bytes, uint32_t kind, const String& text) {
  // Keeps the bytes up to and including the marker and rebuilds the rest: text, NUL, checksum and
  // the closing 0xF7. Whatever followed the marker before is discarded.
  const String marker = VoiceMatrixKey(kind);
  const uint32_t n = bytes.GetNumItems();
  const uint32_t m = marker.Length();
  // The first test also protects the loop start below: with m greater than n, the unsigned n - m +
  // 1 would wrap to a huge offset or to 0.
  if (m > n || n > kVoiceMatrixMaxStoredBytes) return false;
  // Searches from the end, so the last occurrence of the marker counts. With 20 bytes and a marker
  // of 4, the counter starts at 17 and the first offset tried is 16.
  for (uint32_t o = n - m + 1; o-- > 0;) {
    bool match = true;
    for (uint32_t i = 0; i < m && match; ++i) match = bytes[o + i] == static_cast<uint8_t>(marker.Cstr()[i]);
    if (!match) continue;
    Queue<uint8_t> rewritten;
    for (uint32_t i = 0; i < o + m; ++i) {
      if (rewritten.AppendItem(bytes[i]) != 0) return false;
    }
    for (uint32_t i = 0; i < text.Length(); ++i) {
      if (rewritten.AppendItem(static_cast<uint8_t>(text.Cstr()[i])) != 0) return false;
    }
    if (rewritten.AppendItem(0) != 0) return false;
    // The checksum brings the sum of all bytes after the first up to a multiple of 128. A sum of
    // 300 gives 84, since 300 + 84 = 384 = 3 * 128. The 0xF7 is appended afterwards and isn't
    // counted.
    uint32_t sum = 0;
    for (uint32_t i = 1; i < rewritten.GetNumItems(); ++i) sum += rewritten[i];
    if (rewritten.AppendItem(static_cast<uint8_t>((0u - sum) & 0x7F)) != 0 || rewritten.AppendItem(0xF7) != 0) {
      return false;
    }
    // The caller's bytes are replaced only once the new message is complete, so a failed append
    // leaves them as they were.
    bytes = rewritten;
    return true;
  }
  return false;
}

void SysexZeb9CueProjectSession::UpdateVoiceDetectMatrix(uint32_t subcueId, uint32_t kind, const String& text) {
  // Wraps the number into 16 bits, so 65537 would address subcue 1. Command 91 can't send more
  // than 16383 and is not affected.
  const unsigned id = subcueId % 65536;
  const String path = SubcueDataPath(String("svproj/") + GetProjectName(), static_cast<long>(id));
  const DataNode* node = FindNodeByPath(path);
  const MessageRef stored = node != nullptr ? DecompressMessage(node->GetPayload()) : MessageRef();
  if (stored) {
    SysexSubcueData data;
    (void)data.SetFromMessage(*stored);
    // A reference to the list inside data, so the edits made to an entry below are included when
    // SaveToMessage runs.
    Queue<SysexEntryRef>& entries = data.GetEntries();
    for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
      SysexEntry* entry = entries[i].GetItem();
      int32_t entryKind = -1;
      // The null test must come first because the other conditions use the entry. A disabled entry
      // is skipped even if its type, command and matrix kind fit.
      if (entry == nullptr || !entry->IsEnabled() || !(entry->GetType() == "Voice Detect") ||
          !(entry->GetCommand() == "Set Voice Detect Matrix Values") ||
          entry->GetTemplateState().ReadInt32("py_matrixtype", entryKind) != 0 ||
          static_cast<uint8_t>(entryKind) != static_cast<uint8_t>(kind)) {
        continue;
      }
      (void)entry->GetTemplateState().OverwriteString(true, "py_matrixvals", 0, text);
      if (!RewriteVoiceMatrixSysex(entry->GetData(), kind, text)) continue;
      const MessageRef saved = GetMessageFromPool(stored->what);
      if (!saved || data.SaveToMessage(*saved) != 0) continue;
      // Set again after SaveToMessage, so the stored message keeps its old type code whatever was
      // written to it there.
      saved->what = stored->what;
      const MessageRef packed = CompressMessage(saved, kMatrixUpdatedCompression, true);
      if (!packed || StoreDataNode(path, packed, true, true, false, false, nullptr) != 0) continue;
      (void)WriteLogLine(kLogInfo, "Updated subcue %u with new %s matrix data:  %s\n", id, MatrixKindName(kind),
                         EscapeLogText(text).Cstr());
      // Only the first matching entry that could be stored is updated. Leaving here also avoids
      // the error line below the loop, which covers a missing subcue as well as a missing entry.
      return;
    }
  }
  (void)WriteLogLine(kLogError,
                     "Couldn't update voice-training external in subcue %u -- no \"Set Voice Detect Matrix Values\" "
                     "external exists with Matrix Type = %s\n",
                     id, MatrixKindName(kind));
}

// ---------------------------------------------------------------------------------------
// Playback-unit deck reports

void SysexZeb9CueProjectSession::HandlePlaybackUnitMessage(uint8_t /*unit*/, const MessageRef& msg) {
  // This kind only supplies length hints; the method returns before the part that rewrites a
  // stored subcue. The message must not be null.
  if (msg->what == MakeTypeCode("rlr2")) {
    const MessageRef inflated = DecompressMessage(msg);
    if (!inflated) return;
    ReelixDeckData reported;
    if (reported.SetFromMessage(*inflated) != 0) return;
    PropagateLengthHints(reported);
    return;
  }
  if (msg->what != MakeTypeCode("rlr0")) return;
  int32_t subcueId = -1;
  // Read from the message as received, not from the inflated one, so the sender has to put the
  // number outside the compressed data.
  if (msg->ReadInt32("subcueid", subcueId) != 0) return;
  const MessageRef inflated = DecompressMessage(msg);
  const String path = SubcueDataPath(String("svproj/") + GetProjectName(), static_cast<long>(subcueId));
  const DataNode* node = FindNodeByPath(path);
  if (!inflated || node == nullptr) return;
  ReelixDeckData reported;
  ReelixDeckData stored;
  const MessageRef storedMessage = DecompressMessage(node->GetPayload());
  // All three conversions must succeed before anything is merged, so an unreadable report leaves
  // the stored deck untouched.
  if (reported.SetFromMessage(*inflated) != 0 || !storedMessage || stored.SetFromMessage(*storedMessage) != 0) return;
  // The unit's channels and start offsets replace the stored ones, entry by entry id.
  ReelixDeckData::EntryTable::Iterator it = reported.GetEntries().MakeIterator();
  const uint8_t* id;
  while ((id = it.NextKey()) != nullptr) {
    const ReelixDeckEntryRef* theirs = reported.GetEntries().GetValuePointer(*id);
    ReelixDeckEntryRef* ours = stored.GetEntries().GetValuePointer(*id);
    // Only IDs present on both sides are merged. A report can't add entries to the stored deck or
    // remove any, and the other fields of an entry keep their stored values.
    if (theirs == nullptr || !*theirs || ours == nullptr || !*ours) continue;
    (*ours)->SetFileOffset((*theirs)->GetFileOffset());
    (*ours)->GetChannels() = (*theirs)->GetChannels();
  }
  const MessageRef saved = GetMessageFromPool();
  if (!saved || stored.SaveToMessage(*saved) != 0) return;
  // The new message comes from the pool without a type code, so the deck's code must be set before
  // packing.
  saved->what = static_cast<uint32_t>(kSubcueTypePlaybackDeck);
  const MessageRef packed = CompressMessage(saved, kMatrixUpdatedCompression, true);
  if (packed) (void)StoreDataNode(path, packed, true, true, false, false, nullptr);
}

}  // namespace msgkit
