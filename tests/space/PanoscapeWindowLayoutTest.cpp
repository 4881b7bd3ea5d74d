// PanoscapeWindowLayoutTest.cpp — the Panoscape window's geometry: its default size holds, the map keeps room, the trajectory editor opens visible.
#include "space/PanoscapeWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/OrvSplitter.h"
#include "space/PanoscapeBus.h"
#include "space/PanoscapeBusesView.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/WatchSelectedItemIDFrame.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace msgkit {
namespace {

using namespace component;

class PanoscapeWindowLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    char pattern[] = "/tmp/sonavo-panoscapelayout-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    window_.reset();
    const std::string command = "rm -rf '" + home_ + "'";
    (void)system(command.c_str());
  }
  // The window at `size` with its default display word, four Panoscape buses and
  // `outputs` outputs (each a cell of the page), shown and laid out.
  PanoscapeBus* OpenShown(QSize size, int16_t outputs) {
    window_ = std::make_unique<PanoscapeWindow>(Queue<String>(), 0xFFFFFFFFu);
    window_->SetHostDaemonPort(1);  // nobody there
    window_->SetConnectionMaster(&pool_);
    window_->InitializeWindow();
    MessageRef empty = GetMessageFromPool(MakeTypeCode("ovw;"));
    uint32_t mode = 0;
    EXPECT_EQ(window_->RestoreState(*empty, mode), 0);
    window_->resize(size);
    window_->show();
    ConfigRef config(new Config);
    IndexRangeSet buses, outputSet;
    EXPECT_EQ(buses.AppendRange(IndexRange(0, 3)), 0);
    EXPECT_EQ(outputSet.AppendRange(IndexRange(0, int16_t(outputs - 1))), 0);
    EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kPanoscape, kBus), buses), 0);
    EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kOutput), outputSet), 0);
    PanoscapeBusesView* view = window_->GetBusesView();
    view->ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), ControlPointValue(config));
    EXPECT_TRUE(msgkit_test::WaitForGui([&] { return view->GetNumStrips() > 0; }, 5000));
    Settle();
    return view->GetNumStrips() > 0 ? view->GetPage(0) : nullptr;
  }
  static void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  QAction* Entry(const QString& text) const {
    for (QAction* action : window_->GetDisplayMenu()->actions()) {
      if (action->text() == text) return action;
    }
    return nullptr;
  }

  std::string home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<PanoscapeWindow> window_;
};

// The page's rows of controls are wider than the default window: the window keeps the
// size it was given and the page scrolls to its far edge instead.
TEST_F(PanoscapeWindowLayoutTest, WindowKeepsItsSizeWhateverThePageHolds) {
  for (int16_t outputs : {8, 16, 32}) {
    SCOPED_TRACE(outputs);
    PanoscapeBus* page = OpenShown(QSize(600, 400), outputs);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window_->size(), QSize(600, 400));
    QScrollArea* scroll = page->GetUpperScrollArea();
    ASSERT_NE(scroll, nullptr);
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    Settle();
    // The last control of the tool row and the bottom of the settings are in sight.
    const QWidget* transport = page->GetTransportFrame();
    const QPoint farCorner = transport->mapTo(scroll->viewport(), QPoint(transport->width() - 1, 0));
    EXPECT_TRUE(scroll->viewport()->rect().contains(farCorner)) << farCorner.x() << "," << farCorner.y();
    const QWidget* settings = page->GetSettingsPanel();
    const QPoint bottom = settings->mapTo(scroll->viewport(), QPoint(0, settings->height() - 1));
    EXPECT_LE(bottom.y(), scroll->viewport()->height()) << bottom.y();
  }
}

// A map squeezed to a strip cannot be edited: it keeps its room at the default size, and
// the height the window gains goes to it.
TEST_F(PanoscapeWindowLayoutTest, MapKeepsItsRoomAndTakesTheHeightTheWindowGains) {
  PanoscapeBus* page = OpenShown(QSize(600, 400), 8);
  ASSERT_NE(page, nullptr);
  const int atDefault = page->GetView(0)->height();
  EXPECT_GE(atDefault, 150);
  window_->resize(600, 900);
  Settle();
  EXPECT_EQ(window_->size(), QSize(600, 900));
  EXPECT_GE(page->GetView(0)->height(), atDefault + 300) << "at the default size " << atDefault;
}

// The editor is hidden by default; shown from the Display menu it opens with room of its
// own, also from a saved layout that collapsed it.
TEST_F(PanoscapeWindowLayoutTest, TrajectoryEditorOpensWithRoomOfItsOwn) {
  const struct {
    const char* name;
    QSize size;
    bool restoreCollapsed;
  } rows[] = {
      {"default size", QSize(600, 400), false},
      {"large window", QSize(1200, 900), false},
      {"saved layout with the editor collapsed", QSize(600, 400), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PanoscapeBus* page = OpenShown(row.size, 8);
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->GetEditorArea()->isVisible());
    QAction* entry = Entry("Show Trajectory Editor");
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    Settle();
    if (row.restoreCollapsed) {
      Message state;
      ASSERT_EQ(state.AppendInt32("pnb_spl", page->GetSplitter()->height()), 0);
      ASSERT_EQ(state.AppendInt32("pnb_spl", 0), 0);
      EXPECT_EQ(page->RestoreState(state), 0);
      Settle();
    }
    EXPECT_EQ(window_->size(), row.size);
    const QList<int> sizes = page->GetSplitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_GE(page->GetEditorArea()->height(), page->GetEditorArea()->minimumSizeHint().height());
    if (!row.restoreCollapsed) {
      EXPECT_GE(sizes[1] * 4, sizes[0] + sizes[1]) << sizes[0] << "," << sizes[1];
    }
    EXPECT_GT(sizes[0], sizes[1]) << "the maps keep the larger pane";
  }
}

}  // namespace
}  // namespace msgkit
