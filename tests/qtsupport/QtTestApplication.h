// QtTestApplication.h — the one application object of a GUI test program, made on first use.
#pragma once

#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvApplication.h"

namespace msgkit_test {

/// The program's OrvApplication (off-screen under ctest), made by CreateOrvApplication the
/// first time a test asks; it lives until the process ends.
inline msgkit::OrvApplication* TestApplication() {
  static msgkit::OrvApplication* const app = [] {
    msgkit::Queue<msgkit::String> args;
    (void)args.AppendItem(msgkit::String("qtsupport_tests"));
    return msgkit::CreateOrvApplication(args);
  }();
  return app;
}

}  // namespace msgkit_test

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <functional>

namespace msgkit_test {

/// Runs the event loop until `condition` holds; false after a generous 30 s.
inline bool WaitUntilTrue(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  QTimer tick;  // wakes the blocking wait now and then, so the deadline is seen
  tick.start(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace msgkit_test
