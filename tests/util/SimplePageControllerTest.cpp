// SimplePageControllerTest.cpp — one page for every subscriber, re-delivered in registration order; wrapping page arithmetic.
#include "util/SimplePageController.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using msgkit::PageIndexOffsets;

class OrderRecorder : public msgkit::IPageChangeSubscriber {
 public:
  OrderRecorder(int id, std::vector<int>& order) : id_(id), order_(order) {}
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override {
    order_.push_back(id_);
    last = PageIndexOffsets(index0, index1, empty);
  }
  PageIndexOffsets last;

 private:
  int id_;
  std::vector<int>& order_;
};

TEST(SimplePageControllerTest, NotifyingNobodyRedeliversThePageToAllInRegistrationOrder) {
  std::vector<int> order;
  msgkit::SimplePageController controller;
  OrderRecorder a(1, order), b(2, order), c(3, order);
  for (OrderRecorder* r : {&b, &a, &c}) r->SetPageSource(&controller);
  EXPECT_TRUE(order.empty());  // registering delivers nothing
  controller.PageChanged(PageIndexOffsets(5, 6, 0));
  order.clear();
  controller.NotifyPageSubscriber(nullptr);
  EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(a.last, PageIndexOffsets(5, 6, 0));
}

TEST(SimplePageControllerTest, AControllerThatGoesFirstLeavesItsSubscribersWithoutASource) {
  std::vector<int> order;
  auto controller = std::make_unique<msgkit::SimplePageController>();
  auto strip = std::make_unique<OrderRecorder>(1, order);
  strip->SetPageSource(controller.get());
  controller.reset();
  EXPECT_EQ(strip->GetPageSource(), nullptr);
  strip.reset();  // must not touch the dead controller (ASan would catch it)
}

TEST(SimplePageControllerTest, ChainedControllersPassTheOuterPageOn) {
  std::vector<int> order;
  msgkit::SimplePageController outer;
  msgkit::SimplePageController inner;
  OrderRecorder cell(1, order);
  inner.SetPageSource(&outer);
  cell.SetPageSource(&inner);
  outer.PageChanged(PageIndexOffsets(2, 3, 0));
  EXPECT_EQ(cell.last, PageIndexOffsets(2, 3, 0));
}

TEST(PageIndexOffsetsTest, ArithmeticWrapsInSixteenBits) {
  EXPECT_EQ(PageIndexOffsets(32767, 1, 0) + PageIndexOffsets(1, 2, 0), PageIndexOffsets(-32768, 3, 0));
  EXPECT_EQ(PageIndexOffsets(16384, -3, 1) * 2, PageIndexOffsets(-32768, -6, 2));
  EXPECT_STREQ(PageIndexOffsets(1, -2, 0).ToString().Cstr(), "PIO i0=1 i1=-2 i2=0");
}

}  // namespace
