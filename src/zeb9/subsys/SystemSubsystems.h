// SystemSubsystems.h — SYSSUB (class 0: status, time, debug storage, remote shutdown) and DSPSUB (class 125: configuration).
#pragma once

#include "zeb9/subsys/MIDISubSystemManager.h"

#include <cstdint>

namespace msgkit::engine {

class IOPoints;

constexpr uint8_t kClassSyssub = 0;
constexpr uint8_t kClassDspsub = 125;
constexpr uint32_t kShutdownWordBytes = 6;
/// Remote shutdown countdown in hundredths of a second, and its step per 40 ms tick.
constexpr int32_t kShutdownCountdown = 500;
constexpr int32_t kShutdownStepPerTick = 4;

/// A ring of 256 byte slots with its write and then its read position after the bytes.
struct ByteRing256 {
  uint8_t bytes[256] = {};
  uint32_t write = 0;
  uint32_t read = 0;
};
/// Bytes queued in the ring, (write - read) mod 256.
[[nodiscard]] uint32_t RingUsedCount(const ByteRing256& ring);

/// Values of the other engine parts that SYSSUB's status reply carries; each is 0
/// until its part registers a reader.
struct EngineCounters {
  int32_t (*objectCount)() = nullptr;
  int32_t (*caslConfigurationSum)() = nullptr;
  int32_t (*sv4Count)() = nullptr;
  int32_t bootId = 0;
  int32_t maxDynamicsPoints = 0;
};
[[nodiscard]] EngineCounters& GetEngineCounters();

/// SYSSUB's selected system port: -1 (none) until SYSSUB command 2 or SV4 command 5
/// selects one. The engine's time-code echo and entry-fired notices go out only while a
/// port is selected.
[[nodiscard]] int32_t SyssubSelectedPort();
/// Selects the port (SV4 command 5 passes the source port of the message it serves).
void SetSyssubSelectedPort(int32_t port);

/// Remote shutdown (SYSSUB command 24) is off unless switched on with a 6-character word;
/// there is no built-in word. False (nothing changed) for a word of another length or
/// with bytes above 0x7F.
[[nodiscard]] bool ConfigureRemoteShutdown(bool enabled, const char* word);
/// What the countdown's end calls; `exit` unless replaced.
void SetShutdownExit(void (*exitFunction)(int status));

/// Writes one CASL parameter point (kind, category, index 0, index 1, value); used by
/// DSPSUB's compressor pair. Nothing is written until the cue engine installs its store.
using ParameterStoreWriter = void (*)(int32_t kind, int32_t category, int32_t index0, int32_t index1, int32_t value);
void SetParameterStoreWriter(ParameterStoreWriter writer);

/// Creates SYSSUB (and the debug storage) and registers it; false when memory is short
/// or the manager is full.
[[nodiscard]] bool RegisterSyssub(MIDISubSystemManager* manager);
/// Creates DSPSUB for `ioPoints` and registers it.
[[nodiscard]] bool RegisterDspsub(MIDISubSystemManager* manager, IOPoints* ioPoints);
/// Registers the cue engine as a placeholder that owns its classes and answers every
/// command with 126 (a card built without the engine library).
[[nodiscard]] bool RegisterCaslPlaceholder(MIDISubSystemManager* manager);
/// The cue engine's registration, which lives in a library above this one; the program
/// installs it before start-up. Without one the placeholder is registered.
using SubsystemRegistrar = bool (*)(MIDISubSystemManager* manager);
void SetCaslRegistrar(SubsystemRegistrar registrar);
[[nodiscard]] bool RegisterCasl(MIDISubSystemManager* manager);
/// Frees the subsystems created above, EXTSUB and the SV4 subsystem (after the manager is gone or reset).
void ReleaseSystemSubsystems();

}  // namespace msgkit::engine
