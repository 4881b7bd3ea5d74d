// Syssub.cpp — SYSSUB, class 0: identity text, status reply, time, debug storage readout, I/O report, remote shutdown.
#include "zeb9/subsys/SystemSubsystems.h"

#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineLog.h"
#include "zebcpxd/MemoryAccounting.h"
#include "zebcpxd/ZebcpxdMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace msgkit::engine {

namespace {

constexpr uint64_t kMemoryScaleBytes = 33554432;  // memory in use is reported as a share of 32 MiB
constexpr uint32_t kMaxLogTextBytes = 100;
constexpr uint32_t kMaxNumberTextBytes = 80;
constexpr uint8_t kDebugCommandReadout = 0;
constexpr uint8_t kDebugCommandTime = 6;
constexpr uint8_t kClearStorageLevel = 127;

struct SyssubState {
  SubsystemRecord head;
  bool debugOutput = false;
  ByteRing256 queue;
  int32_t selectedPort = -1;
  bool armed = false;
  int32_t countdown = 0;
};

struct ShutdownSettings {
  bool enabled = false;
  bool wordSet = false;
  uint8_t word[kShutdownWordBytes] = {};
  void (*exitFunction)(int) = &exit;
};

SyssubState& Syssub() {
  static SyssubState state;
  return state;
}

ShutdownSettings& Shutdown() {
  static ShutdownSettings settings;
  return settings;
}

// Bytes after the count byte s[6], up to the checksum and F7.
uint32_t PayloadBytes(const MIDISysEx& s) { return s.Length() >= 9 ? s.Length() - 9 : 0; }

// A text starting at s[from], up to its NUL, `maxBytes` or the end of the payload.
uint32_t CopyText(const MIDISysEx& s, uint32_t from, uint32_t maxBytes, char* out) {
  const uint32_t end = s.Length() >= 2 ? s.Length() - 2 : 0;
  uint32_t n = 0;
  while (n < maxBytes && from + n < end && s.At(from + n) != 0) {
    out[n] = char(s.At(from + n));
    ++n;
  }
  out[n] = '\0';
  return n;
}

void AppendFourteenBits(MIDISysEx* out, int32_t value) {
  const uint8_t pair[2] = {uint8_t(value & 0x7F), uint8_t((value >> 7) & 0x7F)};
  out->AppendBytes(pair, 2);
}

int32_t CounterOrZero(int32_t (*reader)()) { return reader != nullptr ? reader() : 0; }

void FinishSysex(MIDISysEx* out) {
  (void)out->AppendUncounted(uint8_t(-out->Sum() & 0x7F));
  (void)out->AppendUncounted(0xF7);
}

void BeginSystemReply(MIDISubSystemManager* manager, MIDISysEx* out, uint8_t command) {
  out->Clear();
  (void)out->AppendUncounted(0xF0);
  const uint8_t head[] = {0x1F, 0x7E, kClassSyssub, kDeviceReply, uint8_t(manager->OwnDevice() & 0x7F), command};
  out->AppendBytes(head, sizeof(head));
}

void SendStatusReply(MIDISubSystemManager* manager) {
  MIDISysEx& out = manager->ReplyBuffer();
  BeginSystemReply(manager, &out, 33);
  const uint8_t zeros[2] = {0, 0};
  out.AppendBytes(zeros, 2);
  uint64_t percent = uint64_t(GetProcessAllocatedBytes()) * 100 / kMemoryScaleBytes;
  if (percent > 100) percent = 100;
  AppendFourteenBits(&out, int32_t(percent));
  AppendFourteenBits(&out, 0);
  AppendFourteenBits(&out, 0);
  const DSPPlugInManager* plugIns = GetPlugInManager();
  AppendFourteenBits(&out, plugIns != nullptr ? plugIns->PlugInCount() : 0);
  for (int32_t i = 0; i < 8; ++i) AppendFourteenBits(&out, 0);
  const EngineCounters& counters = GetEngineCounters();
  AppendFourteenBits(&out, CounterOrZero(counters.objectCount));
  AppendFourteenBits(&out, CounterOrZero(counters.caslConfigurationSum));
  AppendFourteenBits(&out, counters.bootId);
  AppendFourteenBits(&out, CounterOrZero(counters.sv4Count));
  FinishSysex(&out);
  (void)manager->Output(&out);
}

void SendIOConfigurationReport(MIDISubSystemManager* manager) {
  MIDISysEx& out = manager->ReplyBuffer();
  BeginSystemReply(manager, &out, 37);
  out.AppendValue7Bit(int32_t(GetServerVersion() << 8), 5);
  // The simulator has no analog or digital ports: codes 0, and status 127 for each of
  // the four port settings, which are never 2..5 here.
  uint8_t ports[32] = {};
  for (int32_t i = 13; i < 17; ++i) ports[i] = 127;
  out.AppendBytes(ports, sizeof(ports));
  FinishSysex(&out);
  (void)manager->Output(&out);
}

struct ReadoutRange {
  uint8_t low;
  uint8_t high;
};

void SendStoredLine(void* context, uint8_t level, const char* text) {
  const ReadoutRange* range = static_cast<const ReadoutRange*>(context);
  if (level < range->low || level > range->high) return;
  SendDebugText(kDebugCommandReadout, uint32_t(strnlen(text, kMaxLinkTextBytes)), text);
}

int32_t ToggleRemoteShutdown(const MIDISysEx& s) {
  const ShutdownSettings& settings = Shutdown();
  if (!settings.enabled || !settings.wordSet) {
    LogMessage("&eRemote shutdown refused: it is not switched on in this simulator's settings");
    return kResultBadLength;
  }
  if (s.At(6) != kShutdownWordBytes || PayloadBytes(s) < kShutdownWordBytes) return kResultBadLength;
  for (uint32_t i = 0; i < kShutdownWordBytes; ++i) {
    if (s.At(7 + i) != settings.word[i]) return kResultBadLength;
  }
  SyssubState& state = Syssub();
  if (state.armed) {
    state.armed = false;
    SendDebugString("Self destruct sequence de-activated");
  } else {
    state.armed = true;
    state.countdown = kShutdownCountdown;
    SendDebugString("Self destruct sequence activated");
  }
  return kResultDone;
}

int32_t SyssubSysex(SubsystemRecord*, MIDISubSystemManager* manager, const MIDISysEx* sysex) {
  const MIDISysEx& s = *sysex;
  SyssubState& state = Syssub();
  const uint8_t command = s.At(5);
  const uint32_t count = s.At(6);
  switch (command) {
    case 0:
    case 1:
      return kResultNoAck;
    case 2:
      if (s.Length() > 9 && count != 0) {
        state.selectedPort = s.At(7) >= 4 ? -1 : s.At(7);
      } else {
        state.selectedPort = manager->LastSourcePort();
      }
      return kResultDone;
    case 4: {
      const String banner = FormatVersionBanner("VEVORIR UVE");
      SendDebugText(1, banner.Length(), banner.Cstr());
      return kResultDone;
    }
    case 5:
      return count == 7 ? kResultDone : kResultBadLength;
    case 6: {
      char date[128];
      const time_t now = time(nullptr);
      struct tm local;
      if (localtime_r(&now, &local) == nullptr || strftime(date, sizeof(date), "%x  %X ", &local) == 0) {
        snprintf(date, sizeof(date), "None");
      }
      char line[160];
      const int length = snprintf(line, sizeof(line), "The time is %s\n", date);
      SendDebugText(kDebugCommandTime, uint32_t(length), line);
      LogMessage("%s", date);
      return kResultDone;
    }
    case 9: {
      if (count > PayloadBytes(s)) return kResultBadLength;
      for (uint32_t i = 0; i < count; ++i) {
        if (RingUsedCount(state.queue) >= 255) break;  // full: the rest is dropped
        state.queue.bytes[state.queue.write & 0xFF] = s.At(7 + i);
        state.queue.write = (state.queue.write + 1) & 0xFF;
      }
      return kResultDone;
    }
    case 11:
    case 41: {
      if (s.Length() < 10) return kResultBadLength;  // not even one text byte
      char text[kMaxLogTextBytes + 1];
      (void)CopyText(s, 7, kMaxLogTextBytes, text);
      LogMessage("%s", text);
      return kResultDone;
    }
    case 12:
      state.debugOutput = true;
      StoreDebugText(1, "Debug output on\r\n");
      return kResultDone;
    case 13:
      StoreDebugText(1, "Debug output off\r\n");
      state.debugOutput = false;
      return kResultDone;
    case 22:
      return kResultBadLength;
    case 24:
      return ToggleRemoteShutdown(s);
    case 29: {
      if (count < 4 || count > PayloadBytes(s)) return kResultBadLength;
      char text[kMaxNumberTextBytes + 1];
      (void)CopyText(s, 9, kMaxNumberTextBytes, text);
      (void)strtol(text, nullptr, 10);  // read as the frame does; nothing uses the number
      return kResultDone;
    }
    case 33:
      SendStatusReply(manager);
      return kResultDone;
    case 34:
      if (count != 2 || PayloadBytes(s) < 2) return kResultBadLength;
      GetEngineCounters().maxDynamicsPoints = s.At(7) + 128 * s.At(8);
      StoreDebugText(13, "Setting Maximum Dynamix Points to %d", GetEngineCounters().maxDynamicsPoints);
      return kResultDone;
    case 35: {
      if (count != 2 || PayloadBytes(s) < 2) return kResultBadLength;
      if (s.At(7) == kClearStorageLevel) {
        LogMessage("Clearing Debug Storage");
        ClearDebugStorage();
        return kResultDone;
      }
      ReadoutRange range{s.At(7), s.At(8)};
      ForEachStoredLine(&SendStoredLine, &range);
      return kResultDone;
    }
    case 37:
      SendIOConfigurationReport(manager);
      return kResultDone;
    case 7:
    case 15:
    case 16:
    case 23:
    case 27:
    case 32:
      return kResultUnknownCommand;
    default:
      return command < 42 ? kResultDone : kResultUnknownCommand;
  }
}

void SyssubPoll(SubsystemRecord*, MIDISubSystemManager*) {
  SyssubState& state = Syssub();
  if (!state.armed) return;
  if (state.countdown <= 0) {
    Shutdown().exitFunction(0);
    state.armed = false;  // reached only when the exit was replaced
    return;
  }
  state.countdown -= kShutdownStepPerTick;
  if (state.countdown % 100 == 0) LogMessage("&cSELF DESTRUCT IN %d SECONDS", state.countdown / 100);
}

bool SyssubBusy(const SubsystemRecord*) { return Syssub().armed; }

}  // namespace

uint32_t RingUsedCount(const ByteRing256& ring) { return (ring.write - ring.read) & 0xFF; }

EngineCounters& GetEngineCounters() {
  static EngineCounters counters;
  return counters;
}

bool ConfigureRemoteShutdown(bool enabled, const char* word) {
  ShutdownSettings& settings = Shutdown();
  if (word == nullptr) {
    settings.enabled = false;
    settings.wordSet = false;
    return !enabled;
  }
  if (strlen(word) != kShutdownWordBytes) return false;
  for (uint32_t i = 0; i < kShutdownWordBytes; ++i) {
    if ((uint8_t(word[i]) & 0x80) != 0) return false;
  }
  memcpy(settings.word, word, kShutdownWordBytes);
  settings.wordSet = true;
  settings.enabled = enabled;
  return true;
}

int32_t SyssubSelectedPort() { return Syssub().selectedPort; }

void SetSyssubSelectedPort(int32_t port) { Syssub().selectedPort = port; }

void SetShutdownExit(void (*exitFunction)(int status)) { Shutdown().exitFunction = exitFunction != nullptr ? exitFunction : &exit; }

bool RegisterSyssub(MIDISubSystemManager* manager) {
  SyssubState& state = Syssub();
  state = SyssubState();
  state.head.sysex = &SyssubSysex;
  state.head.poll = &SyssubPoll;
  state.head.busy = &SyssubBusy;
  state.head.firstClass = state.head.lastClass = kClassSyssub;
  state.head.version = "0.9c";
  if (!CreateDebugStorage(manager, &state.head)) return false;
  return manager->RegisterSubsystem(&state.head, "SYSSUB");
}

}  // namespace msgkit::engine
