// LogWindowCuedTest.cpp — the log window on the real cue server: comments that come back as rows, typing redirected to the comment field, clearing and trimming recorded by the log file.
#include "windows/admin/LogWindow.h"

#include "cued/CueServerProcessSupport.h"
#include "db/OrvLogEntry.h"
#include "msgkit/util/Log.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/OrvLineEdit.h"
#include "windows/ServerListener.h"
#include "windows/admin/LogEntryTableWidget.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

// Reads the file from its start on each call, so a test can look at it while the window still has
// it open. Line ends are removed, and a file that cannot be opened gives an empty list.
std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LogWindowCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    // Set before the window is made, so that the log files it writes go to the temporary folder.
    ASSERT_EQ(home_.Create("sonavo-logcued", "HOME"), 0);
    StartAll();
    window_ = std::make_unique<LogWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(mixerListener_.Port(), cuePort_);
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->show();
    window_->ConnectTo("127.0.0.1");
    ASSERT_TRUE(mixerListener_.Accept());
    // The waits follow the connection step by step, since later checks lean on each: the client
    // host text is compared with the Source column, the answered access check decides whether the
    // comment field and Clear Log are enabled, and the table takes entries once logging is
    // available. The server's output is printed when one of the first three fails.
    ASSERT_TRUE(WaitForGui([&] { return window_->IsAutomationConnected(); })) << cued_->Output();
    ASSERT_TRUE(WaitForGui([&] { return window_->GetClientHostText().Length() > 0; })) << cued_->Output();
    ASSERT_TRUE(WaitForGui([&] { return window_->IsAccessPingAnswered(); })) << cued_->Output();
    ASSERT_TRUE(WaitForGui([&] { return Table()->IsLoggingAvailable(); }));
  }
  void TearDown() override {
    // The window goes first, while the server it is connected to is still running.
    window_.reset();
    CueServerProcessFixture::TearDown();
  }
  LogEntryTableWidget* Table() const { return window_->GetLogTable(); }
  QString Cell(int32_t row, int32_t column) const {
    QString text;
    const int32_t id = Table()->GetRowID(row);
    Table()->GetCellText(text, column, id, Table()->FindRowItem(id));
    return text;
  }
  /// The row whose description is `text`; -1 when none is.
  int32_t RowOf(const QString& text) const {
    // Goes through the rows as displayed and returns the first whose description is exactly
    // `text`, so it can be polled while rows still arrive.
    for (int32_t row = 0; row < Table()->GetNumRows(); ++row) {
      if (Cell(row, LogEntryTableWidget::kColumnDescription) == text) return row;
    }
    return -1;
  }
  void Comment(const QString& text) {
    // Emitting returnPressed directly sends the comment without needing keyboard focus or an
    // active window.
    window_->GetCommentField()->setText(text);
    Q_EMIT window_->GetCommentField()->returnPressed();
  }

  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixerListener_;  // a stand-in mixer: the log is the cue server's
  // Declared before window_, which is given its address, so the window is destroyed before the
  // pool.
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<LogWindow> window_;
};

TEST_F(LogWindowCuedTest, ACommentComesBackAsARowFromThisMachineAtItsLevel) {
  // The prefix "/w" picks the level Warn and is removed together with the blanks after it, so the
  // description that comes back is "Comment: hi there".
  Comment("/w  hi there");
  ASSERT_TRUE(WaitForGui([&] { return RowOf("Comment: hi there") >= 0; })) << cued_->Output();
  const int32_t row = RowOf("Comment: hi there");
  EXPECT_EQ(Cell(row, LogEntryTableWidget::kColumnLevel), QString("Warn"));
  EXPECT_EQ(Cell(row, LogEntryTableWidget::kColumnSource), QString::fromUtf8(window_->GetClientHostText().Cstr()));
  EXPECT_EQ(Cell(row, LogEntryTableWidget::kColumnIndex), QString::number(row + 1));
  EXPECT_TRUE(window_->GetCommentField()->isEnabled());
  EXPECT_TRUE(window_->GetClearLogAction()->isEnabled());
  // Only the first 21 characters are compared, 11 for "Sonavo_Log_", 9 for the address and 1 for
  // the underscore; the rest of the name depends on the time.
  EXPECT_EQ(window_->MakeDefaultLogFileName().left(21), QString("Sonavo_Log_127.0.0.1_"));
}

TEST_F(LogWindowCuedTest, TypingOutsideALineEditGoesToTheCommentFieldUnlessAnEditableCommentCellIsCurrent) {
  // Two comments ensure at least two rows, which the Down key at the end needs in order to move
  // from row 0 to row 1.
  Comment("first");
  Comment("second");
  ASSERT_TRUE(WaitForGui([&] { return RowOf("Comment: second") >= 0; })) << cued_->Output();
  window_->activateWindow();
  // Keyboard focus depends on an active window, so without one the focus checks below could not
  // succeed.
  if (!QTest::qWaitForWindowActive(window_.get())) GTEST_SKIP() << "the platform does not activate windows";
  LogEntryTableWidget* table = Table();
  OrvLineEdit* field = window_->GetCommentField();
  struct Row {
    const char* name;
    int32_t column;
    Qt::Key key;
    const char* field;  // null: the table edits the cell
  };
  const Row rows[] = {
      {"a letter on the Time column moves over and is inserted", LogEntryTableWidget::kColumnTime, Qt::Key_A, "a"},
      {"Backspace only moves over", LogEntryTableWidget::kColumnTime, Qt::Key_Backspace, ""},
      {"Backspace on the Level column", LogEntryTableWidget::kColumnLevel, Qt::Key_Backspace, ""},
      {"Delete only moves over", LogEntryTableWidget::kColumnLevel, Qt::Key_Delete, ""},
      {"a letter on a Comment cell starts its editing", LogEntryTableWidget::kColumnComment, Qt::Key_B, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Emptied for each row, so that the text checked afterwards comes from this key alone.
    field->clear();
    table->setCurrentIndex(table->GetModel()->index(0, row.column));
    table->setFocus();
    ASSERT_TRUE(WaitForGui([&] { return table->hasFocus(); }));
    if (row.key == Qt::Key_Delete) {
      // The keyboard sends Delete with the text DEL; QTest would send it without text.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
      (void)QApplication::sendEvent(QApplication::focusWidget(), &press);
    } else {
      // Sent to whichever widget has the focus, as the keyboard would do, so the redirection is
      // exercised from the table.
      QTest::keyClick(QApplication::focusWidget(), row.key);
    }
    if (row.field != nullptr) {
      EXPECT_TRUE(field->hasFocus());
      EXPECT_EQ(field->text(), QString(row.field));
    } else {
      EXPECT_NE(table->GetDelegate()->GetEditor(), nullptr);
      EXPECT_TRUE(field->text().isEmpty());
      // Closes the editor the letter opened; left open, it would hold the focus that the
      // navigation check needs the table to have.
      table->TerminateCurrentCellEdit(false);
    }
  }
  // Navigation keys keep their meaning in the table.
  table->setCurrentIndex(table->GetModel()->index(0, LogEntryTableWidget::kColumnTime));
  table->setFocus();
  ASSERT_TRUE(WaitForGui([&] { return table->hasFocus(); }));
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_TRUE(table->hasFocus());
  EXPECT_EQ(table->currentIndex().row(), 1);
}

TEST_F(LogWindowCuedTest, TheLogFileRecordsEveryEntryOnceWhenTheServerTrimsAndWhenTheLogIsCleared) {
  window_->SetLoggingToFile(true);
  ASSERT_FALSE(window_->GetLogFileName().isEmpty());
  // Taken while the file is in use, because the path is needed again after logging to it has been
  // turned off.
  const std::string path = window_->GetLogFilePath().toStdString();
  // Past the server's trimming point: it drops its oldest entries in one go.
  constexpr int32_t kComments = 1060;
  for (int32_t i = 0; i < kComments; ++i) (void)WriteLogLine(kLogInfo, "Comment: c%i\n", int(i));
  // Waiting for the last comment first shows that all of them have arrived. Only then does the
  // absence of c0 mean that it was trimmed, and not that it has yet to come.
  ASSERT_TRUE(WaitForGui([&] { return RowOf(QString("Comment: c%1").arg(kComments - 1)) >= 0; }, 60000))
      << cued_->Output();
  ASSERT_TRUE(WaitForGui([&] { return RowOf("Comment: c0") < 0; }, 60000));
  EXPECT_LE(Table()->GetNumRows(), 1050);
  // Entries that have left the server are in the file, once each, oldest first.
  std::vector<std::string> lines = FileLines(path);
  std::vector<int> numbers;
  for (const std::string& line : lines) {
    const size_t at = line.find("[Comment: c");
    // 11 is the length of "[Comment: c", and stoi stops at the closing bracket, so "[Comment:
    // c42]" gives 42. Lines without that text, such as the session markers, are passed over.
    if (at != std::string::npos) numbers.push_back(std::stoi(line.substr(at + 11)));
  }
  ASSERT_FALSE(numbers.empty()) << lines.size() << " lines, first: " << (lines.empty() ? "" : lines[0]) << " rows "
                                << Table()->GetNumRows() << " first " << Cell(0, 4).toStdString();
  // The number at place i being i itself rules out a gap, a repeat and a wrong order in one
  // comparison.
  for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], int(i));
  // If c0 to c59 are in the file, size() is 60 and c60 must still be a row: nothing is lost
  // between the file and the table.
  EXPECT_GE(RowOf(QString("Comment: c%1").arg(numbers.size())), 0);  // the next one is still shown

  window_->ClearLog();
  // The clearing is done by the server, so the test waits until the rows have gone. Turning the
  // file off sooner could end the session before they are written as leaving entries.
  ASSERT_TRUE(WaitForGui([&] { return RowOf(QString("Comment: c%1").arg(kComments - 1)) < 0; })) << cued_->Output();
  window_->SetLoggingToFile(false);
  lines = FileLines(path);
  numbers.clear();
  for (const std::string& line : lines) {
    const size_t at = line.find("[Comment: c");
    if (at != std::string::npos) numbers.push_back(std::stoi(line.substr(at + 11)));
  }
  // Every comment exactly once, in order: the trimmed ones, then the cleared ones.
  ASSERT_EQ(numbers.size(), size_t(kComments));
  for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], int(i));
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(lines.front().rfind("---------- BEGIN LOGGING SESSION @ ", 0), 0u);
  EXPECT_EQ(lines.back().rfind("---------- END LOGGING SESSION @ ", 0), 0u);
}

TEST_F(LogWindowCuedTest, TurningTheFileOffOrClosingTheWindowWritesEveryShownEntryOnceThenTheEnd) {
  // The order matters: closing destroys window_, which the other case still needs. TearDown's
  // reset then finds an empty pointer and does nothing.
  for (const bool closeWindow : {false, true}) {
    SCOPED_TRACE(closeWindow ? "window closed" : "file turned off");
    // A file of its own for each case (the name carries the second).
    window_->SetWallClock([closeWindow] { return closeWindow ? 1715089509000000ull : 1715089510000000ull; });
    window_->SetLoggingToFile(true);
    // Fetched before the window can be gone, as the file is read after it was closed.
    const std::string path = window_->GetLogFilePath().toStdString();
    const QString text = closeWindow ? QString("closing") : QString("turning off");
    Comment(text);
    ASSERT_TRUE(WaitForGui([&] { return RowOf("Comment: " + text) >= 0; })) << cued_->Output();
    if (closeWindow) {
      window_.reset();  // disconnects (every row handed over), then closes the file
    } else {
      window_->SetLoggingToFile(false);
    }
    const std::vector<std::string> lines = FileLines(path);
    ASSERT_FALSE(lines.empty());
    // The brackets make the whole description match, and the count of 1 catches both an entry left
    // out and one written twice.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                              return line.find("[Comment: " + text.toStdString() + "]") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(lines.back().rfind("---------- END LOGGING SESSION @ ", 0), 0u);
    // Handing over the rows and closing the file both happen while the window goes, yet the end
    // marker may appear only once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("---------- END", 0) == 0; }),
              1);
  }
}

}  // namespace
}  // namespace msgkit
