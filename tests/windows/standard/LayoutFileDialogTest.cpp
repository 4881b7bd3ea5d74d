// LayoutFileDialogTest.cpp — the layout file dialogs and the Layout menu entries that open them.
#include "windows/standard/LayoutFileDialog.h"

#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/standard/OrvStandardWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include <cstdlib>
#include <string>

namespace msgkit {
namespace {

// The using declarations place the two inherited members in the public section, so a test can ask
// for a dialog by index or call the save requester without going through the menu.
class LayoutDialogWindow : public OrvStandardWindow {
 public:
  explicit LayoutDialogWindow(const Queue<String>& args) : OrvStandardWindow(args, kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw@"); }
  using OrvStandardWindow::GetLayoutFileDialog;
  using OrvStandardWindow::SaveLayoutAsRequester;
};

// Returns the first top-level message box with this title, visible or not, or null when there is
// none. A box left over from an earlier step would therefore match as well.
QMessageBox* FindLayoutDialogBox(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box != nullptr && box->windowTitle() == title) return box;
  }
  return nullptr;
}

class LayoutFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-layoutdialog", "HOME"), 0);
    setenv("SONAVO_HOSTD", "1:2:1000", 1);  // no host daemon to be found
    ASSERT_EQ(args_.AppendItem(String("sonavo")), 0);
  }
  // topLevelWidgets returns a list of its own, so deleting a box does not disturb the loop. Boxes
  // left alive would be found by title in a later test, and the environment variable would stay
  // set for the whole process.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(w) != nullptr) delete w;
    }
    unsetenv("SONAVO_HOSTD");
  }
  // The search covers all descendants of the window and returns the first match, or null. Action
  // texts include the "&" of the mnemonic, so the prefix has to contain it too.
  static QAction* MenuEntry(QWidget& window, const QString& prefix) {
    for (QAction* action : window.findChildren<QAction*>()) {
      if (action->text().startsWith(prefix)) return action;
    }
    return nullptr;
  }
  QString Path(const char* name) const { return QString::fromStdString(home_.Path()) + "/" + name; }

  msgkit_test::ScopedTemporaryFolder home_;
  Queue<String> args_;
};

// Only the open form offers project files and the port settings box. The save form returns null
// for the box, and LoadPortSettings must then answer false.
TEST_F(LayoutFileDialogTest, OpenAndSaveForms) {
  LayoutFileDialog open(true);
  EXPECT_EQ(open.SettingsKey(), "dir_layouts");
  EXPECT_EQ(open.defaultSuffix, ".quilLayout");
  EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(open.nameFilters(), QStringList({QStringLiteral("Layout File (*.quilLayout)"),
                                             QStringLiteral("Project File (*.quilProject)"), QStringLiteral("Any File (*)")}));
  ASSERT_NE(open.LoadPortsCheckBox(), nullptr);
  EXPECT_EQ(open.LoadPortsCheckBox()->text(), QStringLiteral("Load Port Settings"));
  EXPECT_FALSE(open.LoadPortSettings());
  open.LoadPortsCheckBox()->setChecked(true);
  EXPECT_TRUE(open.LoadPortSettings());

  LayoutFileDialog save(false);
  EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(save.LoadPortsCheckBox(), nullptr);
  EXPECT_FALSE(save.LoadPortSettings());
  EXPECT_EQ(save.nameFilters(), QStringList({QStringLiteral("Layout File (*.quilLayout)"), QStringLiteral("Any File (*)")}));

  // A choice is remembered with the layout suffix, under the shared "layouts" name.
  save.SaveSettingsToRegistry(QStringList(Path("stage")));
  // The dialog is built after the save so that it reads the new entry. "stage" was stored without
  // a suffix and comes back as "stage.quilLayout", though no such file is created here.
  LayoutFileDialog later(true);
  ASSERT_EQ(later.RecentEntries().size(), 1u);
  EXPECT_EQ(later.RecentEntries()[0][0], home_.Path() + "/stage.quilLayout");
}

TEST_F(LayoutFileDialogTest, SaveLayoutAsEntryWritesTheChosenFile) {
  LayoutDialogWindow window(args_);
  QAction* entry = MenuEntry(window, QStringLiteral("S&ave Layout As"));
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  // A QPointer turns null if the dialog is deleted, whereas a plain pointer would dangle. Index 2
  // is the save dialog; 0 and 1 are the two open dialogs.
  QPointer<LayoutFileDialog> dialog = window.GetLayoutFileDialog(2);
  ASSERT_FALSE(dialog.isNull());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save Layout"));
  // Calling this directly stands for the user's choice in the dialog. The new folder holds no
  // show.quilLayout yet, so there is nothing to overwrite and the file is written at once.
  dialog->CheckForOverwrite(QStringList(Path("show")));
  EXPECT_TRUE(QFile::exists(Path("show.quilLayout")));
  EXPECT_EQ(window.GetLayoutFilePath(), (home_.Path() + "/show.quilLayout").c_str());
  // The dialog is hidden rather than deleted, which lets the next request show the same object
  // again.
  EXPECT_FALSE(dialog->isVisible());

  window.SaveLayoutAsRequester();  // the same dialog again
  EXPECT_EQ(window.GetLayoutFileDialog(2), dialog.data());
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(LayoutFileDialogTest, OpenLayoutEntriesPassTheChoiceToTheOpener) {
  // The content is not a layout, so opening it must fail. The error box naming the file is the
  // proof that the chosen path reached the opener.
  QFile bad(Path("bad.quilLayout"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a message file");
  bad.close();
  struct Row {
    const char* entry;
    int32_t index;
    const char* title;
  };
  const Row rows[] = {{"&Open Layout", 0, "Open Layout"}, {"&Open More Layout", 1, "Open More Layout"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    LayoutDialogWindow window(args_);
    QAction* entry = nullptr;
    // Both the prefix and the presence of "More" must fit the row. The loop does not stop at a
    // match, so the last fitting action is used.
    for (QAction* action : window.findChildren<QAction*>()) {
      if (action->text().startsWith(QString::fromUtf8(row.entry)) &&
          action->text().contains("More") == (row.index == 1))
        entry = action;
    }
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    LayoutFileDialog* dialog = window.GetLayoutFileDialog(row.index);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(row.title));
    ASSERT_NE(dialog->LoadPortsCheckBox(), nullptr);
    dialog->CheckForOverwrite(QStringList(bad.fileName()));
    // The box is waited for, since it need not be up when CheckForOverwrite returns.
    ASSERT_TRUE(msgkit_test::WaitForGui([] { return FindLayoutDialogBox("Layout Settings Load Error") != nullptr; }));
    EXPECT_TRUE(FindLayoutDialogBox("Layout Settings Load Error")->text().contains("bad.quilLayout"));
    // The box must go before the next row: both rows wait for the same title, and an old box would
    // satisfy the second wait at once.
    delete FindLayoutDialogBox("Layout Settings Load Error");
  }
}

}  // namespace
}  // namespace msgkit
