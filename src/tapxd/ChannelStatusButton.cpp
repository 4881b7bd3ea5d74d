// ChannelStatusButton.cpp — a playback channel's indicator of the decks feeding it and the tracks it plays.
#include "tapxd/ChannelStatusButton.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvSimpleWidget.h"
#include "widgets/OrvPagerWidget.h"

#include <QApplication>
#include <QPalette>
#include <QSizePolicy>
#include <QStringList>

namespace msgkit {
namespace {

constexpr int32_t kNoDeck = -1;

int32_t LowestBit(uint32_t mask) {
  for (int32_t k = 0; k < 32; ++k) {
    if ((mask & (1u << k)) != 0) return k;
  }
  return kNoDeck;
}

int32_t BitCount(uint32_t mask) {
  int32_t n = 0;
  for (; mask != 0; mask &= mask - 1) ++n;
  return n;
}

// The deck a pager shows first: its cell mapped through its index list when listed.
int32_t FirstShownDeck(const OrvPagerWidget& pager) {
  const int32_t cell = pager.GetFirstVisibleCellIndex();
  const Queue<uint32_t>* list = pager.GetIndexList();
  if (list != nullptr && cell >= 0 && uint32_t(cell) < list->GetNumItems()) return int32_t((*list)[uint32_t(cell)]);
  return cell;
}

}  // namespace

ChannelStatusButton::ChannelStatusButton(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                         QWidget* parent)
    : OrvButtonWidget(QString(), gateway, pageSource, parent),
      deckMask_(this, gateway, pageSource, int32_t(1u << kHiddenFlagBit)) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setAcceptDrops(false);
}

int32_t ChannelStatusButton::GetNextDeckIndex(bool& more, const OrvPagerWidget* pager) const {
  const ControlPointValue& value = deckMask_.GetRawValue();
  if (value.GetType() != kValueTypeInt32) return kNoDeck;
  const uint32_t mask = uint32_t(value.GetInt32());
  const int32_t n = pager != nullptr ? FirstShownDeck(*pager) : kNoDeck;
  if (n >= 0) {
    for (int32_t k = n + 1; k < 32; ++k) {
      if ((mask & (1u << k)) != 0) return k;
    }
    int32_t highest = kNoDeck;
    for (int32_t k = 0; k <= n && k < 32; ++k) {
      if ((mask & (1u << k)) != 0) highest = k;
    }
    // The deck shown is the highest that feeds: wrap to the lowest.
    if (highest != n) return highest;
  }
  more = BitCount(mask) > 1;
  return LowestBit(mask);
}

void ChannelStatusButton::RefreshDisplay() {
  OrvButtonWidget::RefreshDisplay();
  bool more = false;
  const int32_t lowest = GetNextDeckIndex(more, nullptr);
  setText(lowest < 0 ? QString() : QStringLiteral("D%1%2").arg(lowest + 1).arg(more ? QStringLiteral("+") : QString()));
  setEnabled(lowest >= 0);
  const ControlPointValue& count = GetRawValue();
  QColor color = QApplication::palette().color(QPalette::Current, QPalette::Button);
  if (count.GetType() == kValueTypeInt32 && count.GetInt32() != 0) {
    color = count.GetInt32() == 1 ? QColor(Qt::green) : QColor(Qt::yellow);
  }
  SetButtonColors(this, color);
}

void ChannelStatusButton::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  OrvButtonWidget::ControlPointValueUpdated(address, value);
  const ControlPointAddress& maskAddress = deckMask_.GetSubscribedAddress();
  if (maskAddress != ControlPointAddress() && address == maskAddress) RefreshDisplay();
}

void ChannelStatusButton::ClearValue() {
  OrvButtonWidget::ClearValue();
  deckMask_.ClearValue();
}

QString ChannelStatusButton::GetToolTipText(const QPoint& position) const {
  const ControlPointAddress address = ComputeEffectiveAddress(false);
  if (address == ControlPointAddress()) return OrvButtonWidget::GetToolTipText(position);
  QString text = tr("Channel %1").arg(address.GetComponent(4) + 1);
  const ControlPointValue& count = GetRawValue();
  if (count.GetType() != kValueTypeInt32 || count.GetInt32() <= 0) return text + tr(" (idle)");
  const int32_t tracks = count.GetInt32();
  text += tracks == 1 ? tr(" (1 track)") : tr(" (%1 tracks)").arg(tracks);
  const ControlPointValue& decks = deckMask_.GetRawValue();
  const uint32_t mask = decks.GetType() == kValueTypeInt32 ? uint32_t(decks.GetInt32()) : 0;
  if (mask == 0) return text;
  QStringList numbers;
  for (int32_t k = 0; k < 32; ++k) {
    if ((mask & (1u << k)) != 0) numbers.append(QString::number(k + 1));
  }
  return text + (numbers.size() == 1 ? tr(" (Deck ") : tr(" (Decks ")) + numbers.join(QStringLiteral(", ")) +
         QLatin1Char(')');
}

void ChannelStatusButton::showEvent(QShowEvent* event) {
  OrvButtonWidget::showEvent(event);
  deckMask_.ClearFlagBit(kHiddenFlagBit);
}

void ChannelStatusButton::hideEvent(QHideEvent* event) {
  OrvButtonWidget::hideEvent(event);
  deckMask_.SetFlagBit(kHiddenFlagBit);
}

}  // namespace msgkit
