// WidgetBenchSupport.h — what the widget benchmarks share: one offscreen application and a transmitter that only counts.
#pragma once

#include "CountingTransmitter.h"

#include <QApplication>

#include <cstdlib>

namespace msgkit::widgetbench {

/// The process's application, made offscreen (unless the platform is set) on first use.
inline QApplication* App() {
  static int argc = 1;
  static char name[] = "widget-bench";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

using MemoryTransmitter = msgkit_bench::CountingTransmitter;

}  // namespace msgkit::widgetbench
