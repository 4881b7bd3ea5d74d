// ZebLoadIndicator.cpp — the resource bars of the configuration window.
#include "windows/frame/ZebLoadIndicator.h"

#include "qtsupport/OrvGUIFunctions.h"

#include <QPainter>

#include <cstdio>

namespace msgkit {

namespace {

// Draws labels whose background fills in proportion to a load, with a text chosen to suit the
// width. SetLoad stores the value and its fraction of the capacity, then calls the subclass's
// UpdateText, which picks the text and asks for a repaint. paintEvent works from the stored
// fraction and lets QLabel draw the text on top. A resize runs UpdateText again, because another
// text may fit by then.
constexpr int kLoadBarTextMarginPixels = 9;

}  // namespace

// A capacity of 0 is raised to 1, since SetLoad divides by it. The index starts at -1, so a first
// SetLoad(0, 0) still counts as a change and produces a text.
ZebLoadIndicator::ZebLoadIndicator(QWidget* parent, uint32_t capacity, float threshold)
    : QLabel(parent), capacity_(capacity == 0 ? 1 : capacity), threshold_(threshold) {
  setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

void ZebLoadIndicator::SetLoad(int32_t index, uint32_t value) {
  // A refresh sets every bar; the text (and a repaint) changes only with these two.
  if (index == index_ && value == value_) return;
  index_ = index;
  value_ = value;
  fraction_ = static_cast<float>(value) / static_cast<float>(capacity_);
  UpdateText();
}

QColor ZebLoadIndicator::GetBarColor(float fraction, float threshold) {
  if (fraction > threshold) return QColor(255, 0, 0);
  if (fraction >= 1.0f) return QColor(255, 255, 0);
  if (fraction > 0.0f) return QColor(0, 255, 0);
  return QColor(255, 255, 255);
}

// Green (0, 255, 0) becomes (204, 255, 204): a component of 0 gives 255 - 51, and 255 stays as it
// is.
QColor ZebLoadIndicator::GetTintColor(const QColor& bar) {
  auto tint = [](int c) { return static_cast<int>(255.0 - (255.0 - c) * 0.2); };
  return QColor(tint(bar.red()), tint(bar.green()), tint(bar.blue()));
}

void ZebLoadIndicator::paintEvent(QPaintEvent* event) {
  float f = fraction_;
  QColor bar = GetBarColor(f, threshold_);
  // Limited only after the colour is chosen; an overload would otherwise never show red.
  if (f > 1.0f) f = 1.0f;
  QColor tint = GetTintColor(bar);
  const bool dark = IsDarkColorSchemeEnabled() != 0;
  if (dark) {
    tint = QColor(0, 0, 0);
    bar = bar.darker(170);
  }
  {
    // The painter lives in its own block because QLabel::paintEvent opens another on the same
    // widget, and a widget takes one active painter at a time.
    QPainter painter(this);
    const int w = width() - 1;
    const int h = height() - 1;
    painter.setPen(dark ? Qt::black : Qt::white);
    painter.drawLine(0, h, w, h);
    painter.drawLine(w, h, w, 0);
    painter.setPen(Qt::black);
    painter.drawLine(0, 0, w, 0);
    painter.drawLine(0, 0, 0, h);
    const int inner = width() - 2;
    // Both rectangles include their corner points and stay inside the one-pixel frame. At width
    // 102 and fraction 0.5 the bar covers x 1 to 50 and the tint 51 to 100.
    const int split = static_cast<int>(inner * f);
    const int bottom = height() - 2;
    if (split >= 1) painter.fillRect(QRect(QPoint(1, 1), QPoint(split, bottom)), bar);
    if (split + 1 <= inner) painter.fillRect(QRect(QPoint(split + 1, 1), QPoint(inner, bottom)), tint);
  }
  QLabel::paintEvent(event);
}

void ZebLoadIndicator::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  UpdateText();
}

QSize ZebLoadIndicator::SampleSizeHint(const QString& sample) const {
  return QSize(GetCachedTextWidth(fontMetrics(), sample) + 10, QLabel::sizeHint().height());
}

bool ZebLoadIndicator::Fits(const QString& text) const {
  return GetCachedTextWidth(fontMetrics(), text) < width() - kLoadBarTextMarginPixels;
}

ZebDSPLoadIndicator::ZebDSPLoadIndicator(QWidget* parent) : ZebLoadIndicator(parent, kCapacityUnits, 1.1f) {}

void ZebDSPLoadIndicator::UpdateText() {
  char number[32];
  // IDs count from 0 but are shown from 1, so ID 0 reads "DSP 1".
  snprintf(number, sizeof(number), "%li", static_cast<long>(GetIndex()) + 1);
  char percent[48];
  snprintf(percent, sizeof(percent), "%.0f%%", GetValue() * 100.0 / GetCapacity());
  const QString dsp = QLabel::tr("DSP") + QLatin1Char(' ') + QString::fromLatin1(number);
  const QString tip = dsp + QStringLiteral(": ") + QString::fromLatin1(percent);
  setToolTip(tip);
  // Ordered from longest to shortest, so the first that fits says the most. If none fits, the bare
  // number is shown anyway.
  const QString choices[] = {tip + QLatin1Char(' ') + QLabel::tr("load"), tip, dsp, QString::fromLatin1(number)};
  QString shown = choices[3];
  for (const QString& choice : choices) {
    if (Fits(choice)) {
      shown = choice;
      break;
    }
  }
  setText(shown);
  update();
}

QSize ZebDSPLoadIndicator::sizeHint() const { return SampleSizeHint(QStringLiteral("888")); }
QSize ZebDSPLoadIndicator::minimumSizeHint() const { return sizeHint(); }

ZebHSBLoadIndicator::ZebHSBLoadIndicator(QWidget* parent, uint32_t capacity, const QString& caption)
    : ZebLoadIndicator(parent, capacity, 1.0f), caption_(caption) {
  // Gives the bar its text at once. The virtual UpdateText already resolves to this class here,
  // and caption_ is set by then.
  SetLoad(0, 0);
}

void ZebHSBLoadIndicator::UpdateText() {
  char counts[48];
  snprintf(counts, sizeof(counts), "%lu/%lu", static_cast<unsigned long>(GetValue()),
           static_cast<unsigned long>(GetCapacity()));
  const QString shortText = QString::fromLatin1(counts);
  const QString longText = shortText + QLatin1Char(' ') + caption_;
  setToolTip(longText);
  setText(Fits(longText) ? longText : shortText);
  update();
}

QSize ZebHSBLoadIndicator::sizeHint() const { return SampleSizeHint(QStringLiteral("999/999")); }
QSize ZebHSBLoadIndicator::minimumSizeHint() const { return sizeHint(); }

}  // namespace msgkit
