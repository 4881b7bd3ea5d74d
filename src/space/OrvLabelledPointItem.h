// OrvLabelledPointItem.h — a map item drawn as a small square at a map position, with a label beside it.
#pragma once

#include "msgkit/util/Point.h"
#include "space/LockableColorsItem.h"
#include "space/OrvLabelledItem.h"

#include <QGraphicsRectItem>

#include <optional>

class QGraphicsScene;
class QGraphicsSimpleTextItem;

namespace msgkit {

/// A selectable point item of `size` scene units about its position, added to `scene`
/// (when given) at z-value `z`. Its label (plain text, never rich text) sits up and to
/// the right.
class OrvLabelledPointItem : public QGraphicsRectItem, public OrvLabelledItem, public LockableColorsItem {
 public:
  OrvLabelledPointItem(QGraphicsScene* scene, double size, double z, bool showNumber);
  ~OrvLabelledPointItem() override = default;

  /// Places the item at the scene point of `map` and marks it placed.
  void SetPosition(const Point& map);
  [[nodiscard]] const Point& GetMapPosition() const { return mapPosition_; }
  [[nodiscard]] bool IsPositionSet() const { return positionSet_; }
  [[nodiscard]] const QGraphicsSimpleTextItem* GetLabelItem() const { return label_; }

  void UpdateLabel() override;
  void UpdateColors(bool selected) override;
  [[nodiscard]] bool IsLockable() const override { return true; }
  [[nodiscard]] virtual bool ShouldShowLabel() const { return true; }
  /// The text to show; none leaves the choice to UpdateLabel (label text, else number).
  [[nodiscard]] virtual std::optional<QString> GetLabelText() const { return std::nullopt; }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 protected:
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

 private:
  Point mapPosition_;
  QGraphicsSimpleTextItem* label_ = nullptr;
  bool positionSet_ = false;
};

}  // namespace msgkit
