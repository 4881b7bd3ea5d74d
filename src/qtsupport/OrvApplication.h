// OrvApplication.h — Sonavo's application object: tasks, I/O-thread drains, input filtering, style and fonts.
#pragma once

// moc cannot parse the C++20 headers these pull in, and needs none of them.
#ifndef Q_MOC_RUN
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "util/IControlChangeModifiersProvider.h"
#endif

#include <QApplication>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class QKeyEvent;
class QMenu;
class QStyle;
class QTranslator;
class QWidget;

namespace msgkit {

class OrvDragDropClipboard;
class OrvMessageTransceiverThread;
class OrvMessageTransceiverThreadPool;

/// Event type of the one queued request to drain the I/O threads.
constexpr int kThreadDrainEventType = 13345;

/// The argument storage QApplication points into; made before the application object,
/// which then owns it.
struct OrvApplicationArguments {
  explicit OrvApplicationArguments(const Queue<String>& args);
  QByteArrayList storage;
  QList<char*> vector;
  int count = 0;
};

/// Posts `event` to `receiver` from any thread (the application's filter sees it first).
/// Qt's queue lock orders the event's making before its reading but is invisible to
/// ThreadSanitizer; this states the same order where it can see it.
void PostEventFromAnyThread(QObject* receiver, QEvent* event);

/// The process-wide tool-tip switch (true at start); the preferences change it.
[[nodiscard]] bool AreToolTipsEnabled();
void SetToolTipsEnabled(bool enabled);

/// The pixel size of the "fontsize=" options (the last one; atoi, so a non-number gives
/// 0), else 11. Below 1 the font is left alone.
[[nodiscard]] int FontSizeOption(const Queue<String>& args);
/// The style keys whose lower-cased name contains `requested` (lower-cased), in order.
[[nodiscard]] QStringList StyleKeysMatching(const QString& requested, const QStringList& keys);
/// What "style=<requested>" prints when no key can be made: the request and every key.
[[nodiscard]] QString UnrecognizedStyleText(const QString& requested, const QStringList& keys);

/// Asked for each top-level widget, in order, when the application is asked to close;
/// true when that widget is a standard window and it has queued its QuitAll.
using CloseRequestHook = bool (*)(QWidget* topLevel);
void SetCloseRequestHook(CloseRequestHook hook);

/// The application object of a Sonavo process. It counts open tasks (each window, each
/// child process until it has taken its start-up message, plus one for the creator) and
/// emits AllDone() once, when the count falls to 0; AllDone() is connected to quit().
/// It owns the pool of I/O threads and hands their results to the GUI thread in batches:
/// one queued event (13345) for any number of threads. As the event filter of every
/// object it remembers the modifiers of the last input event (it is the control-change
/// modifiers provider), and filters tool tips, popup-menu keys, Delete and the wheel.
/// It installs the program's style (SV4Style unless "style=" chose another), font and
/// drag-and-drop clipboard.
/// Made by CreateOrvApplication when the first window or child is about to be made; GUI
/// thread only, except ScheduleThreadDrain and RemoveThreadFromDrainTables.
class OrvApplication : public QApplication, public IControlChangeModifiersProvider {
  Q_OBJECT
 public:
  /// Takes ownership of `arguments` (made by CreateOrvApplication).
  explicit OrvApplication(OrvApplicationArguments* arguments);
  ~OrvApplication() override;

  [[nodiscard]] const Queue<String>& Arguments() const { return arguments_; }
  [[nodiscard]] int32_t TaskCount() const { return taskCount_; }
  /// Makes sure AllDone() quits the event loop, connected exactly once.
  void QuitWhenAllDone();

  /// The pool the windows' connection handlers take their threads from.
  [[nodiscard]] OrvMessageTransceiverThreadPool& GetThreadPool() { return *pool_; }

  /// Puts `thread` in the pending table and, when the table was empty and no drain is
  /// running, posts the one drain event. Any thread.
  void ScheduleThreadDrain(OrvMessageTransceiverThread* thread);
  /// Takes `thread` out of both tables, so no later drain calls it. 0, or -1 when it was
  /// not pending. Any thread.
  int32_t RemoveThreadFromDrainTables(OrvMessageTransceiverThread* thread);
  /// Marks `thread` as in the middle of a burst of results (true), or not (false, once
  /// it has handed the whole burst over). Any thread.
  void SetThreadHoldingResults(OrvMessageTransceiverThread* thread, bool holding);
  /// Lets drains look at `thread`'s own sockets: input it has not read yet means it is
  /// about to start a burst, which a drain with nothing pending waits for as for a burst
  /// under way. Until `UnwatchThreadInput`; GUI thread.
  void WatchThreadInput(OrvMessageTransceiverThread* thread);
  void UnwatchThreadInput(OrvMessageTransceiverThread* thread);
  /// True while a drain event is queued or a drain runs: results handed over now are
  /// taken without a new event. Any thread.
  [[nodiscard]] bool IsDrainScheduled() const { return drainScheduled_.load(std::memory_order_relaxed); }
  /// Drains now (what the drain event does): passes over the pending threads until none
  /// is left, for at most the drain time limit, then leaves the rest to a new event.
  /// When none is pending but some thread is in a burst, or has input it has not read
  /// yet, it waits for its hand-over (at most the hold wait, never past the time limit):
  /// several threads' shares of one burst then take one event, however late the kernel
  /// wakes a thread. A drain inside a drain only flags more work.
  /// Settings keys held (HoldRegistryKey) while it runs are written when it ends.
  void DrainThreads();
  /// True while DrainThreads hands results to their handlers' slots. GUI thread.
  [[nodiscard]] bool IsDrainingThreads() const { return drainDepth_ > 0; }
  /// How long one drain event keeps serving threads that post while it runs.
  static constexpr uint64_t kDefaultMaxDrainMicros = 5000;
  void SetMaxDrainMicros(uint64_t micros) { maxDrainMicros_ = micros; }
  [[nodiscard]] uint64_t GetMaxDrainMicros() const { return maxDrainMicros_; }
  /// How long a drain with nothing pending waits for threads in a burst. Such a thread
  /// hands over at least every 64 Messages while a drain runs, so the wait normally ends
  /// long before this.
  static constexpr uint64_t kDefaultMaxHoldWaitMicros = 1000;
  void SetMaxHoldWaitMicros(uint64_t micros) { maxHoldWaitMicros_ = micros; }
  [[nodiscard]] uint64_t GetMaxHoldWaitMicros() const { return maxHoldWaitMicros_; }
  /// Drain events handled (nested ones included), for measurements.
  [[nodiscard]] uint64_t CountDrainEvents() const { return drainEvents_; }
  /// Drain waits that ended at the hold wait or the time limit with a thread still in a
  /// burst or holding unread input, for measurements: each can leave the rest of that
  /// burst to another drain event.
  [[nodiscard]] uint64_t CountDrainWaitsCutShort() const { return drainWaitsCutShort_; }
  /// True while a drain waits for I/O threads to hand over, for tests. Any thread.
  [[nodiscard]] bool IsDrainWaitingForThreads() const { return drainWaitingSeen_.load(std::memory_order_relaxed); }

  /// The kModifier bits of the last input event (Shift, Ctrl, middle button, Alt).
  [[nodiscard]] uint32_t GetControlChangeModifiers() const override;

  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 public Q_SLOTS:
  void TaskStarted();
  /// Nothing once AllDone() has been emitted.
  void TaskCompleted();

 Q_SIGNALS:
  void AllDone();
  /// A log line posted by an I/O thread (its text begins with the thread's name).
  void ThreadLogLineReceived(qint64 when, int level, const QString& text);

 private:
  void ApplyOptions();
  /// Posts the drain event; false when it could not be made (logged).
  bool PostDrainEvent();
  /// Waits while no thread is pending and some thread is in a burst or has unread input,
  /// within the limits counted from `startMicros`. Under both mutexes (pendingMutex_
  /// held by `lock`, let go while the threads' sockets are looked at).
  void WaitForHoldingThreads(std::unique_lock<std::mutex>& lock, uint64_t startMicros);
  /// Some watched thread has socket events it has not served. Under drainMutex_.
  [[nodiscard]] bool AnyThreadHasUnreadInput() const;
  /// Mirrors the tables' state into drainScheduled_. Under pendingMutex_.
  void UpdateDrainScheduled() {
    drainScheduled_.store(drainRunning_ || !pendingThreads_.IsEmpty(), std::memory_order_relaxed);
  }
  /// Handles a key press to a popup menu; true when consumed.
  bool FilterMenuKey(QMenu* menu, QKeyEvent* key);

  std::unique_ptr<OrvApplicationArguments> storage_;
  Queue<String> arguments_;
  QMetaObject::Connection quitConnection_;
  int32_t taskCount_ = 0;
  bool allDone_ = false;

  // Lock order: drain, then pending. The drain mutex is recursive: a slot run by a drain
  // may shut a thread down, which leaves the tables on this same thread.
  std::recursive_mutex drainMutex_;
  std::mutex pendingMutex_;
  Hashtable<OrvMessageTransceiverThread*, bool> pendingThreads_;
  Hashtable<OrvMessageTransceiverThread*, bool> drainedThreads_;
  Hashtable<OrvMessageTransceiverThread*, bool> holdingThreads_;  // guarded by pendingMutex_
  Hashtable<OrvMessageTransceiverThread*, bool> watchedThreads_;  // guarded by drainMutex_
  uint64_t drainTableChanges_ = 0;  // guarded by pendingMutex_: what a waiting drain wakes for
  std::condition_variable holdingChanged_;  // a waiting drain's wake-up, with pendingMutex_
  bool drainWaiting_ = false;               // guarded by pendingMutex_
  std::atomic<bool> drainWaitingSeen_{false};  // drainWaiting_ for other threads
  uint32_t drainDepth_ = 0;
  bool moreWork_ = false;
  bool drainRunning_ = false;  // guarded by pendingMutex_
  // A drain event is posted and not yet handled. Guarded by pendingMutex_. Not the same as a
  // non-empty pending table: a thread that leaves it takes its entry, not the queued event.
  bool drainEventQueued_ = false;
  std::atomic<bool> drainScheduled_{false};  // written under pendingMutex_
  uint64_t maxDrainMicros_ = kDefaultMaxDrainMicros;
  uint64_t maxHoldWaitMicros_ = kDefaultMaxHoldWaitMicros;
  uint64_t drainEvents_ = 0;
  uint64_t drainWaitsCutShort_ = 0;
  std::unique_ptr<OrvMessageTransceiverThreadPool> pool_;
  std::unique_ptr<OrvDragDropClipboard> clipboard_;  // installed for the value widgets

  Qt::KeyboardModifiers modifiers_;
  Qt::MouseButtons buttons_;
  QTranslator* qtTranslator_ = nullptr;
  QTranslator* svTranslator_ = nullptr;
};

/// The running OrvApplication, or null when none (or another application object) exists.
[[nodiscard]] OrvApplication* GetOrvApplication();

/// Makes the application object from the argument list (call only while none exists):
/// applies the options ("style=", "fontsize=") and counts one task, which the creator
/// completes once start-up is over. Null when one already exists.
[[nodiscard]] OrvApplication* CreateOrvApplication(const Queue<String>& args);

}  // namespace msgkit
