// OrvTrisetItem.h — a triangle of three map nodes, filled or outlined, numbered at its centroid.
#pragma once

#include "db/OrvTriset.h"
#include "space/LockableColorsItem.h"
#include "space/OrvLabelledItem.h"

#include <QGraphicsPolygonItem>

class QGraphicsScene;
class QGraphicsSimpleTextItem;

namespace msgkit {

/// Triset `trisetId` (z 10), numbered from 0, its label centred on the item's origin
/// (the scene puts that at the centroid). Never selected by the toolkit.
class OrvTrisetItem : public QGraphicsPolygonItem, public OrvLabelledItem, public OrvTriset, public LockableColorsItem {
 public:
  static constexpr double kZValue = 10.0;

  OrvTrisetItem(QGraphicsScene* scene, int32_t trisetId);

  /// Restores the triset, then takes its name as the label text and redraws the label.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  /// The scene follows the "Fill Trisets" option and then calls UpdateColors.
  void SetFilled(bool filled) { filled_ = filled; }
  [[nodiscard]] bool IsFilled() const { return filled_; }
  [[nodiscard]] const QGraphicsSimpleTextItem* GetLabelItem() const { return label_; }

  void UpdateLabel() override;
  void UpdateColors(bool selected) override;
  [[nodiscard]] bool IsLockable() const override { return true; }
  [[nodiscard]] virtual bool ShouldShowLabel() const { return true; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QGraphicsSimpleTextItem* label_ = nullptr;
  bool filled_ = true;
};

/// The scene's preview of a triset to add (green, id negative) or remove (red), z 60.
class OrvHilightTrisetItem : public OrvTrisetItem {
 public:
  static constexpr double kZValue = 60.0;

  explicit OrvHilightTrisetItem(QGraphicsScene* scene);
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

}  // namespace msgkit
