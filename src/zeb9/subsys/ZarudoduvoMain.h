// ZarudoduvoMain.h — the frame engine simulator program: options, start-up, the 40 ms tick, routing and the link hello.
#pragma once

#include "msgkit/system/RefusedLinkBackoff.h"
#include "msgkit/util/String.h"
#include "zeb9/subsys/FrameClock.h"
#include "zeb9/subsys/IOPoints.h"
#include "zeb9/subsys/LinkDriver.h"
#include "zeb9/subsys/MIDIParser.h"
#include "zeb9/subsys/MIDISubSystemManager.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace msgkit::engine {

constexpr int32_t kDefaultDspNumber = 57;
constexpr uint16_t kDefaultConnectPort = 2980;
constexpr uint16_t kDefaultAcceptPort = 2981;
constexpr uint64_t kTickMicros = 40'000;
constexpr uint32_t kLinkReadChunkBytes = 256;
/// Ticks in a row without input or work due before the engine waits for input instead:
/// more than the 10 reads after which a subscribed routing text is looked at again.
constexpr int32_t kQuietTicksBeforeIdle = 12;
/// The longest such wait: a value read on a clock of its own is still looked at this often.
constexpr int32_t kIdleWaitCapMillis = 1000;
/// Every this many skipped ticks a warning is logged.
constexpr uint64_t kSuppressedTicksPerWarning = 100;
/// Client type of the simulator on the frame link hub.
constexpr uint8_t kSimulatorClientType = 13;

/// The command line of `zarudoduvo`.
struct ZarudoduvoOptions {
  int32_t dspNumber = kDefaultDspNumber;
  int32_t fakeId = -1;
  bool acceptMode = false;
  String host = "127.0.0.1";
  uint16_t connectPort = kDefaultConnectPort;
  uint16_t acceptPort = kDefaultAcceptPort;
  bool isPublic = false;        // "public": listen on every interface in accept mode
  bool catchSignals = false;    // "catchsignals": Control-C ends the tick loop
  bool remoteShutdown = false;  // "remoteshutdown": the shutdown command may be used...
  String shutdownWord;          // ...with this 6-character word ("shutdownword=")
  int32_t idleWaitMillis = kIdleWaitCapMillis;  // the longest wait for input while idle
};

/// Reads the program's own words, each by prefix: "accept[=port]", "host=name[:port]",
/// "id=", "fakeid=", "public", "catchsignals", "remoteshutdown", "shutdownword=";
/// anything else is ignored. Fills in the device-derived defaults afterwards.
void ParseZarudoduvoOptions(int32_t argc, const char* const* argv, ZarudoduvoOptions* options);

/// Bytes a short MIDI message of `status` has on the wire (0 for those never written).
[[nodiscard]] uint32_t ShortMessageLength(uint8_t status);

/// The simulated card: its link, parser, I/O points, subsystem manager and clock. One
/// per process (the routing reaches it process-wide); engine thread only. `Init` names
/// the start-up step that failed; the program then exits with status 1.
class ZarudoduvoEngine {
 public:
  ZarudoduvoEngine();
  ~ZarudoduvoEngine();
  ZarudoduvoEngine(const ZarudoduvoEngine&) = delete;
  ZarudoduvoEngine& operator=(const ZarudoduvoEngine&) = delete;

  /// Runs the start-up steps; null on success, else the text of the failed step.
  [[nodiscard]] const char* Init(const ZarudoduvoOptions& options);
  /// One 40 ms tick: the work (at most once per 40 ms), then link input until the deadline, or a reconnect.
  /// After kQuietTicksBeforeIdle quiet ticks it then waits for input, a shutdown or kIdleWaitCapMillis.
  void Tick();
  /// True while the next tick's work would do something: a busy subsystem, a port backlog
  /// still draining, or link input since the last work.
  [[nodiscard]] bool HasWorkDue() const;
  /// The tick's work at `nowMicros`: the manager's tick and the plug-in manager's, unless
  /// the last work ran less than 40 ms before (then counted as suppressed, every 100th logged).
  void RunTickWork(uint64_t nowMicros);
  /// Feeds link bytes through the parser and dispatches each completed message.
  void ParseLinkInput(const uint8_t* bytes, uint32_t count);
  /// F0 1F 7E 30 3F 00 0D <device> 00 <checksum> F7 through the manager's output.
  void SendLinkHello();
  /// Sends to the link and/or delivers locally by target device.
  int32_t RouteMidiOutput(int32_t target, const uint8_t* message, const MIDISysEx* sysex, int32_t sourcePort);

  [[nodiscard]] LinkDriver* Link() const { return link_.get(); }
  [[nodiscard]] MIDISubSystemManager& Manager() { return manager_; }
  [[nodiscard]] IOPoints& Points() { return ioPoints_; }
  [[nodiscard]] FrameClock& Clock() { return clock_; }
  [[nodiscard]] uint32_t FrameTime() const { return frameTime_; }
  [[nodiscard]] int32_t BootId() const { return bootId_; }
  [[nodiscard]] int32_t OwnDevice() const { return ownDevice_; }
  [[nodiscard]] uint64_t SuppressedTicks() const { return suppressedTicks_; }
  /// Waits for input that replaced ticks (each ends with input, a shutdown or the cap);
  /// counted before each wait begins, readable from any thread.
  [[nodiscard]] uint64_t IdleWaits() const { return idleWaits_.load(std::memory_order_acquire); }
  void SetIdleWaitMillis(int32_t millis) { options_.idleWaitMillis = millis; }
  [[nodiscard]] static ZarudoduvoEngine* Current();

 private:
  void ReadLinkUntil(uint64_t deadlineMicros);
  /// True when the wait ran to its end without input.
  bool WaitWhileIdle();
  /// One attempt to make the lost link again, or the pause before it (growing while the
  /// hub closes each link at once).
  void ReconnectLink(uint64_t now);

  ZarudoduvoOptions options_;
  std::unique_ptr<LinkDriver> link_;
  MIDIParser parser_{"zarudoduvo MIDI Parser"};
  IOPoints ioPoints_;
  MIDISubSystemManager manager_;
  FrameClock clock_;
  uint32_t frameTime_ = 0;
  int32_t bootId_ = 0;
  int32_t ownDevice_ = kDefaultDspNumber - 1;
  uint64_t lastWorkMicros_ = 0;
  bool workRan_ = false;
  uint64_t suppressedTicks_ = 0;
  std::atomic<uint64_t> idleWaits_{0};
  int32_t quietTicks_ = 0;
  bool inputSinceWork_ = false;
  bool idleWaitTimedOut_ = false;
  bool initialized_ = false;
  // A hub that refuses us closes each link at once: retried with growing pauses.
  RefusedLinkBackoff refusedLinks_{500'000, 8'000'000};
  uint64_t nextConnectMicros_ = 0;
};

/// The manager's output function: a short message by its status length, else the sysex whole, to the link driver.
int32_t EmulatorLinkSend(void* link, const MIDISysEx* sysex, const uint8_t* message);
/// Routing of the current engine (`ZarudoduvoEngine::RouteMidiOutput`); 0 without one.
int32_t EmulatorRouteMidiOutput(int32_t target, const uint8_t* message, const MIDISysEx* sysex, int32_t sourcePort);

/// Emulated processor clock: milliseconds x 38000, wrapping at 32 bits.
[[nodiscard]] uint32_t EmulatorClockTicks();
[[nodiscard]] uint32_t EmulatorClockTicksSince(uint32_t start);
[[nodiscard]] int32_t OwnDeviceNumber();

/// The daemon entry (kind 4 of the launcher): options, start-up, then ticks until killed,
/// a remote shutdown, or Control-C under "catchsignals". 0, or 1 after a failed start-up
/// step ("FATAL ERROR:  Couldn't <step>").
[[nodiscard]] int32_t ZarudoduvoMain(int32_t argc, char** argv);

}  // namespace msgkit::engine
