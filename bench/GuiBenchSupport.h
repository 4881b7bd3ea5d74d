// GuiBenchSupport.h — the offscreen application of a GUI benchmark program and an event loop run until a condition holds.
#pragma once

#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvApplication.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cstdlib>
#include <functional>

namespace bench_gui {

/// The program's one application, on the offscreen platform unless the environment names
/// another, made at the first call.
inline msgkit::OrvApplication* OffscreenApplication(const char* programName) {
  static msgkit::OrvApplication* const app = [programName] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    msgkit::Queue<msgkit::String> args;
    (void)args.AppendItem(msgkit::String(programName));
    return msgkit::CreateOrvApplication(args);
  }();
  return app;
}

/// Runs the event loop, waiting for work as a program's would, until `done` holds (checked
/// every 100 ms).
inline void RunEventLoopUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  check.start(100);
  loop.exec();
}

}  // namespace bench_gui
