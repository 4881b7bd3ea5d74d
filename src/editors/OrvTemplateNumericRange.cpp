// OrvTemplateNumericRange.cpp — the "range" control of script templates: a slider with a number field.
#include "editors/OrvTemplateNumericRange.h"

#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/TypeCodes.h"

#include <QBoxLayout>
#include <QEvent>
#include <QSlider>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace msgkit {

// Keeps a slider and a number field in step: the slider holds the stored value, the field holds it
// plus displayBias_ and may show it divided by a display ratio. Slider moves reach the field
// through sliderValueChanged, and changes in the field come back through textValueChanged. Both
// emit ValueChanged() only while dragCount_ and suppressCount_ are zero. Presses and releases of
// either child share dragCount_, so they must come in pairs for reporting to resume.
DummyTextWidget::DummyTextWidget(QWidget* parent, float displayRatio)
    : OrvTextWidget(nullptr, nullptr, parent), displayRatio_(displayRatio) {}

QString DummyTextWidget::FormatValue(const ControlPointValue& value) const {
  // A ratio of 0 means no scaling; the base class formats the value and the division below is not
  // reached.
  if (displayRatio_ == 0.0f) return OrvTextWidget::FormatValue(value);
  const int32_t raw = value.GetType() == kValueTypeInt32 ? value.GetInt32() : 0;
  // With a ratio of 10, a raw value of 125 shows as "12.50".
  return QString::asprintf("%.02f", double(raw) / double(displayRatio_));
}

ControlPointValue DummyTextWidget::ParseText(const QString& text) const {
  if (displayRatio_ == 0.0f) return OrvTextWidget::ParseText(text);
  const QByteArray utf8 = text.toUtf8();
  // The reverse of FormatValue: "12.5" with a ratio of 10 gives 125. Text that does not start with
  // a number counts as 0.
  const double scaled = std::strtod(utf8.constData(), nullptr) * double(displayRatio_);
  const double rounded = std::round(scaled);  // halves away from zero
  // Converting a double outside the int32 range is undefined, so such values end at the nearer
  // limit. The test is negated so that NaN fails it as well; NaN then gives the maximum, since it
  // is not below 0.
  if (!(rounded >= double(std::numeric_limits<int32_t>::min()) && rounded <= double(std::numeric_limits<int32_t>::max()))) {
    return ControlPointValue(rounded < 0.0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max());
  }
  return ControlPointValue(int32_t(rounded));
}

QString DummyTextWidget::ApplyTypedCharacter(const QString& editText, QChar c) const {
  if (displayRatio_ != 0.0f && c == QLatin1Char('.')) {
    // A second decimal point is dropped and the text stays as it was.
    return editText.contains(QLatin1Char('.')) ? editText : editText + c;
  }
  return OrvTextWidget::ApplyTypedCharacter(editText, c);
}

OrvTemplateNumericRange::OrvTemplateNumericRange(Qt::Orientation orientation, int32_t minimum, int32_t maximum,
                                                 int32_t displayBias, float displayRatio, QWidget* parent)
    : QWidget(parent), displayBias_(displayBias) {
  // The normalizer works on displayed values: a slider of 0..127 with a bias of 1 gives the field
  // 1..128. The sums are made in 64 bits because an int32 addition could overflow.
  const ControlPointValueNormalizerRef normalizer(NewObject<LinearFloatControlPointValueNormalizer>(
      ControlPointValue(int32_t(int64_t(minimum) + displayBias)), ControlPointValue(int32_t(int64_t(maximum) + displayBias)),
      0.0f, 1.0f));
  auto* layout = new QBoxLayout(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  slider_ = new QSlider(orientation, this);
  // Set before the signals are connected: a minimum above 0 moves the slider at once, and
  // sliderValueChanged would then use a number field that does not exist yet.
  slider_->setRange(minimum, maximum);
  numberField_ = new DummyTextWidget(this, displayRatio);
  layout->addWidget(slider_);
  layout->addWidget(numberField_);
  connect(slider_, &QSlider::sliderPressed, this, &OrvTemplateNumericRange::pressed);
  connect(slider_, &QSlider::valueChanged, this, &OrvTemplateNumericRange::sliderValueChanged);
  connect(slider_, &QSlider::sliderReleased, this, &OrvTemplateNumericRange::released);
  numberField_->SetNormalizer(normalizer);
  connect(numberField_, &OrvTextWidget::BeginMouseDrag, this, &OrvTemplateNumericRange::pressed);
  connect(numberField_, &OrvTextWidget::EndMouseDrag, this, &OrvTemplateNumericRange::released);
  connect(numberField_, &OrvTextWidget::UserChangedValue, this, &OrvTemplateNumericRange::textValueChanged);
  ++suppressCount_;  // the start value is shown, not reported
  sliderValueChanged();
  --suppressCount_;
}

void OrvTemplateNumericRange::sliderValueChanged() {
  // With a bias of 1, slider value 5 is stored in the field as 6.
  numberField_->SetRawValue(ControlPointValue(int32_t(int64_t(slider_->value()) + displayBias_)), kSendFlagStoreOnly);
  numberField_->RefreshDisplay();
  // Silent during a drag; released() reports the outcome once.
  if (dragCount_ == 0 && suppressCount_ == 0) Q_EMIT ValueChanged();
}

void OrvTemplateNumericRange::textValueChanged() {
  const ControlPointValue& typed = numberField_->GetRawValue();
  if (typed.GetType() == kValueTypeInt32) {
    ++suppressCount_;  // reported once below
    // With a bias of 1, a typed 6 moves the slider to 5. setValue calls sliderValueChanged before
    // it returns, which puts the slider's value, limited to its range, back into the field.
    slider_->setValue(int32_t(int64_t(typed.GetInt32()) - displayBias_));
    --suppressCount_;
  }
  if (dragCount_ == 0 && suppressCount_ == 0) Q_EMIT ValueChanged();
}

void OrvTemplateNumericRange::pressed() {
  // Only the outermost press records the start value; a nested one just raises the count.
  if (dragCount_++ == 0) valueAtPress_ = slider_->value();
}

void OrvTemplateNumericRange::released() {
  // A release without a press is ignored, which keeps the count from going below zero.
  if (dragCount_ == 0) return;
  // Compares only the two ends of the drag: moving from 5 to 9 and back to 5 reports nothing.
  if (--dragCount_ == 0 && slider_->value() != valueAtPress_) Q_EMIT ValueChanged();
}

void OrvTemplateNumericRange::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Qt also sends this event when a parent is enabled or disabled, and isEnabled() takes the
  // parents into account, so the field follows in both cases.
  if (event->type() == QEvent::EnabledChange) {
    numberField_->SetSuppressed(!isEnabled());
    numberField_->update();
  }
}

int32_t OrvTemplateNumericRange::WriteValueToMessage(Message& message, const String& name) {
  return message.AppendInt32(name, slider_->value());
}

int32_t OrvTemplateNumericRange::ReadValueFromMessage(const Message& message, const String& name, uint32_t index) {
  int32_t value = 0;
  if (message.ReadInt32(name, index, value) != 0) return -1;
  // Loading a value is not reported as a change, so ValueChanged() stays silent for both the
  // slider's own signal and the direct call below.
  ++suppressCount_;
  slider_->setValue(value);
  sliderValueChanged();  // the number field follows even when the slider clamps to its old value
  --suppressCount_;
  return 0;
}

uint32_t OrvTemplateNumericRange::GetValueTypeCode() const { return kInt32TypeCode; }

}  // namespace msgkit
