// PanoscapeColorsTest.cpp — the map colour table, its two appearances and the locked variants.
#include "space/PanoscapeColors.h"

#include "space/LockableColorsItem.h"
#include "space/PanoscapeItemScene.h"
#include "space/SpaceTestApplication.h"

#include <QPalette>

#include <gtest/gtest.h>

namespace msgkit {
namespace {

TEST(PanoscapeColorsTest, AppliesTheLightAndDarkAppearances) {
  QPalette palette;
  palette.setColor(QPalette::Active, QPalette::WindowText, QColor(1, 2, 3));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(4, 5, 6));
  const struct {
    MapColor color;
    QColor light;
    QColor dark;
  } cases[] = {
      {MapColor::kSelection, QColor(230, 0, 0), QColor(230, 0, 0)},
      {MapColor::kWindowText, QColor(1, 2, 3), QColor(Qt::gray)},
      {MapColor::kWindowTextLocked, QColor(4, 5, 6), QColor(Qt::darkGray)},
      {MapColor::kLinkRed, QColor(255, 0, 0), QColor(255, 0, 0)},
      {MapColor::kLinkRedLocked, QColor(225, 125, 125), QColor(225, 125, 125)},
      {MapColor::kLinkGreen, QColor(0, 200, 0), QColor(0, 200, 0)},
      {MapColor::kLinkGreenLocked, QColor(125, 200, 125), QColor(125, 200, 125)},
      {MapColor::kTrisetLine, QColor(50, 50, 255), QColor(145, 149, 194)},
      {MapColor::kTrisetLineLocked, QColor(100, 100, 175), QColor(95, 95, 127)},
      {MapColor::kTrisetFill, QColor(200, 200, 255), QColor(25, 25, 127)},
      {MapColor::kTrisetFillLocked, QColor(225, 225, 225), QColor(55, 55, 100)},
      {MapColor::kGridMinor, QColor(225, 225, 255), QColor(45, 45, 158)},
      {MapColor::kGridMajor, QColor(150, 150, 255), QColor(98, 98, 183)},
  };
  ApplyMapColorScheme(palette, false);
  for (const auto& c : cases) EXPECT_EQ(GetMapColor(c.color), c.light) << "light " << int(c.color);
  ApplyMapColorScheme(palette, true);
  for (const auto& c : cases) EXPECT_EQ(GetMapColor(c.color), c.dark) << "dark " << int(c.color);
}

class LockScene : public PanoscapeItemScene {
 public:
  bool mapLocked = false;
  bool trajectoryLocked = false;
  [[nodiscard]] bool IsMapEditingLocked() const override { return mapLocked; }
  [[nodiscard]] bool IsTrajectoryEditingLocked() const override { return trajectoryLocked; }
};

class LockItem : public LockableColorsItem {
 public:
  LockItem(bool lockable, bool trajectory) : lockable_(lockable), trajectory_(trajectory) {}
  void UpdateColors(bool) override {}
  [[nodiscard]] bool IsLockable() const override { return lockable_; }
  [[nodiscard]] bool IsTrajectoryItem() const override { return trajectory_; }

 private:
  bool lockable_;
  bool trajectory_;
};

TEST(PanoscapeColorsTest, LocksColoursWhereTheSceneLocksEditing) {
  ApplyMapColorScheme(QPalette(), false);
  const struct {
    const char* what;
    bool lockable;
    bool trajectory;
    bool mapLocked;
    bool trajectoryLocked;
    MapColor color;
    MapColor shown;
  } cases[] = {
      {"map locked", true, false, true, false, MapColor::kWindowText, MapColor::kWindowTextLocked},
      {"map open", true, false, false, true, MapColor::kWindowText, MapColor::kWindowText},
      {"trajectory item, trajectory locked", true, true, false, true, MapColor::kWindowText, MapColor::kWindowTextLocked},
      {"trajectory item, map locked only", true, true, true, false, MapColor::kWindowText, MapColor::kWindowText},
      {"never locks", false, false, true, true, MapColor::kLinkRed, MapColor::kLinkRed},
      {"selection stays", true, false, true, false, MapColor::kSelection, MapColor::kSelection},
      {"link red", true, false, true, false, MapColor::kLinkRed, MapColor::kLinkRedLocked},
      {"link green", true, false, true, false, MapColor::kLinkGreen, MapColor::kLinkGreenLocked},
      {"triset line", true, false, true, false, MapColor::kTrisetLine, MapColor::kTrisetLineLocked},
      {"triset fill", true, false, true, false, MapColor::kTrisetFill, MapColor::kTrisetFillLocked},
      {"grid has no variant", true, false, true, false, MapColor::kGridMajor, MapColor::kGridMajor},
  };
  for (const auto& c : cases) {
    LockScene scene;
    scene.mapLocked = c.mapLocked;
    scene.trajectoryLocked = c.trajectoryLocked;
    const LockItem item(c.lockable, c.trajectory);
    EXPECT_EQ(item.AdjustColorForLock(&scene, c.color), GetMapColor(c.shown)) << c.what;
  }
}

TEST(PanoscapeColorsTest, LocksEverythingWithoutAMapAndNothingWithoutAScene) {
  ApplyMapColorScheme(QPalette(), false);
  const PanoscapeItemScene noMap;
  QGraphicsScene plain;
  const LockItem mapItem(true, false);
  const LockItem trajectoryItem(true, true);
  EXPECT_EQ(mapItem.AdjustColorForLock(&noMap, MapColor::kTrisetFill), GetMapColor(MapColor::kTrisetFillLocked));
  EXPECT_EQ(trajectoryItem.AdjustColorForLock(&noMap, MapColor::kWindowText), GetMapColor(MapColor::kWindowTextLocked));
  EXPECT_EQ(mapItem.AdjustColorForLock(&noMap, MapColor::kSelection), GetMapColor(MapColor::kSelection));
  EXPECT_EQ(mapItem.AdjustColorForLock(nullptr, MapColor::kTrisetFill), GetMapColor(MapColor::kTrisetFill));
  EXPECT_EQ(mapItem.AdjustColorForLock(&plain, MapColor::kTrisetFill), GetMapColor(MapColor::kTrisetFill));
}

}  // namespace
}  // namespace msgkit
