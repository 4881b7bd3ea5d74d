// OrvSpaceNodeItem.cpp — a map node shown as a speaker, virtual, derived or silent symbol with its label.
#include "space/OrvSpaceNodeItem.h"

#include "msgkit/util/String.h"

#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPolygonF>

#include <limits>

namespace msgkit {

namespace {

// Shows a map node as a symbol chosen by its type and keeps the node data and the graphics item in
// step. SetFromMessage composes the resting label from output, name and attenuation. Digits typed
// for an output number gather in pendingOutput_, and while that is not zero GetLabelText shows it
// instead of the resting label. A change of selection drops the typed number.
constexpr char32_t kEllipsis = 0x2026;

QString NameText(const String& name) {
  return QString::fromUtf8(name.Cstr(), qsizetype(name.Length()));
}

}  // namespace

OrvSpaceNodeItem::OrvSpaceNodeItem(QGraphicsScene* scene, int32_t nodeId)
    : OrvLabelledPointItem(scene, kSize, kZValue, false) {
  SetId(nodeId, false, false);
}

int32_t OrvSpaceNodeItem::SetFromMessage(const Message& archive) {
  if (OrvSpaceNode::SetFromMessage(archive) != 0) return -1;
  QString text;
  // Outputs are stored from 0 and shown from 1; a negative one adds nothing. Output 4 without a
  // name at 1.5 dB reads "5 (+1.5dB)".
  if (HasOutput() && GetOutput() >= 0) text = QString::number(int32_t(GetOutput()) + 1);
  const QString name = NameText(GetName());
  if (!name.isEmpty()) {
    if (!text.isEmpty()) text += QLatin1Char(' ');
    text += name;
  }
  if (HasOutput() && GetAttenuation() != 0.0f) text += QStringLiteral(" (") + GetAttenuationText() + QLatin1Char(')');
  SetLabelText(text);
  // Restoring fills only the node data; this call also moves the graphics item.
  SetPosition(OrvSpaceNode::GetPosition());
  UpdateLabel();
  return 0;
}

void OrvSpaceNodeItem::SetPosition(const Point& map) {
  OrvSpaceNode::SetPosition(map);
  OrvLabelledPointItem::SetPosition(map);
}

void OrvSpaceNodeItem::AppendOutputDigit(int32_t digit) {
  if (!HasOutput()) return;
  // A number past any output count stops growing rather than overflowing.
  if (pendingOutput_ > (std::numeric_limits<int32_t>::max() - digit) / 10) return;
  // Typing 1 and then 2 gives 12. At 214748364 a 7 still fits, as (2147483647 - 7) / 10 is
  // 214748364, but an 8 is dropped. A leading 0 leaves zero, which counts as nothing typed.
  pendingOutput_ = pendingOutput_ * 10 + digit;
  UpdateLabel();
}

QString OrvSpaceNodeItem::GetAttenuationText() const {
  const float decibels = GetAttenuation();
  return QString::asprintf("%s%.01fdB", decibels > 0.0f ? "+" : "", double(decibels));
}

std::optional<QString> OrvSpaceNodeItem::GetLabelText() const {
  // An empty name is still a value here, so the base class hides the label instead of falling back
  // to the label text.
  if (!HasOutput()) return NameText(GetName());
  if (pendingOutput_ == 0) return std::nullopt;
  const QFontMetricsF metrics(GetLabelItem()->font());
  const QString ellipsis = metrics.inFontUcs4(kEllipsis) ? QString(QChar(kEllipsis)) : QStringLiteral("...");
  return QStringLiteral("%1%2").arg(pendingOutput_).arg(ellipsis);
}

void OrvSpaceNodeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QRectF r = rect();
  painter->setPen(pen());
  switch (SpaceNodeType(GetType())) {
    case SpaceNodeType::kSpeaker:
      painter->fillRect(r, brush());
      break;
    case SpaceNodeType::kVirtual: {
      const QColor colour = pen().color();
      painter->setPen(QPen(colour, 2));
      painter->setBrush(QBrush(colour));
      painter->drawEllipse(r);
      break;
    }
    case SpaceNodeType::kDerived:
      // The fill is fixed, so selection shows only in the outline.
      painter->setBrush(QBrush(GetMapColor(MapColor::kLinkGreen)));
      painter->drawEllipse(r);
      break;
    case SpaceNodeType::kSilent: {
      const double cx = r.center().x(), cy = r.center().y(), w = r.width(), h = r.height();
      // A diagonal cross of twelve corners. For the 9-unit square centred on 0 they start at (0,
      // -1.125), (2.25, -4.5), (4.5, -2.25) and (1.125, 0).
      const QPolygonF cross({QPointF(cx, cy - h / 8), QPointF(cx + w / 4, cy - h / 2), QPointF(cx + w / 2, cy - h / 4),
                             QPointF(cx + w / 8, cy), QPointF(cx + w / 2, cy + h / 4), QPointF(cx + w / 4, cy + h / 2),
                             QPointF(cx, cy + h / 8), QPointF(cx - w / 4, cy + h / 2), QPointF(cx - w / 2, cy + h / 4),
                             QPointF(cx - w / 8, cy), QPointF(cx - w / 2, cy - h / 4), QPointF(cx - w / 4, cy - h / 2)});
      painter->setPen(Qt::NoPen);
      painter->setBrush(QBrush(pen().color()));
      painter->drawPolygon(cross);
      break;
    }
    default:
      break;  // an unknown type keeps its label but draws no symbol
  }
}

QVariant OrvSpaceNodeItem::itemChange(GraphicsItemChange change, const QVariant& value) {
  // After the change, so that the label is redrawn in the new selection's colours.
  if (change == ItemSelectedHasChanged) {
    // Reset first, so that UpdateLabel finds nothing typed and returns to the resting label.
    pendingOutput_ = 0;
    UpdateLabel();
  }
  return OrvLabelledPointItem::itemChange(change, value);
}

}  // namespace msgkit
