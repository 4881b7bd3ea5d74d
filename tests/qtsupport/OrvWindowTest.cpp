// OrvWindowTest.cpp — window state, titles, default sizes and window modes of the window base.
#include "qtsupport/OrvWindow.h"

#include "GuiTestSupport.h"
#include "QtTestApplication.h"
#include "TestWindows.h"
#include "msgkit/util/Rect.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::RecordingWindow;

constexpr uint32_t kMixerConfiguration = MakeTypeCode("ovw>");
constexpr uint32_t kMatrix = MakeTypeCode("ovw<");

std::vector<std::string> Names(const Message& m) {
  std::vector<std::string> names;
  MessageFieldIterator it = m.IterateFieldNames();
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) names.emplace_back(name->Cstr());
  return names;
}

class OrvWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::TestApplication(), nullptr);
    SetWindowFactory(&msgkit_test::RecordingFactory);
    ASSERT_EQ(args_.AppendItem(String("sonavo")), 0);
  }
  void TearDown() override { msgkit_test::DeleteMadeWindows(); }
  Queue<String> args_;
};

TEST_F(OrvWindowTest, TitleShowsTheTypeOrTheCustomTitle) {
  RecordingWindow window(kMixerConfiguration);
  window.UpdateWindowTitle();
  EXPECT_EQ(window.windowTitle().toStdString(), "[*]Mixer Configuration - SV4");
  window.SetCustomTitle(QStringLiteral("Front of House"));
  EXPECT_EQ(window.windowTitle().toStdString(), "[*]Front of House - SV4");
  window.SetCustomTitle(QString());
  EXPECT_EQ(window.windowTitle().toStdString(), "[*]Mixer Configuration - SV4");
}

TEST_F(OrvWindowTest, SavedStateHoldsTypeTitlesGeometryAndMode) {
  RecordingWindow window(kMatrix);
  window.resize(300, 200);
  window.move(40, 50);
  Message plain;
  ASSERT_EQ(window.SaveState(plain), 0);
  EXPECT_EQ(plain.what, kMatrix);
  EXPECT_EQ(Names(plain), (std::vector<std::string>{"title", "geometry", "wmode"}));  // one screen: no "screen"
  String title;
  ASSERT_EQ(plain.ReadString("title", title), 0);
  EXPECT_STREQ(title.Cstr(), "Matrix");
  int32_t mode = -1;
  ASSERT_EQ(plain.ReadInt32("wmode", mode), 0);
  EXPECT_EQ(mode, int32_t(kWindowModeHidden));  // never shown

  window.SetCustomTitle(QStringLiteral("Stage Mix"));
  Message titled;
  ASSERT_EQ(window.SaveState(titled), 0);
  EXPECT_EQ(Names(titled), (std::vector<std::string>{"title", "ctitle", "geometry", "wmode"}));
  ASSERT_EQ(titled.ReadString("title", title), 0);
  EXPECT_STREQ(title.Cstr(), "Stage Mix");
}

TEST_F(OrvWindowTest, RestoreRefusesAStateOfAnotherType) {
  RecordingWindow window(kMatrix);
  window.SetCustomTitle(QStringLiteral("kept"));
  Message other(kMixerConfiguration);
  ASSERT_EQ(other.AppendString("ctitle", "taken"), 0);
  uint32_t mode = 99;
  EXPECT_EQ(window.RestoreState(other, mode), -1);
  EXPECT_EQ(window.GetCustomTitle().toStdString(), "kept");
  EXPECT_EQ(mode, 99u);
}

TEST_F(OrvWindowTest, RestoreWithoutGeometryTakesTheDefaultSizeOrWaitsForItsOwn) {
  RecordingWindow sized(kMatrix, QSize(800, 500));
  uint32_t mode = 0;
  ASSERT_EQ(sized.RestoreState(Message(kMatrix), mode), 0);
  EXPECT_EQ(sized.size(), QSize(800, 500));

  RecordingWindow unsized(kMatrix);
  ASSERT_EQ(unsized.RestoreState(Message(kMatrix), mode), 0);
  EXPECT_TRUE(unsized.IsInitialResizePending());
}

TEST_F(OrvWindowTest, RestorePlacesTheWindowAndReadsTitleAndMode) {
  RecordingWindow window(kMatrix);
  Message state(kMatrix);
  ASSERT_EQ(state.AppendRect("geometry", Rect(10, 20, 410, 320)), 0);
  ASSERT_EQ(state.AppendString("ctitle", "Monitors"), 0);
  ASSERT_EQ(state.AppendInt32("wmode", 4), 0);
  uint32_t mode = 0;
  ASSERT_EQ(window.RestoreState(state, mode), 0);
  EXPECT_EQ(window.pos(), QPoint(10, 20));
  EXPECT_EQ(window.size(), QSize(400, 300));
  EXPECT_EQ(window.GetCustomTitle().toStdString(), "Monitors");
  EXPECT_EQ(mode, 4u);
  EXPECT_FALSE(window.IsInitialResizePending());
}

// A layout's geometry is the frame's corner: one saved with its top above the screen's free
// area (title bar out of reach) comes down into it; every other place is kept.
TEST_F(OrvWindowTest, RestoreKeepsTheTitleBarInsideTheFreeArea) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* name;
    QPoint saved;  // from the free area's top-left corner
    QPoint placed;
  } kCases[] = {
      {"title bar's height above the top", {40, -20}, {40, 0}},
      {"far above, still overlapping", {40, -250}, {40, 0}},
      {"at the top", {40, 0}, {40, 0}},
      {"inside", {120, 80}, {120, 80}},
      {"left edge past the side is kept", {-30, 50}, {-30, 50}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    RecordingWindow window(kMatrix);
    Message state(kMatrix);
    const QPoint at = area.topLeft() + row.saved;
    ASSERT_EQ(state.AppendRect("geometry", Rect(float(at.x()), float(at.y()), float(at.x() + 400), float(at.y() + 300))), 0);
    uint32_t mode = 0;
    ASSERT_EQ(window.RestoreState(state, mode), 0);
    EXPECT_EQ(window.pos(), area.topLeft() + row.placed);
    EXPECT_EQ(window.size(), QSize(400, 300));
  }
}

// A new window placed without a size (next to the window that opened it) takes its default
// size; one that would then reach past the right or bottom edge moves back inside.
TEST_F(OrvWindowTest, ANewWindowPlacedNearAnEdgeOpensInsideTheFreeArea) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize size(400, 300);
  const struct {
    const char* name;
    QPoint place;  // from the free area's top-left corner
    QPoint placed;
  } kCases[] = {
      {"inside", {100, 80}, {100, 80}},
      {"past the right edge", {area.width() - 100, 50}, {area.width() - 400, 50}},
      {"past the bottom edge", {60, area.height() - 20}, {60, area.height() - 300}},
      {"past both", {area.width() - 10, area.height() - 10}, {area.width() - 400, area.height() - 300}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    RecordingWindow window(kMatrix, size);
    Message state(kMatrix);
    const QPoint at = area.topLeft() + row.place;
    ASSERT_EQ(state.AppendRect("geometry", Rect(float(at.x()), float(at.y()), float(at.x()), float(at.y()))), 0);
    uint32_t mode = 0;
    ASSERT_EQ(window.RestoreState(state, mode), 0);
    EXPECT_EQ(window.pos(), area.topLeft() + row.placed);
    EXPECT_EQ(window.size(), size);
  }
  // Larger than the free area: its top-left corner stays on the area.
  RecordingWindow large(kMatrix, area.size() + QSize(200, 100));
  Message state(kMatrix);
  const QPoint at = area.topLeft() + QPoint(50, 40);
  ASSERT_EQ(state.AppendRect("geometry", Rect(float(at.x()), float(at.y()), float(at.x()), float(at.y()))), 0);
  uint32_t mode = 0;
  ASSERT_EQ(large.RestoreState(state, mode), 0);
  EXPECT_EQ(large.pos(), area.topLeft());
}

// A window without a place or a default size is placed by the window manager and sizes itself
// once shown; a size change before it is framed asks for its client at the screen's corner,
// which puts its title bar above the screen.
TEST_F(OrvWindowTest, AWindowPlacedByTheWindowManagerKeepsItsTitleBarOnTheScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* name;
    QPoint frame;  // where the frame comes up, from the free area's corner
    bool movedDown;
  } kCases[] = {
      {"title bar above the free area", QPoint(40, -15), true},
      {"frame inside the free area", QPoint(40, 60), false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    RecordingWindow window(kMatrix);
    uint32_t mode = 0;
    ASSERT_EQ(window.RestoreState(Message(kMatrix), mode), 0);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (window.geometry().topLeft() == window.frameGeometry().topLeft()) GTEST_SKIP() << "no window frames here";
    window.move(area.topLeft() + row.frame);
    const int top = window.frameGeometry().top();
    const int left = window.frameGeometry().left();
    ASSERT_EQ(top < area.top(), row.movedDown);
    const int expected = row.movedDown ? area.top() : top;
    EXPECT_TRUE(msgkit_test::WaitForGui([&] { return window.frameGeometry().top() == expected; }, 2000));
    QTest::qWait(300);  // past the settling time: nothing moves it again
    EXPECT_EQ(window.frameGeometry().top(), expected);
    EXPECT_EQ(window.frameGeometry().left(), left);
    EXPECT_EQ(window.size(), QSize(300, 200));
  }
}

// A window that sizes itself again before its frame was put back (as the EQ windows do while
// their columns settle) counts from the corner it was placed at, not from the frame's
// wrong place.
TEST_F(OrvWindowTest, ASecondPlacementBeforeTheFrameIsPutBackStartsFromItsCorner) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  RecordingWindow window(kMatrix);
  Message state(kMatrix);
  const QPoint corner = area.topLeft() + QPoint(60, 50);
  ASSERT_EQ(state.AppendRect("geometry", Rect(float(corner.x()), float(corner.y()), float(corner.x() + 400),
                                              float(corner.y() + 300))),
            0);
  uint32_t mode = 0;
  ASSERT_EQ(window.RestoreState(state, mode), 0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QPoint decoration = window.geometry().topLeft() - window.frameGeometry().topLeft();
  if (decoration.isNull()) GTEST_SKIP() << "no window frames here";
  window.setGeometry(QRect(corner, window.size()));  // the client at the frame's corner
  window.MoveWindowOntoScreen(300, 200);
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return window.frameGeometry().topLeft() == corner; }, 2000))
      << window.frameGeometry().x() << "," << window.frameGeometry().y();
  EXPECT_EQ(window.size(), QSize(300, 200));
}

TEST_F(OrvWindowTest, StoredModeDecidesVisibilityUnlessForcedVisible) {
  const struct {
    const char* name;
    int32_t mode;
    bool forceVisible;
    bool visible;
    bool minimized;
  } kCases[] = {
      {"Hidden", 1, false, false, false},
      {"HiddenAndMinimized", 3, false, true, true},
      {"HiddenForcedVisible", 1, true, true, false},
      {"HiddenAndMinimizedForcedVisible", 3, true, true, false},
      {"Normal", 0, false, true, false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    Message state(kMatrix);
    ASSERT_EQ(state.AppendInt32("wmode", row.mode), 0);
    OrvWindow* window = CreateWindowFromMessage(args_, state, kAllWindowTypesAllowed, row.forceVisible);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->isVisible(), row.visible);
    EXPECT_EQ(window->isMinimized(), row.minimized);
  }
}

TEST_F(OrvWindowTest, MaximizedWindowThatCannotCoverTheScreenSavesWithoutTheMaximizedBit) {
  RecordingWindow window(kMatrix);
  window.setMaximumSize(200, 150);
  window.SetWindowMode(kWindowModeMaximized);
  Message state;
  ASSERT_EQ(window.SaveState(state), 0);
  int32_t mode = -1;
  ASSERT_EQ(state.ReadInt32("wmode", mode), 0);
  EXPECT_EQ(mode & int32_t(kWindowModeMaximized | kWindowModeFullScreen), 0);
}

TEST_F(OrvWindowTest, MaximizingAWindowSmallerThanTheScreenTogglesBetweenItsSizes) {
  RecordingWindow window(kMatrix);
  window.setMaximumSize(300, 200);
  window.resize(120, 80);
  window.SetWindowMode(0);
  window.SetWindowMode(kWindowModeMaximized);
  EXPECT_EQ(window.size(), QSize(300, 200));  // as large as it may be
  window.SetWindowMode(kWindowModeMaximized);
  EXPECT_EQ(window.size(), QSize(120, 80));  // a second maximise goes back
  window.SetWindowMode(kWindowModeMaximized);
  window.SetWindowMode(0);
  EXPECT_EQ(window.size(), QSize(120, 80));  // normal mode restores the remembered size
}

TEST_F(OrvWindowTest, RefusedOrUnknownTypeGivesNoWindow) {
  // A type outside the permission mask, and a code that is no window type.
  EXPECT_EQ(CreateWindowFromMessage(args_, Message(kMatrix), 0, true), nullptr);
  EXPECT_EQ(CreateWindowFromMessage(args_, Message(MakeTypeCode("ovwQ")), kAllWindowTypesAllowed, true), nullptr);
  EXPECT_TRUE(msgkit_test::MadeWindows().empty());
}

TEST(CascadeWindowPositionTest, StepsOffTakenCornersAndStartsAgainAtTheTopLeft) {
  const QRect area(0, 0, 1920, 1080);
  const QSize size(400, 300);
  struct Row {
    const char* name;
    QPoint wanted;
    std::vector<QPoint> taken;
    QPoint expected;
  };
  const Row rows[] = {
      {"free place", {100, 100}, {{300, 300}}, {100, 100}},
      {"one window there", {100, 100}, {{100, 100}}, {124, 124}},
      {"a few pixels off counts as there", {100, 100}, {{102, 97}}, {124, 124}},
      {"a stack of three", {100, 100}, {{100, 100}, {124, 124}, {148, 148}}, {172, 172}},
      {"the next step would leave the screen", {1500, 700}, {{1500, 700}}, {0, 0}},
      {"no windows", {2, 40}, {}, {2, 40}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CascadeWindowPosition(row.wanted, size, row.taken, area), row.expected);
  }
}

}  // namespace
}  // namespace msgkit
