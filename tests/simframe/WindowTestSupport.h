// WindowTestSupport.h — helpers of the server window tests: the application, waiting on events, answering message boxes.
#pragma once

#include "qtsupport/QtTestApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QList>
#include <QString>
#include <QStringList>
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

/// Answers every message box that opens with `button` while alive, keeping the last one seen;
/// or, made with button texts, answers the boxes one after the other with the next text.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(QMessageBox::StandardButton button) : button_(button) {
    QObject::connect(&timer_, &QTimer::timeout, [this]() { Answer(); });
    timer_.start(10);
  }
  explicit BoxAnswerer(const QStringList& buttonTexts) : texts_(buttonTexts) {
    QObject::connect(&timer_, &QTimer::timeout, [this]() { Answer(); });
    timer_.start(10);
  }
  /// Title and text of every box answered, in order.
  [[nodiscard]] const QList<BoxSeen>& All() const { return all_; }
  [[nodiscard]] const BoxSeen& Last() const { return seen_; }
  [[nodiscard]] int Count() const { return count_; }
  void Forget() { seen_ = BoxSeen(); all_.clear(); count_ = 0; }

 private:
  QAbstractButton* ButtonOf(QMessageBox* box) const {
    if (texts_.isEmpty()) return box->button(button_);
    if (count_ >= texts_.size()) return nullptr;
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == texts_[count_]) return button;
    }
    return nullptr;
  }
  void Answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QAbstractButton* button = box != nullptr ? ButtonOf(box) : nullptr;
    if (button == nullptr) return;
    seen_.seen = true;
    seen_.title = box->windowTitle();
    seen_.text = box->text();
    all_.append(seen_);
    ++count_;
    button->click();
  }

  QMessageBox::StandardButton button_ = QMessageBox::NoButton;
  QStringList texts_;
  QList<BoxSeen> all_;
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
