// OrvApplication.h — Sonavo's application object: owns its arguments and quits when the last task completes.
#pragma once

// moc cannot parse the C++20 headers these pull in, and needs none of them.
#ifndef Q_MOC_RUN
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#endif

#include <QApplication>
#include <QByteArrayList>

#include <cstdint>
#include <memory>

namespace msgkit {

/// The argument storage QApplication points into; made before the application object,
/// which then owns it.
struct OrvApplicationArguments {
  explicit OrvApplicationArguments(const Queue<String>& args);
  QByteArrayList storage;
  QList<char*> vector;
  int count = 0;
};

/// The application object of a Sonavo process. It counts open tasks (each window, each
/// child process until it has taken its start-up message, plus one for the creator) and
/// emits AllDone() once, when the count falls to 0; AllDone() is connected to quit().
/// Made by CreateOrvApplication when the first window or child is about to be made;
/// GUI thread only.
class OrvApplication : public QApplication {
  Q_OBJECT
 public:
  /// Takes ownership of `arguments` (made by CreateOrvApplication).
  explicit OrvApplication(OrvApplicationArguments* arguments);
  ~OrvApplication() override;

  [[nodiscard]] const Queue<String>& Arguments() const { return arguments_; }
  [[nodiscard]] int32_t TaskCount() const { return taskCount_; }
  /// Makes sure AllDone() quits the event loop, connected exactly once.
  void QuitWhenAllDone();

 public Q_SLOTS:
  void TaskStarted();
  /// Nothing once AllDone() has been emitted.
  void TaskCompleted();

 Q_SIGNALS:
  void AllDone();

 private:
  std::unique_ptr<OrvApplicationArguments> storage_;
  Queue<String> arguments_;
  QMetaObject::Connection quitConnection_;
  int32_t taskCount_ = 0;
  bool allDone_ = false;
};

/// The running OrvApplication, or null when none (or another application object) exists.
[[nodiscard]] OrvApplication* GetOrvApplication();

/// Makes the application object from the argument list (call only while none exists):
/// applies the font size and counts one task, which the creator completes once start-up
/// is over. Null when one already exists.
[[nodiscard]] OrvApplication* CreateOrvApplication(const Queue<String>& args);

}  // namespace msgkit
