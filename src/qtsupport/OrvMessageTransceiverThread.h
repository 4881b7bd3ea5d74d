// OrvMessageTransceiverThread.h — Sonavo's I/O threads: drained through the application object, with log lines posted to it.
#pragma once

// moc cannot parse the C++20 headers these pull in, and needs none of them.
#ifndef Q_MOC_RUN
#include "msgkit/qtsupport/QMessageTransceiverThread.h"
#include "msgkit/qtsupport/QMessageTransceiverThreadPool.h"
#include "msgkit/util/String.h"
#endif

#include <QEvent>
#include <QObject>

#include <atomic>
#include <cstdint>

namespace msgkit {

class OrvApplication;

/// Event type of a log line written on an I/O thread.
constexpr int kThreadLogEventType = 1500;

/// One log line of an I/O thread, posted to the thread's log target; the text begins
/// with the thread's name.
class ThreadLogEvent : public QEvent {
 public:
  ThreadLogEvent(int64_t when, int32_t level, const String& text)
      : QEvent(static_cast<QEvent::Type>(kThreadLogEventType)), when_(when), level_(level), text_(text) {}
  [[nodiscard]] int64_t GetTime() const { return when_; }
  [[nodiscard]] int32_t GetLevel() const { return level_; }
  [[nodiscard]] const String& GetText() const { return text_; }

 private:
  int64_t when_;
  int32_t level_;
  String text_;
};

/// Posts the line to the calling I/O thread's log target as a ThreadLogEvent, its text
/// prefixed with the thread's name. 0; -1 when the caller is not such a thread (it then
/// delivers the line itself). Any thread.
[[nodiscard]] int32_t PostThreadLogEvent(int64_t when, int32_t level, const char* text);

/// A transceiver thread of the application's pool. When it has results it asks the
/// application to drain it (one posted event serves every thread), and the drain first
/// announces changed activity bits of its handlers, then emits their results. Its name
/// and log target (the application) reach code on the internal thread through
/// `PostThreadLogEvent`. Lives on the GUI thread; a null application means the base's
/// own wake-up and no log target.
class OrvMessageTransceiverThread : public QMessageTransceiverThread {
  Q_OBJECT

 public:
  OrvMessageTransceiverThread(const char* name, OrvApplication* app, QObject* parent = nullptr);
  /// Stops the internal thread, then leaves the application's drain tables.
  ~OrvMessageTransceiverThread() override;

  [[nodiscard]] const String& GetName() const { return name_; }
  /// Wakes the owner although no result was queued (changed activity bits): the next
  /// drain checks the handlers' bits. Internal thread.
  void SignalOwner() {
    activityChanged_.store(true, std::memory_order_release);
    WakeOwner();
  }
  /// Leaves the drain tables first, so no later drain calls into a stopped thread.
  void Reset() override;
  /// While the application's drain is queued or running; always without an application.
  [[nodiscard]] bool IsOwnerTakingResults() const override;

 public Q_SLOTS:
  void HandleQueuedIncomingEvents() override;

 protected:
  void WakeOwner() override;
  void RunServer() override;
  void NoteHoldingResults(bool holding) override;

 private:
  /// Lets every handler announce changed activity bits.
  void RefreshActivityIndicators();

  String name_;
  OrvApplication* app_;
  std::atomic<bool> activityChanged_{false};  // set by SignalOwner, taken by the drain
};

/// The application's one pool of I/O threads, 16 connection handlers per thread; its
/// threads are named "Sonavo I/O thread". Owned by the application; GUI thread only.
class OrvMessageTransceiverThreadPool : public QMessageTransceiverThreadPool {
 public:
  static constexpr uint32_t kHandlersPerThread = 16;

  explicit OrvMessageTransceiverThreadPool(OrvApplication* app, uint32_t maxHandlersPerThread = kHandlersPerThread)
      : QMessageTransceiverThreadPool(maxHandlersPerThread), app_(app) {}

 protected:
  [[nodiscard]] QMessageTransceiverThread* CreateThread() override;

 private:
  OrvApplication* app_;
};

}  // namespace msgkit
