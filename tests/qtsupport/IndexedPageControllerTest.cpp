// IndexedPageControllerTest.cpp — positions mapped onto a paged index list, blank past the end, chained view → strip → cell.
#include "qtsupport/IndexedPageController.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using msgkit::IndexedPageController;
using msgkit::PageIndexOffsets;
using msgkit::Queue;

// Keeps just the latest delivery and a count of deliveries. The -7 start values match no page the
// tests spell out, so a subscriber that was never told anything cannot pass for one that was.
class PageRecorder : public msgkit::IPageChangeSubscriber {
 public:
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override {
    last = PageIndexOffsets(index0, index1, empty);
    ++count;
  }
  PageIndexOffsets last{-7, -7, -7};
  int count = 0;
};

// Entry i holds firstValue + i, so ListOf(100, 20) runs from 100 to 119. A first value other than
// 0 lets a check tell an entry's number from its content.
Queue<int32_t> ListOf(int32_t firstValue, uint32_t n) {
  Queue<int32_t> list;
  for (uint32_t i = 0; i < n; ++i) (void)list.AppendItem(firstValue + int32_t(i));
  return list;
}

// With this step the list entry lands in the primary index. The cell controllers below use (0, 1,
// 0) instead, which puts it in the secondary index.
const PageIndexOffsets kPrimaryStep(1, 0, 0);

TEST(IndexedPageControllerTest, PositionPlusFirstPicksTheListEntryAndPastTheEndIsBlank) {
  const Queue<int32_t> list = ListOf(100, 20);
  IndexedPageController view(kPrimaryStep);
  view.PageChanged(PageIndexOffsets(0, 4, 0));  // the outer page gives the secondary index
  PageRecorder strip;
  // The position is taken when the subscriber registers, so nextPosition has to be set before
  // SetPageSource.
  view.nextPosition = 3;
  strip.SetPageSource(&view);
  EXPECT_EQ(strip.count, 0);  // registering delivers nothing

  struct Case {
    int32_t first;
    PageIndexOffsets expected;
  };
  // The entry number is the position 3 plus first: 10 gives entry 13, which holds 113, and 16
  // gives entry 19, which holds 119. 18 gives 21 in a list of 20, and -4 gives -1, so both are
  // blank. The secondary index 4 comes unchanged from the outer page.
  const Case cases[] = {
      {10, PageIndexOffsets(113, 4, 0)},  // entry 13
      {16, PageIndexOffsets(119, 4, 0)},  // the last entry
      {18, PageIndexOffsets::Blank()},    // past the end
      {-4, PageIndexOffsets::Blank()},    // before the start
  };
  for (const Case& c : cases) {
    (void)view.SetIndexList(&list, c.first);
    view.NotifyAllPageSubscribers();
    EXPECT_EQ(strip.last, c.expected) << "first " << c.first;
  }
}

// A change means another list address or another first value. Lists a and b hold equal entries,
// yet going from one to the other counts as a change.
TEST(IndexedPageControllerTest, SetIndexListReportsWhetherAnythingChanged) {
  const Queue<int32_t> a = ListOf(0, 4);
  const Queue<int32_t> b = ListOf(0, 4);
  IndexedPageController view(kPrimaryStep);
  // A new controller already has no list and first 0, so this call changes nothing.
  EXPECT_FALSE(view.SetIndexList(nullptr, 0));
  EXPECT_TRUE(view.SetIndexList(&a, 0));
  EXPECT_FALSE(view.SetIndexList(&a, 0));
  EXPECT_TRUE(view.SetIndexList(&a, 1));
  EXPECT_TRUE(view.SetIndexList(&b, 1));
  // The caller's own list comes back, not a copy. The lists in these tests are declared before
  // their controllers and so outlive them.
  EXPECT_EQ(view.GetIndexList(false), &b);
}

TEST(IndexedPageControllerTest, OnlyTheLow16BitsOfAnEntryAreUsed) {
  Queue<int32_t> list;
  (void)list.AppendItem(0x12345);
  (void)list.AppendItem(0x1FFFF);  // wraps to int16 -1
  IndexedPageController cells(PageIndexOffsets(0, 1, 0));
  PageRecorder a, b;
  a.SetPageSource(&cells);
  cells.nextPosition = 1;
  b.SetPageSource(&cells);
  (void)cells.SetIndexList(&list, 0);
  // The primary index 7 comes from this page and the secondary index from the list: 0x12345 is cut
  // to 0x2345. PageChanged passes the result on to the subscribers without a separate notify call.
  cells.PageChanged(PageIndexOffsets(7, 0, 0));
  EXPECT_EQ(a.last, PageIndexOffsets(7, 0x2345, 0));
  EXPECT_EQ(b.last, PageIndexOffsets(7, -1, 0));
}

TEST(IndexedPageControllerTest, NoListOrAnUnknownSubscriberGivesBlankOrNothing) {
  IndexedPageController view(kPrimaryStep);
  PageRecorder registered, stranger;
  registered.SetPageSource(&view);
  view.NotifyPageSubscriber(&registered);
  EXPECT_EQ(registered.last, PageIndexOffsets::Blank());
  view.NotifyPageSubscriber(&stranger);
  EXPECT_EQ(stranger.count, 0);
}

// Registering again replaces the old position and adds no second entry. The strip ends at position
// 4 and gets 50 + 4 = 54, not the 51 of position 1.
TEST(IndexedPageControllerTest, ReRegisteringMovesASubscriberToTheNewPosition) {
  const Queue<int32_t> list = ListOf(50, 5);
  IndexedPageController view(kPrimaryStep);
  (void)view.SetIndexList(&list, 0);
  PageRecorder strip;
  view.nextPosition = 1;
  view.AddPageSubscriber(&strip);
  view.nextPosition = 4;
  view.AddPageSubscriber(&strip);
  EXPECT_EQ(view.GetNumPageSubscribers(), 1u);
  view.NotifyAllPageSubscribers();
  EXPECT_EQ(strip.last, PageIndexOffsets(54, 0, 0));
  view.RemovePageSubscriber(&strip);
  EXPECT_EQ(view.GetNumPageSubscribers(), 0u);
}

TEST(IndexedPageControllerTest, AChangeOfTheViewReachesTheCellsThroughTheirStrip) {
  const Queue<int32_t> channels = ListOf(0, 8);
  const Queue<int32_t> buses = ListOf(20, 3);
  IndexedPageController view(kPrimaryStep);
  IndexedPageController strip(PageIndexOffsets(0, 1, 0));
  view.nextPosition = 2;
  strip.SetPageSource(&view);
  PageRecorder cell0, cell2;
  cell0.SetPageSource(&strip);
  strip.nextPosition = 2;
  cell2.SetPageSource(&strip);
  (void)strip.SetIndexList(&buses, 0);

  (void)view.SetIndexList(&channels, 1);
  view.NotifyAllPageSubscribers();
  // The strip sits at position 2 of the view, so first 1 gives channel 3. The cells at positions 0
  // and 2 of the strip add buses 20 and 22.
  EXPECT_EQ(cell0.last, PageIndexOffsets(3, 20, 0));
  EXPECT_EQ(cell2.last, PageIndexOffsets(3, 22, 0));

  // A blank strip blanks its cells: the base's blank flag carries through.
  (void)view.SetIndexList(&channels, 6);
  // First 6 plus position 2 is entry 8, one past the last of the eight channels.
  view.NotifyAllPageSubscribers();
  EXPECT_NE(cell0.last.BlankFlag(), 0);
  EXPECT_NE(cell2.last.BlankFlag(), 0);
}

TEST(IndexedPageControllerTest, AControllerThatGoesFirstLeavesItsSubscribersWithoutASource) {
  auto outer = std::make_unique<IndexedPageController>(kPrimaryStep);
  auto view = std::make_unique<IndexedPageController>(kPrimaryStep);
  auto strip = std::make_unique<PageRecorder>();
  view->SetPageSource(outer.get());
  strip->SetPageSource(view.get());
  // Destruction has to undo both links: the strip forgets its source, and the outer controller
  // loses its subscriber.
  view.reset();
  EXPECT_EQ(strip->GetPageSource(), nullptr);
  EXPECT_EQ(outer->GetNumPageSubscribers(), 0u);
  strip.reset();  // must not touch the dead controller (ASan would catch it)
}

}  // namespace
