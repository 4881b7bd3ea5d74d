// LogCallbackMultiplexer.cpp — hands the process's log lines to one standard window per cue server.
#include "windows/standard/LogCallbackMultiplexer.h"

#include "msgkit/util/Log.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <new>
#include <vector>

namespace msgkit {

LogCallbackMultiplexer& LogCallbackMultiplexer::Get() {
  // Never destroyed: windows and pools may still log while statics are torn down.
  alignas(LogCallbackMultiplexer) static unsigned char storage[sizeof(LogCallbackMultiplexer)];
  static LogCallbackMultiplexer* const instance = new (storage) LogCallbackMultiplexer();
  return *instance;
}

int32_t LogCallbackMultiplexer::FindWindow(const OrvStandardWindow* window) const {
  for (uint32_t i = 0; i < windows_.GetNumItems(); i++) {
    if (windows_[i].window == window) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t LogCallbackMultiplexer::AddWindow(OrvStandardWindow* window) {
  if (window == nullptr || AcquireLogLock() != 0) return -1;
  int32_t result = 0;
  const int32_t at = FindWindow(window);
  if (at >= 0) {
    windows_[static_cast<uint32_t>(at)].count++;
  } else if (windows_.AppendItem(Entry{window, 1}) != 0) {
    result = -1;
  }
  const bool first = result == 0 && !registered_;
  if (first) {
    guiThread_ = std::this_thread::get_id();
    // Not counted: the instance is never freed.
    if (RegisterLogCallback(LogCallbackRef(this, false)) == 0) {
      registered_ = true;
    } else {
      (void)windows_.RemoveItemAt(windows_.GetNumItems() - 1);
      result = -1;
    }
  }
  (void)ReleaseLogLock();
  if (first && registered_) ConnectThreadLines();
  return result;
}

int32_t LogCallbackMultiplexer::RemoveWindow(OrvStandardWindow* window) {
  if (AcquireLogLock() != 0) return -1;
  const int32_t at = FindWindow(window);
  bool last = false;
  if (at >= 0) {
    Entry& entry = windows_[static_cast<uint32_t>(at)];
    if (--entry.count == 0) (void)windows_.RemoveItemAt(static_cast<uint32_t>(at));
    if (windows_.IsEmpty() && registered_) {
      (void)UnregisterLogCallback(LogCallbackRef(this, false));
      registered_ = false;
      last = true;
    }
  }
  (void)ReleaseLogLock();
  // Outside the lock: deleting the relay disconnects it, which may run Qt's own code.
  if (last) threadLineRelay_.reset();
  return at >= 0 ? 0 : -1;
}

void LogCallbackMultiplexer::ConnectThreadLines() {
  OrvApplication* app = GetOrvApplication();
  if (app == nullptr || threadLineRelay_) return;
  threadLineRelay_ = std::make_unique<QObject>();
  QObject::connect(app, &OrvApplication::ThreadLogLineReceived, threadLineRelay_.get(),
                   [this](qint64 when, int level, const QString& text) {
                     DistributeLine(when, level, text.toUtf8().constData());
                   });
}

void LogCallbackMultiplexer::ReceiveLogLine(int64_t timeSeconds, int32_t level, const char* line) {
  // An I/O thread's line comes back through the application's event loop.
  if (PostThreadLogEvent(timeSeconds, level, line) == 0) return;
  if (std::this_thread::get_id() != guiThread_) return;
  if (distributing_) return;  // logged by a send of the line before it (see DistributeLine)
  // The GUI thread's own lines go out from the event loop too: this call holds the global
  // log lock, under which no window may run (a window's send takes locks that threads
  // hold while they log), and a line logged while a window builds a titled batch must
  // not travel inside that batch.
  QObject* context = threadLineRelay_ ? threadLineRelay_.get() : QCoreApplication::instance();
  if (context == nullptr) return;  // no event loop, no window to show it
  const QString text = QString::fromUtf8(line);
  QTimer::singleShot(0, context, [this, timeSeconds, level, text] {
    DistributeLine(timeSeconds, level, text.toUtf8().constData());
  });
}

void LogCallbackMultiplexer::DistributeLine(int64_t timeSeconds, int32_t level, const char* line) {
  // Sending a line may log (a full queue, a dropped connection); such a line would come
  // straight back here and be sent inside the send that caused it.
  if (distributing_) return;
  distributing_ = true;
  // The table changes only on this thread; a copy lets a window add or remove windows
  // while it takes the line.
  std::vector<OrvStandardWindow*> targets;
  for (uint32_t i = 0; i < windows_.GetNumItems(); i++) {
    OrvStandardWindow* window = windows_[i].window;
    if (!window->IsAutomationConnected()) continue;
    const String& server = window->GetServerInUse();
    if (serversServed_.ContainsKey(server) || serversServed_.PutValue(server, true) != 0) continue;
    targets.push_back(window);
  }
  serversServed_.Clear();
  for (OrvStandardWindow* window : targets) {
    if (FindWindow(window) >= 0) window->ReceiveLogLine(timeSeconds, level, line);
  }
  distributing_ = false;
}

}  // namespace msgkit
