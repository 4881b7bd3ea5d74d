// DriveBackupDialogTest.cpp — the backup target choice: buttons, the error and warning texts, and what Start emits.
#include "tapxd/DriveBackupDialog.h"

#include "qtsupport/GuiTestSupport.h"
#include "tapxd/DriveSetupTexts.h"
#include "widgets/OrvComboBox.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Checks the backup dialog on its own, together with the two functions that format byte counts.
// MakeDialog turns a list of targets into the dialog's constructor arguments, and Choose plays a
// user's pick in the target box. The tests then read the message label, the Start button and the
// box through the dialog's getters, and a signal spy counts what Start emits. Index 0 of the box
// is "Choose", so the first target of a list sits at index 1.
struct Target {
  uint8_t drive;
  int64_t used, size;
};

// The three queues are parallel: entry i of each describes the same drive, which is why one loop
// fills them together. The frame argument is fixed at 1 and counts from zero, so the dialog's
// texts say "Frame 2".
std::unique_ptr<BackupDriveDialog> MakeDialog(uint8_t source, int64_t sourceUsed, std::vector<Target> targets) {
  Queue<uint8_t> drives;
  Queue<int64_t> used;
  Queue<int64_t> sizes;
  for (const Target& t : targets) {
    EXPECT_EQ(drives.AppendItem(t.drive), 0);
    EXPECT_EQ(used.AppendItem(t.used), 0);
    EXPECT_EQ(sizes.AppendItem(t.size), 0);
  }
  return std::make_unique<BackupDriveDialog>(1, source, sourceUsed, drives, used, sizes);
}

// Qt emits activated for a user's pick but not for setCurrentIndex, so the signal is emitted by
// hand after the index is in place.
void Choose(BackupDriveDialog& dialog, int index) {
  dialog.GetTargetBox()->setCurrentIndex(index);
  Q_EMIT dialog.GetTargetBox()->activated(index);
}

class DriveBackupDialogTest : public ::testing::Test {
 protected:
  // Widgets cannot be built without an application object; a fatal failure here makes gtest skip
  // the test body.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

TEST(DriveSetupTextsTest, ByteCountsReadAsTheDialogsShowThem) {
  // The unit is picked before rounding: 1048575 is one byte short of a megabyte, so it stays in KB
  // and 1023.999 rounds up to "1024.0KB".
  const std::pair<int64_t, const char*> sizes[] = {
      {-5, "-5 bytes"},           {0, "0 bytes"},         {1023, "1023 bytes"},
      {1536, "1.5KB"},            {1048575, "1024.0KB"},  {1048576, "1.0MB"},
      {3221225472LL, "3.00GB"},   {1073741824, "1.00GB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(FormatByteSize(bytes).toStdString(), text) << bytes;
  // Whole megabytes are cut off, not rounded: 1048575 bytes give "0MB". Grouping commas start at
  // 1,000.
  const std::pair<int64_t, const char*> megabytes[] = {
      {129453825982464LL, "123,456,789MB"}, {1048575, "0MB"}, {1048576 * 1000LL, "1,000MB"},
      {1048576 * 999LL, "999MB"},           {-1048576 * 1234LL, "-1,234MB"},
  };
  for (const auto& [bytes, text] : megabytes) EXPECT_EQ(FormatMegabytesText(bytes).toStdString(), text) << bytes;
}

TEST_F(DriveBackupDialogTest, ListsTheTargetsAfterChooseWithStartDisabled) {
  auto dialog = MakeDialog(0, 100, {{2, 0, 1000}, {5, 0, 1000}});
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Backup Drive 0"));
  OrvComboBox* box = dialog->GetTargetBox();
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->itemText(0), QStringLiteral("Choose"));
  EXPECT_EQ(box->itemText(1), QStringLiteral("2"));
  EXPECT_EQ(box->itemText(2), QStringLiteral("5"));
  EXPECT_FALSE(dialog->GetStartButton()->isEnabled());
  EXPECT_TRUE(dialog->GetMessageLabel()->isHidden());
  EXPECT_EQ(dialog->width(), 400);
  // The height follows the dialog font's line spacing, so no pixel count is expected here.
  EXPECT_EQ(dialog->height(), 9 * QFontMetrics(dialog->font()).lineSpacing());
}

TEST_F(DriveBackupDialogTest, TargetChoiceShowsErrorWarningOrNothing) {
  struct Case {
    const char* name;
    int64_t sourceUsed;
    Target target;
    const char* text;  // null: no message
    bool redBackground;
  };
  // A target is too small when the source's used bytes exceed its size, so 5000 bytes onto a size
  // of 5000 still fits. When it fits, data already on the target decides between a warning and no
  // message. 5000 / 1024 is 4.88, shown as "4.9KB".
  const Case cases[] = {
      {"too small", 3221225472LL, {4, 0, 2147483648LL},
       "ERROR:  Frame 2's drive 4 is not large enough to hold 3.00GB of data from drive 3!  The backup will fail "
       "due to lack of space!",
       true},
      {"holds data", 1536, {4, 2048, 1 << 20},
       "WARNING:  2.0KB of data on Frame 2's drive 4 will be deleted, and replaced by 1.5KB of data from drive 3",
       false},
      {"exactly large enough and empty", 5000, {4, 0, 5000}, nullptr, false},
      {"exactly large enough with data", 5000, {4, 1, 5000},
       "WARNING:  1 bytes of data on Frame 2's drive 4 will be deleted, and replaced by 4.9KB of data from drive 3",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dialog = MakeDialog(3, c.sourceUsed, {c.target});
    // isVisible is true for a child widget only while its window is shown, so the label checks
    // below need this.
    dialog->show();
    Choose(*dialog, 1);
    // Start is enabled in the "too small" case as well: the error informs but does not block.
    EXPECT_TRUE(dialog->GetStartButton()->isEnabled());
    QLabel* label = dialog->GetMessageLabel();
    if (c.text == nullptr) {
      EXPECT_TRUE(label->isHidden());
      continue;
    }
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text().toStdString(), c.text);
    // An error colours the label's background, a warning its text, so each case checks a different
    // palette role.
    if (c.redBackground) {
      EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::red));
    } else {
      EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
    }
  }
}

TEST_F(DriveBackupDialogTest, ChoosingAnEmptyTargetAfterAFullOneHidesTheWarningAndResetsColours) {
  // With 100 bytes used at the source, the targets give an error (size 10), a warning (50 bytes
  // used) and no message, in that order.
  auto dialog = MakeDialog(0, 100, {{1, 0, 10}, {2, 50, 1000}, {3, 0, 1000}});
  dialog->show();
  Choose(*dialog, 1);  // error: too small
  Choose(*dialog, 2);  // warning
  EXPECT_TRUE(dialog->GetMessageLabel()->isVisible());
  // The red background of the error must not linger when the same label goes on to show a warning.
  EXPECT_NE(dialog->GetMessageLabel()->palette().color(QPalette::Window), QColor(Qt::red));
  Choose(*dialog, 3);
  EXPECT_TRUE(dialog->GetMessageLabel()->isHidden());
  Choose(*dialog, 0);
  EXPECT_FALSE(dialog->GetStartButton()->isEnabled());
  EXPECT_TRUE(dialog->GetMessageLabel()->isHidden());
}

TEST_F(DriveBackupDialogTest, StartEmitsSourceAndTargetAndHidesCancelOnlyHides) {
  auto dialog = MakeDialog(7, 10, {{12, 0, 1000}});
  QSignalSpy backup(dialog.get(), &BackupDriveDialog::DoBackup);
  dialog->show();
  dialog->GetCancelButton()->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(backup.count(), 0);
  dialog->show();
  Choose(*dialog, 1);
  dialog->GetStartButton()->click();
  EXPECT_FALSE(dialog->isVisible());
  ASSERT_EQ(backup.count(), 1);
  EXPECT_EQ(backup.at(0).at(0).value<uint8_t>(), 7);
  EXPECT_EQ(backup.at(0).at(1).value<uint8_t>(), 12);
  // "Choose" is no drive: nothing is emitted.
  dialog->show();
  Choose(*dialog, 0);
  // The slot is called directly because click() does nothing on a disabled button, and "Choose"
  // disables Start.
  dialog->StartButtonClicked();
  EXPECT_EQ(backup.count(), 1);
}

}  // namespace
}  // namespace msgkit
