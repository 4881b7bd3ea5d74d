// OrvTextWidget.h — a control point's value as a framed line of text, typed, stepped or dragged.
#pragma once

#include "widgets/OrvSimpleWidget.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <typeinfo>

class QPainter;

namespace msgkit {

class FloatControlPointValueNormalizer;

/// The value cell of the mixing views. Shows its control point's value as text over an
/// optional level indicator; typed characters build an edit text that Enter commits
/// (forced) and focus loss or a page change commits (unforced); Page Up/Down step the
/// value, a vertical drag moves it (100 pixels per range by default). The picture comes
/// from the shared pixmap cache under a key holding everything it shows. Values that do
/// not parse send nothing. GUI thread only.
class OrvTextWidget : public OrvSimpleWidget, public IPixmapGenerator {
  Q_OBJECT

 public:
  OrvTextWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);
  /// Ends a press in progress, so the blank cursor never outlives the cell.
  ~OrvTextWidget() override;

  /// Stores the display font and makes it the widget's font.
  virtual void SetDisplayFont(const QFont& font);
  /// Replaces the text normalizer (null: text by value type) and re-sizes.
  virtual void SetDisplayNormalizer(const ControlPointValueNormalizerRef& normalizer);
  /// The rectangle the value is painted into: the whole widget.
  [[nodiscard]] virtual QRect GetTextRect() const;
  [[nodiscard]] virtual QString FormatValue(const ControlPointValue& value) const;
  /// Unset when the text gives no value.
  [[nodiscard]] virtual ControlPointValue ParseText(const QString& text) const;
  /// The edit text after typing `c`, by the value normalizer's value type.
  [[nodiscard]] virtual QString ApplyTypedCharacter(const QString& editText, QChar c) const;
  /// Clamps `value` into the value normalizer's range; always 0.
  [[nodiscard]] virtual int32_t ClampToRange(ControlPointValue& value) const;
  /// Moves the normalized value by `pixelDelta` (up positive); a tenth with Alt.
  virtual void AdjustByDrag(const QMouseEvent* event, int32_t pixelDelta);
  /// Sends the value one normalizer step up or down, kept inside the range.
  virtual void StepValue(bool up);
  /// Puts the minimum (-1), maximum (1) or default (other) into the edit text unsent.
  virtual void PresetEditText(int32_t which);
  virtual void GetColors(QColor& fill, QColor& background) const;

  /// Draws with `font` without changing the widget's own font.
  void SetTextFont(const QFont& font);
  [[nodiscard]] QString GetSizingText() const { return fixedSizingText_.isEmpty() ? computedSizingText_ : fixedSizingText_; }
  [[nodiscard]] bool IsEditing() const { return !editText_.isEmpty(); }
  /// The text being typed; null while not editing.
  [[nodiscard]] const QString& GetEditText() const { return editText_; }
  [[nodiscard]] const QString& GetDisplayText() const { return displayText_; }
  [[nodiscard]] int32_t GetDisplayFlags() const { return displayFlags_; }
  [[nodiscard]] const FloatControlPointValueNormalizer* GetValueNormalizer() const { return valueNormalizer_; }
  [[nodiscard]] const ControlPointValueNormalizerRef& GetDisplayNormalizer() const { return displayNormalizer_; }
  [[nodiscard]] const QFont& GetDisplayFont() const { return displayFont_; }
  [[nodiscard]] bool IsPressActive() const { return pressActive_; }

  /// Sends the parsed edit text (flags 0 when forced, else "no repeat") and ends the
  /// edit; nothing without an edit text.
  void CommitEditText(bool forced);
  void SetEditTextAndCommit(const QString& text, bool forced);
  void CancelEdit();
  void UpdateSizingText();
  /// Grows the display font to fill the cell with `text`; true when it changed.
  bool FitDisplayFontToText(const QString& text);
  void PaintValue(QPainter& painter, const QRect& rect);
  /// The fill colour: explicit, or the base colour blended towards grey; grey when greyed.
  [[nodiscard]] QColor GetFillColor() const;
  /// The picture key of the current state: "tw_…" with 0x01 separators, then the text.
  [[nodiscard]] String BuildPictureKey(const QColor& fill, const QColor& background) const;
  /// True unless enabled, or suppressed with no inactive bit.
  [[nodiscard]] bool IsGreyed() const;

  void SetFixedSizingText(const QString& text);
  /// Bits: 1 no level indicator, 2 vertical bar, 4 marker band, 8 dimmed while at zero.
  void SetDisplayFlags(int32_t flags);
  void SetDragPixelsPerRange(float pixels);
  void SetParentBlend(float blend);
  void SetTextAlignment(int32_t alignment);
  /// 0 horizontal, 1 rotated by -90 degrees, 2 no text.
  void SetTextOrientation(int32_t orientation);
  void SetExplicitColor(const QColor& color);
  [[nodiscard]] const QColor& GetBaseColor() const { return baseColor_; }
  /// The cell's background (the palette's Base colour at first); a change repaints.
  void SetBaseColor(const QColor& color) {
    if (color == baseColor_) return;
    baseColor_ = color;
    update();
  }
  [[nodiscard]] float GetParentBlend() const { return parentBlend_; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void RefreshDisplay() override;
  void SetNormalizer(const ControlPointValueNormalizerRef& normalizer) override;
  [[nodiscard]] String GetValueText() const override;
  [[nodiscard]] int32_t GetArchiveKeyNumber() const override { return 16; }
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;
  /// Paints the picture `key` describes; -1 unless the key begins with "tw".
  [[nodiscard]] int32_t GeneratePixmap(const String& key, QPixmap& pixmap) override;

 Q_SIGNALS:
  void BeginMouseDrag();
  void EndMouseDrag();
  void UserChangedValue();

 protected:
  [[nodiscard]] bool ArchivesAsSubscriber() const override { return typeid(*this) == typeid(OrvTextWidget); }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  /// Restores the cursor after a press and ends a drag; signals only when `notify`.
  void EndMouseInteraction(bool notify);

  QColor baseColor_;
  int32_t displayFlags_ = 2;
  float parentBlend_ = 0.0f;

 private:
  void DeleteLastEditCharacter();

  ControlPointValueNormalizerRef displayNormalizer_;
  const FloatControlPointValueNormalizer* valueNormalizer_ = nullptr;
  QString fixedSizingText_;
  QString computedSizingText_;
  QColor explicitColor_;
  bool useExplicitColor_ = false;
  bool pressActive_ = false;
  bool dragActive_ = false;
  QPoint dragAnchor_;
  QString editText_;
  QString displayText_;
  float dragPixelsPerRange_ = 100.0f;
  int32_t textAlignment_ = 0x82;
  int32_t textOrientation_ = 0;
  QFont displayFont_;
};

/// Level cell in dB (-90..+10), `decimals` places and `unitSuffix`; plain background when asked.
void ConfigureSignedValueTextWidget(OrvTextWidget* widget, bool plainBackground, uint32_t decimals,
                                    const char* unitSuffix);
/// Pan cell, -1..+1, centred text.
void ConfigurePanTextWidget(OrvTextWidget* widget);
/// Wait or fade time cell.
void ConfigureWaitFadeTextWidget(OrvTextWidget* widget);

}  // namespace msgkit
