// TapxDisplayWidgetScrollBarTest.cpp — scale changes set the range and hide or show the bar once per event-loop pass.
#include "tapxd/TapxDisplayWidgetScrollBar.h"

#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <memory>

namespace msgkit {
namespace {

class VisibilityCounter : public QObject {
 public:
  int32_t changes = 0;
  // Returning false passes the event on, so the count is taken without changing how the bar
  // reacts.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide || event->type() == QEvent::Show) ++changes;
    return false;
  }
};

class TapxDisplayWidgetScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    parent = std::make_unique<QWidget>();
    // The parent owns the bar; the raw pointer is only borrowed and goes stale once the parent is
    // deleted.
    bar = new TapxDisplayWidgetScrollBar(Qt::Horizontal, parent.get());
    // A child gets no Show event while its parent is hidden, so the parent must be shown before
    // visibility changes can be counted.
    parent->show();
    bar->installEventFilter(&counter);
  }
  std::unique_ptr<QWidget> parent;
  TapxDisplayWidgetScrollBar* bar = nullptr;
  VisibilityCounter counter;
};

TEST_F(TapxDisplayWidgetScrollBarTest, NothingToScrollHidesAfterOnePassOfTheEventLoop) {
  struct Case {
    const char* name;
    int value, pageStep, maximum;
    bool hidden;
  };
  const Case cases[] = {
      {"no page", 0, 0, 500, true},
      {"no range", 0, 100, 0, true},
      {"something to scroll", 10, 100, 500, false},
  };
  for (const Case& c : cases) {
    // Each case starts from the opposite of its expected result, so a bar that ignores
    // ScaleChanged fails the check after the second pass.
    bar->setHidden(!c.hidden);
    QCoreApplication::processEvents();
    bar->ScaleChanged(c.value, c.pageStep, c.maximum);
    EXPECT_EQ(bar->isHidden(), !c.hidden) << c.name << ": not before the event loop runs";
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->isHidden(), c.hidden) << c.name;
  }
  EXPECT_EQ(bar->maximum(), 500);
  EXPECT_EQ(bar->pageStep(), 100);
  EXPECT_EQ(bar->singleStep(), 10);
  EXPECT_EQ(bar->value(), 10);
}

TEST_F(TapxDisplayWidgetScrollBarTest, ManyChangesInOnePassChangeVisibilityOnce) {
  // Toggles alternate from "hide" (nothing to scroll) to "show".
  struct Case {
    const char* name;
    bool startHidden;
    int32_t toggles;
    int32_t changes;
  };
  const Case cases[] = {
      {"ten toggles from hidden end shown", true, 10, 1},
      {"ten toggles from shown end shown", false, 10, 0},
      {"eleven toggles from shown end hidden", false, 11, 1},
  };
  for (const Case& c : cases) {
    bar->setHidden(c.startHidden);
    QCoreApplication::processEvents();
    // Cleared after the pass so that a Hide or Show caused by setHidden itself is not counted.
    counter.changes = 0;
    for (int32_t i = 0; i < c.toggles; ++i) {
      // Even rounds ask to hide and odd ones to show: ten toggles end at i = 9, shown, and eleven
      // at i = 10, hidden. Starting and ending shown counts 0, so the states in between never
      // reach the widget.
      if (i % 2 == 0) {
        bar->ScaleChanged(0, 0, 500);
      } else {
        bar->ScaleChanged(0, 100, 500);
      }
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.changes, c.changes) << c.name;
  }
}

}  // namespace
}  // namespace msgkit
