// OrvVGroupBarDecibelFaderWidget.cpp — a level fader that also shows the channel's effective level through its VGroups and its clip light.
#include "widgets/OrvVGroupBarDecibelFaderWidget.h"

#include "controlpoints/ComponentCodes.h"

#include <QPainter>
#include <QTimer>

#include <cstdio>

namespace msgkit {
namespace {

using component::kClip;
using component::kLevel;
using component::kMute;
using component::kTrim;
using component::kVGroup;

// Adds a summed-level bar and a blinking clip light to a level fader, fed by nine extra
// subscribers. An assignment value points the three watchers of its group at the trim, level and
// mute of one VGroup, and their values then feed ComputeBarPosition. DrawGroove stores the bar it
// painted, and RefreshDisplay compares against that to repaint just the changed strip. The clip
// light runs on its own flags and a single-shot timer. Show and hide events switch the extra
// subscribers between active and silent.
constexpr int32_t kSilentBits = int32_t(1u << kHiddenFlagBit);
constexpr int16_t kUnusedKind = -1;  // a fader on (-1, ...) has no VGroups

bool IsZeroAddress(const ControlPointAddress& address) { return address == ControlPointAddress(); }

}  // namespace

// The extra subscribers start with the hidden bit set and stay silent until showEvent clears it.
// The order of the initialisers must match the index role * kGroups + group: the first two entries
// are the assignments, and the level of group 1 is entry 2 * 2 + 1 = 5.
OrvVGroupBarDecibelFaderWidget::OrvVGroupBarDecibelFaderWidget(bool horizontal,
                                                               IControlPointValueUpdateGateway* gateway,
                                                               IPageController* pageSource, QWidget* parent)
    : OrvDecibelFaderWidget(horizontal, gateway, pageSource, parent),
      // Only the assignments page with the strip: the VGroup's own points do not move.
      groupSubscribers_{{this, gateway, pageSource, kSilentBits}, {this, gateway, pageSource, kSilentBits},
                        {this, gateway, nullptr, kSilentBits},    {this, gateway, nullptr, kSilentBits},
                        {this, gateway, nullptr, kSilentBits},    {this, gateway, nullptr, kSilentBits},
                        {this, gateway, nullptr, kSilentBits},    {this, gateway, nullptr, kSilentBits}},
      clipSubscriber_(this, gateway, pageSource, kSilentBits) {
  for (int32_t group = 0; group < kGroups; ++group) {
    // The offset steps the third component, which SetBaseAddress leaves at 0 for the assignments.
    // It is fixed here, since SetOffsetAddress passes later offsets on to the fader and the clip
    // subscriber but not to these.
    GetGroupSubscriber(Role::kAssignment, group).SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
  }
}

void OrvVGroupBarDecibelFaderWidget::SetBaseAddress(const ControlPointAddress& address) {
  OrvDecibelFaderWidget::SetBaseAddress(address);
  const int16_t kind = address.GetComponent(0);
  for (int16_t group = 0; group < kGroups; ++group) {
    // Takes over just the first component of the fader's address; the group number goes into the
    // fourth. The trim, level and mute watchers are not touched here: they are re-aimed when an
    // assignment value arrives.
    GetGroupSubscriber(Role::kAssignment, group).SetBaseAddress(ControlPointAddress(kind, kVGroup, 0, group));
  }
  clipSubscriber_.SetBaseAddress(ControlPointAddress(kind, kClip));
}

void OrvVGroupBarDecibelFaderWidget::SetOffsetAddress(uint32_t index, const ControlPointAddress& address) {
  OrvDecibelFaderWidget::SetOffsetAddress(index, address);
  clipSubscriber_.SetOffsetAddress(index, address);
}

void OrvVGroupBarDecibelFaderWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                              const ControlPointValue& value) {
  OrvDecibelFaderWidget::ControlPointValueUpdated(address, value);
  // The fader's own value and the zero address need nothing beyond the base call. Watchers of an
  // unassigned group sit on the zero address, so it must not be matched against the subscribers
  // below.
  if (IsZeroAddress(address) || address == GetSubscribedAddress()) return;
  if (address == clipSubscriber_.GetSubscribedAddress()) {
    const bool lit = clipSubscriber_.GetRawValue().GetBool(false);
    // Acts on a change only, so a repeated "lit" value does not restart the blink phase. A light
    // that comes on starts in its red half.
    if (lit != clipLit_) {
      clipLit_ = lit;
      blinkOn_ = lit;
      if (lit) StartClipBlink();
      update();
    }
  }
  for (int16_t group = 0; group < kGroups; ++group) {
    ProxySingleAddressSubscriber& assignment = GetGroupSubscriber(Role::kAssignment, group);
    // Values for trim, level or mute match no assignment and fall through to the refresh at the
    // end.
    if (address != assignment.GetSubscribedAddress()) continue;
    const ControlPointValue& assigned = assignment.GetRawValue();
    // A negative int32 means no VGroup. With the value 3, the watchers go to trim, level and mute
    // of VGroup 3; with -1 they are taken off their addresses and their old values are replaced by
    // an unset one.
    const bool none = GetBaseAddress().GetComponent(0) == kUnusedKind ||
                      (assigned.GetType() == kValueTypeInt32 && assigned.GetInt32() < 0);
    const int16_t vgroup = int16_t(assigned.GetInt32(0));
    const int16_t kinds[] = {kTrim, kLevel, kMute};
    const Role roles[] = {Role::kTrim, Role::kLevel, Role::kMute};
    for (int32_t r = 0; r < 3; ++r) {
      ProxySingleAddressSubscriber& watcher = GetGroupSubscriber(roles[r], group);
      if (none) {
        watcher.SetBaseAddress(ControlPointAddress());
        watcher.SetNormalizedValue(ControlPointValue(), 0);  // no address: sends nothing
      } else {
        watcher.SetBaseAddress(ControlPointAddress(kVGroup, kinds[r], vgroup));
      }
    }
  }
  if (IsValueKnown()) RefreshDisplay();
}

bool OrvVGroupBarDecibelFaderWidget::IsValueKnown() const {
  if (!OrvDecibelFaderWidget::IsValueKnown()) return false;
  // The clip subscriber is not asked, so a clip state that has not arrived does not hold back the
  // level display.
  for (const ProxySingleAddressSubscriber& subscriber : groupSubscribers_) {
    if (!subscriber.IsValueKnown()) return false;
  }
  return true;
}

int32_t OrvVGroupBarDecibelFaderWidget::ComputeBarPosition(int32_t length, bool& muted, float& sum) const {
  const ControlPointValueNormalizerRef& normalizer = GetNormalizer();
  if (!normalizer) return -1;
  // Raw values are in dB, so gains add up: a fader at -10 with one VGroup at level -5 and trim +2
  // gives -13. One muted VGroup is enough to set muted, and its level still counts in the sum.
  // Both outputs stay untouched when there is no normalizer.
  sum = GetRawValue().GetFloat(-1.0f);
  muted = false;
  bool assigned = false;
  for (int32_t group = 0; group < kGroups; ++group) {
    const ControlPointValue& assignment = GetGroupSubscriber(Role::kAssignment, group).GetRawValue();
    if (assignment.GetType() != kValueTypeInt32 || assignment.GetInt32() < 0) continue;
    assigned = true;
    const ControlPointValue& mute = GetGroupSubscriber(Role::kMute, group).GetRawValue();
    if (mute.GetType() == kValueTypeBool && mute.GetBool()) muted = true;
    sum += GetGroupSubscriber(Role::kLevel, group).GetRawValue().GetFloat(0.0f);
    sum += GetGroupSubscriber(Role::kTrim, group).GetRawValue().GetFloat(0.0f);
  }
  if (!assigned) return -1;
  const ControlPointValue position = normalizer->Normalize(ControlPointValue(sum));
  return ValueToPosition(position.GetFloat(-1.0f), length);
}

void OrvVGroupBarDecibelFaderWidget::DrawGroove(QPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  OrvDecibelFaderWidget::DrawGroove(painter, x1, y1, x2, y2);
  float sum = 0.0f;
  // Records the painted position and mute state, even when the position is -1. RefreshDisplay
  // relies on them as the picture now on screen.
  barPosition_ = ComputeBarPosition(AxisLength(), muted_, sum);
  if (barPosition_ < 0) return;
  const QColor color = muted_ ? QColor(Qt::red) : sum >= 0.1f ? QColor(Qt::yellow) : QColor(Qt::green);
  const QRect g = OrvFaderWidget::GetGrooveRect(width(), height());
  const int32_t b = barPosition_;
  // Two pieces either side, so the groove line stays visible through the bar.
  if (IsHorizontal()) {
    // QRect built from two points includes both, so the bar is three pixels thick: position 40
    // covers 39 to 41. BandAt must cover the same three pixels, or parts of an old bar would stay
    // behind.
    painter.fillRect(QRect(QPoint(b - 1, 0), QPoint(b + 1, g.top() - 1)), color);
    painter.fillRect(QRect(QPoint(b - 1, g.bottom() + 1), QPoint(b + 1, height() - 1)), color);
  } else {
    painter.fillRect(QRect(QPoint(0, b - 1), QPoint(g.left() - 1, b + 1)), color);
    painter.fillRect(QRect(QPoint(g.right() + 1, b - 1), QPoint(width() - 1, b + 1)), color);
  }
}

void OrvVGroupBarDecibelFaderWidget::DrawThumb(QPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (clipLit_ && blinkOn_) {
    char key[48];
    // The key names the orientation, the enabled state and the colour, as in
    // "hfaderthumb_1_255_0_0" for an enabled horizontal fader. If the cache gives no picture, the
    // normal thumb is drawn instead.
    std::snprintf(key, sizeof(key), "%cfaderthumb_%i_255_0_0", IsHorizontal() ? 'h' : 'v', IsEnabled() ? 1 : 0);
    QPixmap picture;
    if (GetCachedPixmap(String(key), x2 - x1 + 1, y2 - y1 + 1, picture) == 0) {
      painter.drawPixmap(x1, y1, picture);
      return;
    }
  }
  OrvDecibelFaderWidget::DrawThumb(painter, x1, y1, x2, y2);
}

QRect OrvVGroupBarDecibelFaderWidget::BandAt(int32_t position) const {
  return IsHorizontal() ? QRect(position - 1, 0, 3, height()) : QRect(0, position - 1, width(), 3);
}

void OrvVGroupBarDecibelFaderWidget::RefreshDisplay() {
  OrvDecibelFaderWidget::RefreshDisplay();
  bool muted = false;
  float sum = 0.0f;
  const int32_t position = ComputeBarPosition(AxisLength(), muted, sum);
  // The new values are compared but not stored, because DrawGroove does that when it paints.
  if (position == barPosition_ && muted == muted_) return;
  QRect dirty;
  // Both the old and the new band need repainting: a move from 40 to 50 dirties 39 to 51. A
  // position of -1 has no band, so a bar that disappears just clears its old place.
  if (barPosition_ >= 0) dirty = BandAt(barPosition_);
  if (position >= 0) dirty = dirty.united(BandAt(position));
  if (!dirty.isEmpty()) update(dirty);
}

void OrvVGroupBarDecibelFaderWidget::StartClipBlink() {
  // Keeps a single timer running. If the light goes out and on again within one interval, the
  // pending shot carries on the blinking and no second chain starts.
  if (blinkPending_) return;
  blinkPending_ = true;
  QTimer::singleShot(kBlinkMillis, this, &OrvVGroupBarDecibelFaderWidget::BlinkClipIndicator);
}

void OrvVGroupBarDecibelFaderWidget::BlinkClipIndicator() {
  blinkPending_ = false;
  if (!clipLit_) return;  // gone out: the blinking stops
  blinkOn_ = !blinkOn_;
  update();
  StartClipBlink();
}

void OrvVGroupBarDecibelFaderWidget::mousePressEvent(QMouseEvent* event) {
  OrvDecibelFaderWidget::mousePressEvent(event);
  const ControlPointAddress clip = clipSubscriber_.GetSubscribedAddress();
  if (!GetGatewayInUse()->IsActionPermitted(0, &clip)) return;
  // The reset goes to the control point, and the local flags are cleared at once without waiting
  // for a value to come back. A pending timer then finds the light out and stops.
  clipSubscriber_.SetNormalizedValue(ControlPointValue(false), 0);
  clipLit_ = false;
  blinkOn_ = false;
  update();
}

// Must reach the clip subscriber as well as the group array, since the two are stored apart.
void OrvVGroupBarDecibelFaderWidget::SetExtraFlagBits(bool set) {
  for (ProxySingleAddressSubscriber& subscriber : groupSubscribers_) {
    if (set) {
      subscriber.SetFlagBit(kHiddenFlagBit);
    } else {
      subscriber.ClearFlagBit(kHiddenFlagBit);
    }
  }
  if (set) {
    clipSubscriber_.SetFlagBit(kHiddenFlagBit);
  } else {
    clipSubscriber_.ClearFlagBit(kHiddenFlagBit);
  }
}

void OrvVGroupBarDecibelFaderWidget::showEvent(QShowEvent* event) {
  OrvDecibelFaderWidget::showEvent(event);
  SetExtraFlagBits(false);
}

void OrvVGroupBarDecibelFaderWidget::hideEvent(QHideEvent* event) {
  OrvDecibelFaderWidget::hideEvent(event);
  SetExtraFlagBits(true);
}

}  // namespace msgkit
