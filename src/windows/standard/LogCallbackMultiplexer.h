// LogCallbackMultiplexer.h — hands the process's log lines to one standard window per cue server.
#pragma once

// moc is not run on this header; the guard keeps the C++20 headers out of any that include it.
#ifndef Q_MOC_RUN
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/LogCallback.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#endif

#include <cstdint>
#include <memory>
#include <thread>

class QObject;

namespace msgkit {

class OrvStandardWindow;

/// The process's one log sink for the standard windows. It is registered with the
/// logging system while at least one window is added. A line logged on an I/O thread of
/// the pool is posted to the application as a thread log event and comes back here on
/// the GUI thread; a line of the GUI thread goes out from its event loop too; lines of
/// other threads are dropped, as windows may be touched only on the GUI thread. Windows
/// are never called under the global log lock. Each line goes to the first window (in the
/// order they were added) connected to each cue server, so every server gets one copy. A
/// line logged while one is being handed out is dropped. The window table changes only
/// under the global lock, on the GUI thread.
class LogCallbackMultiplexer final : public LogLineCallback {
 public:
  /// The process's instance, made on first use and never destroyed.
  [[nodiscard]] static LogCallbackMultiplexer& Get();

  /// Adds `window` (again: one more registration of it); the first window registers the
  /// sink. 0, or -1 when the global lock cannot be taken or the table cannot grow.
  [[nodiscard]] int32_t AddWindow(OrvStandardWindow* window);
  /// Takes one registration of `window` away; the last window unregisters the sink. 0, or
  /// -1 when the global lock cannot be taken or the window was not added.
  [[nodiscard]] int32_t RemoveWindow(OrvStandardWindow* window);
  [[nodiscard]] uint32_t GetNumWindows() const { return windows_.GetNumItems(); }

  void ReceiveLogLine(int64_t timeSeconds, int32_t level, const char* line) override;
  /// Hands `line` to the first connected window of each cue server now; nothing while a
  /// line is being handed out. GUI thread, outside the global log lock.
  void DistributeLine(int64_t timeSeconds, int32_t level, const char* line);

 private:
  struct Entry {
    OrvStandardWindow* window;
    uint32_t count;
  };

  LogCallbackMultiplexer() = default;
  [[nodiscard]] int32_t FindWindow(const OrvStandardWindow* window) const;
  void ConnectThreadLines();

  Queue<Entry> windows_;
  Hashtable<String, bool> serversServed_;  // scratch, while one line is handed out
  bool distributing_ = false;
  bool registered_ = false;
  std::thread::id guiThread_;
  std::unique_ptr<QObject> threadLineRelay_;  // receives the application's thread log lines
};

}  // namespace msgkit
