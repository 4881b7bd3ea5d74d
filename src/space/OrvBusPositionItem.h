// OrvBusPositionItem.h — the position of one bus on the map, labelled with its number and name.
#pragma once

#include "space/OrvLabelledPointItem.h"

namespace msgkit {

/// Bus `busIndex` (zero-based; labelled from 1), z 50, 4 units; "1. Vox" while the bus
/// name is shown. Never locks.
class OrvBusPositionItem : public OrvLabelledPointItem {
 public:
  static constexpr double kSize = 4.0;
  static constexpr double kZValue = 50.0;

  OrvBusPositionItem(QGraphicsScene* scene, int32_t busIndex);

  void SetBusName(const QString& name);
  void SetShowBusName(bool show);
  [[nodiscard]] bool IsLockable() const override { return false; }
  [[nodiscard]] std::optional<QString> GetLabelText() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QString busName_;
  bool showBusName_ = false;
};

}  // namespace msgkit
