// OrvSpaceLinkItem.h — a link between two map nodes, labelled with its weight.
#pragma once

#include "db/OrvSpaceLink.h"
#include "space/LockableColorsItem.h"
#include "space/OrvLabelledItem.h"

#include <QGraphicsLineItem>

class QGraphicsScene;
class QGraphicsSimpleTextItem;

namespace msgkit {

/// Link `linkId`, stored under node `sourceNodeId` (z 30). Type 1 links are green and
/// labelled in dB ("+3.0dB"), type 0 links red with the plain weight ("0.50"); a name follows.
class OrvSpaceLinkItem : public QGraphicsLineItem, public OrvSpaceLink, public OrvLabelledItem, public LockableColorsItem {
 public:
  static constexpr double kZValue = 30.0;

  OrvSpaceLinkItem(QGraphicsScene* scene, int32_t linkId, int32_t sourceNodeId);

  /// Restores the link, then takes its name as the label text and redraws the label.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] int32_t GetSourceNodeId() const { return sourceNodeId_; }
  [[nodiscard]] QString GetWeightText() const;
  [[nodiscard]] QString GetWeightDecibelText() const;
  [[nodiscard]] const QGraphicsSimpleTextItem* GetLabelItem() const { return label_; }

  void UpdateLabel() override;
  void UpdateColors(bool selected) override;
  [[nodiscard]] bool IsLockable() const override { return true; }
  [[nodiscard]] virtual bool ShouldShowLabel() const { return true; }

 protected:
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

 private:
  QGraphicsSimpleTextItem* label_ = nullptr;
  int32_t sourceNodeId_ = -1;
};

}  // namespace msgkit
