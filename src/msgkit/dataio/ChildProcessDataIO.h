// ChildProcessDataIO.h — a byte stream whose other end is a child process's standard input and output.
#pragma once

#include "msgkit/dataio/DataIO.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "platform/ChildProcess.h"
#include "platform/UniqueDescriptor.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace msgkit {

/// Words of one command line: blanks and tabs separate them, double quotes keep blanks
/// inside a word and are dropped. -1 when memory runs out.
[[nodiscard]] int32_t SplitCommandLine(const char* line, Queue<String>& outWords);

/// Starts a program from an argument vector (never through a shell) with its standard
/// input, output and error on pipes; reads give what the child prints (output and error
/// together), writes feed its input. Blocking mode reads and writes the pipes directly.
/// Non-blocking mode gives the owner one end of a local socket pair to wait on in its
/// server loop, while a relay thread copies between the other end and the pipes; when
/// the child has ended and all its output is through, the owner reads the end of the
/// stream (-1). Closing stops the relay and by default kills (SIGKILL) and reaps the
/// child. Launch failures return -1 and leave nothing open; reads and writes before a
/// successful launch return -1. The owner's thread only (the relay is internal).
class ChildProcessDataIO : public DataIO {
 public:
  /// Size of each of the relay's two buffers.
  static constexpr uint32_t kRelayBufferBytes = 1024;
  /// Longest wait of the relay thread where the kernel gives no end-of-process event.
  static constexpr int32_t kRelayWaitMillis = 250;

  explicit ChildProcessDataIO(bool blocking);
  ~ChildProcessDataIO() override;

  /// Starts the child once. With `argc` >= 0, argv[0..argc-1] is the argument vector
  /// (argv[0] the program, looked up in PATH when it holds no "/"); with `argc` < 0,
  /// argv[0] is one command line, split into words at blanks and tabs, double quotes
  /// keeping blanks inside a word (no shell: nothing else is interpreted). -1 (logged)
  /// when it cannot start, when a child was started before, or for an empty command.
  [[nodiscard]] int32_t LaunchChildProcess(int32_t argc, const char* const* argv);

  [[nodiscard]] int32_t Read(uint8_t* buffer, uint32_t size) override;
  [[nodiscard]] int32_t Write(const uint8_t* buffer, uint32_t size) override;
  [[nodiscard]] int32_t Seek(int64_t, int32_t) override { return -1; }
  [[nodiscard]] int64_t Position() const override { return -1; }
  void FlushPendingOutput() override {}
  /// Stops the relay, closes every pipe and socket, then deals with the child as the
  /// two flags say. Safe to call more than once.
  void CloseStream() override;
  /// The owner's socket in non-blocking mode; -1 in blocking mode.
  [[nodiscard]] int32_t SelectSocket() const override { return ownerSocket_.Get(); }

  /// Kill the child when the stream closes (default on).
  void SetKillChildOnClose(bool kill) { killOnClose_ = kill; }
  /// Wait for the child's end when the stream closes (default on).
  void SetWaitForChildOnClose(bool wait) { waitOnClose_ = wait; }
  [[nodiscard]] bool IsBlocking() const { return blocking_; }
  /// The child's process id; 0 before a launch and after it was reaped.
  [[nodiscard]] int32_t GetChildProcessId() const { return static_cast<int32_t>(child_.Pid()); }
  /// The exit code of a child that ended by itself and was reaped by `CloseStream` (128 +
  /// the signal for one a signal ended); -1 before that and for a child killed on close.
  [[nodiscard]] int32_t GetExitCode() const { return exitCode_; }

  /// The words joined by single blanks, no blank added after a word that already ends
  /// in one: the form in which a launch is shown in log lines.
  [[nodiscard]] static String CommandLineText(int32_t argc, const char* const* argv);

 private:
  static void* RelayThreadEntry(void* self);
  void RunRelay();
  void WakeRelay();
  [[nodiscard]] int32_t StartRelay();

  bool blocking_;
  bool killOnClose_ = true;
  bool waitOnClose_ = true;
  int32_t exitCode_ = -1;
  platform::UniqueDescriptor fromChild_;  // our read end of the child's output and error
  platform::UniqueDescriptor toChild_;    // our write end of the child's input
  platform::ChildProcess child_;
  platform::UniqueDescriptor wakeEvent_;  // eventfd: stop requests reach the relay at once
  platform::UniqueDescriptor ownerSocket_;
  platform::UniqueDescriptor relaySocket_;
  pthread_t relayThread_{};
  bool relayRunning_ = false;
  std::atomic<bool> stopRequested_{false};
};

using ChildProcessDataIORef = Ref<ChildProcessDataIO>;

}  // namespace msgkit
