// AxisLabelsWidget.cpp — scale labels in a strip beside a widget that says where they go.
#include "widgets/AxisLabelsWidget.h"

#include "qtsupport/OrvGUIFunctions.h"

#include <QPainter>

#include <algorithm>

namespace msgkit {

// A non-zero code from the provider becomes -1, which callers use as the end of the labels. With a
// null reference the position stays in the provider's own coordinates.
int32_t ILabelInfoProvider::GetLabelInfo(const QWidget* reference, int32_t axis, int32_t index, int32_t length,
                                         QString& text, int32_t& position) const {
  if (GetLabelInfoImpl(axis, index, length, text, position) != 0) return -1;
  if (reference != nullptr && providerWidget_ != nullptr) {
    // Going through global coordinates lets the two widgets sit anywhere in the window. With the
    // provider at global x 100 and the reference at 80, the shift is 20 and position 30 becomes
    // 50.
    const QPoint shift = providerWidget_->mapToGlobal(QPoint(0, 0)) - reference->mapToGlobal(QPoint(0, 0));
    position += axis == 0 ? shift.x() : shift.y();
  }
  return 0;
}

AxisLabelsWidget::AxisLabelsWidget(const ILabelInfoProvider* provider, bool horizontal, int32_t axis,
                                   QWidget* parent, QWidget* startMargin, QWidget* endMargin)
    : QWidget(parent),
      provider_(provider),
      horizontal_(horizontal),
      axis_(axis),
      startMargin_(startMargin),
      endMargin_(endMargin) {
  // The strip is fixed across the axis, where the text sets its size, and flexible along it.
  if (horizontal_) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  } else {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  }
}

void AxisLabelsWidget::SetLabelProvider(const ILabelInfoProvider* provider) {
  provider_ = provider;
  // -1 marks the width as unmeasured. It must be reset before minimumSizeHint(), which for a
  // vertical strip would otherwise return the width of the old provider's labels.
  widestLabel_ = -1;
  setMinimumSize(minimumSizeHint());
}

int32_t AxisLabelsWidget::GetWidestLabel() const {
  if (widestLabel_ >= 0) return widestLabel_;
  if (provider_ == nullptr) return 0;
  const QFontMetrics metrics(font());
  int32_t widest = 0;
  QString text;
  int32_t position = 0;
  // Only the texts matter here, so a length of 1 is passed and the positions are dropped. The loop
  // stops at the first index the provider rejects, so a provider must have an end to its labels.
  for (int32_t i = 0; provider_->GetLabelInfo(this, axis_, i, 1, text, position) == 0; ++i) {
    widest = std::max(widest, GetCachedTextWidth(metrics, text));
  }
  widestLabel_ = widest;
  return widest;
}

// The length along the axis is 0: the strip asks for no room there and takes what the layout gives
// it.
QSize AxisLabelsWidget::sizeHint() const {
  if (horizontal_) return {0, QFontMetrics(font()).height() + 2 * spacing_};
  return {GetWidestLabel() + 2 * spacing_, 0};
}

int32_t AxisLabelsWidget::AxisLength() const {
  const auto extent = [this](const QWidget* w) {
    // isHidden() tests for an explicit hide, so a margin still counts while its parent is not yet
    // on screen.
    if (w == nullptr || w->isHidden()) return 0;
    return horizontal_ ? w->width() : w->height();
  };
  // A strip 300 pixels high with margins of 20 and 30 asks the provider for labels on 250 pixels.
  return (horizontal_ ? width() : height()) - extent(startMargin_) - extent(endMargin_);
}

void AxisLabelsWidget::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  painter.setFont(font());
  // Finds the nearest widget, from this one upward, that fills its own background, so the strip
  // blends into what surrounds it; the window is the fallback.
  const QWidget* filler = this;
  while (filler != nullptr && !filler->autoFillBackground()) filler = filler->parentWidget();
  painter.fillRect(rect(), GetWidgetBackgroundColor(filler != nullptr ? filler : window()));
  // Checked after the fill, so a strip without a provider still paints its background.
  if (provider_ == nullptr) return;

  painter.setPen(GetWidgetTextColor(this));
  for (const auto& [label, text] : ComputeLabelRects()) painter.drawText(label, int(alignment_), text);
}

std::vector<std::pair<QRect, QString>> AxisLabelsWidget::ComputeLabelRects() const {
  std::vector<std::pair<QRect, QString>> out;
  if (provider_ == nullptr) return out;
  const QFontMetrics metrics(font());
  const int32_t length = AxisLength();
  const QRect bounds = rect();
  QRect previous;
  QString text;
  int32_t p = 0;
  // The positions already come back in this widget's coordinates, so the start margin needs no
  // offset here.
  for (int32_t i = 0; provider_->GetLabelInfo(this, axis_, i, length, text, p) == 0; ++i) {
    QRect label;
    if (horizontal_) {
      const int32_t w = GetCachedTextWidth(metrics, text) + 2 * spacing_;
      label = QRect(p - w / 2, 0, w, height());
      // A label wholly outside the strip is dropped; one that sticks out partly is pushed back
      // inside. A 22 pixel label at position 5 would start at -6 and is moved to 0..21.
      if (!label.intersects(bounds)) continue;
      if (label.left() < 0) label.moveLeft(0);
      if (label.right() > bounds.right()) label.moveRight(bounds.right());
    } else {
      const int32_t h = metrics.height() + 4;
      label = QRect(0, p - h / 2, width(), h);
      if (!label.intersects(bounds)) continue;
      if (label.top() < 0) label.moveTop(0);
      if (label.bottom() > bounds.bottom()) label.moveBottom(bounds.bottom());
    }
    // Compares with the last label kept, not the last one offered, so a dropped label does not
    // block the next. After a label on 0..21, one starting at 19 is skipped and one starting at 22
    // is kept.
    if (previous.isValid() && label.intersects(previous)) continue;
    out.emplace_back(label, text);
    previous = label;
  }
  return out;
}

void AxisLabelsWidget::mousePressEvent(QMouseEvent* event) {
  // QWidget's handler ignores the event, so the press also travels on to the parent widget.
  // Clicked is emitted on the press, for whichever button.
  QWidget::mousePressEvent(event);
  Q_EMIT Clicked();
}

}  // namespace msgkit
