// PositionTextWidget.cpp — a deck's play position cell, shown in time-code time while the deck is locked to time code.
#include "tapxd/PositionTextWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QApplication>
#include <QPalette>

namespace msgkit {
namespace {

constexpr const char* kLockEnabledField = "rld_sen";
constexpr const char* kLockOffsetField = "rld_stm";

ControlPointAddress MediaAddressOf(const ControlPointAddress& position) {
  ControlPointAddress media = position;
  media.SetComponent(2, component::kMedia);
  return media;
}

// The deck data omits a zero lock time, so a lock at offset 0 reads as no lock.
int64_t LockOffsetOf(const ControlPointValue& value) {
  if (value.GetType() != kValueTypeMessage || !value.GetMessage()) return PositionTextWidget::kNoOffset;
  // Expansion is capped at the body limit; an oversized payload gives null.
  const MessageRef plain = DecompressMessage(value.GetMessage());
  if (!plain) return PositionTextWidget::kNoOffset;
  bool locked = false;
  int64_t offset = 0;
  if (plain->ReadBool(kLockEnabledField, locked) != 0 || !locked) return PositionTextWidget::kNoOffset;
  if (plain->ReadInt64(kLockOffsetField, offset) != 0) return PositionTextWidget::kNoOffset;
  return offset;
}

}  // namespace

PositionTextWidget::PositionTextWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                       QWidget* parent)
    : CurrentMaxTextWidget(true, false, gateway, pageSource, parent) {
  // The cell's picture covers it: a position tick repaints the cell, not the deck behind it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

int32_t PositionTextWidget::SubscribeAddress(const ControlPointAddress& address) {
  const ControlPointAddress media = MediaAddressOf(address);
  const SingleReferenceAddressSet set(&media);
  if (GetGatewayInUse()->AddMixerSubscription(set, this) != 0) return -1;
  return CurrentMaxTextWidget::SubscribeAddress(address);
}

int32_t PositionTextWidget::UnsubscribeAddress(const ControlPointAddress& address) {
  const ControlPointAddress media = MediaAddressOf(address);
  const SingleReferenceAddressSet set(&media);
  const int32_t mediaResult = GetGatewayInUse()->RemoveMixerSubscription(set, this);
  offset_ = kNoOffset;
  const int32_t result = CurrentMaxTextWidget::UnsubscribeAddress(address);
  return mediaResult != 0 ? mediaResult : result;
}

void PositionTextWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  CurrentMaxTextWidget::ControlPointValueUpdated(address, value);
  const ControlPointAddress& subscribed = GetSubscribedAddress();
  if (subscribed == ControlPointAddress() || address != MediaAddressOf(subscribed)) return;
  const int64_t offset = LockOffsetOf(value);
  if (offset == offset_) return;
  offset_ = offset;
  RefreshDisplay();
  update();
}

QString PositionTextWidget::FormatValue(const ControlPointValue& value) const {
  if (offset_ == kNoOffset) return CurrentMaxTextWidget::FormatValue(value);
  // Wrapping keeps a hostile offset from being undefined; real positions never come near.
  const int64_t shown = int64_t(uint64_t(value.GetInt64(0)) + uint64_t(offset_));
  return CurrentMaxTextWidget::FormatValue(ControlPointValue(shown));
}

ControlPointValue PositionTextWidget::ParseText(const QString& text) const {
  const ControlPointValue parsed = CurrentMaxTextWidget::ParseText(text);
  if (offset_ == kNoOffset) return parsed;
  return ControlPointValue(int64_t(uint64_t(parsed.GetInt64(0)) - uint64_t(offset_)));
}

int32_t PositionTextWidget::ClampToRange(ControlPointValue& value) const {
  // A deck without media reports the int64 maximum as its duration: nothing to move in.
  if (GetMaximumSubscriber().GetRawValue() == ControlPointValue(kNoOffset)) return -1;
  return CurrentMaxTextWidget::ClampToRange(value);
}

void PositionTextWidget::GetColors(QColor& fill, QColor& background) const {
  CurrentMaxTextWidget::GetColors(fill, background);
  fill = AdjustColorForScheme(QColor(Qt::green));
  background = offset_ == kNoOffset ? QApplication::palette().color(QPalette::Active, QPalette::Base)
                                    : AdjustColorForScheme(QColor(255, 200, 255));
}

}  // namespace msgkit
