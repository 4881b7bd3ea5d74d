// DecibelsMeterWidget.cpp — the channel level meter: peak hold, dynamics markers, clip reset, decibel axis labels.
#include "widgets/DecibelsMeterWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/system/TimeUtility.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace msgkit {

namespace {

// Adds a held peak, two dynamics markers and a clip reset to the base level meter.
// ControlPointValueUpdated sorts values by address: marker values go to UpdateMarker, while the
// meter's own level goes to the base and then into the history from which UpdatePeakValue takes
// the peak. Positions are normalized; those outside 0 to 1 are not drawn. SetSubscribedAddress
// calls the base first, because the marker and clip addresses are derived from the address stored
// there. Painting goes from the base to the markers and then the peak mark, so later parts cover
// earlier ones.
constexpr uint32_t kPeakHistoryEvents = 64;
constexpr uint64_t kDefaultPeakHoldMicros = 500000;
constexpr int kPeakTimerMillis = 500;
// Means that no reading has arrived, whereas kHiddenMarker stands for a reading that needs no
// mark. Both lie above 1, so Shows rejects them.
constexpr float kNoPosition = 2.0f;
constexpr float kHiddenMarker = 1.5f;
constexpr float kSilence = -90.0f;
// A dynamics reading this large means no gain change is measured.
constexpr float kMarkerOffScale = 89.0f;
// A bit number, not a mask: the constructor shifts it into the mask 2, while SetFlagBit and
// ClearFlagBit take the number itself.
constexpr uint32_t kClipHiddenBit = 1;

// Eleven entries, indices 0 to 10. GetLabelInfoImpl has that upper limit written out, so a change
// in length must be made there too.
constexpr float kLabelDecibels[] = {0.0f, -5.0f, -10.0f, -15.0f, -20.0f, -25.0f, -30.0f, -35.0f, -45.0f, -60.0f, -80.0f};

bool Shows(float position) { return position >= 0.0f && position <= 1.0f; }

}  // namespace

DecibelsMeterWidget::DecibelsMeterWidget(bool vertical, IControlPointValueUpdateGateway* gateway,
                                         IPageController* pageSource, QWidget* parent)
    : OrvMeterWidget(vertical, gateway, pageSource, parent),
      ILabelInfoProvider(this),
      clipSubscriber_(this, gateway, pageSource, 1 << kClipHiddenBit),
      vertical_(vertical) {
  SetPeakHoldTime(kDefaultPeakHoldMicros);
  connect(&peakTimer_, &QTimer::timeout, this, &DecibelsMeterWidget::UpdatePeakValue);
}

// The clip subscriber forwards to this widget: it must let go of it first.
DecibelsMeterWidget::~DecibelsMeterWidget() { clipSubscriber_.SetTarget(nullptr); }

// Adding to the history and querying it both use this clock, so event times and the hold window
// stay comparable.
uint64_t DecibelsMeterWidget::Now() const { return clock_ != nullptr ? clock_() : CurrentRunTimeMicros(); }

void DecibelsMeterWidget::SetPeakHoldTime(uint64_t micros) {
  (void)history_.Initialize(kPeakHistoryEvents, uint32_t(micros));  // logged; the old window stays
}

void DecibelsMeterWidget::ClearHistory() {
  while (history_.GetNumEvents() > 0) history_.RemoveOldestEvent();
}

bool DecibelsMeterWidget::IsClipLit() const {
  const ControlPointValue& value = clipSubscriber_.GetNormalizedValue();
  return value.GetType() == kValueTypeBool && value.GetBool();
}

// Without a normalizer the raw value passes through. A result that is not a float becomes -1,
// which Shows rejects.
float DecibelsMeterWidget::ToNormalized(float raw) const {
  const ControlPointValueNormalizerRef& normalizer = GetNormalizer();
  if (!normalizer) return raw;
  const ControlPointValue n = normalizer->Normalize(ControlPointValue(raw));
  return n.GetType() == kValueTypeFloat ? n.GetFloat() : -1.0f;
}

void DecibelsMeterWidget::SetMarkersEnabled(bool on) {
  if (on == markersOn_) return;
  markersOn_ = on;
  UpdateMarkerAddresses();
  update();
}

void DecibelsMeterWidget::SetPeakHoldEnabled(bool on) {
  if (on == peakHoldOn_) return;
  peakHoldOn_ = on;
  peakPosition_ = kNoPosition;
  ClearHistory();
  peakTimer_.stop();
  update();
}

void DecibelsMeterWidget::UpdateMarkerAddresses() {
  ControlPointAddress address = GetSubscribedAddress();
  if (address[0] == -1) address = ControlPointAddress(address, 1);  // the stand-by form of a meter that is off
  SetMarkerAddress(address, 0);
  SetMarkerAddress(address, 1);
}

void DecibelsMeterWidget::SetMarkerAddress(const ControlPointAddress& address, uint32_t i) {
  ControlPointAddress marker;
  if (markersOn_ && address[0] != 0) {
    marker = ControlPointAddress(address, -1);
    marker[0] = address[0];
    marker[1] = component::kDynamics;
    if (i == 1) {
      // The second marker differs from the first in its second non-negative component, which is
      // set to 1. With negative codes in front and 3, 0 behind them, the 3 is counted first and
      // the 0 becomes 1.
      uint32_t seen = 0;
      for (uint32_t c = 0; c < ControlPointAddress::kNumComponents; ++c) {
        if (marker[c] >= 0 && ++seen == 2) {
          marker[c] = 1;
          break;
        }
      }
    }
  }
  // An unchanged address keeps its subscription and its last position. A first component of 0
  // stands for no address, here and in the checks below.
  if (marker == markerAddresses_[i]) return;
  if (markerAddresses_[i][0] != 0) (void)UnsubscribeAddress(markerAddresses_[i]);
  markerAddresses_[i] = marker;
  markerPositions_[i] = kNoPosition;
  if (marker[0] != 0) (void)SubscribeAddress(marker);  // a failed one just shows no marker
}

void DecibelsMeterWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  ClearHistory();
  peakPosition_ = kNoPosition;
  OrvMeterWidget::SetSubscribedAddress(address);
  UpdateMarkerAddresses();
  const ControlPointAddress& subscribed = GetSubscribedAddress();
  // In the stand-by form the first component is -1 and the kind sits one place further on.
  const int16_t kind = subscribed[0] == -1 ? subscribed[1] : subscribed[0];
  clipSubscriber_.SetBaseAddress(kind != 0 ? ControlPointAddress(kind, component::kClip) : ControlPointAddress());
  update();
}

void DecibelsMeterWidget::SetOffsetAddress(uint32_t index, const ControlPointAddress& address) {
  OrvMeterWidget::SetOffsetAddress(index, address);
  // The clip base address holds just the kind and the clip code, so the clip subscriber needs the
  // same offsets as the meter.
  clipSubscriber_.SetOffsetAddress(index, address);
}

void DecibelsMeterWidget::showEvent(QShowEvent* event) {
  OrvMeterWidget::showEvent(event);
  clipSubscriber_.ClearFlagBit(kClipHiddenBit);
}

void DecibelsMeterWidget::hideEvent(QHideEvent* event) {
  OrvMeterWidget::hideEvent(event);
  clipSubscriber_.SetFlagBit(kClipHiddenBit);
}

void DecibelsMeterWidget::ClearValue() {
  OrvMeterWidget::ClearValue();
  markerPositions_[0] = markerPositions_[1] = kNoPosition;
  peakPosition_ = kNoPosition;
  ClearHistory();
  if (peakValue_ != kSilence) {
    peakValue_ = kSilence;
    Q_EMIT PeakValueChanged(kSilence);
  }
}

// True when marker 1 has the longer bar and must be painted first. In reduction mode bars start at
// 0: with positions 0.2 and 0.5, marker 1 covers 0 to 0.5 and marker 0 is then painted over its
// first part. In gain mode bars run up to 1, so the smaller position is the longer bar.
bool DecibelsMeterWidget::AreMarkersInOrder() const {
  return reductionMode_ ? markerPositions_[1] > markerPositions_[0] : markerPositions_[1] < markerPositions_[0];
}

QRect DecibelsMeterWidget::MarkRect(float position) const {
  QRect r = ComputeBarRect(position, position, width(), height());
  if (vertical_) {
    // QRect's bottom edge is inclusive, so top + 3 makes a mark 4 pixels thick.
    r.setBottom(r.top() + 3);
  } else {
    r.setRight(r.left() + 3);
  }
  return r;
}

void DecibelsMeterWidget::RepaintPeakMark(float position) {
  if (Shows(position)) update(MarkRect(position));
}

void DecibelsMeterWidget::UpdateMarker(uint32_t i, const ControlPointValue& value) {
  // Read before the position changes, so that the test further down can notice the meter's value
  // becoming known.
  const bool wasKnown = IsValueKnown();
  const float d = value.GetType() == kValueTypeFloat ? value.GetFloat() : -1.0f;
  // The sign of the latest reading sets the mode for both markers: positive is reduction, zero or
  // negative is gain.
  const bool reduction = d > 0.0f;
  if (reduction != reductionMode_) {
    reductionMode_ = reduction;
    if (!IsMeteringEnabled() && IsValueKnown()) update();
  }
  // Taken after the mode switch but before the new position is stored, so both order checks use
  // the same mode.
  const bool wasInOrder = AreMarkersInOrder();
  const float old = markerPositions_[i];
  float position;
  if (reduction) {
    // If the normalizer puts -6 at 0.9, a reduction of 6 gives 0.1 and a bar from 0 to 0.1. A gain
    // reading of -6 gives 0.9 and a bar from 0.9 to 1, which is equally long. A reading of 0 is
    // hidden.
    position = d < kMarkerOffScale ? 1.0f - ToNormalized(-d) : kHiddenMarker;
  } else {
    position = d < 0.0f ? ToNormalized(d) : kHiddenMarker;
  }
  markerPositions_[i] = position;

  if ((!wasKnown && IsValueKnown()) || d >= kMarkerOffScale) {
    update();
  } else if (IsMeteringEnabled()) {
    RepaintPeakMark(old);
    RepaintPeakMark(position);
  } else if (AreMarkersInOrder() == wasInOrder) {
    // While the paint order stays the same, only the strip between the old and new ends changes.
    // Clamping moves the hidden values 1.5 and 2 to 1 so that the strip stays within the bar. A
    // changed order needs the full repaint below.
    const auto clamp = [](float p) { return Shows(p) ? p : (p < 0.0f ? 0.0f : 1.0f); };
    const float a = clamp(old);
    const float b = clamp(position);
    update(ComputeBarRect(std::min(a, b), std::max(a, b), width(), height()));
  } else {
    update();
  }
}

void DecibelsMeterWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                   const ControlPointValue& value) {
  if (markersOn_ && GetNormalizer()) {
    for (uint32_t i = 0; i < 2; ++i) {
      if (markerAddresses_[i][0] != 0 && address == markerAddresses_[i]) {
        UpdateMarker(i, value);
        // Returning here keeps a dynamics reading out of the base's level and the peak history.
        return;
      }
    }
  }
  OrvMeterWidget::ControlPointValueUpdated(address, value);
  if (peakHoldOn_ && value.GetType() == kValueTypeFloat && address == GetSubscribedAddress() &&
      address[0] != 0) {
    history_.AddValue(Now(), value.GetFloat());
    UpdatePeakValue();
  }
}

void DecibelsMeterWidget::UpdatePeakValue() {
  float peak = kSilence;
  // A non-zero result means the history gave no maximum, so the current level serves as the peak.
  // With peak hold off the peak remains at silence.
  if (peakHoldOn_ && history_.GetMaximum(Now(), peak) != 0) {
    const ControlPointValue& raw = GetRawValue();
    peak = raw.GetType() == kValueTypeFloat ? raw.GetFloat() : kSilence;
  }
  const float position = ToNormalized(peak);
  const bool peakChanged = peak != peakValue_;
  if (peakChanged) peakValue_ = peak;
  if (position != peakPosition_) {
    // The old mark's area is repainted before its position is overwritten, and the new one after
    // its colour is chosen.
    RepaintPeakMark(peakPosition_);
    peakPosition_ = position;
    if (Shows(position)) peakColor_ = GetLevelColor(position);
    RepaintPeakMark(position);
  }
  // Emitted once the stored value, position and colour are up to date, so a connected slot reads
  // the new state.
  if (peakChanged) Q_EMIT PeakValueChanged(peakValue_);
  if (peakHoldOn_ && history_.GetNumEvents() > 0) {
    // Starting an active QTimer restarts its interval, so frequent level updates would keep
    // postponing the timeout. The timer lets a held peak expire when no updates come, and it stops
    // once the history is empty.
    if (!peakTimer_.isActive()) peakTimer_.start(kPeakTimerMillis);
  } else {
    peakTimer_.stop();
  }
}

void DecibelsMeterWidget::paintEvent(QPaintEvent* event) {
  OrvMeterWidget::paintEvent(event);
  QPainter painter(this);
  const bool metering = IsMeteringEnabled();
  if (markersOn_) {
    static const QColor kReduction[2] = {QColor(255, 0, 180), QColor(205, 0, 130)};
    static const QColor kGain[2] = {QColor(255, 180, 0), QColor(205, 130, 0)};
    const uint32_t first = AreMarkersInOrder() ? 1 : 0;
    for (uint32_t k = 0; k < 2; ++k) {
      const uint32_t i = k == 0 ? first : 1 - first;
      const float e = markerPositions_[i];
      if (!Shows(e)) continue;
      QRect r;
      if (metering) {
        r = MarkRect(e);
      } else {
        r = reductionMode_ ? ComputeBarRect(0.0f, e, width(), height()) : ComputeBarRect(e, 1.0f, width(), height());
      }
      painter.fillRect(r, reductionMode_ ? kReduction[i] : kGain[i]);
    }
  }
  if (peakHoldOn_ && Shows(peakPosition_)) painter.fillRect(MarkRect(peakPosition_), peakColor_);
}

void DecibelsMeterWidget::mousePressEvent(QMouseEvent* event) {
  OrvMeterWidget::mousePressEvent(event);
  const ControlPointAddress& clip = clipSubscriber_.GetSubscribedAddress();
  // A click resets the clip state only when a clip address is assigned and the gateway permits the
  // action.
  if (clip[0] != 0 && GetGatewayInUse()->IsActionPermitted(0, &clip)) {
    clipSubscriber_.SetNormalizedValue(ControlPointValue(false), 0);
  }
}

int32_t DecibelsMeterWidget::GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                              int32_t& position) const {
  const ControlPointValueNormalizerRef& normalizer = GetNormalizer();
  if (!normalizer || index < 0 || index > 10 || axis != (vertical_ ? 1 : 0)) return -1;
  const float decibels = kLabelDecibels[index];
  text = QStringLiteral("%1").arg(int(decibels));
  const float n = ToNormalized(decibels);
  // Vertical positions count from the top: for a length of 200 and n = 0.75 the label is at 50, on
  // a horizontal meter at 150.
  position = vertical_ ? length - int(n * float(length)) : int(n * float(length));
  return 0;
}

QString DecibelsMeterWidget::GetToolTipText(const QPoint& position) const {
  const ControlPointAddress& address = GetSubscribedAddress();
  // Leaves out both 0, which means unassigned, and -1, the stand-by form. Those fall through to
  // the first marker's address, if there is one.
  if (address[0] < -1) {
    const QString base = GetAddressToolTipText(address);
    const ControlPointValueNormalizerRef& normalizer = GetNormalizer();
    if (!IsMeteringEnabled() || !normalizer || width() <= 0 || height() <= 0) return base;
    // Reverses the label calculation: y = 50 at height 200 gives 0.75, which is then converted
    // back to decibels. The size check above rules out a division by zero.
    const float v = vertical_ ? 1.0f - float(position.y()) / float(height()) : float(position.x()) / float(width());
    const ControlPointValue raw = normalizer->Denormalize(ControlPointValue(v));
    return base + QString::asprintf(" (%.1fdB)", double(raw.GetType() == kValueTypeFloat ? raw.GetFloat() : -1.0f));
  }
  if (markersOn_ && markerAddresses_[0][0] != 0) return GetAddressToolTipText(markerAddresses_[0]);
  return QCoreApplication::translate("DecibelsMeterWidget", "(Unassigned meter)");
}

}  // namespace msgkit
