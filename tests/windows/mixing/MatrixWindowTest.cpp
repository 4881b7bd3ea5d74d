// MatrixWindowTest.cpp — the matrix window: status text by mode, the Matrix menu's enabling, page group controls and the window state.
#include "windows/mixing/MatrixWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/PageGroupView.h"
#include "windows/mixing/BusOutputMatrixView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

namespace msgkit {
namespace {

class MatrixWindowTest : public ::testing::Test {
 protected:
  // gtest constructs the fixture first, so pool_ already exists when this runs. HOME is redirected
  // here, before a test opens a window.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-matrixwin", "HOME"), 0);  // HOME comes back when the folder goes
  }
  // The port and the connection pool are set before InitializeWindow, so the window is initialised
  // with both in place. The caller owns the window, which keeps a pointer to pool_ and so must go
  // before the fixture does; a local in the test body does.
  std::unique_ptr<MatrixWindow> Open() {
    auto window = std::make_unique<MatrixWindow>(Queue<String>(), 0xFFFFFFFFu);
    window->SetHostDaemonPort(1);  // nobody there
    window->SetConnectionMaster(&pool_);
    window->InitializeWindow();
    return window;
  }
  // Members are destroyed in reverse order: the pool goes first, then the folder, which puts HOME
  // back.
  msgkit_test::ScopedTemporaryFolder home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
};

TEST_F(MatrixWindowTest, StatusNamesTheModeOnTheNextPass) {
  auto window = Open();
  EXPECT_EQ(window->GetWindowType(), MakeTypeCode("ovw<"));
  const char* modes[3] = {"Viewing Matrix Levels", "Viewing Matrix Wait Times", "Viewing Matrix Fade Times"};
  // Mode 0 comes last so that it is reached by a change from mode 2 and its text has to replace
  // another one.
  for (int mode : {1, 2, 0}) {
    SCOPED_TRACE(mode);
    window->GetView()->SetMode(mode);
    // The text is read after an event pass, because SetMode need not update the status bar before
    // it returns.
    QCoreApplication::processEvents();
    const QString text = window->statusBar()->currentMessage();
    // Checks just the end of the text, since the window may put its own status in front, as in
    // "status - Viewing Matrix Levels".
    EXPECT_TRUE(text.endsWith(QString::fromLatin1(modes[mode]))) << text.toStdString();
    // Joined to the window's own status, when it has one.
    if (text.size() > qsizetype(strlen(modes[mode]))) EXPECT_TRUE(text.contains(QStringLiteral(" - ")));
  }
}

TEST_F(MatrixWindowTest, MatrixMenuWaitsForTheMixerWhileDisplayStaysUsable) {
  auto window = Open();
  // This call schedules the status update; the event pass that follows carries it out. With no
  // daemon on the port there is no mixer, which is the case where the Matrix menu must be
  // disabled.
  window->ScheduleUpdateWindowStatus();
  QCoreApplication::processEvents();
  ASSERT_NE(window->GetMatrixMenu(), nullptr);
  EXPECT_EQ(window->GetMatrixMenu()->title(), QStringLiteral("&Matrix"));
  EXPECT_FALSE(window->GetMatrixMenu()->isEnabled());
  ASSERT_NE(window->GetDisplayMenu(), nullptr);
  EXPECT_TRUE(window->GetDisplayMenu()->isEnabled());
  EXPECT_TRUE(window->GetDisplayMenu()->actions().contains(window->GetShowPageGroupsAction()));
}

TEST_F(MatrixWindowTest, StateCarriesModeAndPageGroupControls) {
  auto window = Open();
  window->show();
  // A state without "mw_sp" hides the page group controls.
  MessageRef bare = GetMessageFromPool(MakeTypeCode("ovw<"));
  // Filled by RestoreState through a reference; the test does not look at it.
  uint32_t windowMode = 0;
  ASSERT_EQ(window->RestoreState(*bare, windowMode), 0);
  EXPECT_FALSE(window->GetShowPageGroupsAction()->isChecked());
  EXPECT_TRUE(window->GetPageGroupView()->isHidden());

  // trigger() acts as a user's pick: it flips the checked state and emits triggered(), which
  // setChecked() would not.
  window->GetShowPageGroupsAction()->trigger();
  EXPECT_FALSE(window->GetPageGroupView()->isHidden());
  window->GetView()->SetMode(1);
  // Saved after the controls were shown and the mode set to 1, so the message carries values that
  // differ from what the bare state gave.
  MessageRef state = GetMessageFromPool(MakeTypeCode("ovw<"));
  ASSERT_EQ(window->SaveState(*state), 0);
  bool shown = false;
  ASSERT_EQ(state->ReadBool("mw_sp", shown), 0);
  EXPECT_TRUE(shown);
  MessageRef group;
  EXPECT_EQ(state->ReadMessage("mw_pg", group), 0);

  // Restoring into a second window shows that the settings travel in the message and are not left
  // over in the first window.
  auto other = Open();
  other->show();
  ASSERT_EQ(other->RestoreState(*state, windowMode), 0);
  EXPECT_TRUE(other->GetShowPageGroupsAction()->isChecked());
  EXPECT_FALSE(other->GetPageGroupView()->isHidden());
  EXPECT_EQ(other->GetView()->GetMode(), 1);
}

// With more buses and outputs than fit, F6/F5 page the rows forward and back, F8/F7 the
// columns; the masters windows' default keys (F7/F8 for their one axis) do not apply here.
TEST_F(MatrixWindowTest, FunctionKeysPageTheRowsAndTheColumns) {
  auto window = Open();
  window->show();
  MessageRef bare = GetMessageFromPool(MakeTypeCode("ovw<"));
  uint32_t windowMode = 0;
  ASSERT_EQ(window->RestoreState(*bare, windowMode), 0);
  ConfigRef config(new Config);
  IndexRangeSet buses, outputs;
  // 16 buses and 24 outputs. The ranges are inclusive, so the last indices are 15 and 23.
  ASSERT_EQ(buses.AppendRange(IndexRange(0, 15)), 0);
  ASSERT_EQ(outputs.AppendRange(IndexRange(0, 23)), 0);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(component::kBus), buses), 0);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(component::kOutput), outputs), 0);
  BusOutputMatrixView* view = window->GetView();
  // Hands the configuration straight to the view as if the frame had sent it, since no daemon is
  // connected.
  view->ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(config));
  QCoreApplication::processEvents();
  ASSERT_EQ(view->GetPrimaryFirstVisibleIndex(), 0);
  ASSERT_EQ(view->GetSecondaryFirstVisibleIndex(), 0);
  // The number of rows that fit depends on the layout, so it is measured. It must lie between 1
  // and 15, or there would be no second page for F6 to reach.
  const int rowsShown = int(view->GetNumStrips());
  ASSERT_GT(rowsShown, 0);
  ASSERT_LT(rowsShown, 16);

  // `row` and `column` are the first visible indices expected after the key. A column of -1 stands
  // for any index above 0, as the width of a column page is not measured. If 6 rows fit, the rows
  // go 6, 6, 6, 0, 0, and F8 and F7 move the columns while the row stays at 6.
  const struct {
    Qt::Key key;
    int32_t row;
    int32_t column;
  } steps[] = {
      {Qt::Key_F6, rowsShown, 0}, {Qt::Key_F8, rowsShown, -1}, {Qt::Key_F7, rowsShown, 0}, {Qt::Key_F5, 0, 0},
      {Qt::Key_F5, 0, 0},  // at the start: stays
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
    // The key goes to the window, not to the view, so the window's own key handling is under test.
    QTest::keyClick(window.get(), step.key);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->GetPrimaryFirstVisibleIndex(), step.row);
    if (step.column >= 0) {
      EXPECT_EQ(view->GetSecondaryFirstVisibleIndex(), step.column);
    } else {
      EXPECT_GT(view->GetSecondaryFirstVisibleIndex(), 0);  // a page of columns on
    }
  }
}

}  // namespace
}  // namespace msgkit
