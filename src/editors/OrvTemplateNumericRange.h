// OrvTemplateNumericRange.h — the "range" control of script templates: a slider with a number field.
#pragma once

#include "editors/ITemplateWidget.h"
#include "widgets/OrvTextWidget.h"

#include <QWidget>

#include <cstdint>

class QSlider;

namespace msgkit {

/// The number field of a range, bound to no control point. With a display ratio r other
/// than 0 it shows value / r with two decimals and reads typed text times r, rounded
/// with halves away from zero.
class DummyTextWidget : public OrvTextWidget {
 public:
  DummyTextWidget(QWidget* parent, float displayRatio);

  [[nodiscard]] QString FormatValue(const ControlPointValue& value) const override;
  [[nodiscard]] ControlPointValue ParseText(const QString& text) const override;
  [[nodiscard]] QString ApplyTypedCharacter(const QString& editText, QChar c) const override;

 private:
  float displayRatio_;
};

/// A slider over min..max beside a number field showing slider value + display bias.
/// ValueChanged() comes for every change outside a drag, and once at a drag's end when
/// the value moved. The stored value is the slider's, without the bias. GUI thread only.
class OrvTemplateNumericRange : public QWidget, public ITemplateWidget {
  Q_OBJECT

 public:
  OrvTemplateNumericRange(Qt::Orientation orientation, int32_t minimum, int32_t maximum, int32_t displayBias,
                          float displayRatio, QWidget* parent);

  [[nodiscard]] int32_t WriteValueToMessage(Message& message, const String& name) override;
  [[nodiscard]] int32_t ReadValueFromMessage(const Message& message, const String& name, uint32_t index) override;
  [[nodiscard]] uint32_t GetValueTypeCode() const override;

  [[nodiscard]] QSlider* GetSlider() const { return slider_; }
  [[nodiscard]] DummyTextWidget* GetNumberField() const { return numberField_; }

 Q_SIGNALS:
  void ValueChanged();

 public Q_SLOTS:
  void pressed();
  void sliderValueChanged();
  void textValueChanged();
  void released();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QSlider* slider_ = nullptr;
  DummyTextWidget* numberField_ = nullptr;
  int32_t dragCount_ = 0;
  int32_t suppressCount_ = 0;
  int32_t valueAtPress_ = 0;
  int32_t displayBias_ = 0;
};

}  // namespace msgkit
