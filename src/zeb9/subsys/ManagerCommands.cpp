// ManagerCommands.cpp — the subsystem manager's own commands (class 127): enable, acks, masks, listings, identity.
#include "zeb9/subsys/MIDISubSystemManager.h"

#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineLog.h"
#include "zebcpxd/ZebcpxdMain.h"

#include <cstring>

namespace msgkit::engine {

namespace {

// Carries out the commands addressed to the subsystem manager itself. HandleManagerCommand reads
// the command at byte 5, the count at byte 6 and the list from byte 7, checks the count where a
// list is needed, and then changes the manager's own settings or calls the hooks of the subsystems
// found by class. Listings and versions go out through SendReply, identity through the shared
// reply_ buffer, and statistics to the log.
enum ManagerCommand : uint8_t {
  kCmdReset = 0,
  kCmdEnable = 1,
  kCmdDisable = 2,
  kCmdAcksOn = 3,
  kCmdAcksOff = 4,
  kCmdTimeCodePorts = 5,
  kCmdRawMidiPorts = 6,
  kCmdEcho = 7,
  kCmdOptions = 8,
  kCmdNothing = 9,
  kCmdStoreValue = 11,
  kCmdListAll = 64,
  kCmdListEnabled = 65,
  kCmdStatistics = 66,
  kCmdVersions = 67,
  kCmdIdentityAll = 68,
  kCmdIdentity = 69,
  kCmdNothingToo = 70,
};

constexpr uint32_t kMaxVersionBytes = 32;
constexpr const char* kIdentityName = "Kalvex";

// The bytes a sysex carries after its count byte s[6], up to its checksum and F7.
uint32_t ListBytesPresent(const MIDISysEx& s) { return s.Length() >= 9 ? s.Length() - 9 : 0; }

}  // namespace

void MIDISubSystemManager::SendIdentity(uint8_t command) {
  const String banner = FormatVersionBanner(kIdentityName);
  uint8_t data[15] = {options_[0], options_[1], uint8_t(ownDevice_ & 0x7F), 0, 1, 0};
  // Masking keeps each character a 7-bit data byte, as MIDI requires inside a system-exclusive
  // message; a banner shorter than four characters is padded with zeros.
  for (uint32_t i = 0; i < 4; ++i) data[6 + i] = uint8_t(i < banner.Length() ? banner.Cstr()[i] : 0) & 0x7F;
  // data[10..13] stay zero
  data[14] = PlugInManagerExists() ? 1 : 0;
  // Only the reply to all carries data[14], the plug-in manager flag; the other stops after the
  // zero at data[13].
  const uint8_t length = command == kCmdIdentityAll ? 15 : 14;
  BuildReplySysex(&reply_, kClassManager, command, length, data);
  (void)Output(&reply_);
}

int32_t MIDISubSystemManager::HandleManagerCommand(const MIDISysEx* sysex) {
  const MIDISysEx& s = *sysex;
  const uint8_t command = s.At(5);
  // A 12-byte message has room for 12 - 9 = 3 list bytes, so a count of 4 is refused. Without that
  // check At would supply a zero, and class 0 would be looked up.
  const uint32_t n = s.At(6);
  // Every command that reads its list needs the bytes it claims; a short message is a bad count.
  const bool listPresent = n <= ListBytesPresent(s);
  auto item = [&s](uint32_t i) { return s.At(7 + i); };
  switch (command) {
    case kCmdReset:
      if (!listPresent) return kResultBadLength;
      for (uint32_t i = 0; i < n; ++i) {
        SubsystemRecord* record = SubsystemForClass(item(i));
        if (record != nullptr && record->reset != nullptr) record->reset(record, this);
      }
      return kResultDone;
    case kCmdEnable:
    case kCmdDisable: {
      if (!listPresent) return kResultBadLength;
      const int32_t on = command == kCmdEnable ? 1 : 0;
      int32_t last = kResultDone;
      for (uint32_t i = 0; i < n; ++i) {
        SubsystemRecord* record = SubsystemForClass(item(i));
        // Skipping a subsystem already in the wanted state keeps its hook from running again when
        // the list names it twice.
        if (record == nullptr || record->enabled == uint8_t(on)) continue;
        if (record->enable != nullptr) {
          last = record->enable(record, this, on);
          // A positive result ends the command at once: this record keeps its old state, while
          // those earlier in the list stay changed. A negative one counts as 0 and the new state
          // is recorded.
          if (last > 0) return last;
          if (last < 0) last = 0;
        }
        record->enabled = uint8_t(on);
      }
      return last;
    }
    case kCmdAcksOn:
      acksOn_ = true;
      return kResultDone;
    case kCmdAcksOff:
      acksOn_ = false;
      return kResultDone;
    case kCmdTimeCodePorts:
      if (n < 1 || !listPresent) return kResultBadLength;
      timeCodePortMask_ = item(0);
      return kResultDone;
    case kCmdRawMidiPorts:
      if (n < 1 || !listPresent) return kResultBadLength;
      rawMidiPortMask_ = item(0);
      return kResultDone;
    case kCmdEcho:
      if (n < 2 || !listPresent) return kResultBadLength;
      // An index above 2 changes nothing and is still answered as done.
      if (item(0) <= 2) echo_[item(0)] = item(1) != 0;
      return kResultDone;
    case kCmdOptions:
      if (n < 2 || !listPresent) return kResultBadLength;
      options_[0] = item(0);
      options_[1] = item(1);
      return kResultDone;
    case kCmdNothing:
    case kCmdNothingToo:
      return kResultDone;
    case kCmdStoreValue:
      if (n == 0) return kResultUnknownCommand;
      if (!listPresent) return kResultBadLength;
      commandElevenValue_ = item(0);
      return kResultDone;
    case kCmdListAll:
    case kCmdListEnabled: {
      uint8_t classes[128];
      uint8_t count = 0;
      for (int32_t i = 0; i < count_; ++i) {
        const SubsystemRecord* record = all_[i];
        if (command == kCmdListEnabled && record->enabled == 0) continue;
        // A subsystem with classes 3 to 5 adds 3, 4 and 5. The limit of 127 keeps the count itself
        // a 7-bit value and inside the array.
        for (int32_t c = record->firstClass; c <= record->lastClass && count < 127; ++c) classes[count++] = uint8_t(c);
      }
      (void)SendReply(kClassManager, command, count, classes);
      return kResultDone;
    }
    case kCmdStatistics: {
      if (!listPresent) return kResultBadLength;
      int32_t result = kResultDone;
      for (uint32_t i = 0; i < n; ++i) {
        if (SubsystemForClass(item(i)) == nullptr) {
          // An unregistered class makes the final result 1, but the remaining classes are still
          // logged.
          result = 1;
          continue;
        }
        LogMessage("Subsys %02d\r\n", item(i));
        for (const char* line : {"Sysex Avg = %d\r\n", "Sysex Max = %d\r\n", "Poll Avg = %d\r\n", "Poll Max = %d\r\n",
                                 "MTC Avg = %d\r\n", "MTC Max = %d\r\n"}) {
          LogMessage(line, 0);
        }
      }
      return result;
    }
    case kCmdVersions: {
      if (!listPresent) return kResultBadLength;
      for (uint32_t i = 0; i < n; ++i) {
        const SubsystemRecord* record = SubsystemForClass(item(i));
        if (record == nullptr) continue;
        LogMessage("SUBSYS ID %02x '%s' version #%s", item(i), record->name, record->version);
        uint8_t data[1 + kMaxVersionBytes] = {item(i)};
        // For version "1.2" textBytes is 3 + 1 = 4 and the reply holds 5 bytes: class, three
        // characters, NUL. Longer text is cut to 31 characters, so the NUL lands at data[32] at
        // the latest, the last element.
        const uint32_t textBytes = uint32_t(strnlen(record->version, kMaxVersionBytes - 1)) + 1;  // with its NUL
        memcpy(data + 1, record->version, textBytes - 1);
        data[textBytes] = 0;
        (void)SendReply(kClassManager, kCmdVersions, uint8_t(1 + textBytes), data);
      }
      return kResultDone;
    }
    case kCmdIdentityAll:
      // Written to the link once: routed to all cards it would also come back here as a
      // reply from this card and be written a second time.
      SendIdentity(kCmdIdentityAll);
      return kResultNoAck;
    case kCmdIdentity:
      SendIdentity(kCmdIdentity);
      return kResultDone;
    default:
      return kResultUnknownCommand;
  }
}

}  // namespace msgkit::engine
