// TestWindows.h — a window class and factory for tests of the window base and the layout launch.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvWindow.h"
#include "qtsupport/WindowLaunch.h"
#include "qtsupport/WindowTypes.h"

#include <QApplication>
#include <QPointer>

#include <vector>

namespace msgkit_test {

/// A window of any type that remembers the state it was restored from.
class RecordingWindow : public msgkit::OrvWindow {
 public:
  explicit RecordingWindow(uint32_t type, QSize defaultSize = QSize(0, 0)) : type_(type), defaultSize_(defaultSize) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return type_; }
  void GetDefaultSize(QSize& out) const override { out = defaultSize_; }
  [[nodiscard]] int32_t RestoreState(const msgkit::Message& state, uint32_t& mode) override {
    restored = state;
    return OrvWindow::RestoreState(state, mode);
  }
  msgkit::Message restored;

 private:
  uint32_t type_;
  QSize defaultSize_;
};

/// Every window the factory below made, in order (null once deleted).
inline std::vector<QPointer<RecordingWindow>>& MadeWindows() {
  static std::vector<QPointer<RecordingWindow>> windows;
  return windows;
}

inline msgkit::OrvWindow* RecordingFactory(const msgkit::Queue<msgkit::String>&, uint32_t type, uint32_t mask) {
  if (!msgkit::IsWindowTypeAllowed(mask, type)) return nullptr;
  auto* window = new RecordingWindow(type);  // deleted by the test (DeleteMadeWindows)
  MadeWindows().emplace_back(window);
  return window;
}

inline void DeleteMadeWindows() {
  for (QPointer<RecordingWindow>& window : MadeWindows()) delete window.data();
  MadeWindows().clear();
}

}  // namespace msgkit_test
