// OrvTextWidget.cpp — a control point's value as a framed line of text, typed, stepped or dragged.
#include "widgets/OrvTextWidget.h"

#include "controlpoints/FloatControlPointValueNormalizer.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/DurationDisplayNormalizers.h"
#include "util/LevelDisplayNormalizers.h"
#include "util/PanDisplayNormalizer.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/ValueText.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace msgkit {
namespace {

// Shows a control value as text over a level bar and lets the user type, step or drag it. Typed
// text lives in editText_ until it is committed or cancelled; a null string means no edit, while
// an empty one is an edit with nothing in it. valueNormalizer_ is set only for float-type
// normalizers and decides whether range, step and drag work. Painting packs the visible state into
// a text key, and GeneratePixmap draws from that key, so the two must agree on field order.
constexpr char kKeySeparator = '\x01';
// Must match the format string in BuildPictureKey and the indexes read in GeneratePixmap; a new
// field has to be added in all three places.
constexpr int32_t kKeyFieldCount = 14;  // fields before the shown text

QString Tr(const char* text) { return QCoreApplication::translate("OrvTextWidget", text); }

String TextAsString(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return String(bytes.constData());
}

// These keys go to QWidget, which leaves them for the parent, so arrows and Tab can still move
// around. Home, End, Page Up and Page Down are absent because keyPressEvent uses them itself.
bool IsPassedOnKey(int key) {
  switch (key) {
    case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Insert: case Qt::Key_Pause: case Qt::Key_Print:
    case Qt::Key_SysReq: case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down:
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Meta: case Qt::Key_Alt: case Qt::Key_CapsLock:
    case Qt::Key_NumLock: case Qt::Key_ScrollLock: case Qt::Key_Super_L: case Qt::Key_Super_R:
    case Qt::Key_Menu: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R: case Qt::Key_Help:
    case Qt::Key_Direction_L: case Qt::Key_Direction_R:
      return true;
    default:
      return key >= Qt::Key_F1 && key <= Qt::Key_F35;
  }
}

QColor Greyed(const QColor& color) {
  // Averages the channels and takes four fifths: (200, 100, 0) gives 100, then 80 for each
  // channel.
  const int c = ((color.red() + color.green() + color.blue()) / 3 * 4) / 5;
  return QColor(c, c, c);
}

// Both corners are painted. Reversed corners draw nothing, which lets the bar code pass empty
// parts, such as a fill from 1 to 0 at level zero, without checking.
void FillInclusive(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color) {
  if (x2 < x1 || y2 < y1) return;
  painter.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), color);
}

}  // namespace

OrvTextWidget::OrvTextWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent)
    : OrvSimpleWidget(gateway, pageSource, parent),
      baseColor_(QApplication::palette().color(QPalette::Active, QPalette::Base)),
      displayFont_(font()) {
  setFocusPolicy(Qt::StrongFocus);
}

// Takes back a blank cursor left by a press still in progress, without emitting a signal from a
// half-destroyed object.
OrvTextWidget::~OrvTextWidget() { EndMouseInteraction(false); }

// Also sets the widget's own font, which UpdateSizingText and FitDisplayFontToText measure with;
// SetTextFont changes the painting font alone.
void OrvTextWidget::SetDisplayFont(const QFont& font) {
  displayFont_ = font;
  setFont(font);
}

void OrvTextWidget::SetDisplayNormalizer(const ControlPointValueNormalizerRef& normalizer) {
  if (normalizer.GetItem() != displayNormalizer_.GetItem()) displayNormalizer_ = normalizer;
  UpdateSizingText();
}

QRect OrvTextWidget::GetTextRect() const { return QRect(0, 0, width(), height()); }

QString OrvTextWidget::FormatValue(const ControlPointValue& value) const {
  return FormatControlValue(value, displayNormalizer_);
}

ControlPointValue OrvTextWidget::ParseText(const QString& text) const {
  return ParseControlValue(text, displayNormalizer_, valueNormalizer_);
}

// Returns the new edit text, or the old one if the character does not fit; keyPressEvent compares
// the two to see whether the key was used. The type comes from the range's minimum, and without a
// range any character is appended.
QString OrvTextWidget::ApplyTypedCharacter(const QString& editText, QChar c) const {
  const uint8_t type = valueNormalizer_ != nullptr ? valueNormalizer_->GetMinimum().GetType() : kValueTypeString;
  switch (type) {
    case kValueTypeUnset:
    case kValueTypeMessage:
    case kValueTypeConfig:
      return editText;
    case kValueTypeBool: {
      const QString yes = Tr("true");
      const QString no = Tr("false");
      // A range with equal ends allows one value, so any character gives that value.
      if (valueNormalizer_->GetMinimumAsFloat() == valueNormalizer_->GetMaximumAsFloat()) {
        return valueNormalizer_->GetMinimumAsFloat() != 0.0f ? yes : no;
      }
      if (c == QLatin1Char('t') || c == QLatin1Char('T') || c == QLatin1Char('1')) return yes;
      if (c == QLatin1Char('f') || c == QLatin1Char('F') || c == QLatin1Char('0')) return no;
      // Space toggles: "false" becomes "true", and anything else, an empty text included, becomes
      // "false".
      if (c == QLatin1Char(' ')) return editText == no ? yes : no;
      return editText;
    }
    case kValueTypeFloat:
    case kValueTypeInt32:
    case kValueTypeInt64: {
      if (c == QLatin1Char('.')) {
        if (type == kValueTypeFloat && !editText.contains(QLatin1Char('.'))) return editText + c;
        return editText;
      }
      // A sign goes to the front wherever it is typed and replaces an earlier one: "-12" followed
      // by + gives "+12".
      if (c == QLatin1Char('-') || c == QLatin1Char('+')) {
        QString rest = editText;
        if (rest.startsWith(QLatin1Char('-')) || rest.startsWith(QLatin1Char('+'))) rest.remove(0, 1);
        return QString(c) + rest;
      }
      if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return editText + c;
      return editText;
    }
    default:
      return editText + c;
  }
}

// The minimum is tested last and so wins if the limits ever cross. Without a range the value stays
// as it is; the result is 0 either way.
int32_t OrvTextWidget::ClampToRange(ControlPointValue& value) const {
  if (valueNormalizer_ == nullptr) return 0;
  if (valueNormalizer_->GetMaximum() < value) value = valueNormalizer_->GetMaximum();
  if (value < valueNormalizer_->GetMinimum()) value = valueNormalizer_->GetMinimum();
  return 0;
}

// Moves the normalized value by pixels over dragPixelsPerRange_. With 100 pixels per range, 25
// pixels up from 0.5 gives 0.75, or 0.525 with Alt held.
void OrvTextWidget::AdjustByDrag(const QMouseEvent* event, int32_t pixelDelta) {
  if (!IsEnabled()) return;
  if (valueNormalizer_ != nullptr) {
    float d = float(pixelDelta);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier)) d /= 10.0f;  // fine adjustment
    const ControlPointValue& normalized = GetNormalizedValue();
    // A value that is not a float starts from -1, so an ordinary small drag is clamped to the
    // bottom of the range.
    const float current = normalized.GetType() == kValueTypeFloat ? normalized.GetFloat() : -1.0f;
    const float next = std::clamp(current + d / dragPixelsPerRange_, 0.0f, 1.0f);
    SetNormalizedValue(ControlPointValue(next), 0);
    // An open edit keeps its text on screen while the value moves underneath.
    if (editText_.isEmpty()) RefreshDisplay();
  }
  Q_EMIT UserChangedValue();
}

// Sends the new value at once, unlike PresetEditText, which only fills the edit text. Without a
// range there is no step, and nothing happens.
void OrvTextWidget::StepValue(bool up) {
  if (valueNormalizer_ == nullptr) return;
  ControlPointValue value = GetRawValue();
  const ControlPointValue step = valueNormalizer_->GetStep();
  if (up) {
    value += step;
  } else {
    value -= step;
  }
  // The limits are the raw values at both ends of the normalized range. In a range of 0 to 10 with
  // step 3, stepping up from 9 gives 12, which is cut to 10.
  const ControlPointValue lower = valueNormalizer_->Denormalize(ControlPointValue(0.0f));
  const ControlPointValue upper = valueNormalizer_->Denormalize(ControlPointValue(1.0f));
  if (value < lower) value = lower;
  if (upper < value) value = upper;
  SetRawValue(value, 0);
  RefreshDisplay();
  Q_EMIT UserChangedValue();
}

// Takes -1 for the minimum, 1 for the maximum and anything else for the default. Nothing is sent
// until the edit is committed, so Escape still takes it back.
void OrvTextWidget::PresetEditText(int32_t which) {
  if (valueNormalizer_ == nullptr) return;
  const ControlPointValue value = which == -1  ? valueNormalizer_->GetMinimum()
                                  : which == 1 ? valueNormalizer_->GetMaximum()
                                               : valueNormalizer_->GetDefaultValue();
  editText_ = FormatValue(value);
  update();
}

void OrvTextWidget::GetColors(QColor& fill, QColor& background) const {
  background = baseColor_;
  if (parentBlend_ > 0.0f && parentWidget() != nullptr) {
    background = BlendColors(baseColor_, parentWidget()->palette().color(QPalette::Window).lighter(150), parentBlend_);
  }
  fill = GetFillColor();
  const ControlPointValue& normalized = GetNormalizedValue();
  // With bit 8 GeneratePixmap draws no bar, so the background itself changes tint when the level
  // is zero or not a float.
  if ((displayFlags_ & 8) && (normalized.GetType() != kValueTypeFloat || normalized.GetFloat() <= 0.0f)) {
    background = BlendColors(background, fill.lighter(110), 0.7f);
  }
}

void OrvTextWidget::SetTextFont(const QFont& font) {
  displayFont_ = font;
  update();
}

// Ends an edit and sends its value; without an edit it does nothing, so focus loss and page
// changes can call it freely. Text that yields an unset value sends nothing, but the edit still
// closes and UserChangedValue is still emitted.
void OrvTextWidget::CommitEditText(bool forced) {
  if (editText_.isNull()) return;
  ControlPointValue value = ParseText(editText_);
  if (valueNormalizer_ != nullptr) {
    // The round trip through the normalized form means that what is sent is a value the normalizer
    // itself can produce.
    value = valueNormalizer_->Denormalize(valueNormalizer_->Normalize(value));
  } else if (const ControlPointValueNormalizerRef& normalizer = GetNormalizer();
             normalizer && value.GetType() == kValueTypeString) {
    // Typed text is the normalizer's user form (a distance, a name): its raw value, or
    // unset when the normalizer refuses it, which sends nothing.
    value = normalizer->Denormalize(value);
  }
  if (value.GetType() != kValueTypeUnset && ClampToRange(value) == 0) {
    // Enter forces the send; focus loss and page changes pass kSendFlagNoRepeat instead.
    SetRawValue(value, forced ? 0 : kSendFlagNoRepeat);
    displayText_ = FormatValue(GetRawValue());
  }
  editText_ = QString();
  update();
  Q_EMIT UserChangedValue();
}

void OrvTextWidget::SetEditTextAndCommit(const QString& text, bool forced) {
  // A null text would look like no edit at all and CommitEditText would return early, so it is
  // turned into an empty one.
  editText_ = text.isNull() ? QString(QLatin1String("")) : text;
  CommitEditText(forced);
}

void OrvTextWidget::CancelEdit() {
  if (editText_.isNull()) return;
  editText_ = QString();
  update();
}

void OrvTextWidget::DeleteLastEditCharacter() {
  if (editText_.isEmpty()) return;
  // Removing the last character leaves an empty but not null text, so the edit stays open until it
  // is committed or cancelled.
  editText_.chop(1);
  update();
}

// Picks the widest text the range is likely to need. Ends shown as "-100" and "0" are measured
// along with "8888" and "8". Must run again after a change of normalizer or font, and does nothing
// without a range.
void OrvTextWidget::UpdateSizingText() {
  if (valueNormalizer_ == nullptr) return;
  const QString a = FormatValue(valueNormalizer_->Denormalize(ControlPointValue(0.0f)));
  const QString b = FormatValue(valueNormalizer_->Denormalize(ControlPointValue(1.0f)));
  // Digits are not equally wide in every font: eights stand in for the widest number.
  const QString candidates[] = {a, b, QString(a.size(), QLatin1Char('8')), QString(b.size(), QLatin1Char('8'))};
  const QFontMetrics metrics(font());
  int32_t widest = -1;
  for (const QString& candidate : candidates) {
    const int32_t width = GetCachedTextWidth(metrics, candidate);
    if (width > widest) {
      widest = width;
      computedSizingText_ = candidate;
    }
  }
  updateGeometry();
}

// Finds the largest pixel size at which the text fits within 3 pixels on each side, but never goes
// below the widget font's size. Returns true only if displayFont_ changed.
bool OrvTextWidget::FitDisplayFontToText(const QString& text) {
  QFont probe = font();
  // A font set in points reports no pixel size, so the resolved size is taken from QFontInfo.
  const int px = probe.pixelSize() > 0 ? probe.pixelSize() : QFontInfo(probe).pixelSize();
  probe.setPixelSize(px);
  const QFontMetrics m1(probe);
  QFont large = probe;
  large.setPixelSize(int(std::lround(3.0 * px)));
  const QFontMetrics m3(large);
  const int w1 = m1.horizontalAdvance(text), h1 = m1.height();
  const int w3 = m3.horizontalAdvance(text), h3 = m3.height();
  if (w1 <= 0 || h1 <= 0) return false;
  // The scale comes from measurements at single and triple size. With width 126, w1 40 and w3 120
  // it is (126 + 120 - 6) / 40 - 3 = 3, so a 12 pixel font grows to 36 if the height allows it.
  const double sx = double(width() + w3 - 6) / w1 - 3.0;
  const double sy = double(height() + h3 - 6) / h1 - 3.0;
  const int n = std::max(int(RoundHalfAwayFromZero(px * std::min(sx, sy))), px);
  if (n == displayFont_.pixelSize()) return false;
  displayFont_.setPixelSize(n);
  update();
  return true;
}

// A disabled widget is greyed, except when it is suppressed and GetFlags() is 0.
bool OrvTextWidget::IsGreyed() const { return !(IsEnabled() || (IsSuppressed() && GetFlags() == 0)); }

QColor OrvTextWidget::GetFillColor() const {
  QColor color = useExplicitColor_ ? explicitColor_
                                   : BlendColors(baseColor_, QColor(Qt::gray), (displayFlags_ & 2) ? 0.5f : 0.3f);
  return IsGreyed() ? Greyed(color) : color;
}

// Describes one picture completely enough for GeneratePixmap to draw it. The level has two
// decimals, so 0.501 and 0.504 share a picture and tiny changes need no new drawing.
String OrvTextWidget::BuildPictureKey(const QColor& fill, const QColor& background) const {
  const ControlPointValue& normalized = GetNormalizedValue();
  const float level =
      std::clamp(normalized.GetType() == kValueTypeFloat ? normalized.GetFloat() : -1.0f, 0.0f, 1.0f);
  char fontKind = '?';
  double fontSize = 0.0;
  // Qt reports -1 for the size unit that was not used to set the font. The letter records which
  // unit the number is in, so GeneratePixmap can call the matching setter.
  if (displayFont_.pointSizeF() >= 0.0) {
    fontKind = 'f';
    fontSize = displayFont_.pointSizeF();
  } else if (displayFont_.pointSize() >= 0) {
    fontKind = 'p';
    fontSize = displayFont_.pointSize();
  } else if (displayFont_.pixelSize() >= 0) {
    fontKind = 'x';
    fontSize = displayFont_.pixelSize();
  }
  char head[256];
  const int n = std::snprintf(head, sizeof(head), "tw_%i_%i_%i_%.02f_%lu_%i_%i_%i_%i_%i_%i_%i_%i_%c%f",
                              hasFocus() ? 1 : 0, IsGreyed() ? 1 : 0, IsEditing() ? 1 : 0, double(level),
                              static_cast<unsigned long>(displayFlags_), textOrientation_, textAlignment_,
                              fill.red(), fill.green(), fill.blue(), background.red(), background.green(),
                              background.blue(), fontKind, fontSize);
  // A failed snprintf gives a negative count, which becomes 0; a cut-off result is limited to 254,
  // leaving room for the separator and the ending zero.
  const int used = std::clamp(n, 0, int(sizeof(head)) - 2);
  // The format uses underscores for readability. They are replaced before the text is appended, so
  // underscores in the shown text survive.
  for (int i = 0; i < used; ++i) {
    if (head[i] == '_') head[i] = kKeySeparator;
  }
  head[used] = kKeySeparator;
  head[used + 1] = '\0';
  String key(head);
  const QByteArray text = (IsEditing() ? editText_ : displayText_).toUtf8();
  (void)key.AppendChars(text.constData());  // an allocation failure only costs the text
  return key;
}

void OrvTextWidget::PaintValue(QPainter& painter, const QRect& rect) {
  QColor fill, background;
  GetColors(fill, background);
  // Greying and the drag highlight are applied before the key is built, so each state gets a key
  // with its own colours.
  if (IsGreyed()) {
    fill = BlendColors(fill, QColor(Qt::gray), 0.5f);
    background = BlendColors(background, QColor(Qt::gray), 0.5f);
  }
  if (dragActive_) {
    fill = fill.lighter(110);
    background = background.lighter(110);
  }
  QPixmap pixmap;
  if (GetCachedPixmap(BuildPictureKey(fill, background), rect.width(), rect.height(), pixmap) == 0) {
    painter.drawPixmap(rect.topLeft(), pixmap);
  }
}

// Draws from the key and the pixmap's size. Returns -1 for a key without the "tw" mark; missing
// fields read as zero or false.
int32_t OrvTextWidget::GeneratePixmap(const String& key, QPixmap& pixmap) {
  const char* bytes = key.Cstr();
  const size_t length = key.Length();
  if (length < 2 || bytes[0] != 't' || bytes[1] != 'w') return -1;
  // Split after "tw" and its separator; the text after the last field may hold anything.
  QByteArray fields[kKeyFieldCount];
  int32_t found = 0;
  size_t pos = length >= 3 ? 3 : length;
  QByteArray text;
  // Stops after the fourteenth field, which leaves pos at the start of the text. Separators inside
  // the text are therefore not split.
  while (pos <= length && found < kKeyFieldCount) {
    const char* end = static_cast<const char*>(std::memchr(bytes + pos, kKeySeparator, length - pos));
    const size_t stop = end != nullptr ? size_t(end - bytes) : length;
    fields[found++] = QByteArray(bytes + pos, qsizetype(stop - pos));
    pos = stop + 1;
    if (end == nullptr) break;
  }
  if (found == kKeyFieldCount && pos <= length) text = QByteArray(bytes + pos, qsizetype(length - pos));
  auto flag = [&](int i) { return i < found && !fields[i].isEmpty() && fields[i][0] != '0'; };
  auto number = [&](int i) { return i < found ? fields[i].toInt() : 0; };
  const bool focus = flag(0), greyed = flag(1), editing = flag(2);
  const float level = found > 3 ? fields[3].toFloat() : 0.0f;
  const int32_t flags = number(4), orientation = number(5), alignment = number(6);
  const QColor fill(number(7), number(8), number(9));
  const QColor background(number(10), number(11), number(12));

  const int w = pixmap.width(), h = pixmap.height();
  // The last pixel column and row, since the fills below use inclusive corners.
  const int m = w - 1, o = h - 1;
  QPainter painter(&pixmap);
  if (found > 13 && !fields[13].isEmpty()) {
    QFont font = displayFont_;
    const double size = fields[13].mid(1).toDouble();
    // The field is a unit letter followed by the size: "x12.000000" sets 12 pixels.
    switch (fields[13][0]) {
      case 'f': font.setPointSizeF(size); break;
      case 'p': font.setPointSize(int(std::lround(size))); break;
      case 'x': font.setPixelSize(int(std::lround(size))); break;
      default: break;
    }
    painter.setFont(font);
  }

  if ((flags & 8) || (flags & 1)) {
    FillInclusive(painter, 1, 1, m, o, background);
  } else {
    const bool vertical = (flags & 2) != 0;
    const int L = vertical ? o : m;
    // The length of the filled part. With m = 100 and level 0.25, F is 25: the fill covers 1 to 25
    // and the background 26 to 100.
    int F = int(float(L) * level);
    // Screen rows count downwards, so the value is mirrored: with o = 100 and level 0.25, F
    // becomes 75 and the fill covers rows 76 to 100.
    if (vertical) F = o - F;  // counts from the bottom
    // Without bit 4 the level is a bar from one end; with it, a marker around the level.
    if (!(flags & 4)) {
      if (!vertical) {
        FillInclusive(painter, F + 1, 1, m, o, background);
        FillInclusive(painter, 1, 1, F, o, fill);
      } else {
        // The vertical bar takes the left tenth and leaves the rest to the text. Below 11 pixels
        // of width the strip would be empty and is skipped.
        const int H = m / 10;
        if (H > 0) {
          FillInclusive(painter, 1, 1, H, F, background);
          FillInclusive(painter, 1, F + 1, H, o, fill);
        }
        FillInclusive(painter, H + 1, 1, m, o, background);
      }
    } else if (!vertical) {
      const int H = std::max(m / 10, 1);
      // The marker reaches H pixels to both sides and is cut at the edges. With m = 100 and F = 50
      // it covers 41 to 60; at F = 0 it still shows 1 to 10.
      const int a = std::max(F - H, 0) + 1, b = std::min(F + H, m) + 1;
      FillInclusive(painter, 1, 1, a - 1, o, background);
      FillInclusive(painter, a, 1, b - 1, o, fill);
      FillInclusive(painter, b, 1, m, o, background);
    } else {
      // Same marker arithmetic along the height; F was mirrored above, so a higher level sits
      // nearer the top.
      const int I = std::max(o / 10, 1);
      const int a = std::max(F - I, 0) + 1, b = std::min(F + I, o) + 1;
      FillInclusive(painter, 1, 1, m, a - 1, background);
      FillInclusive(painter, 1, a, m, b - 1, fill);
      FillInclusive(painter, 1, b, m, o, background);
    }
  }

  const QString shown = QString::fromUtf8(text);
  if (!shown.isEmpty()) {
    const QColor contrast = GetContrastingTextColor(background);
    painter.setPen(editing  ? QColor(Qt::red)
                   : greyed ? BlendColors(contrast, QColor(Qt::gray), 0.5f)
                            : contrast);
    int W = w - 6, Hh = h - 6;
    // Turned text runs along the height, so the space for its length and its line height change
    // places.
    if (orientation == 1 || orientation == 2) std::swap(W, Hh);
    // Opaque mode paints a highlight behind the letters alone to mark focus; editing is marked by
    // red text instead.
    if (focus && !editing && !greyed) {
      painter.setBackgroundMode(Qt::OpaqueMode);
      painter.setBackground(
          BlendColors(background, palette().color(QPalette::Active, QPalette::Highlight), 0.4f));
    }
    int align = alignment;
    if ((align & Qt::AlignHCenter) && painter.fontMetrics().horizontalAdvance(shown) > W) {
      // Keep the typed end visible while editing, the start otherwise.
      align = (align & ~int(Qt::AlignHCenter)) | (editing ? Qt::AlignRight : Qt::AlignLeft);
    }
    const QRect area(QPoint(3, 3), QPoint(W + 2, Hh + 2));
    if (orientation == 1) {
      painter.save();
      // Rotated, the text's x runs up from the bottom edge: keep the same 3-pixel margin.
      painter.translate(0, h - 1);
      painter.rotate(-90);
      painter.drawText(area, align, shown);
      painter.restore();
    } else if (orientation != 2) {
      painter.drawText(area, align, shown);
    }
    painter.setBackgroundMode(Qt::TransparentMode);
  }

  if (w > 0 && h > 0) {
    if (focus) {
      painter.setPen(QColor(Qt::blue));
      painter.setBrush(Qt::NoBrush);
      // drawRect with a one pixel pen reaches one pixel past the rectangle's size. The adjustment
      // keeps the right and bottom lines inside the pixmap.
      painter.drawRect(QRect(QPoint(0, 0), QPoint(m, o)).adjusted(0, 0, -1, -1));
      painter.drawRect(QRect(QPoint(1, 1), QPoint(w - 2, h - 2)).adjusted(0, 0, -1, -1));
    } else {
      const bool dark = IsDarkColorSchemeEnabled() != 0;
      painter.setPen(dark ? QColor(79, 79, 79) : QColor(Qt::black));
      painter.drawLine(0, 0, m, 0);
      painter.drawLine(0, 0, 0, o);
      painter.setPen(dark ? QColor(79, 79, 79) : QColor(Qt::white));
      painter.drawLine(m, 0, m, o);
      painter.drawLine(0, o, m, o);
    }
  }
  return 0;
}

void OrvTextWidget::SetFixedSizingText(const QString& text) {
  fixedSizingText_ = text;
  updateGeometry();
  update();
}

// Bit 2 changes the width in sizeHint, so the layout must be told as well as the screen.
void OrvTextWidget::SetDisplayFlags(int32_t flags) {
  displayFlags_ = flags;
  updateGeometry();
  update();
}

void OrvTextWidget::SetDragPixelsPerRange(float pixels) {
  dragPixelsPerRange_ = pixels;
  update();
}

void OrvTextWidget::SetParentBlend(float blend) {
  parentBlend_ = blend;
  update();
}

void OrvTextWidget::SetTextAlignment(int32_t alignment) {
  textAlignment_ = alignment;
  update();
}

void OrvTextWidget::SetTextOrientation(int32_t orientation) {
  textOrientation_ = orientation;
  update();
}

void OrvTextWidget::SetExplicitColor(const QColor& color) {
  if (useExplicitColor_ && color == explicitColor_) return;
  explicitColor_ = color;
  useExplicitColor_ = true;
  update();
}

QSize OrvTextWidget::sizeHint() const {
  const QFontMetrics metrics(displayFont_);
  const int32_t w = GetCachedTextWidth(metrics, GetSizingText());
  // With bit 2 about a tenth is added for the strip GeneratePixmap draws beside the text: a text
  // 40 wide asks for 40 + 4 + 8 = 52 instead of 46.
  const int32_t width = (displayFlags_ & 2) ? w + (w + 6) / 10 + 8 : w + 6;
  return QSize(width, metrics.height() + 6);
}

QSize OrvTextWidget::minimumSizeHint() const { return sizeHint(); }

void OrvTextWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  // The operator's drag is not disturbed by the echoes of its own changes.
  if (pressActive_ && address == GetSubscribedAddress()) return;
  OrvSimpleWidget::ControlPointValueUpdated(address, value);
}

void OrvTextWidget::RefreshDisplay() {
  displayText_ = FormatValue(GetRawValue());
  // An echo of a local change closes the edit; a change from elsewhere updates displayText_ and
  // leaves the typed text alone.
  if (GetGatewayInUse()->IsEchoingLocalChange()) editText_ = QString();
  OrvSimpleWidget::RefreshDisplay();
}

void OrvTextWidget::SetNormalizer(const ControlPointValueNormalizerRef& normalizer) {
  OrvSimpleWidget::SetNormalizer(normalizer);
  // The pointer is taken from the reference the base class now holds, so the base call must come
  // first. It is null for any other kind of normalizer, which switches off range, step and drag
  // changes.
  valueNormalizer_ = dynamic_cast<const FloatControlPointValueNormalizer*>(GetNormalizer().GetItem());
  UpdateSizingText();
}

String OrvTextWidget::GetValueText() const { return TextAsString(FormatValue(GetRawValue())); }

void OrvTextWidget::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  // Typed text is committed before the base class handles the page change.
  CommitEditText(false);
  OrvSimpleWidget::PageChanged(index0, index1, empty);
}

void OrvTextWidget::mousePressEvent(QMouseEvent* event) {
  if (IsRightMouseButton(event)) {
    OrvSimpleWidget::mousePressEvent(event);
    return;
  }
  // A second button while one is held must not stack another blank cursor.
  if (!pressActive_) {
    pressActive_ = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  }
  event->accept();
}

void OrvTextWidget::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  if (!pressActive_ || !IsEnabled()) return;
  const QPoint global = event->globalPosition().toPoint();
  // The drag starts with the first move, not with the press. That move becomes the anchor and so
  // changes nothing by itself.
  if (!dragActive_) {
    dragActive_ = true;
    dragAnchor_ = global;
    Q_EMIT BeginMouseDrag();
  }
  if (global.y() != dragAnchor_.y()) {
    // Screen y grows downwards, so the difference is turned round: from an anchor at 300, a
    // pointer at 290 counts as +10.
    AdjustByDrag(event, dragAnchor_.y() - global.y());
    update();
  }
  // The pointer goes back to the anchor, so the drag has no end stop at the screen edge.
  QCursor::setPos(dragAnchor_);
}

void OrvTextWidget::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  EndMouseInteraction(true);
}

void OrvTextWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  // Without a range the shown text is loaded for correction; with one, typing starts from nothing.
  if (valueNormalizer_ == nullptr && editText_.isEmpty() && IsEnabled()) {
    editText_ = displayText_;
    update();
  }
}

// Undoes whatever part of a press or drag is active. Both flags are cleared here, so a second
// call, such as a hide followed by a release, does nothing.
void OrvTextWidget::EndMouseInteraction(bool notify) {
  if (pressActive_) {
    pressActive_ = false;
    QGuiApplication::restoreOverrideCursor();
  }
  if (dragActive_) {
    QCursor::setPos(dragAnchor_);
    dragActive_ = false;
    if (!notify) return;
    update();
    Q_EMIT EndMouseDrag();
  }
}

void OrvTextWidget::keyPressEvent(QKeyEvent* event) {
  if (!IsEnabled()) {
    event->ignore();
    return;
  }
  const int key = event->key();
  if (IsPassedOnKey(key)) {
    QWidget::keyPressEvent(event);
    return;
  }
  const bool ranged = valueNormalizer_ != nullptr;
  switch (key) {
    case Qt::Key_Escape: CancelEdit(); break;
    case Qt::Key_Backspace: DeleteLastEditCharacter(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: CommitEditText(true); break;
    // Home and End only prepare the default or the minimum for a later commit, while Page Up and
    // Page Down send at once.
    case Qt::Key_Home: PresetEditText(0); break;
    case Qt::Key_End: PresetEditText(-1); break;
    case Qt::Key_PageUp: StepValue(true); break;
    case Qt::Key_PageDown: StepValue(false); break;
    default: {
      // Shortcuts for minimum, maximum and default. Without a range these letters are ordinary
      // text.
      if (ranged && (key == Qt::Key_N || key == Qt::Key_X || key == Qt::Key_Z)) {
        PresetEditText(key == Qt::Key_N ? -1 : key == Qt::Key_X ? 1 : 0);
        break;
      }
      const QString typed = event->text();
      if (typed.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
      }
      QString next;
      String edited = TextAsString(editText_);
      // The display normalizer gets the first say on typed text; if it declines with a nonzero
      // result, the rules for the value's type apply to the first character.
      if (displayNormalizer_ && displayNormalizer_->HandleTypedText(edited, TextAsString(typed)) == 0) {
        next = QString::fromUtf8(edited.Cstr(), int(edited.Length()));
      } else {
        next = ApplyTypedCharacter(editText_, typed.at(0));
      }
      // Qt treats null and empty strings as equal, so isNull is compared too; otherwise opening an
      // empty edit would pass as no change.
      if (next == editText_ && next.isNull() == editText_.isNull()) {
        QWidget::keyPressEvent(event);
      } else {
        editText_ = next;
        update();
      }
      break;
    }
  }
  event->accept();
}

void OrvTextWidget::focusOutEvent(QFocusEvent* event) {
  OrvSimpleWidget::focusOutEvent(event);
  CommitEditText(false);
}

void OrvTextWidget::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  PaintValue(painter, GetTextRect());
}

void OrvTextWidget::changeEvent(QEvent* event) {
  OrvSimpleWidget::changeEvent(event);
  // Moves are ignored while disabled, so a drag under way is ended here and the cursor comes back.
  if (event->type() == QEvent::EnabledChange) EndMouseInteraction(true);
  if (event->type() == QEvent::FontChange) UpdateSizingText();
}

void OrvTextWidget::hideEvent(QHideEvent* event) {
  // A cell hidden mid-press gets no release: end the press here.
  EndMouseInteraction(true);
  OrvSimpleWidget::hideEvent(event);
}

void ConfigureSignedValueTextWidget(OrvTextWidget* widget, bool plainBackground, uint32_t decimals,
                                    const char* unitSuffix) {
  widget->SetNormalizer(GetFaderLevelNormalizer());
  widget->SetDisplayNormalizer(GetDecibelsDisplayNormalizer(decimals, unitSuffix));
  const QString suffix = QString::fromUtf8(unitSuffix != nullptr ? unitSuffix : "");
  static const char* const kSizing[] = {"+88", "+88.8", "+88.88"};
  // Gives the widget a steady width whatever the value: one decimal with the suffix " dB" reserves
  // "+88.8 dB". From three decimals on, the sizing text is left as it was.
  if (decimals < 3) widget->SetFixedSizingText(QLatin1String(kSizing[decimals]) + suffix);
  widget->SetDragPixelsPerRange(100.0f);
  // Plain mode shows text on a tinted background; the other mode shows the vertical strip.
  widget->SetDisplayFlags(plainBackground ? 8 : 2);
}

void ConfigurePanTextWidget(OrvTextWidget* widget) {
  widget->SetNormalizer(GetPanNormalizer());
  widget->SetDisplayNormalizer(GetPanDisplayNormalizer());
  widget->SetDragPixelsPerRange(100.0f);
  widget->SetDisplayFlags(8);
  widget->SetFixedSizingText(QStringLiteral("-88.88"));
  widget->SetTextAlignment(0x84);
}

void ConfigureWaitFadeTextWidget(OrvTextWidget* widget) {
  // One pixel moves the value by 0.00001 of the range, so a very wide range can still be dragged
  // finely.
  widget->SetDragPixelsPerRange(100000.0f);
  widget->SetNormalizer(GetCategory17Normalizer(100));
  widget->SetDisplayNormalizer(GetWaitFadeDisplayNormalizer());
}

}  // namespace msgkit
