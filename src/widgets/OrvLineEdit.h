// OrvLineEdit.h — the single-line text field, and one bound to a control point.
#pragma once

#ifndef Q_MOC_RUN
#include "qtsupport/OrvSASToolTip.h"
#include "util/SimpleClipboardTarget.h"
#include "util/SingleAddressSubscriber.h"
#include "widgets/ControlWidgetEvents.h"
#endif

#include <QLineEdit>
#include <QString>

class QBoxLayout;

namespace msgkit {

class FloatControlPointValueNormalizer;

/// A line edit that reports a finished edit once (only when the text was changed),
/// reports navigation keys, sizes itself to a sample text and may select all on focus.
class OrvLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit OrvLineEdit(QWidget* parent = nullptr);
  /// A fixed width from `sizingText` (null: Qt's own size hint).
  OrvLineEdit(const QString& sizingText, QWidget* parent);
  OrvLineEdit(const QString& sizingText, const QString& text, QWidget* parent);

  void SetSelectAllOnFocus(bool selectAll) { selectAllOnFocus_ = selectAll; }
  [[nodiscard]] QSize sizeHint() const override;

 Q_SIGNALS:
  void TextUpdated(const QString& text);
  void GainedFocus();
  void NavigationKeyPressed(int key);

 public Q_SLOTS:
  void TextUpdatedAux();
  void SelectAll() { selectAll(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  QString sizingText_;
  bool selectAllOnFocus_ = false;
};

/// A caption, 4 pixels of space and a line edit (stretching) added to `layout`; the
/// line edit, the caption's buddy.
OrvLineEdit* NewLabelledLineEdit(const QString& caption, const QString& sizingText, QWidget* parent,
                                 QBoxLayout* layout);

/// A line edit showing one control point's value and setting it when an edit is
/// finished. Subscribes only while shown. GUI thread only.
class OrvLineEditWidget : public ControlWidgetEvents<OrvLineEdit, OrvLineEditWidget>,
                          public SingleAddressSubscriber,
                          public OrvSASToolTip,
                          public SimpleClipboardTarget {
  Q_OBJECT

 public:
  OrvLineEditWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);
  OrvLineEditWidget(const QString& sizingText, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                    QWidget* parent);

  virtual void SetDisplayNormalizer(const ControlPointValueNormalizerRef& normalizer);
  [[nodiscard]] virtual QString FormatValue(const ControlPointValue& value) const;
  [[nodiscard]] virtual ControlPointValue ParseText(const QString& text) const;
  /// Clamps into the float normalizer's range (nothing without one); 0.
  [[nodiscard]] virtual int32_t ClampToRange(ControlPointValue& value) const;
  /// Parses the text and sets it (re-sending an unchanged value only when `forced`),
  /// then shows the current value again.
  void CommitText(bool forced);
  void SetFixedSizingText(const QString& text) { fixedSizingText_ = text; updateGeometry(); }

  void RefreshDisplay() override;
  void SetNormalizer(const ControlPointValueNormalizerRef& normalizer) override;
  [[nodiscard]] String GetValueText() const override;
  [[nodiscard]] int32_t GetArchiveKeyNumber() const override { return 16; }
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 public Q_SLOTS:
  void FinalizeEditsAux() { CommitText(true); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  [[nodiscard]] const FloatControlPointValueNormalizer* FloatNormalizer() const;
  void UpdateSizingText();

  ControlPointValueNormalizerRef displayNormalizer_;
  QString fixedSizingText_;
  QString computedSizingText_;
};

}  // namespace msgkit
