// ModalBoxWatcherTest.cpp — the GUI tests' watcher answers the boxes they expect and ends every other one.
#include "e2e/ModalBoxWatcher.h"

#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace msgkit_test {
namespace {

// Passed to done() by the fail-safe in RunModal; being negative, it cannot equal a standard
// button's value or QDialog's Rejected (0) and Accepted (1).
constexpr int kNobodyEnded = -7;
// Marks a row whose exact result is not compared; no dialog here is ended with it.
constexpr int kDismissed = -8;  // ended by the watcher: whatever the dialog makes of a reject

// Runs `dialog` modally; a fail-safe ends it if the watcher does not.
int RunModal(QDialog& dialog) {
  // With the dialog as context, Qt drops this timer once the dialog is destroyed, so the captured
  // reference is never used after a row has ended.
  QTimer::singleShot(std::chrono::seconds(30), &dialog, [&dialog] { dialog.done(kNobodyEnded); });
  return dialog.exec();
}

TEST(ModalBoxWatcherTest, AnswersExpectedBoxesAndEndsEveryOtherWithAReport) {
  ASSERT_NE(PinnedTestApplication(), nullptr);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
    bool testAnswers;  // the test itself clicks No soon after the box shows
    int result;
    std::vector<std::string> answered;
    std::string report;  // what the watcher reports; empty: nothing
  };
  const auto box = [](const char* text, QMessageBox::StandardButtons buttons) {
    return [=] {
      return std::unique_ptr<QDialog>(new QMessageBox(QMessageBox::Warning, "Simframe Warning", text, buttons));
    };
  };
  const Case cases[] = {
      {"expected text and button", box("There is currently a connected client.", QMessageBox::Yes | QMessageBox::Cancel),
       false, QMessageBox::Yes, {"There is currently a connected client."}, ""},
      {"expected text without the button", box("one connected client", QMessageBox::Ok), false, kDismissed, {},
       "unexpected modal box \"Simframe Warning\" left open: one connected client"},
      {"unexpected box", box("Save changes?", QMessageBox::Yes | QMessageBox::No), false, kDismissed, {},
       "unexpected modal box \"Simframe Warning\" left open: Save changes?"},
      {"unexpected dialog",
       [] {
         auto dialog = std::make_unique<QDialog>();
         dialog->setWindowTitle("Choose");
         return dialog;
       },
       false, QDialog::Rejected, {}, "unexpected modal box \"Choose\" left open: (a dialog)"},
      {"box the test answers itself", box("Save changes?", QMessageBox::Yes | QMessageBox::No), true, QMessageBox::No,
       {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit runs from the watcher's first look at the box, up to 50 ms after it shows. At 200
    // ms the rejection could come before the test's own click at 300 ms, so that row gets 5000.
    ModalBoxWatcher watcher(std::chrono::milliseconds(c.testAnswers ? 5000 : 200));
    std::vector<std::string> reports;
    // Replaces the default reporter, whose ADD_FAILURE would fail the rows that expect a report.
    watcher.SetReporter([&](const std::string& what) { reports.push_back(what); });
    // Matches by substring, so both "connected client" rows qualify; the one with only an Ok
    // button has no Yes to click and ends as unexpected.
    watcher.Answer("connected client", QMessageBox::Yes);
    std::unique_ptr<QDialog> dialog = c.make();
    if (c.testAnswers) {
      auto* asked = qobject_cast<QMessageBox*>(dialog.get());
      ASSERT_NE(asked, nullptr);
      // Fires inside the loop that exec() runs, after the watcher has had time to note the box as
      // unexpected.
      QTimer::singleShot(300, asked, [asked] { asked->button(QMessageBox::No)->click(); });
    }
    const int result = RunModal(*dialog);
    EXPECT_NE(result, kNobodyEnded);
    if (c.result != kDismissed) {
      EXPECT_EQ(result, c.result);
    }
    EXPECT_EQ(watcher.Answered(), c.answered);
    if (c.report.empty()) {
      // The streamed front() is evaluated only on failure, when the vector is not empty.
      EXPECT_TRUE(reports.empty()) << reports.front();
    } else {
      // Must stop the test on a mismatch, since the next line indexes the first report.
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0], c.report);
    }
  }
}

}  // namespace
}  // namespace msgkit_test
