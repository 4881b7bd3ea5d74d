// PanoscapeMenuWidgetTest.cpp — the map and trajectory menus of a bus page: entries, binding, and Insert Image with its limits and errors.
#include "space/PanoscapeMenuWidget.h"

#include "qtsupport/OrvFileDialog.h"
#include "space/OrvSpacePicItem.h"
#include "space/SceneTestSupport.h"
#include "space/TrajectoryMenuWidget.h"
#include "util/SimplePageController.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;

// Builds the map menus of slots A and B and the trajectory menu on recording gateways, then checks
// their entries, the control point they follow, and when and how images are inserted. A menu
// learns about a map through NodeDataUpdated and is pointed at it by SetSelectedObject32; Insert
// Image needs both, plus an unlocked map and permission. InsertImages turns files into writes
// below the selected map, grouped in one batch, and a message box reports files that failed. The
// tests read the recorded writes and batch calls, which the fixture keeps until they are cleared.
std::vector<std::string> EntryTexts(const QMenu& menu) {
  std::vector<std::string> out;
  for (const QAction* action : menu.actions()) {
    if (!action->isSeparator()) out.push_back(action->text().toStdString());
  }
  return out;
}

// The text of the newest visible message box, or empty; closes every one it finds.
QString TakeMessageBoxText() {
  QString text;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box == nullptr || !box->isVisible()) continue;
    // The text is read before closing, because a box set to delete itself on close must not be
    // used afterwards.
    text = box->text();
    box->close();
  }
  return text;
}

class PanoscapeMenuWidgetTest : public ::testing::Test {
 protected:
  // Has to agree with the "default/maps/5" paths used in MapMenu and PictureWrites, which spell
  // the number out.
  static constexpr int32_t kMapId = 5;

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Puts the page on bus 1 before any menu is built; the address checks count on that bus.
    pages_.PageChanged(1, 0, 0);
  }
  QString WritePng(const char* name, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString path = dir_.filePath(QString::fromLatin1(name));
    // EXPECT rather than ASSERT, since gtest's fatal assertions work only in functions that return
    // void.
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }
  QString WriteText(const char* name) {
    const QString path = dir_.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Called with a .png name, this gives a file whose extension is accepted but whose content
    // cannot be decoded. The QFile closes, and so flushes, when the function returns and before a
    // test reads the path.
    file.write("not a picture\n");
    return path;
  }
  // The map menu of slot `slot` with map 5 known (editable or locked) and selected.
  std::unique_ptr<PanoscapeMenuWidget> MapMenu(int16_t slot, bool editable, bool select = true) {
    // The caller owns the menu, which is given pointers to the fixture's gateways, scene and page
    // controller. Held as a local in a test, it is destroyed before them.
    auto menu = std::make_unique<PanoscapeMenuWidget>(slot, &values_, &automation_, &scene_, &pages_, nullptr);
    menu->NodeDataUpdated(String("default/maps/5"), msgkit_test::OwnerArchive<OrvPanoscape>(editable));
    if (select) menu->SetSelectedObject32(kMapId);
    return menu;
  }
  size_t PictureWrites() const {
    size_t n = 0;
    for (const auto& w : automation_.writes) {
      // rfind with position 0 is a starts-with test. Only writes below map 5 that mention pics and
      // carry data are counted, so batch calls and writes without data do not add to the number.
      if (w.path.rfind("default/maps/5/", 0) == 0 && w.path.find("pics") != std::string::npos && w.data) ++n;
    }
    return n;
  }

  // Order matters from here on: scene_ is constructed with pointers to host_, automation_ and
  // values_, so they are declared before it and destroyed after it.
  QTemporaryDir dir_;
  msgkit_test::FakeSceneHost host_;
  msgkit_test::SceneAutomationGateway automation_;
  testkit::RecordingGateway values_;
  PanoscapeGraphicsScene scene_{kMapSlotA, &host_, &automation_, &values_};
  SimplePageController pages_;
};

TEST_F(PanoscapeMenuWidgetTest, EntrySetsAndBindingPerKind) {
  auto mapA = MapMenu(kA, true, false);
  auto mapB = MapMenu(kB, true, false);
  TrajectoryMenuWidget trajectory(&values_, &automation_, &pages_, nullptr);
  EXPECT_EQ(mapA->GetOptions(), 241u);
  EXPECT_EQ(trajectory.GetOptions(), 245u);
  EXPECT_EQ(EntryTexts(*mapA), (std::vector<std::string>{"&New Panoscape", "Re&name Panoscape", "D&uplicate Panoscape",
                                                         "&Delete Panoscape", "&Lock Panoscape", "&Unlock Panoscape",
                                                         "&Insert Image"}));
  EXPECT_EQ(EntryTexts(trajectory),
            (std::vector<std::string>{"&New Trajectory", "&Recall Trajectory", "Re&name Trajectory",
                                      "D&uplicate Trajectory", "&Delete Trajectory", "&Lock Trajectory",
                                      "&Unlock Trajectory"}));
  // Each follows its own control point of the page's bus (1).
  EXPECT_EQ(mapA->GetSubscribedAddress(), ControlPointAddress(kBus, kPanoscape, kA, 1));
  EXPECT_EQ(mapB->GetSubscribedAddress(), ControlPointAddress(kBus, kPanoscape, kB, 1));
  EXPECT_EQ(trajectory.GetSubscribedAddress(), ControlPointAddress(kBus, kTrajectory, kID, 1));
  // A page change has to move the subscriptions: the bus in the address goes from 1 to 3 while
  // each menu keeps its own slot.
  pages_.PageChanged(3, 0, 0);
  EXPECT_EQ(mapB->GetSubscribedAddress(), ControlPointAddress(kBus, kPanoscape, kB, 3));
  EXPECT_EQ(trajectory.GetEditPrivilege(), 31);
  EXPECT_EQ(mapA->GetEditPrivilege(), 30);
}

TEST_F(PanoscapeMenuWidgetTest, InsertImageNeedsAKnownUnlockedPermittedMap) {
  const struct {
    const char* name;
    bool select;
    bool known;
    bool editable;
    bool denied;
    bool enabled;
  } cases[] = {
      {"no map selected", false, true, true, false, false},
      {"selected map not known", true, false, true, false, false},
      {"locked map", true, true, false, false, false},
      {"editing maps not permitted", true, true, true, true, false},
      {"known unlocked permitted map", true, true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    automation_.denied.clear();
    // The denied set belongs to the fixture and outlives the row, hence the clear above before
    // each case fills it.
    if (c.denied) automation_.denied.insert(kEditPanoscapesAction);
    // Built directly instead of through MapMenu, which always makes the map known; the second row
    // needs a selected map that the menu has no data for.
    PanoscapeMenuWidget menu(kA, &values_, &automation_, &scene_, &pages_, nullptr);
    if (c.known) menu.NodeDataUpdated(String("default/maps/5"), msgkit_test::OwnerArchive<OrvPanoscape>(c.editable));
    if (c.select) menu.SetSelectedObject32(kMapId);
    // Works out the enabled state once the row is fully set up, so the check does not depend on
    // which of the earlier calls refresh it.
    menu.UpdateActionStates();
    EXPECT_EQ(menu.GetInsertImageAction()->isEnabled(), c.enabled);
  }
}

TEST_F(PanoscapeMenuWidgetTest, InsertImageOffersSeveralFilesOfTheListedFormatsInOneKeptDialog) {
  setenv("HOME", dir_.path().toUtf8().constData(), 1);  // the dialog keeps its folders in the settings
  auto menu = MapMenu(kA, true);
  // Triggering a disabled action does nothing, so without this check a wrong enabled state would
  // show up as a missing dialog.
  ASSERT_TRUE(menu->GetInsertImageAction()->isEnabled());
  menu->GetInsertImageAction()->trigger();
  OrvFileDialog* dialog = menu->GetImageFileDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Insert Image");
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  ASSERT_FALSE(dialog->nameFilters().isEmpty());
  EXPECT_EQ(dialog->nameFilters().front(), "Images (*.png *.bmp *.xbm *.xpm *.pnm *.jpg *.jpeg *.mng *.gif)");
  // Hidden first so that the visibility check below proves the second trigger showed the dialog
  // again. The equal pointers prove that it was reused and not created anew.
  dialog->hide();
  menu->GetInsertImageAction()->trigger();
  EXPECT_EQ(menu->GetImageFileDialog(), dialog);
  EXPECT_TRUE(dialog->isVisible());
  dialog->hide();
}

TEST_F(PanoscapeMenuWidgetTest, InsertsTheGoodImagesInOneBatchAndNamesTheFailure) {
  const QString good = WritePng("good.png", 40, 20);
  const QString other = WritePng("other.png", 10, 10);
  const QString bad = WriteText("notes.png");
  const struct {
    const char* name;
    QStringList files;
    size_t stored;
    // The wording follows the number of files asked for, not the number stored: a bad and a good
    // file store one picture under "Insert Images". A lone bad file still opens and closes a batch
    // with nothing in it.
    const char* batch;
    QString error;
  } cases[] = {
      {"one good", {good}, 1, "BeginBatch Insert Image", QString()},
      {"two good", {good, other}, 2, "BeginBatch Insert Images", QString()},
      {"one bad of two", {bad, good}, 1, "BeginBatch Insert Images",
       "Error loading one or more images (unknown format?)"},
      {"one bad", {bad}, 0, "BeginBatch Insert Image", "Error loading image (unknown format?)"},
      {"missing file", {dir_.filePath("gone.png")}, 0, "BeginBatch Insert Image",
       "Error loading image (unknown format?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The gateway records across rows, so writes and calls are emptied to make each count belong
    // to one insertion.
    automation_.writes.clear();
    automation_.calls.clear();
    auto menu = MapMenu(kA, true);
    // Goes past the file dialog and hands over the paths directly. The call has to return while an
    // error box is still open, because the box is read and closed only further down.
    menu->InsertImages(c.files);
    EXPECT_EQ(PictureWrites(), c.stored);
    // One batch around every store, so one undo removes what this insertion added.
    const std::vector<std::string> batches = automation_.Batches();
    ASSERT_FALSE(batches.empty());
    EXPECT_EQ(batches.front(), c.batch);
    EXPECT_EQ(batches.back(), "EndBatch");
    EXPECT_EQ(std::count_if(batches.begin(), batches.end(),
                            [](const std::string& s) { return s.rfind("BeginBatch", 0) == 0; }),
              1);
    EXPECT_EQ(TakeMessageBoxText(), c.error);
  }
}

TEST_F(PanoscapeMenuWidgetTest, MapBInsertsIntoItsOwnMapThroughSceneA) {
  const QString good = WritePng("b.png", 16, 16);
  // Slot B is given the scene of slot A. The target map must therefore come from the menu's own
  // selection, 9, and not from what the scene shows.
  auto mapB = std::make_unique<PanoscapeMenuWidget>(kB, &values_, &automation_, &scene_, &pages_, nullptr);
  mapB->NodeDataUpdated(String("default/maps/9"), msgkit_test::OwnerArchive<OrvPanoscape>(true));
  mapB->SetSelectedObject32(9);  // scene A shows no map at all
  mapB->InsertImages({good});
  // Fatal, because the next line reads the first write.
  ASSERT_EQ(automation_.writes.size(), 1u);
  EXPECT_EQ(automation_.writes[0].path.rfind("default/maps/9/", 0), 0u) << automation_.writes[0].path;
}

// Pictures every client must be able to show: files above the byte or pixel limit are
// refused before they are read or sent, as are files of other formats.
TEST_F(PanoscapeMenuWidgetTest, RefusesImagesBeyondThePictureLimits) {
  // The limits are static and shared by the whole process, so they are saved here and put back
  // after the loop. The loop holds no fatal assertion that could return before that.
  const PictureDecodeLimits saved = OrvSpacePicItem::GetDecodeLimits();
  const QString big = WritePng("big.png", 300, 200);
  const QString bmp = dir_.filePath("pic.bmp");
  ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(bmp, "BMP"));
  const QString svg = dir_.filePath("pic.svg");
  {
    // The inner block ends the file's life, which flushes it to disk before the menu opens it.
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>\n");
  }
  const struct {
    const char* name;
    // Bytes first, then pixels. The big picture has 300 * 200 = 60000 pixels: a limit of 59999
    // refuses it and one of exactly 60000 lets it in, so the limit itself is still allowed.
    PictureDecodeLimits limits;
    QString file;
    size_t stored;
  } cases[] = {
      {"above the byte limit", {64, 64u * 1000 * 1000}, big, 0},
      {"above the pixel limit", {16u * 1024 * 1024, 300 * 200 - 1}, big, 0},
      {"at the pixel limit", {16u * 1024 * 1024, 300 * 200}, big, 1},
      {"a format not offered", saved, svg, 0},
      {"bmp is offered", saved, bmp, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrvSpacePicItem::SetDecodeLimits(c.limits);
    automation_.writes.clear();
    auto menu = MapMenu(kA, true);
    menu->InsertImages({c.file});
    EXPECT_EQ(PictureWrites(), c.stored);
    (void)TakeMessageBoxText();
  }
  OrvSpacePicItem::SetDecodeLimits(saved);
}

}  // namespace
}  // namespace msgkit
