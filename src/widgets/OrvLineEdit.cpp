// OrvLineEdit.cpp — line edits, plain and bound.
#include "widgets/OrvLineEdit.h"

#include "controlpoints/FloatControlPointValueNormalizer.h"
#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvSimpleWidget.h"
#include "widgets/ValueText.h"

#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

namespace msgkit {

OrvLineEdit::OrvLineEdit(QWidget* parent) : QLineEdit(parent) {
  setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
  connect(this, &QLineEdit::editingFinished, this, &OrvLineEdit::TextUpdatedAux);
}

OrvLineEdit::OrvLineEdit(const QString& sizingText, QWidget* parent) : QLineEdit(parent), sizingText_(sizingText) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  connect(this, &QLineEdit::editingFinished, this, &OrvLineEdit::TextUpdatedAux);
}

OrvLineEdit::OrvLineEdit(const QString& sizingText, const QString& text, QWidget* parent)
    : OrvLineEdit(sizingText, parent) {
  setText(text);
}

void OrvLineEdit::TextUpdatedAux() {
  if (!isModified()) return;
  const QString current = text();
  setText(current);  // clears the modified flag
  Q_EMIT TextUpdated(current);
}

void OrvLineEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      Q_EMIT NavigationKeyPressed(event->key());
      break;
    default:
      break;
  }
  QLineEdit::keyPressEvent(event);
}

void OrvLineEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (selectAllOnFocus_) QTimer::singleShot(0, this, &OrvLineEdit::SelectAll);
  Q_EMIT GainedFocus();
}

QSize OrvLineEdit::sizeHint() const {
  if (sizingText_.isNull()) return QLineEdit::sizeHint();
  ensurePolished();
  const QFontMetrics metrics(font());
  return QSize(GetCachedTextWidth(metrics, sizingText_) + 10, metrics.height() + 4);
}

OrvLineEdit* NewLabelledLineEdit(const QString& caption, const QString& sizingText, QWidget* parent,
                                 QBoxLayout* layout) {
  auto* label = new QLabel(caption, parent);
  auto* edit = sizingText.isNull() ? new OrvLineEdit(parent) : new OrvLineEdit(sizingText, parent);
  label->setBuddy(edit);
  MakeWidgetBackgroundSolid(edit);
  if (layout != nullptr) {
    layout->addWidget(label, 0);
    layout->addSpacing(4);
    layout->addWidget(edit, 1);
  }
  return edit;
}

OrvLineEditWidget::OrvLineEditWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                     QWidget* parent)
    : ControlWidgetEvents(parent),
      SingleAddressSubscriber(gateway, pageSource, int32_t(1u << kHiddenFlagBit), false),
      OrvSASToolTip(this, this),
      SimpleClipboardTarget(0, this, this) {
  setAcceptDrops(true);
  connect(this, &OrvLineEdit::TextUpdated, this, &OrvLineEditWidget::FinalizeEditsAux);
}

OrvLineEditWidget::OrvLineEditWidget(const QString& sizingText, IControlPointValueUpdateGateway* gateway,
                                     IPageController* pageSource, QWidget* parent)
    : ControlWidgetEvents(sizingText, parent),
      SingleAddressSubscriber(gateway, pageSource, int32_t(1u << kHiddenFlagBit), false),
      OrvSASToolTip(this, this),
      SimpleClipboardTarget(0, this, this) {
  setAcceptDrops(true);
  connect(this, &OrvLineEdit::TextUpdated, this, &OrvLineEditWidget::FinalizeEditsAux);
}

const FloatControlPointValueNormalizer* OrvLineEditWidget::FloatNormalizer() const {
  return dynamic_cast<const FloatControlPointValueNormalizer*>(GetNormalizer().GetItem());
}

void OrvLineEditWidget::SetDisplayNormalizer(const ControlPointValueNormalizerRef& normalizer) {
  if (normalizer.GetItem() == displayNormalizer_.GetItem()) return;
  displayNormalizer_ = normalizer;
  UpdateSizingText();
}

QString OrvLineEditWidget::FormatValue(const ControlPointValue& value) const {
  return FormatControlValue(value, displayNormalizer_);
}

ControlPointValue OrvLineEditWidget::ParseText(const QString& text) const {
  return ParseControlValue(text, displayNormalizer_, FloatNormalizer());
}

int32_t OrvLineEditWidget::ClampToRange(ControlPointValue& value) const {
  const FloatControlPointValueNormalizer* normalizer = FloatNormalizer();
  if (normalizer == nullptr) return 0;
  if (normalizer->GetMaximum() < value) value = normalizer->GetMaximum();
  if (value < normalizer->GetMinimum()) value = normalizer->GetMinimum();
  return 0;
}

void OrvLineEditWidget::CommitText(bool forced) {
  ControlPointValue value = ParseText(text());
  if (const FloatControlPointValueNormalizer* normalizer = FloatNormalizer()) {
    value = normalizer->Denormalize(normalizer->Normalize(value));
  }
  if (value.GetType() != kValueTypeUnset && ClampToRange(value) == 0) {
    SetRawValue(value, forced ? 0 : kSendFlagNoRepeat);
  }
  RefreshDisplay();
}

void OrvLineEditWidget::RefreshDisplay() {
  setEnabled(IsEnabled());
  setText(FormatValue(GetRawValue()));
}

void OrvLineEditWidget::SetNormalizer(const ControlPointValueNormalizerRef& normalizer) {
  SingleAddressSubscriber::SetNormalizer(normalizer);
  UpdateSizingText();
}

String OrvLineEditWidget::GetValueText() const {
  const QByteArray bytes = FormatValue(GetRawValue()).toUtf8();
  return String(bytes.constData());
}

void OrvLineEditWidget::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  CommitText(false);
  SingleAddressSubscriber::PageChanged(index0, index1, empty);
}

void OrvLineEditWidget::UpdateSizingText() {
  const FloatControlPointValueNormalizer* normalizer = FloatNormalizer();
  if (normalizer == nullptr) return;
  const QString a = FormatValue(normalizer->Denormalize(ControlPointValue(0.0f)));
  const QString b = FormatValue(normalizer->Denormalize(ControlPointValue(1.0f)));
  const QFontMetrics metrics(font());
  computedSizingText_ = GetCachedTextWidth(metrics, b) < GetCachedTextWidth(metrics, a) ? a : b;
  updateGeometry();
}

QSize OrvLineEditWidget::sizeHint() const {
  const QFontMetrics metrics(font());
  const QString& sizing = fixedSizingText_.isEmpty() ? computedSizingText_ : fixedSizingText_;
  return QSize(GetCachedTextWidth(metrics, sizing) + 6, metrics.height() + 6);
}

void OrvLineEditWidget::mousePressEvent(QMouseEvent* event) {
  if (IsRightMouseButton(event)) {
    if (StartControlValueDrag(this, *this)) event->accept();
    return;
  }
  OrvLineEdit::mousePressEvent(event);
}

void OrvLineEditWidget::contextMenuEvent(QContextMenuEvent* event) { event->ignore(); }

}  // namespace msgkit
