// PanoscapeBusesViewTest.cpp — bus pages of the Panoscape window: paging axes, saved page states, the display word and spacings each page gets.
#include "space/PanoscapeBusesView.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "space/PanoscapeBus.h"
#include "space/PanoscapeGraphicsScene.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/PanoscapeWindow.h"
#include "widgets/OrvComboBox.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;

class PanoscapeBusesViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    char pattern[] = "/tmp/sonavo-busesview-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    window_.reset();
    const std::string command = "rm -rf '" + home_ + "'";
    (void)system(command.c_str());
  }
  // A shown window restored from `state`, configured with `buses` Panoscape buses and
  // eight outputs, showing up to `visiblePages` pages.
  PanoscapeBusesView* OpenWithPages(MessageRef state, int16_t busCount, int32_t visiblePages,
                                    const std::function<void()>& beforeConfiguration = nullptr) {
    window_ = std::make_unique<PanoscapeWindow>(Queue<String>(), 0xFFFFFFFFu);
    window_->SetHostDaemonPort(1);  // nobody there
    window_->SetConnectionMaster(&pool_);
    window_->InitializeWindow();
    // The view's own fields sit in the window state and again in "pnw_buses", read last.
    MessageRef buses;
    if (state->ReadMessage("pnw_buses", buses) != 0 || !buses) {
      buses = GetMessageFromPool();
      EXPECT_EQ(state->AppendMessage("pnw_buses", buses), 0);
    }
    MessageRef pager = GetMessageFromPool();
    EXPECT_EQ(pager->AppendInt32("visiblecells", visiblePages), 0);
    EXPECT_EQ(buses->AppendMessage("vpager", pager), 0);
    uint32_t mode = 0;
    EXPECT_EQ(window_->RestoreState(*state, mode), 0);
    window_->resize(900, 700);
    window_->show();
    if (beforeConfiguration) beforeConfiguration();
    ConfigRef config(new Config);
    IndexRangeSet busSet, outputSet;
    EXPECT_EQ(busSet.AppendRange(IndexRange(0, int16_t(busCount - 1))), 0);
    EXPECT_EQ(outputSet.AppendRange(IndexRange(0, 7)), 0);
    EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kPanoscape, kBus), busSet), 0);
    EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kOutput), outputSet), 0);
    PanoscapeBusesView* view = window_->GetBusesView();
    view->ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), ControlPointValue(config));
    QCoreApplication::processEvents();
    return view;
  }
  static MessageRef PageState(int32_t viewMode, int32_t editMode) {
    MessageRef page = GetMessageFromPool();
    EXPECT_EQ(page->AppendInt32("pnb_vm", viewMode), 0);
    EXPECT_EQ(page->AppendInt32("pnb_em", editMode), 0);
    return page;
  }

  std::string home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<PanoscapeWindow> window_;
};

TEST_F(PanoscapeBusesViewTest, PagesBusesPrimaryAndOutputsSecondary) {
  PanoscapeBusesView* view = OpenWithPages(GetMessageFromPool(MakeTypeCode("ovw;")), 4, 1);
  const struct {
    int32_t axis;
    ControlPointAddress address;
  } axes[] = {{0, ControlPointAddress(kPanoscape, kBus)}, {1, ControlPointAddress(kOutput)}, {2, ControlPointAddress()}};
  for (const auto& a : axes) {
    int32_t sub = 7;
    EXPECT_EQ(view->GetAxisAddress(a.axis, sub), a.address) << a.axis;
    EXPECT_EQ(sub, -1);
  }
  ASSERT_EQ(view->GetNumStrips(), 1u);  // one bus page by default
  EXPECT_EQ(view->GetPrimaryPager()->GetNumVisibleCells(), 1u);
  EXPECT_EQ(view->GetSecondaryPager()->GetNumVisibleCells(), 8u);  // all eight outputs fit in the default 16
  for (bool vertical : {true, false}) {
    QWidget container;
    auto* layout = qobject_cast<QBoxLayout*>(view->CreateStripLayout(&container, vertical));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->direction(), vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    EXPECT_EQ(layout->spacing(), 5);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
  }
}

TEST_F(PanoscapeBusesViewTest, LaterPagesRestoreFromTheNearestSavedPage) {
  const struct {
    const char* name;
    int32_t savedPages;
    int16_t buses;
    std::vector<int32_t> viewModes;  // expected per page
  } cases[] = {
      {"three saved, five shown", 3, 5, {0, 1, 2, 2, 2}},
      {"seven saved, two shown", 7, 2, {0, 1}},  // the entries past the pages are ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRef state = GetMessageFromPool(MakeTypeCode("ovw;"));
    MessageRef buses = GetMessageFromPool();
    for (int32_t i = 0; i < c.savedPages; ++i) {
      ASSERT_EQ(buses->AppendMessage("pnbv_bs", PageState(i % 3, (i + 1) % 3)), 0);
    }
    ASSERT_EQ(state->AppendMessage("pnw_buses", buses), 0);
    PanoscapeBusesView* view = OpenWithPages(state, c.buses, 5);
    ASSERT_EQ(view->GetNumStrips(), c.viewModes.size());
    for (uint32_t i = 0; i < view->GetNumStrips(); ++i) {
      PanoscapeBus* page = view->GetPage(i);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page->GetViewModeBox()->currentIndex(), c.viewModes[i]) << "page " << i;
    }
    // Saving writes one entry per page, each with the page's own fields.
    MessageRef saved = GetMessageFromPool();
    ASSERT_EQ(view->SaveState(*saved), 0);
    EXPECT_EQ(saved->CountFieldItems("pnbv_bs", kMessageTypeCode), uint32_t(c.viewModes.size()));
    MessageRef last;
    ASSERT_EQ(saved->ReadMessage("pnbv_bs", uint32_t(c.viewModes.size() - 1), last), 0);
    int32_t viewMode = -1;
    ASSERT_EQ(last->ReadInt32("pnb_vm", viewMode), 0);
    EXPECT_EQ(viewMode, c.viewModes.back());
  }
}

TEST_F(PanoscapeBusesViewTest, EveryPageGetsTheWordOncePerChangeAndTheSpacings) {
  PanoscapeBusesView* view = OpenWithPages(GetMessageFromPool(MakeTypeCode("ovw;")), 4, 3);
  ASSERT_EQ(view->GetNumStrips(), 3u);
  const uint32_t held = view->GetDisplayBits();
  EXPECT_EQ(held, kPanoscapeDefaultDisplayBits);
  // A page that was given a word of its own keeps it when the view hears its word again.
  view->GetPage(1)->SetDisplayBits(0x1234u);
  view->SetDisplayBits(held);
  EXPECT_EQ(view->GetPage(1)->GetDisplayBits(), 0x1234u);
  view->SetDisplayBits(held & ~(1u << 9));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(view->GetPage(i)->GetDisplayBits(), held & ~(1u << 9)) << i;

  window_->UpdateGridSpacing(1, PanoscapeGridSpacing(6, 2, 9, 3));
  for (uint32_t i = 0; i < 3; ++i) {
    for (int32_t slot = 0; slot < 2; ++slot) {
      const PanoscapeMapGrid& grid = view->GetPage(i)->GetScene(slot)->GetGrid();
      EXPECT_EQ(grid.GetPolarSpacing(), PanoscapeGridSpacing(6, 2, 6, 2)) << i << "/" << slot;  // joined axes
      EXPECT_EQ(grid.GetCartesianSpacing(), PanoscapeGridSpacing(20, 5, 20, 5)) << i << "/" << slot;
    }
  }
}

TEST_F(PanoscapeBusesViewTest, PageButtonsOpenTheirMenus) {
  PanoscapeBusesView* view = OpenWithPages(GetMessageFromPool(MakeTypeCode("ovw;")), 2, 1);
  ASSERT_EQ(view->GetNumStrips(), 1u);
  PanoscapeBus* page = view->GetPage(0);
  const struct {
    QPushButton* button;
    const char* firstEntry;
  } buttons[] = {
      {page->GetTrajectoryMenuButton(), "&New Trajectory"},
      {page->GetMapMenuButton(0), "&New Panoscape"},
      {page->GetMapMenuButton(1), "&New Panoscape"},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.firstEntry);
    ASSERT_NE(b.button, nullptr);
    ASSERT_NE(b.button->menu(), nullptr);
    ASSERT_FALSE(b.button->menu()->actions().isEmpty());
    EXPECT_EQ(b.button->menu()->actions().first()->text(), b.firstEntry);
  }
}

TEST_F(PanoscapeBusesViewTest, ShowMatrixRowsHidesAndShowsEveryPagesCells) {
  PanoscapeBusesView* view = OpenWithPages(GetMessageFromPool(MakeTypeCode("ovw;")), 4, 2);
  ASSERT_EQ(view->GetNumStrips(), 2u);
  QAction* rows = nullptr;
  for (QAction* action : window_->GetDisplayMenu()->actions()) {
    if (action->text() == "Show Matrix Rows") rows = action;
  }
  ASSERT_NE(rows, nullptr);
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    rows->trigger();
    for (uint32_t i = 0; i < 2; ++i) {
      ASSERT_GT(view->GetPage(i)->GetNumCells(), 0u);
      EXPECT_EQ(view->GetPage(i)->GetCellArea()->isHidden(), !shown) << i;
    }
  }
}

// Everything a page keeps travels inside the window state and comes back in a new window.
TEST_F(PanoscapeBusesViewTest, PageStatesRoundTripThroughTheWindowState) {
  PanoscapeBusesView* view = OpenWithPages(GetMessageFromPool(MakeTypeCode("ovw;")), 4, 2);
  ASSERT_EQ(view->GetNumStrips(), 2u);
  const struct {
    int viewMode;
    int editMode;
    float zoom;
  } pages[] = {{2, 1, 2.5f}, {1, 2, 0.5f}};
  for (uint32_t i = 0; i < 2; ++i) {
    PanoscapeBus* page = view->GetPage(i);
    page->GetViewModeBox()->setCurrentIndex(pages[i].viewMode);
    Q_EMIT page->GetViewModeBox()->activated(pages[i].viewMode);
    page->GetEditModeBox()->setCurrentIndex(pages[i].editMode);
    Q_EMIT page->GetEditModeBox()->activated(pages[i].editMode);
    page->GetView(0)->SetZoomFactor(pages[i].zoom);
  }
  MessageRef saved = GetMessageFromPool(MakeTypeCode("ovw;"));
  ASSERT_EQ(window_->SaveState(*saved), 0);
  MessageRef buses;
  ASSERT_EQ(saved->ReadMessage("pnw_buses", buses), 0);
  ASSERT_EQ(buses->CountFieldItems("pnbv_bs", kMessageTypeCode), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    MessageRef page;
    ASSERT_EQ(buses->ReadMessage("pnbv_bs", i, page), 0);
    int32_t viewMode = -1, editMode = -1;
    float zoom = 0;
    EXPECT_EQ(page->ReadInt32("pnb_vm", viewMode), 0);
    EXPECT_EQ(page->ReadInt32("pnb_em", editMode), 0);
    EXPECT_EQ(page->ReadFloat("pncv_zoom", zoom), 0);
    EXPECT_EQ(viewMode, pages[i].viewMode);
    EXPECT_EQ(editMode, pages[i].editMode);
    EXPECT_EQ(zoom, pages[i].zoom);
    bool hasSplitter = false;
    MessageFieldIterator names(*page);
    while (const String* name = names.NextName()) hasSplitter = hasSplitter || name->StartsWith("pnb_spl");
    EXPECT_TRUE(hasSplitter) << "page " << i;
  }

  window_.reset();
  view = OpenWithPages(saved, 4, 2);
  ASSERT_EQ(view->GetNumStrips(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    PanoscapeBus* page = view->GetPage(i);
    EXPECT_EQ(page->GetViewModeBox()->currentIndex(), pages[i].viewMode);
    EXPECT_EQ(page->GetEditModeBox()->currentIndex(), pages[i].editMode);
    EXPECT_EQ(page->GetView(0)->GetZoomFactor(), pages[i].zoom);
    EXPECT_EQ(page->GetView(1)->GetZoomFactor(), pages[i].zoom);  // view B takes view A's state
  }
}

// The remote "rowidx" names the first bus page, also when it comes before the configuration.
TEST_F(PanoscapeBusesViewTest, SecondaryPageIndexPicksTheFirstBusPage) {
  PanoscapeBusesView* view = OpenWithPages(GetMessageFromPool(MakeTypeCode("ovw;")), 4, 1);
  window_->SetSecondaryPageIndex(2);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->GetPrimaryFirstVisibleIndex(), 2);
  ASSERT_EQ(view->GetNumStrips(), 1u);
  EXPECT_EQ(view->GetPage(0)->GetShownBus(), 2);

  view = OpenWithPages(GetMessageFromPool(MakeTypeCode("ovw;")), 4, 1, [&] { window_->SetSecondaryPageIndex(3); });
  QCoreApplication::processEvents();
  EXPECT_EQ(view->GetPrimaryFirstVisibleIndex(), 3);
  ASSERT_EQ(view->GetNumStrips(), 1u);
  EXPECT_EQ(view->GetPage(0)->GetShownBus(), 3);
}

}  // namespace
}  // namespace msgkit
