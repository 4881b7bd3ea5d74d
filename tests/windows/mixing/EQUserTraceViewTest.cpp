// EQUserTraceViewTest.cpp — a trace row's description message and the dialog's shared choosers.
#include "windows/mixing/EQUserTraceView.h"

#include "qtsupport/GuiTestSupport.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/OrvLineEdit.h"
#include "windows/mixing/EQUserTracesDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace msgkit {
namespace {

// Gives each test the Qt application that widgets need and a temporary home folder of its own. The
// tests then drive a row or the whole dialog through its buttons and through signals emitted by
// hand, and check the result both in the widgets and in the message built from them.
class EQUserTraceViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no widget is built without the
    // application.
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-eqtrace", "HOME"), 0);  // the choosers remember folders in the settings
  }
  // Searches all descendants and returns the first button whose text matches exactly, or null.
  // Rows repeat the same button texts, so a row's button has to be looked up from that row and not
  // from the dialog.
  static QPushButton* Button(QWidget& row, const char* text) {
    for (QPushButton* b : row.findChildren<QPushButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  msgkit_test::ScopedTemporaryFolder home_;
};

TEST_F(EQUserTraceViewTest, DescribesTheRowInFieldOrder) {
  struct Row {
    const char* name;
    bool enabled;
    QString folder;
    QString file;
    float gain;
    QColor color;
  };
  const Row rows[] = {
      {"filled", true, "/data/room", "mic%CHAN%.csv", -3.5f, QColor(255, 0, 0, 128)},
      {"empty fields still written", false, "", "", 0.0f, QColor(Qt::red)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EQUserTraceView view;
    view.SetTraceEnabled(row.enabled);
    view.SetDirectory(row.folder);
    view.SetFile(row.file);
    view.SetGainOffset(row.gain);
    view.SetColor(row.color);
    Message m;
    ASSERT_EQ(view.SaveState(m), 0);
    // The count is checked along with the order of the names, so an added field fails here even if
    // the five known ones are still right.
    ASSERT_EQ(m.GetNumFields(), 5u);
    const char* names[] = {"tv_en", "tv_color", "tv_dir", "tv_file", "tv_gain"};
    MessageFieldIterator it = m.IterateFieldNames();
    for (const char* name : names) {
      const String* got = it.NextName();
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got->Cstr(), name);
    }
    // The targets start with values that differ from the expected ones, such as the opposite flag
    // and a gain of 99, so a read that leaves its target untouched can't pass.
    bool enabled = !row.enabled;
    int32_t rgba = 0;
    String folder, file;
    float gain = 99.0f;
    ASSERT_EQ(m.ReadBool("tv_en", enabled), 0);
    ASSERT_EQ(m.ReadInt32("tv_color", rgba), 0);
    ASSERT_EQ(m.ReadString("tv_dir", folder), 0);
    ASSERT_EQ(m.ReadString("tv_file", file), 0);
    ASSERT_EQ(m.ReadFloat("tv_gain", gain), 0);
    EXPECT_EQ(enabled, row.enabled);
    // rgba() is unsigned with alpha in the top byte, while the field is a signed 32-bit integer.
    // Red at alpha 128 is 0x80FF0000, which is negative in the field, so the value is cast back
    // before comparing.
    EXPECT_EQ(uint32_t(rgba), row.color.rgba());
    EXPECT_EQ(QString(folder.Cstr()), row.folder);
    EXPECT_EQ(QString(file.Cstr()), row.file);
    EXPECT_FLOAT_EQ(gain, row.gain);
    EXPECT_FALSE(m.HasField("tv_freq"));

    EQUserTraceView restored;
    restored.RestoreState(m);
    EXPECT_EQ(restored.GetFile(), row.file);
    EXPECT_FLOAT_EQ(restored.GetGainOffset(), row.gain);
    EXPECT_EQ(restored.GetColor().rgba(), row.color.rgba());
  }
}

TEST_F(EQUserTraceViewTest, LabelledLineEditReportsFinishedEdits) {
  EQUserTraceView view;
  QWidget parent;
  auto* grid = new QGridLayout(&parent);
  OrvLineEdit* edit = AddLabelledLineEdit(&view, "Directory", &parent, grid, 3, 1);
  // The label sits in the given column and the edit in the next one: 1 and 2 of row 3. The cast
  // gives null if the widget there isn't a QLabel.
  auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(3, 1)->widget());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Directory");
  EXPECT_EQ(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_EQ(grid->itemAtPosition(3, 2)->widget(), edit);
  // The spy is attached after the edit has been set up, so the count of one belongs to the emitted
  // edit alone.
  QSignalSpy changed(&view, &EQUserTraceView::StateChanged);
  Q_EMIT edit->TextUpdated("x");
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(EQUserTraceViewTest, DialogChoosersServeTheAskingRow) {
  EQUserTracesDialog dialog;
  EQUserTraceView* first = dialog.AddRow();
  EQUserTraceView* second = dialog.AddRow();
  second->SetColor(QColor(0, 0, 255));
  dialog.show();

  Button(*first, "Choose Directory")->click();
  ASSERT_NE(dialog.GetFolderChooser(), nullptr);
  Button(*second, "Choose File")->click();
  EXPECT_EQ(dialog.GetFolderChooser(), nullptr);  // opening one chooser closes the other
  ASSERT_NE(dialog.GetFileChooser(), nullptr);
  // Emitting the signal stands in for a user's choice. The second row asked last, so it takes the
  // path while the first row's file stays empty.
  Q_EMIT dialog.GetFileChooser()->FilesSelected({"/data/hall.csv"});
  EXPECT_EQ(second->GetDirectory(), "/data");  // the path is split at its last "/"
  EXPECT_EQ(second->GetFile(), "hall.csv");
  EXPECT_EQ(first->GetFile(), "");

  Button(*second, "Color")->click();
  ASSERT_NE(dialog.GetColorChooser(), nullptr);
  EXPECT_EQ(dialog.GetColorChooser()->GetColor(), QColor(0, 0, 255));  // starts from the asking row's colour

  // The traces message follows the rows, one "equt_sub" each.
  MessageRef sub;
  // Index 1 is the second row, which shows that a choice made in a chooser also reaches the
  // message.
  ASSERT_EQ(dialog.GetTracesMessage()->ReadMessage("equt_sub", 1, sub), 0);
  String file;
  ASSERT_EQ(sub->ReadString("tv_file", file), 0);
  EXPECT_STREQ(file.Cstr(), "hall.csv");
  dialog.GetFileChooser()->close();
  dialog.GetColorChooser()->close();
}

// "Add Another Trace" copies the last row and stops at eight rows; removing one brings it
// back. A chosen file fills the folder and name fields.
TEST_F(EQUserTraceViewTest, AddedRowsCopyTheLastUpToEight) {
  EQUserTracesDialog dialog;
  dialog.show();
  QPushButton* add = dialog.GetAddButton();
  EXPECT_EQ(add->text(), "Add Another Trace");
  EXPECT_EQ(dialog.windowTitle(), "User CSV Trace Settings");
  add->click();
  EQUserTraceView* first = dialog.GetRows()[0];
  // Row 0 is also the last row at this point, so the values set here are the ones the next click
  // copies. Each further row copies its predecessor, which carries them down to the eighth.
  first->SetColor(QColor(0, 128, 0));
  first->SetGainOffset(-4.0f);
  Button(*first, "Choose File")->click();
  ASSERT_NE(dialog.GetFileChooser(), nullptr);
  Q_EMIT dialog.GetFileChooser()->FilesSelected({"/show/eq/in%CHAN%.csv"});
  dialog.GetFileChooser()->close();
  EXPECT_EQ(first->GetDirectory(), "/show/eq");
  EXPECT_EQ(first->GetFile(), "in%CHAN%.csv");
  while (add->isEnabled()) add->click();
  ASSERT_EQ(dialog.GetRows().size(), 8u);
  const EQUserTraceView* last = dialog.GetRows().back();
  EXPECT_EQ(last->GetDirectory(), "/show/eq");
  EXPECT_EQ(last->GetFile(), "in%CHAN%.csv");
  EXPECT_EQ(last->GetColor(), QColor(0, 128, 0));
  EXPECT_FLOAT_EQ(last->GetGainOffset(), -4.0f);
  // Removing one of eight leaves seven, below the limit, so the add button has to be enabled
  // again.
  Button(*dialog.GetRows()[3], "Remove")->click();
  EXPECT_EQ(dialog.GetRows().size(), 7u);
  EXPECT_TRUE(add->isEnabled());
}

// Revert and Cancel go back to the rows kept when the dialog was opened, and report it;
// loading two traces into four rows leaves two, in their own state, without "tv_freq".
TEST_F(EQUserTraceViewTest, RevertCancelAndLoadingReplaceTheRows) {
  EQUserTracesDialog dialog;
  for (int i = 0; i < 4; ++i) (void)dialog.AddRow();
  dialog.GetRows()[0]->SetFile("kept.csv");
  // Takes the snapshot that Cancel and Revert return to: four rows, the first with "kept.csv". The
  // edit and the fifth row that follow are the changes to be undone.
  dialog.SaveState();
  dialog.GetRows()[0]->SetFile("edited.csv");
  (void)dialog.AddRow();
  QSignalSpy changed(&dialog, &EQUserTracesDialog::TracesChanged);
  dialog.show();
  Button(dialog, "Cancel")->click();
  EXPECT_FALSE(dialog.isVisible());
  // The number of reports isn't fixed, as replacing several rows may emit more than one; at least
  // one is required.
  EXPECT_GE(changed.count(), 1);
  ASSERT_EQ(dialog.GetRows().size(), 4u);
  EXPECT_EQ(dialog.GetRows()[0]->GetFile(), "kept.csv");
  MessageRef sub;
  String file;
  ASSERT_EQ(dialog.GetTracesMessage()->ReadMessage("equt_sub", 0, sub), 0);
  ASSERT_EQ(sub->ReadString("tv_file", file), 0);
  EXPECT_STREQ(file.Cstr(), "kept.csv");

  // The traces leave out "tv_en" and "tv_dir" to exercise the defaults, and carry "tv_freq" to
  // show that it is gone once the dialog rebuilds its own message.
  MessageRef two = GetMessageFromPool(0);
  for (const char* name : {"a.csv", "b.csv"}) {
    MessageRef trace = GetMessageFromPool(0);
    ASSERT_EQ(trace->AppendString("tv_file", String(name)), 0);
    ASSERT_EQ(trace->AppendFloat("tv_freq", 500.0f), 0);
    ASSERT_EQ(two->AppendMessage("equt_sub", trace), 0);
  }
  dialog.SetTracesMessage(two);
  ASSERT_EQ(dialog.GetRows().size(), 2u);
  EXPECT_EQ(dialog.GetRows()[1]->GetFile(), "b.csv");
  EXPECT_TRUE(dialog.GetRows()[1]->IsTraceEnabled());  // no "tv_en": drawn
  EXPECT_TRUE(dialog.GetRows()[1]->GetDirectory().isEmpty());  // not copied from the row before
  ASSERT_EQ(dialog.GetTracesMessage()->ReadMessage("equt_sub", 1, sub), 0);
  EXPECT_FALSE(sub->HasField("tv_freq"));
  dialog.GetRows()[1]->SetFile("c.csv");
  // Neither loading nor showing takes a new snapshot. If either did, Revert would bring back two
  // rows instead of four.
  dialog.show();
  Button(dialog, "Revert")->click();  // back to the snapshot taken before the load
  ASSERT_EQ(dialog.GetRows().size(), 4u);
  // Revert restores the rows but leaves the dialog open, unlike Cancel, which also hides it.
  EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
}  // namespace msgkit
