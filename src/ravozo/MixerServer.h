// MixerServer.h — the message server of a mixer: creates its mixer session when the loop starts.
#pragma once

#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class MemoryAllocator;
class MixerServer;

/// Option word of the host daemon's mixer session: every bit but 3, 4 and 5 (no reducer).
constexpr uint32_t kHostMixerSessionOptions = 0xFFFFFFC7u;

/// Makes the mixer session of `server` (a MixerSession subclass), or an empty reference.
using MixerSessionMaker = AbstractReflectSessionRef (*)(MixerServer& server);

/// A server whose sessions are one mixer session and the client sessions. ReadyToRun
/// makes the mixer session (CreateMixerSession: by default through the maker the owner
/// installed) and adds it on the link socket, or without a connection when there is none;
/// the loop does not run when that fails. Owns the link socket until the mixer session
/// has it. Loop thread only.
class MixerServer : public ReflectServer {
 public:
  /// The host daemon passes an empty key, its program path, -1, 0, zero ports and drops,
  /// no allocator and instance -1.
  MixerServer(const String& sharedMemoryKey, const String& programPath, int32_t linkSocket, uint32_t options,
              uint16_t cueDaemonPort, uint16_t mixerPort, uint16_t consoleUDPPort, uint16_t oscPort,
              MemoryAllocator* allocator, float inputDropFraction, float outputDropFraction,
              int32_t virtualModuleInstance);
  /// Closes the link socket when it is still held.
  ~MixerServer() override;

  [[nodiscard]] const char* ServerName() const override { return "Mixer"; }
  /// Adds the mixer session; -1 (logged "Couldn't create frame session!") when it cannot
  /// be made or added.
  [[nodiscard]] int32_t ReadyToRun() override;

  /// The mixer session to add: the installed maker's, or an empty reference without one.
  [[nodiscard]] virtual AbstractReflectSessionRef CreateMixerSession();
  /// Installs the maker that CreateMixerSession uses (null: none).
  void SetMixerSessionMaker(MixerSessionMaker maker) { maker_ = maker; }

  [[nodiscard]] const String& GetSharedMemoryKey() const { return sharedMemoryKey_; }
  [[nodiscard]] const String& GetProgramPath() const { return programPath_; }
  /// -1 when there is none or once the mixer session has it.
  [[nodiscard]] int32_t GetLinkSocket() const { return linkSocket_; }
  [[nodiscard]] uint32_t GetOptions() const { return options_; }
  [[nodiscard]] uint16_t GetCueDaemonPort() const { return cueDaemonPort_; }
  [[nodiscard]] uint16_t GetMixerPort() const { return mixerPort_; }
  [[nodiscard]] uint16_t GetConsoleUDPPort() const { return consoleUDPPort_; }
  [[nodiscard]] uint16_t GetOSCPort() const { return oscPort_; }
  [[nodiscard]] float GetInputDropFraction() const { return inputDropFraction_; }
  [[nodiscard]] float GetOutputDropFraction() const { return outputDropFraction_; }
  [[nodiscard]] int32_t GetVirtualModuleInstance() const { return virtualModuleInstance_; }

 private:
  String sharedMemoryKey_;
  String programPath_;
  int32_t linkSocket_;
  uint32_t options_;
  uint16_t cueDaemonPort_;
  uint16_t mixerPort_;
  uint16_t consoleUDPPort_;
  uint16_t oscPort_;
  float inputDropFraction_;
  float outputDropFraction_;
  int32_t virtualModuleInstance_;
  MixerSessionMaker maker_ = nullptr;
};

}  // namespace msgkit
