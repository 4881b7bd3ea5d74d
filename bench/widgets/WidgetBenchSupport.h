// WidgetBenchSupport.h — what the widget benchmarks share: one offscreen application and a transmitter that only counts.
#pragma once

#include "automation/INetworkTransmitter.h"
#include "msgkit/message/Message.h"

#include <QApplication>

#include <cstdint>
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

/// Takes each message as a connection's queue would and lets it go once written: it keeps
/// only the count and the last one, so messages return to their pool as they do behind a
/// real connection. With `countBytes` it also adds up their flattened sizes.
class MemoryTransmitter : public INetworkTransmitter {
 public:
  uint64_t sent = 0;
  uint64_t bytes = 0;
  bool countBytes = false;
  MessageRef last;
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t) override {
    ++sent;
    if (countBytes) bytes += message->FlattenedSize();
    last = message;
    return 0;
  }
  [[nodiscard]] bool IsReadyForOutput(int32_t) override { return true; }
};

}  // namespace msgkit::widgetbench
