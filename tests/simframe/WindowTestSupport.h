// WindowTestSupport.h — helpers of the server window tests: the application, waiting on events, answering message boxes.
#pragma once

#include "qtsupport/QtTestApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <climits>
#include <memory>
#include <string>
#include <unistd.h>

namespace simframe_window_test {

/// What a message box showed, once it was answered.
struct BoxSeen {
  bool seen = false;
  QString title;
  QString text;
};

/// Answers every message box that opens with `button` while alive, keeping the last one seen.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(QMessageBox::StandardButton button) : button_(button) {
    QObject::connect(&timer_, &QTimer::timeout, [this]() {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box->button(button_) == nullptr) return;
      seen_.seen = true;
      seen_.title = box->windowTitle();
      seen_.text = box->text();
      ++count_;
      box->button(button_)->click();
    });
    timer_.start(10);
  }
  [[nodiscard]] const BoxSeen& Last() const { return seen_; }
  [[nodiscard]] int Count() const { return count_; }
  void Forget() { seen_ = BoxSeen(); count_ = 0; }

 private:
  QMessageBox::StandardButton button_;
  QTimer timer_;
  BoxSeen seen_;
  int count_ = 0;
};

inline std::string TestsFolder() {
  char self[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  const std::string path(self, length > 0 ? size_t(length) : 0);
  return path.substr(0, path.rfind('/'));
}

/// <build>/bin/simframe, beside the tests folder.
inline std::string SimframeProgram() {
  const std::string tests = TestsFolder();
  return tests.substr(0, tests.rfind('/')) + "/bin/simframe";
}

}  // namespace simframe_window_test
