// OrvFileDialogTest.cpp — the file dialog's remembered choices, folder buttons, hot keys and overwrite question.
#include "qtsupport/OrvFileDialog.h"

#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QHeaderView>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using Files = std::vector<std::string>;

/// Counts the key presses it sees.
class KeySpy : public QObject {
 public:
  // Passing the event to the base class returns false, so the spy watches without holding anything
  // back. A key consumed by a filter that ran earlier never gets here, which is how a test can
  // tell that it was consumed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // QTest presses the modifier keys themselves too; only the others count.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() != Qt::Key_Control) ++presses;
    return QObject::eventFilter(watched, event);
  }
  int presses = 0;
};

// Each test gets a temporary home folder of its own. The expected recent lists and default folders
// rely on finding no settings left by another test.
class OrvFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-filedialog", "HOME"), 0);
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // Message boxes are windows of their own and can still be around when a test ends. Deferred
      // deletion keeps the remaining pointers of this list valid while the loop runs.
      if (qobject_cast<QMessageBox*>(w) != nullptr) w->deleteLater();
    }
    // No event loop runs between tests, so the deferred deletions are carried out here. Otherwise
    // VisibleBox could find a box of the previous test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::string MakeFile(const std::string& name) const {
    const std::string path = home_.Path() + "/" + name;
    // The unnamed stream closes at the end of this statement, so the file is complete on disk
    // before its path is returned.
    std::ofstream(path) << "x";
    return path;
  }

  static QStringList ToQt(const Files& files) {
    QStringList list;
    for (const std::string& f : files) list.append(QString::fromStdString(f));
    return list;
  }

  // Key presses depend on an active window, so this waits for one. A failed assertion leaves only
  // this helper, and the calling test goes on with the failure recorded.
  static void Activate(QWidget* dialog) {
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  }

  // Finds a box by title among the top-level windows, or returns null. The visibility check skips
  // boxes that are closed but not yet deleted. The tests can call this right after the action
  // because the dialog opens its boxes without blocking.
  static QMessageBox* VisibleBox(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box != nullptr && box->isVisible() && box->windowTitle() == title) return box;
    }
    return nullptr;
  }

  msgkit_test::ScopedTemporaryFolder home_;
};

TEST_F(OrvFileDialogTest, FileModesAndTheAlwaysNonNativeDialog) {
  struct Row {
    int mode;
    QFileDialog::FileMode toolkitMode;
    bool dirsOnly;
    QFileDialog::AcceptMode accept;
  };
  // Mode 0 is the only one that saves. Modes 2 and 4 both pick a folder and differ only in whether
  // files are shown beside the folders.
  const Row rows[] = {{0, QFileDialog::AnyFile, false, QFileDialog::AcceptSave},
                      {1, QFileDialog::ExistingFile, false, QFileDialog::AcceptOpen},
                      {2, QFileDialog::Directory, false, QFileDialog::AcceptOpen},
                      {3, QFileDialog::ExistingFiles, false, QFileDialog::AcceptOpen},
                      {4, QFileDialog::Directory, true, QFileDialog::AcceptOpen}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    OrvFileDialog dialog("modes", QStringLiteral("Text (*.txt)"), row.mode);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    // The toolkit's own overwrite question is off because the dialog asks one itself, and the user
    // would otherwise be asked twice.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog.fileMode(), row.toolkitMode);
    EXPECT_EQ(dialog.testOption(QFileDialog::ShowDirsOnly), row.dirsOnly);
    EXPECT_EQ(dialog.acceptMode(), row.accept);
    EXPECT_EQ(dialog.nameFilters(), QStringList({QStringLiteral("Text (*.txt)"), QStringLiteral("Any File (*)")}));
    EXPECT_EQ(dialog.SettingsKey(), "dir_modes");
  }
  // The catch-all filter is added after the caller's own. With an empty filter it is the only one,
  // with no empty entry before it.
  OrvFileDialog noFilter("modes", QString(), 1);
  EXPECT_EQ(noFilter.nameFilters(), QStringList(QStringLiteral("Any File (*)")));
}

TEST_F(OrvFileDialogTest, PlacesListShowsEachNameWhole) {
  struct Row {
    const char* name;
    int mode;
  };
  const Row rows[] = {{"open", 1}, {"save", 0}, {"folder", 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvFileDialog dialog("places", QStringLiteral("Project File (*.quilProject)"), row.mode);
    dialog.show();
    // The layout has to settle before the width of the list can be compared with its names.
    QCoreApplication::processEvents();
    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    ASSERT_NE(places, nullptr);
    ASSERT_GT(places->model()->rowCount(), 0);
    // The home folder, a long temporary name here, is one of the places.
    for (int i = 0; i < places->model()->rowCount(); ++i) {
      const QModelIndex place = places->model()->index(i, 0);
      SCOPED_TRACE(place.data().toString().toStdString());
      // A name wider than the visible part of the list would be cut short, so each size hint has
      // to fit within it.
      EXPECT_LE(places->sizeHintForIndex(place).width(), places->viewport()->width());
    }
    dialog.hide();
  }
}

TEST_F(OrvFileDialogTest, DateColumnShowsEachDateWhole) {
  // The toolkit's file model has the columns name, size, type and modification date, counted from
  // 0.
  constexpr int kDateColumn = 3;
  (void)MakeFile("dated.txt");
  OrvFileDialog dialog("dates", QString(), 1);
  dialog.setDirectory(QString::fromStdString(home_.Path()));
  dialog.show();
  auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(details, nullptr);
  // The date of the file as the view shows it, once the folder has been read.
  const auto shownDate = [&] {
    const QAbstractItemModel* files = details->model();
    for (int row = 0; row < files->rowCount(details->rootIndex()); ++row) {
      const QModelIndex name = files->index(row, 0, details->rootIndex());
      if (name.data().toString() == "dated.txt") return name.siblingAtColumn(kDateColumn);
    }
    // The folder is read in the background, so the file may not be listed yet. An invalid index
    // has empty text, which makes the condition below false and keeps the wait going.
    return QModelIndex();
  };
  // The date must be present as well as fit: an empty cell would fit any column and end the wait
  // too early.
  const auto fits = [&] {
    const QModelIndex date = shownDate();
    return !date.data().toString().isEmpty() &&
           details->header()->sectionSize(kDateColumn) >= details->sizeHintForIndex(date).width();
  };
  (void)msgkit_test::WaitUntilTrue(fits);
  const QModelIndex date = shownDate();
  ASSERT_TRUE(date.isValid());
  const QString text = date.data().toString();
  ASSERT_FALSE(text.isEmpty());
  SCOPED_TRACE(text.toStdString());
  // The first check measures the bare text. The second uses the view's own size hint, which also
  // takes in the margins around it.
  EXPECT_GE(details->header()->sectionSize(kDateColumn), details->fontMetrics().horizontalAdvance(text));
  EXPECT_GE(details->header()->sectionSize(kDateColumn), details->sizeHintForIndex(date).width());
  dialog.hide();
}

TEST_F(OrvFileDialogTest, RecentChoicesKeepFiveAndIgnoreRepeats) {
  OrvFileDialog dialog("logs", QString(), 1);
  // The suffix is applied when a choice is saved, so it has to be set before the first save.
  dialog.defaultSuffix = ".txt";
  const std::vector<Files> choices = {{"/d/a"}, {"/d/b.txt"}, {"/d/d", "/d/c"}, {"/d/e"}, {"/d/f"}, {"/d/g"}};
  for (const Files& choice : choices) dialog.SaveSettingsToRegistry(ToQt(choice));
  // Six choices go in and five stay, oldest first, so /d/a is dropped. The choice of /d/d and /d/c
  // becomes one entry, sorted to c.txt and d.txt, while b.txt already has its suffix and gets no
  // second one.
  const std::vector<Files> expected = {
      {"/d/b.txt"}, {"/d/c.txt", "/d/d.txt"}, {"/d/e.txt"}, {"/d/f.txt"}, {"/d/g.txt"}};
  EXPECT_EQ(dialog.RecentEntries(), expected);  // the oldest dropped, suffix added, sorted

  // The same files again, in any order and with or without the suffix, add and move nothing.
  dialog.SaveSettingsToRegistry(ToQt({"/d/c.txt", "/d/d"}));
  dialog.SaveSettingsToRegistry(ToQt({"/d/b"}));
  EXPECT_EQ(dialog.RecentEntries(), expected);

  QTreeWidget* list = dialog.RecentList();
  // Each row has the key in column 0, the file names in column 1 and the remove icon in column 2.
  // Row 0 belongs to Ctrl+1 and row 4 to Ctrl+5.
  ASSERT_EQ(list->topLevelItemCount(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(list->topLevelItem(i)->text(0), QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)).toString(QKeySequence::NativeText));
  EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("d.txt, c.txt"));  // last path first

  Message recent;
  // The recent list is stored under the dialog's settings key with _recent added, as one nested
  // message per choice. Inside it the paths keep their sorted order, so path 1 of entry 1 is
  // d.txt. Reading entry 5 has to fail, as the entries run from 0 to 4.
  ASSERT_EQ(LoadMessageFromRegistry("dir_logs_recent", recent), 0);
  MessageRef second;
  ASSERT_EQ(recent.ReadMessage("recent", 1, second), 0);
  String path;
  ASSERT_EQ(second->ReadString("recent", 1, path), 0);
  EXPECT_EQ(path, "/d/d.txt");
  EXPECT_NE(recent.ReadMessage("recent", 5, second), 0);

  Message record;
  // The last choice has a record of its own. Saving /d/b again left the recent list alone but
  // still made b.txt the path to return to.
  ASSERT_EQ(LoadMessageFromRegistry("dir_logs", record), 0);
  ASSERT_EQ(record.ReadString("path", 0, path), 0);
  EXPECT_EQ(path, "/d/b.txt");  // the last choice
  Rect geometry;
  EXPECT_EQ(record.ReadRect("geometry", 0, geometry), 0);

  OrvFileDialog again("logs", QString(), 1);  // a later dialog of the name sees the same list
  EXPECT_EQ(again.RecentEntries(), expected);

  // Clicking the remove icon drops that entry and stores the shorter list.
  dialog.ItemClicked(list->topLevelItem(0), 1);
  // A click on the names in column 1 removes nothing.
  EXPECT_EQ(dialog.RecentEntries().size(), 5u);
  dialog.ItemClicked(list->topLevelItem(0), 2);
  EXPECT_EQ(dialog.RecentEntries().front(), Files({"/d/c.txt", "/d/d.txt"}));
  // This dialog read its list when it was built, before the removal, so it has to read the
  // settings again to see four entries.
  again.RereadDir();
  EXPECT_EQ(again.RecentEntries().size(), 4u);
}

TEST_F(OrvFileDialogTest, HotButtonsDefaultStoreAndFollowTheFolder) {
  OrvFileDialog dialog("img", QString(), 1);
  // These defaults apply while nothing is stored for the name. An assigned folder is kept with a
  // trailing slash, and an unassigned button has an empty folder.
  EXPECT_EQ(dialog.HotButton(0)->text(), QStringLiteral("Home"));
  EXPECT_EQ(dialog.HotButtonFolder(0), home_.Path() + "/");
  EXPECT_EQ(dialog.HotButton(1)->text(), QStringLiteral("Desktop"));
  EXPECT_EQ(dialog.HotButton(2)->text(), QStringLiteral("qtsupport_tests"));
  EXPECT_EQ(dialog.HotButton(4)->text(), QStringLiteral("Unassigned"));
  EXPECT_EQ(dialog.HotButtonFolder(4), "");

  dialog.setDirectory(QString::fromStdString(home_.Path()));
  // Called directly so that the test need not wait for the dialog to notice the new folder. It
  // checks the button whose folder is the current one and leaves the others unchecked.
  dialog.CheckForDirectoryChange();
  EXPECT_TRUE(dialog.HotButton(0)->isChecked());
  EXPECT_FALSE(dialog.HotButton(1)->isChecked());

  // Assigning button 4 to the current folder stores all five labels and folders.
  dialog.PopupMenuResult(0, 4, 0);
  // In PopupMenuResult the second argument is the button and the third the action: 0 assigns the
  // current folder, 1 resets to the default and 2 unassigns.
  EXPECT_EQ(dialog.HotButtonFolder(4), home_.Path() + "/");
  Message hot;
  // Labels and folders are two parallel fields with the button number as index. The untouched Home
  // button is stored along with the changed one, and index 5 fails because there are five buttons.
  ASSERT_EQ(LoadMessageFromRegistry("dir_img_hot", hot), 0);
  String text;
  EXPECT_EQ(hot.ReadString("hotlab", 0, text), 0);
  EXPECT_EQ(text, "Home");
  ASSERT_EQ(hot.ReadString("hotloc", 4, text), 0);
  EXPECT_EQ(text, (home_.Path() + "/").c_str());
  EXPECT_NE(hot.ReadString("hotloc", 5, text), 0);

  // A dialog built later under the same name starts with the stored assignment.
  OrvFileDialog later("img", QString(), 1);
  EXPECT_EQ(later.HotButtonFolder(4), home_.Path() + "/");
  dialog.PopupMenuResult(0, 4, 2);  // unassign
  EXPECT_EQ(dialog.HotButtonFolder(4), "");
  EXPECT_EQ(dialog.HotButton(4)->text(), QStringLiteral("Unassigned"));
  dialog.PopupMenuResult(0, 0, 1);  // reset keeps the default
  EXPECT_EQ(dialog.HotButtonFolder(0), home_.Path() + "/");
}

TEST_F(OrvFileDialogTest, UnassignedButtonExplainsItself) {
  OrvFileDialog dialog("hb", QString(), 1);
  dialog.show();
  QTest::mouseClick(dialog.HotButton(4), Qt::LeftButton);
  // The click only explains that the button has no folder. It must not leave the button checked,
  // since a checked button marks the current folder.
  EXPECT_NE(VisibleBox(QStringLiteral("Unassigned Button")), nullptr);
  EXPECT_FALSE(dialog.HotButton(4)->isChecked());
}

TEST_F(OrvFileDialogTest, RightClickMenuFitsTheButton) {
  OrvFileDialog dialog("menu", QString(), 1);
  dialog.setDirectory(QString::fromStdString(home_.Path()));
  dialog.show();
  // The current folder gives the menu its first item, whose text ends in the folder's name.
  dialog.CheckForDirectoryChange();
  struct Row {
    int button;
    const char* assign;
    bool resetEnabled;
    bool unassignEnabled;
  };
  // Button 4 has no folder, so there is nothing to reset or unassign. Button 0 already has its
  // default, so reset stays disabled, but its folder can be taken away.
  const Row rows[] = {{4, "Assign Button to ", false, false}, {0, "Reassign Button to ", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.button);
    QTest::mouseClick(dialog.HotButton(row.button), Qt::RightButton);
    QMenu* menu = nullptr;
    // The menu is a top-level window and the click returns while it is still open, so it is found
    // by looking through the visible ones.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* m = qobject_cast<QMenu*>(w); m != nullptr && m->isVisible()) menu = m;
    }
    ASSERT_NE(menu, nullptr);
    QList<QAction*> items;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) items.append(a);
    ASSERT_EQ(items.size(), 3);
    const QString folderName = QDir(QString::fromStdString(home_.Path())).dirName();
    EXPECT_EQ(items[0]->text(), QString::fromUtf8(row.assign) + folderName);
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_EQ(items[1]->isEnabled(), row.resetEnabled);
    EXPECT_EQ(items[2]->text(), QStringLiteral("Unassign Button"));
    EXPECT_EQ(items[2]->isEnabled(), row.unassignEnabled);
    menu->close();
    // Clears away the closed menu before the next row opens another.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(OrvFileDialogTest, CtrlDigitKeysSelectAndTwiceChoose) {
  struct Row {
    const char* name;
    int firstKey;
    int secondKey;
    uint64_t gapMicros;
    int selectedRow;
    bool chosen;
  };
  // The gap is in microseconds and the limit is inclusive: 250000 still chooses, 300000 only
  // selects again. Two different keys never make a pair, however quick, so Ctrl+3 just moves the
  // selection to row 2.
  const Row rows[] = {{"Ctrl+2 twice quickly", Qt::Key_2, Qt::Key_2, 200000, 1, true},
                      {"Ctrl+2 twice at 0.25 s", Qt::Key_2, Qt::Key_2, 250000, 1, true},
                      {"Ctrl+2 twice slowly", Qt::Key_2, Qt::Key_2, 300000, 1, false},
                      {"Ctrl+2 then Ctrl+3", Qt::Key_2, Qt::Key_3, 1000, 2, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvFileDialog dialog("keys", QString(), 1);
    // The saves fill the rows in order, so Ctrl+2 means row 1, which is /k/two.
    for (const char* f : {"/k/one", "/k/two", "/k/three"}) dialog.SaveSettingsToRegistry(ToQt({f}));
    uint64_t now = 10000000;
    // The dialog reads this variable as its clock, so the gaps are exact and do not depend on how
    // fast the test runs.
    dialog.SetClock([&now] { return now; });
    QSignalSpy chosen(&dialog, &OrvFileDialog::FilesSelected);
    Activate(&dialog);
    QTest::keyClick(&dialog, Qt::Key(row.firstKey), Qt::ControlModifier);
    now += row.gapMicros;
    QTest::keyClick(&dialog, Qt::Key(row.secondKey), Qt::ControlModifier);
    if (row.chosen) {
      ASSERT_EQ(chosen.count(), 1);
      EXPECT_EQ(chosen[0][0].toStringList(), QStringList(QStringLiteral("/k/two")));
      // Choosing a recent entry also closes the dialog.
      EXPECT_FALSE(dialog.isVisible());
    } else {
      EXPECT_EQ(chosen.count(), 0);
      const auto selected = dialog.RecentList()->selectedItems();
      ASSERT_EQ(selected.size(), 1);
      EXPECT_EQ(dialog.RecentList()->indexOfTopLevelItem(selected[0]), row.selectedRow);
    }
  }
}

TEST_F(OrvFileDialogTest, CtrlDigitWithoutEntryIsConsumed) {
  OrvFileDialog dialog("keys", QString(), 1);
  for (const char* f : {"/k/one", "/k/two"}) dialog.SaveSettingsToRegistry(ToQt({f}));
  // Application filters run newest first: the dialog's (installed when shown) before the spy's.
  KeySpy spy;
  qApp->installEventFilter(&spy);
  Activate(&dialog);
  // Ctrl+3 has no entry, as only two are stored, and Ctrl+6 lies beyond the five that can be kept.
  // Both are still consumed, so neither reaches another handler.
  for (Qt::Key key : {Qt::Key_6, Qt::Key_3}) QTest::keyClick(&dialog, key, Qt::ControlModifier);
  EXPECT_EQ(spy.presses, 0);
  EXPECT_TRUE(dialog.RecentList()->selectedItems().isEmpty());
  QTest::keyClick(&dialog, Qt::Key_7, Qt::ControlModifier);  // not a recent key
  // An unhandled key is offered to the parent widgets in turn and can pass the filter more than
  // once, so the exact count is left open.
  EXPECT_GT(spy.presses, 0);
  qApp->removeEventFilter(&spy);
}

TEST_F(OrvFileDialogTest, ReturnOnASelectedRowChoosesIt) {
  OrvFileDialog dialog("ret", QString(), 3);
  dialog.SaveSettingsToRegistry(ToQt({"/r/b", "/r/a"}));
  QSignalSpy chosen(&dialog, &OrvFileDialog::FilesSelected);
  Activate(&dialog);
  // Selecting the row from code chooses nothing, so the one signal comes from the Return key.
  dialog.RecentList()->topLevelItem(0)->setSelected(true);
  QTest::keyClick(&dialog, Qt::Key_Return);
  ASSERT_EQ(chosen.count(), 1);
  // The whole entry is chosen, not just one file, and in the sorted order in which it was stored.
  EXPECT_EQ(chosen[0][0].toStringList(), QStringList({QStringLiteral("/r/a"), QStringLiteral("/r/b")}));
}

TEST_F(OrvFileDialogTest, SaveModeAsksBeforeReplacing) {
  const std::string one = MakeFile("one.txt");
  const std::string two = MakeFile("two.txt");
  const std::string fresh = home_.Path() + "/fresh.txt";
  struct Row {
    const char* name;
    Files files;
    const char* text;  // empty: chosen at once
  };
  // Only files that exist are named. One existing file among two gives the singular question about
  // that file alone, and two give the plural one.
  const Row rows[] = {
      {"new file", {fresh}, ""},
      {"one existing", {one, fresh}, "The file\n\n%1\n\nalready exists.\n\nAre you sure you want to replace it?"},
      {"two existing", {one, two}, "The following files already exist:\n\n%1\n%2\n\nAre you sure you want to replace them?"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvFileDialog dialog("save", QString(), 0);
    QSignalSpy chosen(&dialog, &OrvFileDialog::FilesSelected);
    dialog.show();
    // The check is called directly with full paths, which keeps the typing and accepting of names
    // out of this test.
    dialog.CheckForOverwrite(ToQt(row.files));
    if (*row.text == '\0') {
      EXPECT_EQ(chosen.count(), 1);
      continue;
    }
    QMessageBox* box = VisibleBox(QStringLiteral("File Overwrite Check"));
    ASSERT_NE(box, nullptr);
    // The singular text has only %1, so the second path goes unused there.
    EXPECT_EQ(box->text(), QString::fromUtf8(row.text).arg(QString::fromStdString(one), QString::fromStdString(two)));
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
    // Cancel drops the choice but keeps the dialog open, so the same files can be offered again
    // below and the question has to come up afresh.
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_TRUE(dialog.isVisible());

    dialog.CheckForOverwrite(ToQt(row.files));
    box = VisibleBox(QStringLiteral("File Overwrite Check"));
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toStringList(), ToQt(row.files));
    EXPECT_FALSE(dialog.isVisible());
    // Removes the answered boxes before the next row looks for one with the same title.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(OrvFileDialogTest, AcceptingInSaveModeChoosesOnce) {
  OrvFileDialog dialog("once", QString(), 0);
  QSignalSpy chosen(&dialog, &OrvFileDialog::FilesSelected);
  dialog.setDirectory(QString::fromStdString(home_.Path()));
  dialog.show();
  dialog.selectFile(QStringLiteral("new.txt"));
  // No file of this name exists, so accepting asks nothing and the signal has been sent by the
  // time the call returns. The bare name comes back as a full path in the current folder.
  dialog.accept();
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen[0][0].toStringList(), QStringList(QString::fromStdString(home_.Path() + "/new.txt")));
}

TEST_F(OrvFileDialogTest, AcceptingAnExistingFileAsksAndStaysOpen) {
  const std::string old = MakeFile("old.txt");
  OrvFileDialog dialog("once", QString(), 0);
  QSignalSpy chosen(&dialog, &OrvFileDialog::FilesSelected);
  dialog.setDirectory(QString::fromStdString(home_.Path()));
  dialog.show();
  dialog.selectFile(QStringLiteral("old.txt"));
  // Here the question is reached through accept, as a user would, and not by a direct call. The
  // dialog must stay open behind it, since Cancel returns there.
  dialog.accept();
  QMessageBox* box = VisibleBox(QStringLiteral("File Overwrite Check"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(dialog.isVisible());
  QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(chosen.count(), 0);
}

// A name typed with the completion list open and then accepted left the list on screen.
TEST_F(OrvFileDialogTest, CompletionListGoesWithTheDialog) {
  // Two names with the same beginning leave more than one candidate after "tri" is typed.
  MakeFile("trial-one.txt");
  MakeFile("trial-two.txt");
  OrvFileDialog dialog("completion", QString(), 1);
  dialog.setDirectory(QString::fromStdString(home_.Path()));
  Activate(&dialog);
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setFocus();
  // The full path is typed, so the completion looks in the temporary folder.
  QTest::keyClicks(name, QString::fromStdString(home_.Path()) + "/tri");
  QCompleter* completer = name->completer();
  ASSERT_NE(completer, nullptr);
  QAbstractItemView* list = completer->popup();
  // The folder's names come from a background scan; ask again until they are there.
  if (list == nullptr || !msgkit_test::WaitForGui([&] {
        // A list asked for before the scan is done has nothing to show and stays closed, so the
        // request is repeated on each turn of the wait.
        if (!list->isVisible()) completer->complete();
        return list->isVisible();
      }, 10000)) {
    GTEST_SKIP() << "the completion list does not open on this platform";
  }
  // The list is a window of its own, so hiding the dialog has to close it as well.
  dialog.hide();
  EXPECT_FALSE(list->isVisible());
}

TEST_F(OrvFileDialogTest, RereadRestoresFolderAndQuotedNames) {
  const std::string b = MakeFile("b.txt");
  Message record;
  for (const std::string& p : {home_.Path() + "/gone/a.txt", b, home_.Path() + "/c.txt"})
    ASSERT_EQ(record.AppendString("path", String(p.c_str())), 0);
  // The record has to be stored before the dialog is built, because the constructor reads it.
  ASSERT_EQ(SaveMessageToRegistry("dir_rr", record), 0);
  OrvFileDialog dialog("rr", QString(), 3);
  // The folder of the first path does not exist, so the dialog moves on and opens that of b.txt,
  // the next path.
  EXPECT_EQ(QDir(dialog.directory()).absolutePath(), QString::fromStdString(home_.Path()));
  auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  // All three names are put back in quotes, separated by spaces, although only b.txt exists. A
  // missing file does not remove its name.
  EXPECT_EQ(edit->text(), QStringLiteral("\"a.txt\" \"b.txt\" \"c.txt\""));

  OrvFileDialog empty("none", QString(), 1);  // nothing stored: the home folder
  EXPECT_EQ(QDir(empty.directory()).absolutePath(), QString::fromStdString(home_.Path()));
}

TEST_F(OrvFileDialogTest, FolderModesHideTheRecentList) {
  for (int mode : {2, 4, 1}) {
    SCOPED_TRACE(mode);
    OrvFileDialog dialog("folders", QString(), mode);
    dialog.show();
    // The recent list holds files, so the two folder modes hide it, while the folder buttons stay
    // visible in all three modes tried.
    EXPECT_EQ(dialog.RecentList()->isVisible(), mode == 1);
    EXPECT_TRUE(dialog.HotButton(0)->isVisible());
  }
}

TEST_F(OrvFileDialogTest, RejectEmitsCancelled) {
  OrvFileDialog dialog("rej", QString(), 1);
  QSignalSpy cancelled(&dialog, &OrvFileDialog::Cancelled);
  QSignalSpy chosen(&dialog, &OrvFileDialog::FilesSelected);
  dialog.show();
  // Rejecting reports through a signal of its own, and no empty choice is sent along with it.
  dialog.reject();
  EXPECT_EQ(cancelled.count(), 1);
  EXPECT_EQ(chosen.count(), 0);
}

}  // namespace
}  // namespace msgkit
