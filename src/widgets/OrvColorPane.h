// OrvColorPane.h — a colour chooser: named colours or red, green and blue sliders and fields kept in step.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/util/Queue.h"
#endif

#include <QColor>
#include <QGroupBox>

#include <cstdint>

class QSlider;
class QToolButton;

namespace msgkit {

class OrvComboBox;
class OrvLineEdit;

/// Picks a colour from a list of named colours or by red, green and blue; the current
/// colour shows on a button. User changes emit ColorChanged; SetColor does not. As a
/// dialog it has Accept and Cancel, and Cancel returns to the colour saved before it
/// was shown. GUI thread only.
class OrvColorPane : public QGroupBox {
  Q_OBJECT

 public:
  OrvColorPane(bool asDialog, const QString& buttonText, const QColor& initial, QWidget* parent = nullptr);

  [[nodiscard]] QColor GetColor() const;
  void SaveColor() { savedColor_ = GetColor(); }
  /// The list entry of `color` (0 "Other" when it has no name).
  [[nodiscard]] int32_t GetListIndex() const;

 Q_SIGNALS:
  void ColorChanged(const QColor& color);

 public Q_SLOTS:
  void SetColor(const QColor& color);
  void MenuItemChosen(int index);
  void SliderMoved();
  void TextChanged();
  void Cancel();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int32_t updateDepth_ = 0;
  Queue<QColor> namedColors_;
  OrvComboBox* list_;
  QToolButton* button_;
  QSlider* sliders_[3];
  OrvLineEdit* fields_[3];
  QColor savedColor_;
};

}  // namespace msgkit
