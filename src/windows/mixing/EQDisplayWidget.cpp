// EQDisplayWidget.cpp — the EQ graph of one channel: response curve, band handles and measured user traces.
#include "windows/mixing/EQDisplayWidget.h"

#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/IPageController.h"
#include "util/ValueNormalizerFactory.h"
#include "windows/mixing/EQCurvePixels.h"
#include "windows/mixing/EQResponseCurve.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace msgkit {

using namespace component;

namespace {

// The address whose value carries the configuration. The constructor subscribes to it once, and
// SetChannel keeps both that subscription and its cached value while it replaces the rest.
const ControlPointAddress kEQConfigAddress(kSystem, kConfig);

// Writes are checked with the gateway's write action.
constexpr int32_t kWriteAction = 0;

// The labels double from 20 Hz, so indices 0 to 10 cover 20 Hz to 20480 Hz.
constexpr int32_t kNumFrequencyLabels = 11;
// Shared by the level and phase axes: four steps above zero, zero, and four below.
constexpr int32_t kNumLevelLabels = 9;

// A 2-pixel line as two 1-pixel ones a row apart: the same pixels as a wide pen
// without aliasing, and a fraction of the cost (the toolkit strokes wide pens as paths).
void DrawTwoPixelPolyline(QPainter& painter, const QColor& color, QPolygon& line) {
  painter.setPen(QPen(color, 1));
  // The second translate undoes the first, so the caller gets its polygon back unchanged. The rows
  // lit are y - 1 and y, the same pair PaintTwoPixelCurve asks for with one extra row above.
  line.translate(0, -1);
  painter.drawPolyline(line);
  line.translate(0, 1);
  painter.drawPolyline(line);
}

QString SignedLabel(int32_t value) {
  return value > 0 ? QStringLiteral("+%1").arg(value) : QStringLiteral("%1").arg(value);
}

}  // namespace

// Subscribes to the configuration only. The band list stays empty until that value arrives and
// ControlPointValueUpdated runs SetChannel, which subscribes to the channel's own control points.
EQDisplayWidget::EQDisplayWidget(IControlPointValueUpdateGateway* gateway, IPageController* linkSource,
                                 const QColor& phaseColor, QWidget* parent)
    : QWidget(parent),
      IControlPointValueSubscriber(gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway()),
      ILabelInfoProvider(this),
      linkSource_(linkSource),
      phaseColor_(phaseColor) {
  // Every repaint starts by copying the opaque grid over the whole graph: the toolkit's
  // own background fill before it would be a second full-size fill for nothing.
  setAttribute(Qt::WA_OpaquePaintEvent);
  (void)Gateway()->AddMixerSubscription(SingleAddressSet(kEQConfigAddress), this);
}

EQDisplayWidget::~EQDisplayWidget() = default;

// The members here dereference the result without a null check, so a base class that reports no
// gateway is covered by the default one.
IControlPointValueUpdateGateway* EQDisplayWidget::Gateway() const {
  IControlPointValueUpdateGateway* gateway = GetGateway();
  return gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway();
}

// Rebuilds everything that depends on the channel: the band list from the configuration, the
// subscriptions and the value cache. It also runs when a new configuration arrives, with an
// unchanged section and channel. section_ is set first because BandAddress reads it.
void EQDisplayWidget::SetChannel(int16_t section, int16_t channel) {
  section_ = section;
  channel_ = channel;
  bands_.clear();
  // Without a configuration or a mapping for this section the list stays empty: no handles are
  // drawn, and the curve is the flat line.
  if (config_) {
    const DoubleMappingRef* mapping = config_->GetDoubleMappingPointer(ControlPointAddress(section, kEQ));
    Queue<int16_t> bands;
    if (mapping != nullptr && *mapping && (*mapping)->GetMappedIndices(channel, bands) == 0) {
      for (uint32_t i = 0; i < bands.GetNumItems(); ++i) bands_.push_back(bands[i]);
    }
  }
  IControlPointValueUpdateGateway* gateway = Gateway();
  // Removal and addition share one batch, and the removal must come before subscribed_.Clear(),
  // since that set is the record of what was subscribed.
  gateway->BeginBatch();
  if (subscribed_.GetSize() > 0) (void)gateway->RemoveMixerSubscription(subscribed_, this);
  // The configuration's subscription stays; its value is kept with it.
  const auto config = values_.find(kEQConfigAddress);
  // A copy is needed because clearing the map invalidates the iterator; hadConfig is likewise
  // taken before the clear.
  ControlPointValue configValue;
  const bool hadConfig = config != values_.end();
  if (hadConfig) configValue = config->second;
  // Values of the former channel go. Until new ones arrive CachedValue returns null, which reads
  // as EQ off.
  values_.clear();
  if (hadConfig) values_[kEQConfigAddress] = configValue;
  subscribed_.Clear();
  // For section -1 the set stays empty, so the next call has no subscription to remove.
  if (section != -1) {
    Queue<ControlPointAddress>& addresses = subscribed_.GetAddresses();
    // One enable address for the whole channel, then five per band: 3 bands make 1 + 3 * 5 = 16
    // addresses. The first failed append stops the filling, and what was gathered by then is
    // subscribed.
    bool ok = addresses.AppendItem(ControlPointAddress(section, kEQ, kEnable, channel)) == 0;
    for (size_t p = bands_.size(); ok && p-- > 0;) {
      for (int16_t kind : {kBandEnable, kType, kLevel, kFrequency, kQ}) {
        ok = ok && addresses.AppendItem(BandAddress(kind, channel, bands_[p])) == 0;
      }
    }
    (void)gateway->AddMixerSubscription(subscribed_, this);
  }
  (void)gateway->EndBatch();
  update();
  // The traces are read from files again only when their description depends on the channel.
  if (tracesUseChannel_) ReloadUserTraces();
}

void EQDisplayWidget::SetShowPhase(bool show) {
  if (show == showPhase_) return;
  showPhase_ = show;
  update();
}

void EQDisplayWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  // A value of another type clears config_, and SetChannel then empties the band list. The new
  // value is stored after that call, because SetChannel clears the cache and carries over only the
  // configuration value it finds there.
  if (address == kEQConfigAddress) {
    config_ = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
    SetChannel(section_, channel_);
  }
  values_[address] = value;
  update();
}

// The pointer leads into the map. Inserting other values leaves it valid, but the clear in
// SetChannel does not, so it must not be kept across calls that can change the channel.
const ControlPointValue* EQDisplayWidget::CachedValue(const ControlPointAddress& address) const {
  const auto it = values_.find(address);
  return it != values_.end() ? &it->second : nullptr;
}

const ControlPointValue* EQDisplayWidget::GetBandValue(int16_t kind, int16_t band) const {
  return CachedValue(BandAddress(kind, channel_, band));
}

// A value that has not arrived counts as off, which also hides the handles and stops a press from
// selecting one.
bool EQDisplayWidget::IsEQEnabled() const {
  const ControlPointValue* on = CachedValue(ControlPointAddress(section_, kEQ, kEnable, channel_));
  return on != nullptr && on->GetBool(false);
}

bool EQDisplayWidget::IsBandEnabled(int16_t band) const {
  const ControlPointValue* on = GetBandValue(kBandEnable, band);
  return on != nullptr && on->GetBool(false);
}

bool EQDisplayWidget::IsWritePermitted(const ControlPointAddress& address) const {
  return Gateway()->IsActionPermitted(kWriteAction, &address);
}

// The band number at `position` decides the access check: with a band list that does
// not start at 0 (or has gaps) the position would name another band's control points.
QColor EQDisplayWidget::GetBandColor(int32_t position) const {
  // `position` is an index into bands_ and must be in range; it is not checked here.
  const int16_t band = bands_[size_t(position)];
  // One writable value of the three is enough for an active colour. Light grey means that none can
  // be written, even while the handle is selected.
  for (int16_t kind : {kLevel, kFrequency, kQ}) {
    if (IsWritePermitted(BandAddress(kind, channel_, band))) {
      return position == selected_ ? QColor(Qt::red) : QColor(Qt::white);
    }
  }
  return QColor(Qt::lightGray);
}

// Compares squared distances and sets no limit, so a press anywhere in the graph takes the nearest
// usable handle. With handles at (100, 50) and (140, 50), a press at (110, 50) gives 100 against
// 900 and picks the first.
int32_t EQDisplayWidget::FindNearestBand(int32_t x, int32_t y) const {
  if (!IsEQEnabled()) return -1;
  const int32_t w = width();
  const int32_t h = height();
  int32_t best = -1;
  int64_t bestDistance = 0;
  for (size_t p = bands_.size(); p-- > 0;) {
    const int16_t band = bands_[p];
    const ControlPointValue* level = GetBandValue(kLevel, band);
    const ControlPointValue* frequency = GetBandValue(kFrequency, band);
    if (!IsBandEnabled(band) || level == nullptr || frequency == nullptr) continue;
    const int64_t dy = int64_t(y) - GainToY(level->GetFloat(-1.0f), h);
    const int64_t dx = int64_t(x) - FrequencyToX(frequency->GetFloat(-1.0f), w);
    const int64_t distance = dy * dy + dx * dx;
    // The list is walked from its end and only a strictly smaller distance replaces the best, so
    // the higher list position wins a tie.
    if (best < 0 || distance < bestDistance) {
      best = int32_t(p);
      bestDistance = distance;
    }
  }
  return best;
}

void EQDisplayWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  selected_ = FindNearestBand(at.x(), at.y());
  if (selected_ >= 0) {
    lastX_ = at.x();
    lastY_ = at.y();
    // Fixed at the press for the whole drag: the moves that follow change Q if it is set,
    // otherwise frequency.
    rightDrag_ = IsRightMouseButton(event);
    const int16_t band = bands_[size_t(selected_)];
    const ControlPointValue* level = GetBandValue(kLevel, band);
    const ControlPointValue* frequency = GetBandValue(kFrequency, band);
    if (level != nullptr && frequency != nullptr) {
      // The drag starts from the handle's own place, not the cursor's, so a press beside the
      // handle does not make it jump. A handle outside the graph starts from the edge. The inner
      // max keeps the upper bound of clamp at 0 or more when the widget has no size.
      handleX_ = std::clamp(FrequencyToX(frequency->GetFloat(-1.0f), width()), 0, std::max(0, width() - 1));
      handleY_ = std::clamp(GainToY(level->GetFloat(-1.0f), height()), 0, std::max(0, height() - 1));
    } else {
      selected_ = -1;
    }
  }
  update();
}

void EQDisplayWidget::mouseReleaseEvent(QMouseEvent*) {
  selected_ = -1;
  update();
}

// Adds an address at most once, and only if it may be written. With `onlyCached` the gateway must
// also already hold a value for it.
void EQDisplayWidget::AddTarget(ListAddressSet& targets, const ControlPointAddress& address, bool onlyCached) const {
  if (!IsWritePermitted(address)) return;
  if (onlyCached && Gateway()->GetCachedValue(address) == nullptr) return;
  Queue<ControlPointAddress>& addresses = targets.GetAddresses();
  for (uint32_t i = 0; i < addresses.GetNumItems(); ++i) {
    if (addresses[i] == address) return;  // Ctrl+Shift reaches the pair twice
  }
  (void)addresses.AppendItem(address);
}

// Ctrl: every channel the window pages over (with Alt up, only when this channel is one
// of them); Shift: this channel's stereo partner (list positions 2n and 2n+1).
void EQDisplayWidget::CollectLinkedTargets(QMouseEvent* event, int16_t band, ListAddressSet& levels,
                                           ListAddressSet& others) const {
  // Leaving the sets empty here or below is not an error: SendToTargets then falls back to this
  // channel's own address.
  if (linkSource_ == nullptr) return;
  const int32_t m = ToControlChangeModifiers(event->modifiers(), event->buttons());
  const bool shift = (m & 1) != 0;
  const bool ctrl = (m & 2) != 0;
  const bool onlyCached = (m & 4) != 0;
  const bool alt = (m & 8) != 0;
  const Queue<int32_t>* list = nullptr;
  if (ctrl) {
    list = linkSource_->GetIndexList(!alt);
    if (list != nullptr && !alt && list->LastIndexOfItem(channel_) < 0) list = nullptr;
  } else if (shift) {
    list = linkSource_->GetIndexList(false);
  }
  if (list == nullptr) return;
  const int16_t otherKind = rightDrag_ ? kQ : kFrequency;
  const auto add = [&](int32_t channel) {
    // Linked channels are addressed by the same band number, not by their own band lists.
    AddTarget(levels, BandAddress(kLevel, int16_t(channel), band), onlyCached);
    AddTarget(others, BandAddress(otherKind, int16_t(channel), band), onlyCached);
  };
  const uint32_t n = list->GetNumItems();
  for (uint32_t k = 0; k < n; ++k) {
    const int32_t c = (*list)[k];
    const bool pair = shift && c == channel_;
    if (ctrl || pair) add(c);
    if (pair) {
      // Even positions pair with the next, odd ones with the previous: 4 with 5 and 5 with 4. In a
      // list of 5, position 4 would need 5, which the check below rejects, so that channel is
      // added alone.
      const uint32_t partner = (k % 2 == 1) ? k - 1 : k + 1;
      if (partner < n) add((*list)[partner]);
      break;
    }
  }
}

// Writes one value to all targets, or to `own` when nothing was linked. If `own` may not be
// written either, the set stays empty and nothing is sent.
void EQDisplayWidget::SendToTargets(ListAddressSet& targets, const ControlPointAddress& own,
                                    const ControlPointValue& value) {
  if (targets.GetSize() == 0) AddTarget(targets, own, false);
  // Cached at once, so the coming repaint shows the new place and the next Q step starts from it
  // without waiting for the gateway.
  if (IsWritePermitted(own)) values_[own] = value;
  if (targets.GetSize() == 0) return;
  (void)Gateway()->SetControlPointValues(targets, SingleValueSet(value, targets.GetSize()), this, 0);
}

void EQDisplayWidget::mouseMoveEvent(QMouseEvent* event) {
  // SetChannel can shorten bands_ in the middle of a drag without resetting selected_, hence the
  // second test.
  if (selected_ < 0 || size_t(selected_) >= bands_.size()) return;
  const int16_t band = bands_[size_t(selected_)];
  const QPoint at = event->position().toPoint();
  const int32_t dx = at.x() - lastX_;
  const int32_t dy = at.y() - lastY_;
  lastX_ = at.x();
  lastY_ = at.y();
  // The handle position is not clamped while dragging, only the values made from it. After
  // overshooting an edge, the value stays at its limit until the cursor has come back the same
  // distance.
  handleX_ += dx;
  handleY_ += dy;
  const int32_t w = width();
  const int32_t h = height();

  ListAddressSet levels;
  ListAddressSet others;  // Q with the right button, else frequency
  CollectLinkedTargets(event, band, levels, others);
  if (rightDrag_) {
    const ControlPointValueNormalizerRef normalizer = GetCategory6Normalizer();
    const ControlPointAddress own = BandAddress(kQ, channel_, band);
    // Stands for a Q that is missing or not a float; the clamp below lifts it to 0 for any
    // ordinary step.
    float p = -1.0f;
    const ControlPointValue* q = CachedValue(own);
    if (q != nullptr && normalizer) {
      const ControlPointValue n = normalizer->Normalize(*q);
      if (n.GetType() == kValueTypeFloat) p = n.GetFloat();
    }
    // Also keeps widths 0 and 1 from dividing by zero.
    if (w / 2 > 0 && normalizer) {
      // Q moves relative to its cached value, and half the width covers the full normalised range.
      // At width 400, a move 20 pixels to the right lowers p by 20 / 200 = 0.1.
      p = std::clamp(p - float(dx) / float(w / 2), 0.0f, 1.0f);
      SendToTargets(others, own, normalizer->Denormalize(ControlPointValue(p)));
    }
  } else {
    const float f = std::clamp(XToFrequency(handleX_, w), 20.0f, 20000.0f);
    SendToTargets(others, BandAddress(kFrequency, channel_, band), ControlPointValue(f));
  }
  // Level follows the vertical movement with either button. Linked channels receive the same
  // absolute gain, not the same change.
  const float g = std::clamp(YToGain(handleY_, h), -20.0f, 20.0f);
  SendToTargets(levels, BandAddress(kLevel, channel_, band), ControlPointValue(g));
  update();
}

bool EQDisplayWidget::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const float f = XToFrequency(help->pos().x(), width());
  const float g = YToGain(help->pos().y(), height());
  const QString text =
      showPhase_ ? QString::asprintf("%.0fHz, %.1fdB, %.1fdeg", double(f), double(g),
                                     double(YToPhase(help->pos().y(), height())))
                 : QString::asprintf("%.0fHz, %.1fdB", double(f), double(g));
  QToolTip::showText(help->globalPos(), text, this);
  event->accept();
  return true;
}

// Answers with 0 and fills both outputs, or returns -1 and leaves them alone for an unknown axis
// or an index out of range. Axis 0 is frequency, 1 level, 2 phase.
int32_t EQDisplayWidget::GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                          int32_t& position) const {
  if (index < 0) return -1;
  if (axis == 0) {
    if (index >= kNumFrequencyLabels) return -1;
    const int32_t hz = 20 << index;
    // The tenths are rounded but never carry into the thousands: 1280 gives (280 + 50) / 100 = 3,
    // so "1.3K", and 20480 gives "20.5K". This works because no frequency in the series has a
    // remainder of 950 or more.
    text = hz < 1000 ? QStringLiteral("%1").arg(hz)
                     : QStringLiteral("%1.%2K").arg(hz / 1000).arg((hz % 1000 + 50) / 100);
    position = FrequencyToX(float(hz), length);
    return 0;
  }
  if (axis == 1 || axis == 2) {
    if (index >= kNumLevelLabels) return -1;
    const int32_t step = axis == 1 ? 5 : 45;
    // Index 0 is the highest value and index 4 is zero, so the axes run from +20 to -20 and from
    // +180 to -180.
    const int32_t value = (4 - index) * step;
    text = SignedLabel(value);
    position = axis == 1 ? GainToY(float(value), length) : PhaseToY(float(value), length);
    return 0;
  }
  return -1;
}

void EQDisplayWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int32_t w = width();
  const int32_t h = height();
  // The paint order is the stacking order: the grid must come first because it covers everything,
  // then traces, curves and handles.
  painter.drawPixmap(0, 0, GridPixmap(w, h));
  if (tracesShown_) {
    for (const UserTrace& trace : traces_) {
      if (trace.points.size() < 2) continue;
      QPolygon line(int(trace.points.size()));
      for (size_t i = 0; i < trace.points.size(); ++i) {
        // The offset is added in the trace's own units before the mapping to pixels.
        line.setPoint(int(i), FrequencyToX(trace.points[i].x + trace.offset.x, w),
                      GainToY(trace.points[i].y + trace.offset.y, h));
      }
      painter.setPen(trace.color);
      painter.drawPolyline(line);
    }
  }
  PaintCurve(painter, w, h);
  PaintHandles(painter, w, h);
}

// The background and grid change only with the size and the palette, so they are drawn
// once into a picture that every repaint copies.
const QPixmap& EQDisplayWidget::GridPixmap(int32_t w, int32_t h) {
  const QColor background = GetWidgetBackgroundColor(this);
  const QColor text = palette().color(QPalette::WindowText);
  const qreal ratio = devicePixelRatioF();
  // Size, pixel ratio and both colours form the cache key; anything new that the picture depends
  // on must be added here. The returned reference shows the new picture after a rebuild.
  if (!gridPixmap_.isNull() && gridPixmap_.deviceIndependentSize() == QSizeF(w, h) &&
      gridPixmap_.devicePixelRatio() == ratio && gridBackground_ == background && gridText_ == text) {
    return gridPixmap_;
  }
  gridBackground_ = background;
  gridText_ = text;
  // At least one pixel each way, so a widget without size still yields a pixmap that can be
  // painted on.
  gridPixmap_ = QPixmap(QSize(std::max(1, int(w * ratio)), std::max(1, int(h * ratio))));
  // Must precede the painter, so that the drawing below can use widget coordinates.
  gridPixmap_.setDevicePixelRatio(ratio);
  QPainter painter(&gridPixmap_);
  painter.fillRect(QRect(0, 0, w, h), background);
  painter.setPen(BlendColors(text, background, 0.2f));
  for (int32_t g = -20; g <= 20; g += 5) {
    // Clamping keeps a line that maps to h itself on the last visible row.
    const int32_t y = std::clamp(GainToY(float(g), h), 0, std::max(0, h - 1));
    painter.drawLine(0, y, w, y);
  }
  for (int32_t k = 0; k < 10; ++k) {
    const int32_t x = std::clamp(k * w / 10, 0, std::max(0, w - 1));
    painter.drawLine(x, 0, x, h);
  }
  return gridPixmap_;
}

void EQDisplayWidget::PaintCurve(QPainter& painter, int32_t w, int32_t h) {
  const int32_t n = NumResponsePoints(w);
  float curve[kMaxResponsePoints][2] = {};
  bool drawn = false;
  if (IsEQEnabled()) {
    for (size_t p = bands_.size(); p-- > 0;) {
      const int16_t band = bands_[p];
      if (!IsBandEnabled(band)) continue;
      if (!drawn) {
        // The neutral start for the product, set only once an enabled band is found. An enabled
        // band with missing values still sets `drawn`, but adds nothing to the curve.
        for (int32_t i = 0; i < n; ++i) curve[i][0] = 1.0f, curve[i][1] = 0.0f;
        drawn = true;
      }
      const ControlPointValue* type = GetBandValue(kType, band);
      const ControlPointValue* level = GetBandValue(kLevel, band);
      const ControlPointValue* frequency = GetBandValue(kFrequency, band);
      const ControlPointValue* q = GetBandValue(kQ, band);
      if (type == nullptr || level == nullptr || frequency == nullptr || q == nullptr) continue;
      const EQBandSettings settings{type->GetInt32(0), level->GetFloat(-1.0f), frequency->GetFloat(-1.0f),
                                    q->GetFloat(-1.0f)};
      MultiplyBandResponse(settings, n, curve);
    }
  }
  if (!drawn) {
    // With the EQ off or no band enabled, a level line at half height stands in for the curve and
    // no phase is drawn.
    QPolygon flat(QList<QPoint>{QPoint(0, h / 2), QPoint(w, h / 2)});
    DrawTwoPixelPolyline(painter, Qt::white, flat);
    return;
  }
  QPoint magnitude[kMaxResponsePoints];
  QPoint phase[kMaxResponsePoints];
  for (int32_t i = 0; i < n; ++i) {
    const ResponseY y = ResponseToY(curve[i][0], curve[i][1], h);
    // Needs n of at least 2. The last point lands on x = w, one past the last column, so the curve
    // reaches the right edge.
    const int32_t x = i * w / (n - 1);
    magnitude[i] = QPoint(x, TruncateToPixel(y.magnitude));
    phase[i] = QPoint(x, TruncateToPixel(y.phase));
  }
  // Phase goes first, so the magnitude curve covers it where they cross.
  if (showPhase_) PaintTwoPixelCurve(painter, phaseColor_, phase, n, w, h);
  PaintTwoPixelCurve(painter, Qt::white, magnitude, n, w, h);
}

// Where the painter maps pixels one to one, the curve's pixels are computed here and
// filled as a few rectangles (the same pixels as the stroked lines); otherwise (scaled,
// antialiased or translucent) the lines are stroked.
void EQDisplayWidget::PaintTwoPixelCurve(QPainter& painter, const QColor& color, const QPoint* points, int32_t n,
                                         int32_t w, int32_t h) {
  const QTransform& transform = painter.deviceTransform();
  // A shift by whole pixels is accepted too, since it moves the rectangles and the lines alike.
  const bool oneToOne = transform.type() <= QTransform::TxTranslate && transform.dx() == std::trunc(transform.dx()) &&
                        transform.dy() == std::trunc(transform.dy());
  // Rasterise is tested last because it does the work and overwrites curvePixels_; if it refuses
  // the points, they are stroked below.
  if (oneToOne && !painter.testRenderHint(QPainter::Antialiasing) && color.alpha() == 255 &&
      curvePixels_.Rasterise(points, n, w)) {
    curveRects_.clear();
    curvePixels_.AppendRects(1, h, curveRects_);
    FillCurveRects(painter, color, curveRects_);
    return;
  }
  // Stroking costs per segment: a point on the straight line through the last two (a
  // level run, or a steady slope) adds a segment but no pixel that the longer segment
  // does not draw, so the last segment is extended instead.
  QPolygon line;
  line.reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = points[i].x();
    const int32_t y = points[i].y();
    const qsizetype count = line.size();
    if (count >= 2) {
      const QPoint last = line[count - 1];
      const QPoint before = line[count - 2];
      // Zero means that the three points are in line. After (0, 10) and (2, 10), the point (4, 10)
      // gives 2 * 0 - 0 * 2 = 0 and extends the segment, while (4, 11) gives 2 and starts a new
      // one.
      const int64_t cross = int64_t(last.x() - before.x()) * (y - last.y()) -
                            int64_t(last.y() - before.y()) * (x - last.x());
      if (cross == 0 && x > last.x()) {
        line[count - 1] = points[i];
        continue;
      }
    }
    line.append(points[i]);
  }
  DrawTwoPixelPolyline(painter, color, line);
}

void EQDisplayWidget::PaintHandles(QPainter& painter, int32_t w, int32_t h) {
  if (!IsEQEnabled()) return;
  const QFontMetrics metrics(font());
  // Laying out a label costs more than drawing all curves, and the labels are the same
  // on every repaint: keep them laid out until the font changes.
  if (handleLabelFont_ != font()) {
    handleLabels_.clear();
    handleLabelFont_ = font();
  }
  // The list only grows: with fewer bands the spare labels wait for later. A label shows the list
  // position plus one, not the band number.
  while (handleLabels_.size() < bands_.size()) {
    const QString label = QString::asprintf("%li", long(handleLabels_.size() + 1));
    HandleLabel entry{QStaticText(label), GetCachedTextWidth(metrics, label)};
    entry.text.setTextFormat(Qt::PlainText);
    entry.text.prepare(QTransform(), handleLabelFont_);
    handleLabels_.push_back(std::move(entry));
  }
  for (size_t p = bands_.size(); p-- > 0;) {
    const int16_t band = bands_[p];
    const ControlPointValue* level = GetBandValue(kLevel, band);
    const ControlPointValue* frequency = GetBandValue(kFrequency, band);
    if (!IsBandEnabled(band) || level == nullptr || frequency == nullptr) continue;
    const int32_t x = FrequencyToX(frequency->GetFloat(-1.0f), w);
    const int32_t y = GainToY(level->GetFloat(-1.0f), h);
    const QColor color = GetBandColor(int32_t(p));
    painter.fillRect(QRect(x - 2, y - 2, 4, 4), color);
    // Above the handle the label's bottom sits 4 pixels over it, below its top 4 under
    // it; a label that would leave the graph goes to the other side.
    bool below = level->GetType() != kValueTypeFloat || level->GetFloat() < 0.0f;
    // For a label above, `top` starts a 100-pixel box ending 4 pixels over the handle, and the
    // text sits at its bottom. With y = 200 and a text height of 16, top is 96 and the text is
    // drawn at 96 + 100 - 16 = 180, ending at 196.
    int32_t top = below ? y + 4 : y - 104;
    if (below && top + metrics.height() > h) {
      below = false;
      top = y - 104;
    } else if (!below && top - metrics.height() + 100 < 0) {
      below = true;
      top = y + 4;
    }
    // Centred on the handle, but shifted sideways to stay wholly inside the graph at
    // either edge (a band at 20 kHz sits on the right edge).
    const HandleLabel& label = handleLabels_[p];
    // With w = 400, x = 398 and a label 8 wide, centring gives 394 and the right edge limits it to
    // 392. The outer max wins for a label wider than the graph, which then starts at 0.
    const int32_t left = std::max(0, std::min(x - label.width / 2, w - label.width));
    painter.setPen(color);
    painter.drawStaticText(left, below ? top : top + 100 - metrics.height(), label.text);
  }
}

}  // namespace msgkit
