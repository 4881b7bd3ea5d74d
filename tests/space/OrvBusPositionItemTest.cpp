// OrvBusPositionItemTest.cpp — bus position labels and their colours.
#include "space/OrvBusPositionItem.h"

#include "space/PanoscapeItemScene.h"
#include "space/SpaceTestApplication.h"

#include <QGraphicsSimpleTextItem>
#include <QPalette>

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Checks the text, stacking and pen colour of bus labels on scenes that have no map. The item
// keeps a zero-based bus index and adds one for display, so bus 15 reads 16. Name and visibility
// are set first, and UpdateLabel then composes the text from both.
TEST(OrvBusPositionItemTest, CountsFromOneAndShowsTheNameOnRequest) {
  PanoscapeItemScene scene;
  const struct {
    int32_t bus;
    bool showName;
    QString label;
  } cases[] = {
      {0, false, QStringLiteral("1")},
      {0, true, QStringLiteral("1. Vox")},
      {15, false, QStringLiteral("16")},
      {15, true, QStringLiteral("16. Vox")},
  };
  for (const auto& c : cases) {
    OrvBusPositionItem item(&scene, c.bus);
    item.SetBusName(QStringLiteral("Vox"));
    item.SetShowBusName(c.showName);
    item.UpdateLabel();
    EXPECT_EQ(item.GetLabelItem()->text(), c.label) << c.bus << " " << c.showName;
    EXPECT_EQ(item.zValue(), 50.0);
  }
}

TEST(OrvBusPositionItemTest, NeverLocks) {
  ApplyMapColorScheme(QPalette(), false);
  PanoscapeItemScene noMap;  // every lockable item is locked here
  OrvBusPositionItem item(&noMap, 0);
  // The scene reports itself locked, yet the plain text colour is expected, not its locked
  // variant. Selecting the item afterwards recolours the pen without another UpdateLabel.
  item.UpdateLabel();
  EXPECT_EQ(item.pen().color(), GetMapColor(MapColor::kWindowText));
  item.setSelected(true);
  EXPECT_EQ(item.pen().color(), GetMapColor(MapColor::kSelection));
}

}  // namespace
}  // namespace msgkit
