// ChannelLabelTextWidget.cpp — a channel's label cell that can also show the channel's physical position.
#include "widgets/ChannelLabelTextWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "util/ChannelPositionNormalizer.h"

#include <QRegularExpression>

namespace msgkit {
namespace {

// "Frame 1, Slot 2, Chan 4 (Analog Input)": room enough in a tool tip.
constexpr int32_t kPositionTipStyle = 2;

}  // namespace

// The last number moves from component 2 to component 3, because the position address carries one
// more fixed code ahead of it. Component 1 of the input is not used.
ControlPointAddress MakeChannelPositionAddress(const ControlPointAddress& address) {
  return ControlPointAddress(address.GetComponent(0), component::kChannel, component::kPosition,
                             address.GetComponent(2));
}

ChannelLabelTextWidget::ChannelLabelTextWidget(bool positionWatched, IControlPointValueUpdateGateway* gateway,
                                               IPageController* pageSource, QWidget* parent)
    : OrvTextWidget(gateway, pageSource, parent), positionWatched_(positionWatched) {}

// The position is subscribed first, so its failure returns -1 before the label itself is
// subscribed.
int32_t ChannelLabelTextWidget::SubscribeAddress(const ControlPointAddress& address) {
  if (positionWatched_) {
    const ControlPointAddress position = MakeChannelPositionAddress(address);
    // The set is built from a pointer to `position`, so the address needs to be a named local that
    // lives as long as the set.
    const SingleReferenceAddressSet set(&position);
    if (GetGatewayInUse()->AddMixerSubscription(set, this) != 0) return -1;
  }
  return OrvTextWidget::SubscribeAddress(address);
}

int32_t ChannelLabelTextWidget::UnsubscribeAddress(const ControlPointAddress& address) {
  // Reset ahead of the early return below, so the old channel's position is dropped even when its
  // unsubscription fails.
  positionValue_ = ControlPointValue();
  if (positionWatched_) {
    const ControlPointAddress position = MakeChannelPositionAddress(address);
    const SingleReferenceAddressSet set(&position);
    if (GetGatewayInUse()->RemoveMixerSubscription(set, this) != 0) return -1;
  }
  return OrvTextWidget::UnsubscribeAddress(address);
}

void ChannelLabelTextWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                      const ControlPointValue& value) {
  OrvTextWidget::ControlPointValueUpdated(address, value);
  // The expected address is derived afresh from the current label address, so a late update for a
  // previous channel is not stored.
  if (positionWatched_ && address == MakeChannelPositionAddress(GetSubscribedAddress())) positionValue_ = value;
}

QString ChannelLabelTextWidget::GetToolTipText(const QPoint& position) const {
  if (GetSubscribedAddress() == ControlPointAddress()) return QString();
  QString text = OrvTextWidget::GetToolTipText(position);
  // The label part of the base tip, " (Vox)" or on its own line, would repeat the cell.
  static const QRegularExpression kLabelPart(QStringLiteral("[ \\n]\\("));
  // For a base tip "Input 4 (Vox)" the match is at index 7, which leaves "Input 4". Without a
  // match the text stays whole.
  const qsizetype cut = text.indexOf(kLabelPart);
  if (cut >= 0) text.truncate(cut);
  // Until an int32 position has arrived the tip consists of the address part alone.
  if (positionWatched_ && positionValue_.GetType() == kValueTypeInt32) {
    const ControlPointValueNormalizerRef normalizer = GetChannelPositionNormalizer(kPositionTipStyle);
    const ControlPointValue shown = normalizer ? normalizer->Normalize(positionValue_) : ControlPointValue();
    text += QLatin1Char('\n');
    if (shown.GetType() == kValueTypeString) text += QString::fromUtf8(shown.GetString());
  }
  return text;
}

}  // namespace msgkit
