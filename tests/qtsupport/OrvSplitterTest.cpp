// OrvSplitterTest.cpp — turned and swapped splitters, saved and restored sizes, hidden panes, and the reset entries.
#include "qtsupport/OrvSplitter.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace msgkit {
namespace {

// The tests change a splitter through its setters or through the ids its context menu reports,
// then look at the pane order, direction and sizes. State travels through a Message: SaveState
// writes one size per pane plus flags for the turned and swapped choices under a common name, and
// RestoreState reads them back under that name. Ids used here are 0 to turn, 1 to swap, 3 to reset
// all and -1 for no choice.
class OrvSplitterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

// A shown horizontal splitter of two panes with exactly 301 pixels to share.
struct TwoPanes {
  // Must stay ahead of the splitter, whose initialiser passes its address as parent. The window
  // owns the splitter, and the splitter owns the panes once they are added.
  QWidget window;
  OrvSplitter* splitter = new OrvSplitter(Qt::Horizontal, &window);
  QWidget* first = new QWidget;
  QWidget* second = new QWidget;
  TwoPanes() {
    // Without a minimum size the panes can take any share, down to the single pixel checked below.
    first->setMinimumSize(0, 0);
    second->setMinimumSize(0, 0);
    splitter->addWidget(first);
    splitter->addWidget(second);
    splitter->setChildrenCollapsible(true);
    // The extra 6 is the handle's width, which the first test checks; a different width would
    // throw off the exact sizes expected below.
    splitter->resize(301 + 6, 100);
    window.resize(400, 200);
    window.show();
  }
};

TEST_F(OrvSplitterTest, SavesAndRestoresSizesAndChoices) {
  TwoPanes a;
  EXPECT_EQ(a.splitter->handleWidth(), 6);
  a.splitter->ContextMenuItemChosen(0, 0, 0);  // turn
  a.splitter->ContextMenuItemChosen(0, 0, 1);  // swap
  a.splitter->ContextMenuItemChosen(0, 0, -1);
  EXPECT_EQ(a.splitter->orientation(), Qt::Vertical);
  // Swapping moves the panes themselves, so the second one is now at index 0.
  EXPECT_EQ(a.splitter->widget(0), a.second);
  MessageRef state = GetMessageFromPool(0);
  ASSERT_EQ(a.splitter->SaveState(String("splittersizes"), *state), 0);
  bool flag = false;
  EXPECT_EQ(state->ReadBool("splittersizes_uae", flag), 0);
  EXPECT_TRUE(flag);
  EXPECT_EQ(state->ReadBool("splittersizes_uao", flag), 0);
  int32_t size = 0;
  EXPECT_EQ(state->ReadInt32("splittersizes", 1, size), 0);

  // A message without the fields puts the order back and leaves the rest.
  MessageRef empty = GetMessageFromPool(0);
  // Missing fields are no error; the call still returns 0.
  EXPECT_EQ(a.splitter->RestoreState(String("splittersizes"), *empty, false), 0);
  EXPECT_FALSE(a.splitter->ArePanesReversed());
  EXPECT_EQ(a.splitter->widget(0), a.first);
  EXPECT_FALSE(a.splitter->IsOrientationSwapped());
}

TEST_F(OrvSplitterTest, KeepsTheFirstPaneOpenAndWritesHiddenPanesAtTheirRestoredSize) {
  TwoPanes a;
  MessageRef state = GetMessageFromPool(0);
  ASSERT_EQ(state->AppendInt32("primarysplitter", 0), 0);
  ASSERT_EQ(state->AppendInt32("primarysplitter", 300), 0);
  // With true as last argument the first pane may not come back closed: the saved 0 becomes 1,
  // which together with 300 fills the 301 pixels.
  a.splitter->RestoreState(String("primarysplitter"), *state, true);
  EXPECT_EQ(a.splitter->sizes(), (QList<int>{1, 300}));

  MessageRef restored = GetMessageFromPool(0);
  ASSERT_EQ(restored->AppendInt32("p", 200), 0);
  ASSERT_EQ(restored->AppendInt32("p", 101), 0);
  // 200 + 101 uses up all 301 pixels, so the sizes are taken without scaling.
  a.splitter->RestoreState(String("p"), *restored, false);
  a.first->hide();  // its size drops to 0
  MessageRef saved = GetMessageFromPool(0);
  // Hiding the first pane gave its space to the second. Saving writes the size the hidden pane
  // would return to and shortens the other one, so the stored sizes still add up to 301.
  ASSERT_EQ(a.splitter->SaveState(String("p"), *saved), 0);
  int32_t first = -1, second = -1;
  ASSERT_EQ(saved->ReadInt32("p", 0, first), 0);
  ASSERT_EQ(saved->ReadInt32("p", 1, second), 0);
  EXPECT_EQ(first, 200);
  // The other pane (301) is larger than 200 and pays for it.
  EXPECT_EQ(second, 301 - 200);
}

TEST_F(OrvSplitterTest, ResetAllReachesEverySplitterOfTheWindow) {
  QWidget window;
  auto* outer = new OrvSplitter(Qt::Horizontal, &window);
  auto* inner = new OrvSplitter(Qt::Vertical);
  outer->addWidget(inner);
  outer->addWidget(new QWidget);
  inner->addWidget(new QWidget);
  inner->addWidget(new QWidget);
  // The inner splitter is nested in a pane, not placed beside the outer one, and still counts.
  EXPECT_TRUE(outer->HasSiblingSplitters());
  outer->SetOrientationSwapped(true);
  inner->SetPanesReversed(true);
  // Each splitter carries a different change, so the checks show that a reset chosen on the outer
  // one undoes its own turn and also the swap inside the inner one.
  outer->ContextMenuItemChosen(0, 0, 3);
  EXPECT_EQ(outer->orientation(), Qt::Horizontal);
  EXPECT_FALSE(inner->ArePanesReversed());

  QWidget lonely;
  auto* single = new OrvSplitter(Qt::Horizontal, &lonely);
  EXPECT_FALSE(single->HasSiblingSplitters());
}

}  // namespace
}  // namespace msgkit
