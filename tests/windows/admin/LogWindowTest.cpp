// LogWindowTest.cpp — the log window without a server: comment levels and prefixes, the level box, the saved log text, the running log file and the saved window state.
#include "windows/admin/LogWindow.h"

#include "db/OrvLogEntry.h"
#include "msgkit/util/LogCallback.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/OrvLineEdit.h"
#include "windows/admin/LogEntryTableWidget.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

// 2024/05/07 13:45:09 UTC.
constexpr uint64_t kLogWindowTimeMicros = 1715089509000000ull;

/// Keeps every line logged while it lives, with its level.
class LevelledLogCapture : public LogLineCallback {
 public:
  // Registration comes in the constructor body, when both members are ready to receive a line. It
  // is checked with EXPECT because gtest's ASSERT cannot be used in a constructor.
  LevelledLogCapture() : ref_(this, false) { EXPECT_EQ(RegisterLogCallback(ref_), 0); }
  // Without this the logging system would go on calling an object that no longer exists.
  ~LevelledLogCapture() override { (void)UnregisterLogCallback(ref_); }
  // The text is copied into a std::string, so the list does not depend on how long `line` stays
  // valid.
  void ReceiveLogLine(int64_t, int32_t level, const char* line) override { lines.emplace_back(level, line); }
  /// The lines that start with "Comment: ".
  [[nodiscard]] std::vector<std::pair<int32_t, std::string>> Comments() const {
    // Other code may log while the capture lives, so the tests count only comment lines and not
    // everything in `lines`.
    std::vector<std::pair<int32_t, std::string>> out;
    for (const auto& line : lines) {
      if (line.second.rfind("Comment: ", 0) == 0) out.push_back(line);
    }
    return out;
  }
  std::vector<std::pair<int32_t, std::string>> lines;

 private:
  LogCallbackRef ref_;
};

// Unlike a reading by lines this keeps the line ends, so a whole file can be compared exactly. A
// file that cannot be opened gives an empty text.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only a visible box counts, since a closed one may still exist for a while. Null means not shown
// yet, which lets WaitForGui poll this function.
QMessageBox* FindMessageBox(const QString& title) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->windowTitle() == title && box->isVisible()) {
      return box;
    }
  }
  return nullptr;
}

class LogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-logwindow", "HOME"), 0);
    window_ = std::make_unique<LogWindow>(Queue<String>(), kAllWindowTypesAllowed);
    // With the clock fixed, the name of the log file, its session markers and the default name for
    // saving can be computed in advance.
    window_->SetWallClock([] { return kLogWindowTimeMicros; });
  }
  void TearDown() override {
    // A test that stops at a failed assertion may leave its box open, where a later test would
    // find it by its title.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(top) != nullptr) top->close();
    }
    window_.reset();
  }
  /// Entries as the cue server sends them: (level, source, text, comment, time).
  struct Entry {
    uint8_t level;
    int32_t source;
    const char* text;
    const char* comment;
    uint64_t time;
  };
  // Takes the place of the cue server: inside one update batch each entry gets its index place at
  // the end and then its node data. next_ goes on counting between calls, so a second Feed adds to
  // the log instead of overwriting earlier names.
  void Feed(const std::vector<Entry>& entries) {
    LogEntryTableWidget* table = window_->GetLogTable();
    table->NodeUpdatesBegin();
    for (const Entry& e : entries) {
      OrvLogEntry entry(e.level, String(e.text), e.source);
      entry.SetComment(e.comment);
      entry.SetCreationTime(e.time);
      MessageRef archive = GetMessageFromPool(kOrvLogEntryTypeCode);
      ASSERT_EQ(entry.SaveToMessage(*archive), 0);
      const std::string name = "I" + std::to_string(next_++);
      table->IndexEntryInserted("log", int32_t(table->GetIndexOrder().size()), name.c_str());
      table->NodeDataUpdated(("log/" + name).c_str(), archive);
    }
    table->NodeUpdatesDone();
  }
  void DropOldest() {
    LogEntryTableWidget* table = window_->GetLogTable();
    // The front of the index order is the number in the oldest node's name, so this needs at least
    // one entry. The node is removed before its index place, both within one batch.
    const std::string name = "I" + std::to_string(table->GetIndexOrder().front());
    table->NodeUpdatesBegin();
    table->NodeDataUpdated(("log/" + name).c_str(), MessageRef());
    table->IndexEntryRemoved("log", 0, name.c_str());
    table->NodeUpdatesDone();
  }
  // Only forms the path. Tests that need the folder, or want something else in its place, create
  // it themselves.
  std::string LogFolder() const { return home_.Path() + "/Sonavo_Settings/Quil_Logs"; }
  void Comment(const QString& text) {
    // The signal is emitted by hand, so no focus is needed. The window then logs the comment,
    // which LevelledLogCapture can pick up without a server.
    window_->GetCommentField()->setText(text);
    Q_EMIT window_->GetCommentField()->returnPressed();
  }

  msgkit_test::ScopedTemporaryFolder home_;
  std::unique_ptr<LogWindow> window_;
  int32_t next_ = 0;
};

TEST_F(LogWindowTest, APrefixPicksTheCommentLevelAndOtherTextGoesAtTheBoxLevel) {
  struct Row {
    const char* typed;
    int32_t boxLevel;
    int32_t level;
    const char* line;
  };
  // The letters c, e, w, i, d and t pick the levels 1 to 6, whatever the box shows. "/x" is not
  // one of them, so it stays in the text and the box level 5 applies. A prefix alone, or an empty
  // field, still logs a line with nothing after "Comment: ".
  const Row rows[] = {
      {"/w  hi", 4, 3, "Comment: hi"},
      {"/W\t hi \t", 4, 3, "Comment: hi"},  // any case, blanks and tabs trimmed
      {"  /c down", 4, 1, "Comment: down"},
      {"/e x", 2, 2, "Comment: x"},
      {"/i x", 2, 4, "Comment: x"},
      {"/D x", 2, 5, "Comment: x"},
      {"/t", 2, 6, "Comment: "},
      {"/x keeps", 5, 5, "Comment: /x keeps"},
      {"plain words", 1, 1, "Comment: plain words"},
      {"", 3, 3, "Comment: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    window_->SetCommentLevel(row.boxLevel);
    // A new capture for each row, so the single comment counted below is the one this row typed.
    LevelledLogCapture log;
    Comment(QString::fromUtf8(row.typed));
    const auto comments = log.Comments();
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].first, row.level);
    EXPECT_EQ(comments[0].second, row.line);
    EXPECT_TRUE(window_->GetCommentField()->text().isEmpty());
    EXPECT_EQ(window_->GetCommentLevel(), row.boxLevel);  // a prefix never changes the box
  }
}

TEST_F(LogWindowTest, TheLevelBoxShowsItsSeverityColourAndInfoTheDefaultOne) {
  QComboBox* box = window_->GetLevelBox();
  ASSERT_EQ(box->count(), 6);
  for (int32_t level = 1; level <= 6; ++level) {
    SCOPED_TRACE(level);
    // The box has no item for level 0, so level 1 is item 0 and every level sits one place lower
    // than its number.
    EXPECT_EQ(box->itemText(level - 1), GetSeverityName(level));
  }
  EXPECT_EQ(window_->GetCommentLevel(), 4);
  // Taken at the default level 4 and before the scheme changes, to be compared with at the end.
  const QColor plain = box->palette().color(QPalette::Button);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ApplyColorScheme(dark);
    window_->SetCommentLevel(2);
    const QColor error = GetLogSeverityColor(2, dark);
    EXPECT_EQ(box->palette().color(QPalette::Button), error);  // what a combo box is drawn with
    EXPECT_EQ(box->palette().color(QPalette::ButtonText), GetContrastingTextColor(error));
    // 0 is not a level the box offers, so the choice made before, 2, has to stay.
    window_->SetCommentLevel(0);  // nothing
    EXPECT_EQ(window_->GetCommentLevel(), 2);
  }
  // The scheme goes back first, because `plain` was read before any change and another scheme
  // could have a different button colour.
  ApplyColorScheme(false);
  window_->SetCommentLevel(4);
  EXPECT_EQ(box->palette().color(QPalette::Button), plain);
}

TEST_F(LogWindowTest, SavedLogHasOneLinePerRowInLogOrderAndAFailedSaveSaysWhere) {
  Feed({{3, -3, "Disk low", "drive 2", kLogWindowTimeMicros},
        {9, 5, "odd level", "", 0},
        {1, 0x0A000005, "from a client", "", kLogWindowTimeMicros}});
  ASSERT_GE(window_->GetLogTable()->SortBy(LogEntryTableWidget::kColumnDescription, false), 0);  // not file order
  // The ampersand is there for the action's text: Qt takes a single one as the mark of a shortcut
  // letter, so it must appear doubled in the menu while the file name keeps just one. The name has
  // no ending, and ".txt" is added on saving.
  const std::string path = home_.Path() + "/a&b";
  window_->SaveLogAs({QString::fromStdString(path)});
  EXPECT_EQ(ReadWholeFile(path + ".txt"),
            "2024/05/07 13:45:09: [cued] [Warn] [Disk low] [drive 2]\n"
            "Unknown: [DSP 6] [???] [odd level]\n"
            "2024/05/07 13:45:09: [10.0.0.5] [Critical] [from a client]\n");
  EXPECT_EQ(window_->GetSaveLogAction()->text(), QString("Save Log to a&&b.txt"));

  // Save again goes to the same file without asking.
  Feed({{4, -1, "later", "", 0}});
  window_->SaveLog();
  // No dialog has been made at all, since the path was given directly and is remembered.
  EXPECT_EQ(window_->GetSaveDialog(), nullptr);
  EXPECT_NE(ReadWholeFile(path + ".txt").find("Unknown: [n/a] [Info] [later]\n"), std::string::npos);

  // A folder that is not there: the user is told the path; the action and the path stay.
  const std::string missing = home_.Path() + "/missing/log.txt";
  window_->SaveLogAs({QString::fromStdString(missing)});
  QMessageBox* box = nullptr;
  // Waited for, as the box need not be on the screen when SaveLogAs returns.
  ASSERT_TRUE(WaitForGui([&] { return (box = FindMessageBox("Log write error")) != nullptr; }));
  EXPECT_TRUE(box->text().contains(QString::fromStdString("Error saving log file to: " + missing))) << box->text().toStdString();
  box->close();
  EXPECT_EQ(window_->GetSaveLogAction()->text(), QString("Save Log to a&&b.txt"));
  EXPECT_EQ(window_->GetSavePath(), QString::fromStdString(path + ".txt"));
}

TEST_F(LogWindowTest, SaveAsOffersTheDefaultNameInTheTextDialogMadeOnce) {
  window_->SaveLogAsRequester();
  OrvFileDialog* dialog = window_->GetSaveDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QString("Save Log Text"));
  EXPECT_EQ(window_->MakeDefaultLogFileName(), QString::fromUtf8(MakeLogFileName("", kLogWindowTimeMicros).Cstr()));
  dialog->close();
  window_->SaveLog();  // no file chosen yet: the dialog again, the same one
  // The same pointer shows that the dialog is kept and shown again instead of being built anew.
  EXPECT_EQ(window_->GetSaveDialog(), dialog);
  dialog->close();
}

TEST_F(LogWindowTest, TheLogFileAppendsBetweenSessionMarkersEveryEntryOnceAsItLeaves) {
  const std::string name = MakeLogFileName("", kLogWindowTimeMicros).Cstr();
  // mkdir makes one level at a time, so the parent folder has to come first.
  ASSERT_EQ(mkdir((home_.Path() + "/Sonavo_Settings").c_str(), 0700), 0);
  // The braces close the stream at once, so the line is on disk before the window opens the file.
  // It must survive, which shows that the session is appended.
  ASSERT_EQ(mkdir(LogFolder().c_str(), 0700), 0);
  { std::ofstream(LogFolder() + "/" + name) << "earlier line\n"; }
  const std::string stamp = FormatTimeString(kLogWindowTimeMicros, kTimeTypeUtc).Cstr();

  Feed({{3, -3, "first", "", 0}, {4, -2, "second", "c", 0}});
  window_->GetLogToFileAction()->trigger();
  // The fixture never connects, so logging is unavailable; the file has to work all the same, and
  // this state decides what turning it off writes.
  ASSERT_FALSE(window_->GetLogTable()->IsLoggingAvailable());
  ASSERT_TRUE(window_->GetLogToFileAction()->isChecked());
  EXPECT_EQ(window_->GetLogFileName(), QString::fromStdString(name));
  EXPECT_TRUE(window_->GetStatusText().endsWith(QString::fromStdString("[Logging to file: " + name + "]")))
      << window_->GetStatusText().toStdString();

  // "first" goes from the old end of the log and becomes the one entry line of the session,
  // "Unknown: [cued] [Warn] [first]". "second" and "third" are still shown at the end and are
  // absent from the file.
  DropOldest();  // leaves: written
  Feed({{5, -4, "third", "", 0}});  // arrives: not yet
  // Off: the end. What is still shown goes only while logging is available: without a
  // connection the rows were handed over when it went.
  window_->GetLogToFileAction()->trigger();
  EXPECT_FALSE(window_->GetLogToFileAction()->isChecked());
  EXPECT_TRUE(window_->GetLogFileName().isEmpty());
  EXPECT_FALSE(window_->GetStatusText().contains("Logging to file"));
  EXPECT_EQ(ReadWholeFile(LogFolder() + "/" + name),
            "earlier line\n"
            "---------- BEGIN LOGGING SESSION @ " + stamp + "--------\n"
            "Unknown: [cued] [Warn] [first]\n"
            "---------- END LOGGING SESSION @ " + stamp + "--------\n");
}

TEST_F(LogWindowTest, ALogFileThatCannotBeMadeIsShownAndLeftOff) {
  const std::string name = MakeLogFileName("", kLogWindowTimeMicros).Cstr();
  ASSERT_EQ(mkdir((home_.Path() + "/Sonavo_Settings").c_str(), 0700), 0);
  struct Row {
    const char* name;
    std::function<void()> plant;
    const char* text;
  };
  const std::string folder = LogFolder();
  const std::string target = home_.Path() + "/elsewhere.txt";
  // The rows build on each other: the first puts a plain file where the folder belongs, and the
  // second removes it, makes the real folder and plants a link under the very name that the fixed
  // clock will produce.
  const Row rows[] = {
      {"folder is a file", [&] { std::ofstream(folder) << "x"; }, "Couldn't create Quil_Logs directory!"},
      {"file is a link",
       [&] {
         ASSERT_EQ(unlink(folder.c_str()), 0);
         ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
         { std::ofstream(target) << "keep\n"; }
         ASSERT_EQ(symlink(target.c_str(), (folder + "/" + name).c_str()), 0);
       },
       "Couldn't open log file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.plant();
    window_->SetLoggingToFile(true);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(WaitForGui([&] { return (box = FindMessageBox("Log write error")) != nullptr; }));
    EXPECT_TRUE(box->text().contains(row.text)) << box->text().toStdString();
    box->close();
    // The menu entry must not stay checked after a failure, or it would promise a file that is not
    // being written. This also lets the next row start from "off".
    EXPECT_FALSE(window_->GetLogToFileAction()->isChecked());
    EXPECT_TRUE(window_->GetLogFileName().isEmpty());
  }
  EXPECT_EQ(ReadWholeFile(target), "keep\n");  // never written through the link
}

TEST_F(LogWindowTest, WithoutTheCommentAndClearPrivilegesTheFieldAndClearLogAreOff) {
  // Unanswered access check: no privilege is held yet.
  window_->AccessPoliciesChanged();
  EXPECT_FALSE(window_->GetCommentField()->isEnabled());
  EXPECT_FALSE(window_->GetClearLogAction()->isEnabled());
}

TEST_F(LogWindowTest, SavedStateAddsTheLevelAndTheTableAfterTheStandardKeys) {
  window_->SetCommentLevel(2);
  Message state;
  ASSERT_EQ(window_->SaveState(state), 0);
  std::vector<std::string> names;
  MessageFieldIterator it = state.IterateFieldNames();
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) names.emplace_back(name->Cstr());
  // Stops the test before names.size() - 2 could wrap around, as size() is unsigned.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "lw_sev");
  EXPECT_EQ(names.back(), "lw_table");
  int32_t level = 0;
  ASSERT_EQ(state.ReadInt32("lw_sev", level), 0);
  EXPECT_EQ(level, 2);
  MessageRef table;
  ASSERT_EQ(state.ReadMessage("lw_table", table), 0);
  // The table's state is a message of its own inside the window's, and carries its sorting with
  // it.
  EXPECT_TRUE(table->HasField("sortby"));

  struct Row {
    const char* name;
    int32_t stored;  // 0: no "lw_sev"
    int32_t shown;
  };
  const Row rows[] = {{"trace", 6, 6}, {"missing", 0, 4}, {"out of range", 9, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new window for each row starts at level 4, so a level restored by the row before cannot
    // pass for this row's result.
    LogWindow restored(Queue<String>(), kAllWindowTypesAllowed);
    Message saved;
    ASSERT_EQ(restored.SaveState(saved), 0);
    // The state is a complete one saved by the window itself, with only the level changed. The
    // field is deleted before another value is appended, so a row with 0 has none and the others
    // have exactly one.
    ASSERT_EQ(saved.DeleteField("lw_sev"), 0);
    if (row.stored != 0) ASSERT_EQ(saved.AppendInt32("lw_sev", row.stored), 0);
    uint32_t mode = 0;
    ASSERT_EQ(restored.RestoreState(saved, mode), 0);
    // A level that is missing or lies outside 1 to 6, such as 9, leaves the box at its default 4
    // while the restore as a whole still succeeds.
    EXPECT_EQ(restored.GetCommentLevel(), row.shown);
  }
}

}  // namespace
}  // namespace msgkit
