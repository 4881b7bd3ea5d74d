// OrvFader.cpp — the linear fader and the level fader with decibel ticks.
#include "widgets/OrvFader.h"

#include "qtsupport/OrvGUIFunctions.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// Fills `out` (up to `count`) with the "_"-separated integers of `text`; the first token
// is the enabled flag: true unless it begins with '0'. Missing tokens keep their value.
bool ParseKeyTokens(const char* text, int32_t* out, int32_t count) {
  // For "1_95_95_95" and a count of 3, index -1 takes the flag and 0 to 2 take the colour, giving
  // true and 95, 95, 95. An empty first token counts as enabled.
  bool enabled = true;
  const char* p = text;
  int32_t index = -1;
  while (*p != '\0' && index < count) {
    const char* end = std::strchr(p, '_');
    const size_t length = end != nullptr ? size_t(end - p) : std::strlen(p);
    if (index < 0) {
      enabled = !(length > 0 && p[0] == '0');
    } else {
      // strtol stops at the "_" by itself, so the token needs no copy. An empty token between two
      // separators gives 0, unlike a missing one.
      out[index] = int32_t(std::strtol(p, nullptr, 10));
    }
    ++index;
    if (end == nullptr) break;
    p = end + 1;
  }
  return enabled;
}

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments against the format text.
String FormatKey(const char* format, ...) __attribute__((format(printf, 1, 2)));
String FormatKey(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  // Longer text would be cut at 127 characters; the longest key built here, a groove with six
  // three-digit colour parts, has 40.
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return String(buffer);
}

}  // namespace

// The colour scheme is read once, here; a later change of scheme reaches the thumb only through
// SetThumbColor.
OrvFaderWidget::OrvFaderWidget(bool horizontal, IControlPointValueUpdateGateway* gateway,
                               IPageController* pageSource, QWidget* parent)
    : OrvSimpleWidget(gateway, pageSource, parent),
      thumbColor_(IsDarkColorSchemeEnabled() != 0 ? QColor(Qt::white) : QColor(95, 95, 95)),
      horizontal_(horizontal) {}

QSize OrvFaderWidget::sizeHint() const { return horizontal_ ? QSize(40, 21) : QSize(21, 40); }

QSize OrvFaderWidget::minimumSizeHint() const { return sizeHint(); }

// An odd length gives the thumb a true centre pixel, on which the mark and the positions rely. An
// axis of 145 gives 22, made 23; one of 300 gives 45, kept; a very short one gives 1.
int32_t OrvFaderWidget::GetThumbLength(int32_t length) {
  const int32_t t = length * 22 / 145;
  return (t % 2 == 0) ? t + 1 : t;
}

// The thumb centre travels the axis less one thumb length, so the thumb stays inside at both ends.
// With length 145 and thumb 23, the values 0 and 1 of a horizontal fader map to 11 and 133, and
// the thumb covers 0 to 22 and 122 to 144. A vertical fader is flipped because y grows downwards.
// Values outside 0 to 1 are not clamped and land beyond the ends.
int32_t OrvFaderWidget::ValueToPosition(float value, int32_t length) const {
  const int32_t t = GetThumbLength(length);
  const double v = horizontal_ ? double(value) : 1.0 - double(value);
  return int32_t(double(length - t) * v + double(t) * 0.5);
}

int32_t OrvFaderWidget::GetThumbPosition(int32_t length) const {
  const ControlPointValue& value = GetNormalizedValue();
  // Callers test for this -1: paintEvent then leaves out the thumb, and a press starts with no
  // grab offset.
  if (value.GetType() != kValueTypeFloat) return -1;
  return ValueToPosition(value.GetFloat(), length);
}

QRect OrvFaderWidget::ThumbRectAt(int32_t position, int32_t width, int32_t height) const {
  const int32_t t = GetThumbLength(horizontal_ ? width : height);
  const int32_t e = position - t / 2;
  // A QRect built from two points includes both corners, hence the -1 on the far sides.
  return horizontal_ ? QRect(QPoint(e, 0), QPoint(e + t - 1, height - 1))
                     : QRect(QPoint(0, e), QPoint(width - 1, e + t - 1));
}

// Uses the position of the last paint, not the current value, so paintEvent has to set
// thumbPosition_ before it calls this.
QRect OrvFaderWidget::GetThumbRect(int32_t width, int32_t height) const {
  return ThumbRectAt(thumbPosition_, width, height);
}

QRect OrvFaderWidget::GetGrooveRect(int32_t width, int32_t height) const {
  const int32_t length = horizontal_ ? width : height;
  const int32_t j = (horizontal_ ? height : width) / 2;
  const int32_t a = ValueToPosition(0.0f, length);
  const int32_t b = ValueToPosition(1.0f, length);
  // On a vertical fader the value 0 lies at the larger coordinate, so the ends are sorted. The
  // groove joins the two extreme thumb centres, 11 to 133 on an axis of 145, and is three pixels
  // thick.
  const int32_t from = std::min(a, b);
  const int32_t to = std::max(a, b);
  return horizontal_ ? QRect(QPoint(from, j - 1), QPoint(to, j + 1)) : QRect(QPoint(j - 1, from), QPoint(j + 1, to));
}

void OrvFaderWidget::DrawGroove(QPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  painter.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), palette().color(QPalette::Active, QPalette::Text));
}

void OrvFaderWidget::DrawThumb(QPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int32_t enabled = (isEnabled() && ComputeEnabledState()) ? 1 : 0;
  // The key carries what GeneratePixmap needs besides the size: orientation, enabled flag and
  // colour. Anything else that is to change the picture must go into the key too, or a cached
  // picture of the old look could be drawn.
  const String key = FormatKey("%cfaderthumb_%i_%i_%i_%i", horizontal_ ? 'h' : 'v', enabled, thumbColor_.red(),
                               thumbColor_.green(), thumbColor_.blue());
  QPixmap picture;
  if (GetCachedPixmap(key, x2 - x1 + 1, y2 - y1 + 1, picture) == 0) painter.drawPixmap(x1, y1, picture);
}

void OrvFaderWidget::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  const QRect groove = GetGrooveRect(width(), height());
  DrawGroove(painter, groove.left(), groove.top(), groove.right(), groove.bottom());
  // The one place that sets thumbPosition_, so it tells what is on screen; RefreshDisplay compares
  // against it. The groove is drawn before the thumb because the level fader's groove covers the
  // whole widget.
  thumbPosition_ = GetThumbPosition(AxisLength());
  if (thumbPosition_ >= 0) {
    const QRect thumb = GetThumbRect(width(), height());
    DrawThumb(painter, thumb.left(), thumb.top(), thumb.right(), thumb.bottom());
  }
}

void OrvFaderWidget::SetThumbColor(const QColor& colour) {
  if (colour == thumbColor_) return;
  thumbColor_ = colour;
  update();
}

void OrvFaderWidget::RefreshDisplay() {
  const int32_t position = GetThumbPosition(AxisLength());
  if (position == thumbPosition_) return;
  // ThumbRectAt spans the full width across the axis, so it also covers the narrower thumb of the
  // level fader. On an axis of 145, a move from 11 to 72 repaints 0 to 83. thumbPosition_ stays
  // unchanged until the paint, so the old thumb is included in further refreshes before it.
  QRect dirty = ThumbRectAt(position, width(), height());
  if (thumbPosition_ >= 0) dirty = dirty.united(ThumbRectAt(thumbPosition_, width(), height()));
  update(dirty);
}

void OrvFaderWidget::mousePressEvent(QMouseEvent* event) {
  if (IsRightMouseButton(event)) {
    OrvSimpleWidget::mousePressEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  const int32_t k = horizontal_ ? at.x() : at.y();
  const int32_t length = AxisLength();
  const int32_t p = GetThumbPosition(length);
  // Remembers where the thumb was grabbed, so it doesn't jump to centre itself on the pointer; the
  // offset then holds for the whole drag.
  grabOffset_ = p >= 0 ? p - k + 1 : 0;
  // A press further away than half a thumb drops the offset, and the thumb centres on the pointer.
  // With the thumb at 72 on an axis of 145, a press at 100 gives -27, beyond the limit of 11.
  if (std::abs(grabOffset_) > GetThumbLength(length) / 2) grabOffset_ = 0;
  // A refused press leaves dragging_ false, so the moves that follow it are ignored.
  dragging_ = UpdateValueFromMouse(event, k, true);
}

void OrvFaderWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const QPoint at = event->position().toPoint();
  (void)UpdateValueFromMouse(event, horizontal_ ? at.x() : at.y(), false);
}

void OrvFaderWidget::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing the right button during a drag doesn't end it.
  if (!IsRightMouseButton(event)) dragging_ = false;
}

// Reverses ValueToPosition. The enabled state is checked on each call, so a drag sets nothing
// while the fader is disabled, though dragging_ stays set and the drag goes on once it is enabled
// again.
bool OrvFaderWidget::UpdateValueFromMouse(const QMouseEvent* event, int32_t k, bool press) {
  if (!ComputeEnabledState()) return false;
  const int32_t length = AxisLength();
  const int32_t t = GetThumbLength(length);
  double x = double(k + grabOffset_) - double(t) * 0.5;
  const double travel = double(length - t);
  // Beyond the thumb's travel, a press counts only on the thumb itself. On an axis of 145 with the
  // thumb in the middle, a press at 5 gives x = -6.5 and is refused. Moves skip this test and are
  // clamped to the end instead.
  if (press && (x < 0.0 || x > travel) && !GetThumbRect(width(), height()).contains(event->position().toPoint())) {
    return false;
  }
  x = std::clamp(x, 0.0, travel);
  // On an axis of one pixel the thumb fills it and the travel is 0; the test avoids dividing zero
  // by zero.
  double v = travel > 0.0 ? x / travel : 0.0;
  // A vertical fader counts from the bottom: on an axis of 145 with no grab offset, a pointer at
  // 42 gives x = 30.5, a quarter of the travel of 122, and so the value 0.75.
  if (!horizontal_) v = 1.0 - v;
  SetNormalizedValue(ControlPointValue(float(v)), 0);
  // Must follow the new value, because it works out the thumb position from the current one.
  RefreshDisplay();
  return true;
}

int32_t OrvFaderWidget::GeneratePixmap(const String& key, QPixmap& pixmap) {
  if (!key.StartsWith("hfaderthumb_") && !key.StartsWith("vfaderthumb_")) return -1;
  const bool horizontal = key.Cstr()[0] == 'h';
  int32_t rgb[3] = {255, 255, 255};
  // Both prefixes have the same length, so one of them serves to skip either; the first letter has
  // already given the orientation.
  const bool enabled = ParseKeyTokens(key.Cstr() + std::strlen("hfaderthumb_"), rgb, 3);
  QColor color(rgb[0], rgb[1], rgb[2]);
  if (!enabled) color = color.lighter(150);
  const QColor shadow = color.darker(228);
  const int32_t w = pixmap.width();
  const int32_t h = pixmap.height();

  QPainter painter(&pixmap);
  painter.fillRect(QRect(0, 0, w, h), color);
  // Two lines each on the right and bottom edges form the shadow; the inner pair is one pixel
  // shorter at its far end, which slants the corners.
  painter.setPen(shadow);
  painter.drawLine(w - 1, h - 1, w - 1, 0);
  painter.drawLine(w - 1, h - 1, 0, h - 1);
  painter.drawLine(w - 2, h - 2, w - 2, 1);
  painter.drawLine(w - 2, h - 2, 1, h - 2);
  if (enabled) {
    // The shading covers about the upper three fifths: a height of 23 gives 11 rows, from 2 to 12.
    // Very small heights give 0 or less and draw none, so the division by n isn't reached.
    const int32_t n = int32_t(double(h) * 3.0 / 5.0 - 2.0);
    for (int32_t i = 0; i < n; ++i) {
      painter.setPen(BlendColors(shadow, color, float(i) / float(n)));
      painter.drawLine(2, i + 2, w - 3, i + 2);
    }
  }
  QColor mark;
  // The strongest channel decides how the centre mark stands out: a white thumb gets a darker
  // mark, the grey of 95 a white one. The test uses the key's colour, before the lightening for
  // the disabled state.
  if (std::max({rgb[0], rgb[1], rgb[2]}) >= 160) {
    mark = color.darker(enabled ? 292 : 146);
  } else {
    mark = enabled ? QColor(Qt::white) : color.lighter(125);
  }
  painter.setPen(mark);
  if (horizontal) {
    // With an odd thumb length this is the exact centre, pixel 11 of 23, the same pixel that
    // ValueToPosition gives.
    painter.drawLine((w - 1) / 2, 0, (w - 1) / 2, h - 1);
  } else {
    painter.drawLine(0, (h - 1) / 2, w - 1, (h - 1) / 2);
  }
  return 0;
}

OrvDecibelFaderWidget::OrvDecibelFaderWidget(bool horizontal, IControlPointValueUpdateGateway* gateway,
                                             IPageController* pageSource, QWidget* parent)
    : OrvFaderWidget(horizontal, gateway, pageSource, parent),
      windowColor_(palette().color(QPalette::Active, QPalette::Window)) {}

QRect OrvDecibelFaderWidget::GetThumbRect(int32_t width, int32_t height) const {
  QRect rect = OrvFaderWidget::GetThumbRect(width, height);
  const int32_t a = IsHorizontal() ? rect.top() : rect.left();
  const int32_t b = IsHorizontal() ? rect.bottom() : rect.right();
  const int32_t m = (a + b) / 2;
  // Keeps about half the size across the axis, centred: a width of 21 gives a middle of 10 and a
  // quarter of 5, so the thumb covers 5 to 15. Its length along the axis is unchanged.
  const int32_t q = (b - a + 1) / 4;
  if (IsHorizontal()) {
    rect.setTop(m - q);
    rect.setBottom(m + q);
  } else {
    rect.setLeft(m - q);
    rect.setRight(m + q);
  }
  return rect;
}

QRect OrvDecibelFaderWidget::GetGrooveRect(int32_t width, int32_t height) const {
  // The groove picture holds background, track and ticks in one, so it takes the whole widget.
  return QRect(QPoint(0, 0), QPoint(width - 1, height - 1));
}

void OrvDecibelFaderWidget::DrawGroove(QPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Track and ticks take the window's text colour on the window colour, which each scheme
  // keeps readable, the disabled one included: in the dark scheme the window colour made
  // at construction is the dark one, so a track drawn in it vanished into its ground.
  const bool dark = IsDarkColorSchemeEnabled() != 0;
  const bool enabled = ComputeEnabledState();
  const QColor background = dark ? palette().color(QPalette::Active, QPalette::Window) : windowColor_;
  const QColor line = enabled ? palette().color(QPalette::Active, dark ? QPalette::WindowText : QPalette::Text)
                              : palette().color(QPalette::Disabled, QPalette::WindowText);
  // Background first, then line: GeneratePixmap reads the six numbers in this order.
  const String key = FormatKey("%cfaderdbgroove_%i_%i_%i_%i_%i_%i_%i", IsHorizontal() ? 'h' : 'v', enabled ? 1 : 0,
                               background.red(), background.green(), background.blue(), line.red(), line.green(),
                               line.blue());
  QPixmap picture;
  if (GetCachedPixmap(key, x2 - x1 + 1, y2 - y1 + 1, picture) == 0) painter.drawPixmap(x1, y1, picture);
}

int32_t OrvDecibelFaderWidget::GeneratePixmap(const String& key, QPixmap& pixmap) {
  if (!key.StartsWith("vfaderdbgroove_") && !key.StartsWith("hfaderdbgroove_")) {
    // Thumb keys, and the refusal of unknown ones, are left to the base class.
    return OrvFaderWidget::GeneratePixmap(key, pixmap);
  }
  int32_t c[6] = {128, 128, 128, 128, 128, 128};
  (void)ParseKeyTokens(key.Cstr() + std::strlen("vfaderdbgroove_"), c, 6);  // the key names the line colour either way
  const QColor background(c[0], c[1], c[2]);
  const QColor line(c[3], c[4], c[5]);
  const int32_t w = pixmap.width();
  const int32_t h = pixmap.height();

  QPainter painter(&pixmap);
  painter.fillRect(QRect(0, 0, w, h), background);
  // The qualified call is needed: the override returns the whole area and would fill the picture
  // with the line colour.
  painter.fillRect(OrvFaderWidget::GetGrooveRect(w, h), line);
  const ControlPointValueNormalizerRef normalizer = GetFaderNormalizer();
  // Without a normalizer the ticks can't be placed; the track alone still counts as a finished
  // picture.
  if (!normalizer) return 0;
  static constexpr float kTicks[] = {10.0f, 5.0f, 0.0f, -5.0f, -10.0f, -20.0f, -30.0f, -40.0f, -60.0f, -100.0f};
  const int32_t length = IsHorizontal() ? w : h;
  painter.setPen(line);
  for (const float decibels : kTicks) {
    const ControlPointValue normalized = normalizer->Normalize(ControlPointValue(decibels));
    // A tick the normalizer can't convert gets -1, which ValueToPosition puts off the picture: on
    // an axis of 145 that is -110 horizontally and 255 vertically.
    const float v = normalized.GetType() == kValueTypeFloat ? normalized.GetFloat() : -1.0f;
    // The thumb uses the same mapping over the same length, so at a tick's level its centre mark
    // lies on that tick.
    const int32_t p = ValueToPosition(v, length);
    if (IsHorizontal()) {
      painter.drawLine(p, 3, p, h - 4);
    } else {
      painter.drawLine(3, p, w - 4, p);
    }
  }
  return 0;
}

}  // namespace msgkit
