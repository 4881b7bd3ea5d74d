// OrvSpaceNodeItem.h — a map node shown as a speaker, virtual, derived or silent symbol with its label.
#pragma once

#include "db/OrvSpaceNode.h"
#include "space/OrvLabelledPointItem.h"

namespace msgkit {

/// A node of the map (z 20, 9 units). Its label is the one-based output, the name and
/// the attenuation ("1 L (-3.0dB)"); while the user types an output number, that number
/// and an ellipsis.
class OrvSpaceNodeItem : public OrvLabelledPointItem, public OrvSpaceNode {
 public:
  static constexpr double kSize = 9.0;
  static constexpr double kZValue = 20.0;

  OrvSpaceNodeItem(QGraphicsScene* scene, int32_t nodeId);

  /// Restores the node, then composes the label, moves the item and redraws the label.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  /// Moves both the node and the item.
  void SetPosition(const Point& map);
  [[nodiscard]] const Point& GetPosition() const { return OrvSpaceNode::GetPosition(); }

  /// Typing an output number: only a node with an output takes digits.
  void AppendOutputDigit(int32_t digit);
  void RemoveLastOutputDigit() { pendingOutput_ /= 10; }
  void ClearPendingOutput() { pendingOutput_ = 0; }
  [[nodiscard]] int32_t GetPendingOutput() const { return pendingOutput_; }
  /// "+1.5dB", "-3.0dB", "0.0dB".
  [[nodiscard]] QString GetAttenuationText() const;

  [[nodiscard]] std::optional<QString> GetLabelText() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 protected:
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

 private:
  int32_t pendingOutput_ = 0;
};

}  // namespace msgkit
