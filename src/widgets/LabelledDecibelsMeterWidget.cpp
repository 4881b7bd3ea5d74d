// LabelledDecibelsMeterWidget.cpp — the decibels meter with the channel's number and name in its foot.
#include "widgets/LabelledDecibelsMeterWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// Draws a channel's number and name over the foot of a level meter and makes the text blink while
// the clip value is on. The text is painted into two pictures of the meter's foot, one with a full
// bar and one with an empty bar, and DrawMeter joins them at the bar's top edge. Changes of text,
// size or blink state only set labelDirty_; the next DrawMeter with the label enabled rebuilds the
// pictures. The name arrives through labelSubscriber_, whose address UpdateLabelAddress derives
// from the meter's own unless a fixed text is set.
constexpr uint32_t kLabelOffBit = 0;
constexpr uint32_t kLabelHiddenBit = 1;
constexpr int kBlinkMillis = 500;
constexpr int32_t kSendNothing = kSendFlagNoRepeat | kSendFlagStoreOnly;
constexpr const char* kKeyPrefix = "ldmw_";

// The first index component (non-negative, after the kind), 0 without one.
int16_t FirstIndex(const ControlPointAddress& address) {
  for (uint32_t i = 1; i < ControlPointAddress::kNumComponents; ++i) {
    if (address[i] >= 0) return address[i];
  }
  return 0;
}

}  // namespace

// The label subscriber starts with its hidden bit set, since a new widget is not shown yet;
// showEvent clears the bit and hideEvent sets it again.
LabelledDecibelsMeterWidget::LabelledDecibelsMeterWidget(bool vertical, IControlPointValueUpdateGateway* gateway,
                                                         IPageController* pageSource, QWidget* parent)
    : DecibelsMeterWidget(vertical, gateway, pageSource, parent),
      labelSubscriber_(this, gateway, nullptr, 1 << kLabelHiddenBit) {}

// The label subscriber forwards to this widget: it must let go of it first.
LabelledDecibelsMeterWidget::~LabelledDecibelsMeterWidget() { labelSubscriber_.SetTarget(nullptr); }

ControlPointAddress LabelledDecibelsMeterWidget::MeterAddress() const {
  const ControlPointAddress& address = GetSubscribedAddress();
  return address[0] == -1 ? ControlPointAddress(address, 1) : address;
}

void LabelledDecibelsMeterWidget::SetLabelText(const QString& text) {
  labelText_ = text;
  UpdateLabelAddress();
}

void LabelledDecibelsMeterWidget::SetLabelPixelSize(int32_t size) {
  if (size == labelPixelSize_) return;
  labelPixelSize_ = size;
  labelDirty_ = true;
  update();
}

void LabelledDecibelsMeterWidget::SetLabelEnabled(bool on) {
  if (on == IsLabelEnabled()) return;
  if (on) {
    labelSubscriber_.ClearFlagBit(kLabelOffBit);
  } else {
    labelSubscriber_.SetFlagBit(kLabelOffBit);
  }
  UpdateLabelAddress();
  update();
}

void LabelledDecibelsMeterWidget::SetVerticalText(bool vertical) {
  if (vertical == verticalText_) return;
  verticalText_ = vertical;
  labelDirty_ = true;
  update();
}

void LabelledDecibelsMeterWidget::SetMeteringEnabled(bool on) {
  // Compared before the base call takes on the new state. The label pictures contain a piece of
  // the meter itself, so a changed look makes them stale.
  if (on != IsMeteringEnabled()) labelDirty_ = true;
  DecibelsMeterWidget::SetMeteringEnabled(on);
}

void LabelledDecibelsMeterWidget::SetMarkersEnabled(bool on) {
  if (on != AreMarkersEnabled()) labelDirty_ = true;
  DecibelsMeterWidget::SetMarkersEnabled(on);
}

void LabelledDecibelsMeterWidget::resizeEvent(QResizeEvent* event) {
  DecibelsMeterWidget::resizeEvent(event);
  if (labelPixelSize_ < 0) labelDirty_ = true;
}

void LabelledDecibelsMeterWidget::UpdateLabelAddress() {
  labelDirty_ = true;
  const ControlPointAddress a = MeterAddress();
  if (!labelText_.isEmpty() || a[0] == 0) {
    labelSubscriber_.SetBaseAddress(ControlPointAddress());
    RefreshDisplay();
    return;
  }
  // The old channel's name is dropped first, so that it cannot appear beside the new channel's
  // number.
  labelSubscriber_.SetRawValue(ControlPointValue(), kSendNothing);
  labelSubscriber_.SetBaseAddress(ControlPointAddress(a[0], component::kLabel, FirstIndex(a)));
}

// A fixed text wins. Otherwise the one-based number comes first and the name follows if it is
// known as a string: index 4 and the name Bass give "5  Bass". Without a label address the text is
// left as passed in, so the callers hand over an empty string.
void LabelledDecibelsMeterWidget::GetLabelText(String& text) const {
  if (!labelText_.isEmpty()) {
    text = String(labelText_.toUtf8().constData());
    return;
  }
  if (labelSubscriber_.GetSubscribedAddress()[0] == 0) return;
  char number[16];
  (void)std::snprintf(number, sizeof(number), "%i  ", int(FirstIndex(MeterAddress())) + 1);
  text = String(number);
  const ControlPointValue& label = labelSubscriber_.GetNormalizedValue();
  if (label.GetType() == kValueTypeString) text = text + label.GetString();
}

void LabelledDecibelsMeterWidget::FitLabelPixelSize(int32_t& size) const {
  String text;
  GetLabelText(text);
  const QString label = QString::fromUtf8(text.Cstr());
  const int32_t available = (verticalText_ && IsVertical() ? height() : width()) - 1 + 1;
  const auto widthAt = [&](int32_t pixels) {
    QFont f = font();
    f.setPixelSize(std::max(pixels, 1));
    return GetCachedTextWidth(QFontMetrics(f), label);
  };
  if (size <= 8 || widthAt(size) <= available) return;
  int32_t low = 8;  // fits (or nothing does)
  int32_t high = size;  // does not fit
  while (high - low > 1) {
    const int32_t mid = (low + high) / 2;
    if (widthAt(mid) <= available) {
      low = mid;
    } else {
      high = mid;
    }
  }
  size = low;
}

QPixmap LabelledDecibelsMeterWidget::MakeLabelPixmap(const String& text, int32_t size, bool lit, int32_t tw,
                                                     int32_t cross) {
  QFont f = font();
  f.setPixelSize(std::max(size, 1));
  const bool vertical = verticalText_ && IsVertical();
  String key;
  if (vertical && f.pixelSize() >= width()) {
    key = text;  // does not fit across: no picture comes of it
  } else {
    // The key carries what GeneratePixmap needs, in the order it parses: ldmw_1_0_40_200_12_0_5
    // Bass means lit, horizontal, 40 x 200, size 12, no blink, then the text. The text has to come
    // last, because it may hold underscores itself. With lit and blink in the key, each state has
    // its own cached picture.
    char head[96];
    (void)std::snprintf(head, sizeof(head), "%s%i_%i_%i_%i_%i_%i_", kKeyPrefix, lit ? 1 : 0, vertical ? 1 : 0,
                        int(width()), int(height()), int(size), IsClipBlinkOn() ? 1 : 0);
    key = String(head);
    key = key + text;
  }
  QPixmap pixmap;
  if (GetCachedPixmap(key, vertical ? cross : tw, vertical ? tw : cross, pixmap) != 0) return QPixmap();
  return pixmap;
}

int32_t LabelledDecibelsMeterWidget::GeneratePixmap(const String& key, QPixmap& pixmap) {
  const char* p = key.Cstr();
  const size_t prefix = std::strlen(kKeyPrefix);
  if (std::strncmp(p, kKeyPrefix, prefix) != 0) return -1;
  p += prefix;
  int32_t tokens[6] = {};
  for (int32_t& token : tokens) {
    const char* end = std::strchr(p, '_');
    if (end == nullptr) return -1;
    token = *p == '0' ? 0 : int32_t(std::strtol(p, nullptr, 10));
    p = end + 1;
  }
  const bool lit = tokens[0] != 0;
  const bool vertical = tokens[1] != 0;
  const int32_t w = tokens[2];
  const int32_t h = tokens[3];
  const int32_t size = tokens[4];
  const bool blink = tokens[5] == 1;
  const QString text = QString::fromUtf8(p);

  pixmap.fill(Qt::black);
  QPainter painter(&pixmap);
  painter.save();
  // Shifts the meter so that its bottom edge meets the picture's: a meter 200 high in a picture 60
  // high moves up by 140.
  painter.translate(0, pixmap.height() - h);
  // Calls the base drawing directly, since this class's own DrawMeter would ask for the label
  // pictures that are being made here.
  OrvMeterWidget::DrawMeter(painter, nullptr, lit ? 1.0f : 0.0f, w, h);
  painter.restore();
  if (size > 9) {
    QFont f = font();
    f.setPixelSize(size);
    painter.setFont(f);
    painter.setPen(blink ? QColor(Qt::red) : QColor(Qt::white));
    if (vertical) {
      // With the origin at the bottom left and a turn of -90 degrees the text runs upwards, so
      // width and height change places in the rectangle.
      painter.translate(0, pixmap.height());
      painter.rotate(-90.0);
      painter.drawText(QRect(0, 0, pixmap.height(), pixmap.width()), int(Qt::AlignLeft | Qt::AlignVCenter), text);
    } else {
      painter.drawText(pixmap.rect(), int(Qt::AlignHCenter | Qt::AlignBottom), text);
    }
  }
  return 0;
}

void LabelledDecibelsMeterWidget::DrawMeter(QPainter& painter, QPaintEvent* event, float level, int32_t w,
                                            int32_t h) {
  if (!IsLabelEnabled()) {
    OrvMeterWidget::DrawMeter(painter, event, level, w, h);
    return;
  }
  const bool vertical = verticalText_ && IsVertical();
  if (labelDirty_) {
    labelDirty_ = false;
    String text;
    GetLabelText(text);
    const int32_t cross = vertical ? w : h;
    int32_t size = labelPixelSize_;
    // A negative size means automatic: 3 less than the cross extent, or the font's own size if
    // that is larger, held within 5 to 35. A font of 11 gives 17 for an extent of 20 and 35 for
    // one of 60. pixelSize() is -1 for a font set in points, so the extent decides then.
    if (size < 0) size = std::clamp(std::max(font().pixelSize(), cross - 3), 5, 35);
    QFont f = font();
    f.setPixelSize(std::max(size, 1));
    const int32_t tw = GetCachedTextWidth(QFontMetrics(f), QString::fromUtf8(text.Cstr()));
    litLabel_ = MakeLabelPixmap(text, size, true, tw, cross);
    unlitLabel_ = MakeLabelPixmap(text, size, false, tw, cross);
  }
  QRect label(0, 0, std::min(unlitLabel_.width(), w), unlitLabel_.height());
  label.moveTop(h - unlitLabel_.height());
  label.moveLeft(std::max((w - unlitLabel_.width()) / 2, 0));

  const QRegion paintRegion = event != nullptr ? event->region() : QRegion(0, 0, w, h);
  painter.save();
  painter.setClipRegion(label.isEmpty() ? paintRegion : paintRegion.subtracted(QRegion(label)));
  OrvMeterWidget::DrawMeter(painter, event, level, w, h);
  painter.restore();
  if (label.isEmpty() || litLabel_.isNull()) return;

  painter.save();
  painter.setClipRegion(paintRegion.intersected(QRegion(label)));
  const int32_t barTop = ComputeBarRect(0.0f, level, w, h).top();
  // Rows above the bar's top come from the unlit picture, the rest from the lit one. Label top
  // 140, height 60 and bar top 170 give 30 unlit rows, then 30 lit ones. A bar reaching above the
  // label gives a split of 0 and only the lit picture.
  const int32_t e = std::max(barTop, label.top());
  const int32_t split = e - label.top();  // rows of the picture from the unlit one
  if (split > 0) painter.drawPixmap(label.left(), label.top(), unlitLabel_, 0, 0, label.width(), split);
  if (split < label.height()) {
    painter.drawPixmap(label.left(), e, litLabel_, 0, split, label.width(), label.height() - split);
  }
  painter.restore();
}

void LabelledDecibelsMeterWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                           const ControlPointValue& value) {
  DecibelsMeterWidget::ControlPointValueUpdated(address, value);
  // A subscriber without a subscription has an empty address, which an empty address would match
  // in the tests below.
  if (address[0] == 0) return;
  if (address == labelSubscriber_.GetSubscribedAddress() && DecibelsMeterWidget::IsValueKnown()) {
    Q_EMIT TextChanged();
    labelDirty_ = true;
    update();
  }
  const SingleAddressSubscriber& clip = GetClipSubscriber();
  if (address == clip.GetSubscribedAddress()) {
    const ControlPointValue& lit = clip.GetNormalizedValue();
    SetClipLit(lit.GetType() == kValueTypeBool && lit.GetBool());
  }
}

void LabelledDecibelsMeterWidget::SetClipLit(bool lit) {
  if (lit == clipLit_) return;
  labelDirty_ = true;
  clipLit_ = lit;
  // The blink starts in its on phase, so a clip shows at once and not only after the first 500 ms.
  blinkOn_ = lit;
  if (lit) StartClipBlink();
  update();
}

void LabelledDecibelsMeterWidget::StartClipBlink() {
  // At most one timer is under way. A clip that goes off and on again within 500 ms keeps using
  // the pending one, so two chains of timers never toggle the blink against each other.
  if (blinkPending_) return;
  blinkPending_ = true;
  QTimer::singleShot(kBlinkMillis, this, &LabelledDecibelsMeterWidget::BlinkClipIndicator);
}

void LabelledDecibelsMeterWidget::BlinkClipIndicator() {
  blinkPending_ = false;
  if (!clipLit_) return;
  labelDirty_ = true;
  blinkOn_ = !blinkOn_;
  update();
  StartClipBlink();
}

void LabelledDecibelsMeterWidget::mousePressEvent(QMouseEvent* event) {
  DecibelsMeterWidget::mousePressEvent(event);
  const ControlPointAddress& clip = GetClipSubscriber().GetSubscribedAddress();
  // Clears the clip display at once without waiting for an update, but only if the gateway permits
  // the action; a pending timer then finds clipLit_ false and ends the blinking.
  if (clipLit_ && clip[0] != 0 && GetGatewayInUse()->IsActionPermitted(0, &clip)) {
    labelDirty_ = true;
    blinkOn_ = false;
    clipLit_ = false;
    update();
  }
}

void LabelledDecibelsMeterWidget::showEvent(QShowEvent* event) {
  DecibelsMeterWidget::showEvent(event);
  labelSubscriber_.ClearFlagBit(kLabelHiddenBit);
}

void LabelledDecibelsMeterWidget::hideEvent(QHideEvent* event) {
  DecibelsMeterWidget::hideEvent(event);
  labelSubscriber_.SetFlagBit(kLabelHiddenBit);
}

void LabelledDecibelsMeterWidget::ClearValue() {
  DecibelsMeterWidget::ClearValue();
  labelSubscriber_.SetNormalizedValue(ControlPointValue(), kSendNothing);
  labelDirty_ = true;
}

void LabelledDecibelsMeterWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  DecibelsMeterWidget::SetSubscribedAddress(address);
  // Must follow the base call, because MeterAddress reads the address that was just set.
  UpdateLabelAddress();
}

bool LabelledDecibelsMeterWidget::IsValueKnown() const {
  // The channel name counts towards a known value only while the label is enabled and no fixed
  // text replaces it.
  return (!IsLabelEnabled() || !labelText_.isEmpty() || labelSubscriber_.IsValueKnown()) &&
         DecibelsMeterWidget::IsValueKnown();
}

}  // namespace msgkit
