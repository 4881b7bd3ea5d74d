// ChildWindowLauncher.h — starts one window child process and feeds it its start-up message.
#pragma once

// moc cannot parse the C++20 headers these pull in, and needs none of them.
#ifndef Q_MOC_RUN
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "platform/UniqueDescriptor.h"
#endif

#include <QObject>

#include <cstdint>

class QSocketNotifier;

namespace msgkit {

/// Runs argv[0] of an argument list with argv[1..] + "stdin", detached (its own session,
/// never killed by us), and writes the start-up message to its standard input without
/// blocking the GUI thread. The application counts it as a task from Start until the
/// whole message is written and the channel closed (or the start or the write failed,
/// logged), so the parent never quits while a child still waits for its bytes.
/// Parented to the application; deletes itself when done. GUI thread only.
class ChildWindowLauncher : public QObject {
  Q_OBJECT
 public:
  explicit ChildWindowLauncher(QObject* parent);
  ~ChildWindowLauncher() override;

  /// Counts a task and starts the child. -1 when the child cannot be started (logged;
  /// the task is completed again at once).
  [[nodiscard]] int32_t Start(const Queue<String>& args, const ByteBufferRef& startupBytes);

 private:
  void WriteMore();
  void Finish();

  platform::UniqueDescriptor channel_;
  QSocketNotifier* notifier_ = nullptr;
  ByteBufferRef bytes_;
  uint32_t written_ = 0;
  bool taskOpen_ = false;
};

/// Reaps the children handed to `platform::ChildProcess::ReleaseToReaper` from a timer on
/// the application object (every 2 s while any is left), so a GUI that outlives a window
/// or daemon it started leaves no zombie. GUI thread.
void ReapReleasedChildrenOnTimer();

}  // namespace msgkit
