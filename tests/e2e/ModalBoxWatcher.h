// ModalBoxWatcher.h — answers the modal boxes a GUI test expects and dismisses, as a failure, any other left open.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QAbstractButton>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace msgkit_test {

/// While it lives, looks at the application's modal widget every 50 ms (modal loops run
/// timers too). A message box whose text holds an expected text gets the expected
/// answer; any other modal dialog is given `limit` for the test to answer, then it is
/// reported (a test failure by default) with its title and text and rejected, so a box
/// nobody answers never holds a test. GUI thread only.
class ModalBoxWatcher {
 public:
  using Reporter = std::function<void(const std::string& what)>;

  explicit ModalBoxWatcher(std::chrono::milliseconds limit = std::chrono::seconds(20))
      : limit_(limit), report_([](const std::string& what) { ADD_FAILURE() << what; }) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start(50);
  }
  ModalBoxWatcher(const ModalBoxWatcher&) = delete;
  ModalBoxWatcher& operator=(const ModalBoxWatcher&) = delete;

  /// Answers with `button` each message box whose text holds `text` from now on.
  void Answer(const QString& text, QMessageBox::StandardButton button) { expected_.emplace_back(text, button); }
  void SetReporter(Reporter report) { report_ = std::move(report); }
  /// Texts of the expected boxes answered, in order.
  [[nodiscard]] const std::vector<std::string>& Answered() const { return answered_; }

 private:
  void Look() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      unexpected_.clear();
      return;
    }
    auto* box = qobject_cast<QMessageBox*>(dialog);
    for (const auto& [text, button] : expected_) {
      if (box == nullptr || !box->text().contains(text) || box->button(button) == nullptr) continue;
      answered_.push_back(box->text().toStdString());
      box->button(button)->click();
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (unexpected_ != dialog) {
      unexpected_ = dialog;
      since_ = now;  // the test itself may still answer it
      return;
    }
    if (now - since_ < limit_) return;
    unexpected_.clear();
    report_("unexpected modal box \"" + dialog->windowTitle().toStdString() + "\" left open: " +
            (box != nullptr ? box->text().toStdString() : std::string("(a dialog)")));
    dialog->reject();
  }

  std::chrono::milliseconds limit_;
  Reporter report_;
  QTimer timer_;
  std::vector<std::pair<QString, QMessageBox::StandardButton>> expected_;
  std::vector<std::string> answered_;
  QPointer<QDialog> unexpected_;
  std::chrono::steady_clock::time_point since_;
};

}  // namespace msgkit_test
