// OrvSpinBoxWidget.h — a control point's value chosen from a fixed list of labelled values with a spin box.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/util/Queue.h"
#include "qtsupport/OrvSASToolTip.h"
#include "util/SimpleClipboardTarget.h"
#include "util/SingleAddressSubscriber.h"
#include "widgets/ControlWidgetEvents.h"
#endif

#include <QSpinBox>
#include <QString>

#include <cstdint>

namespace msgkit {

/// A spin box whose integer is the index of a (label, value) entry: the entry whose value
/// the control point holds is shown (the last of equal ones), choosing an entry sends its
/// value. Arrow keys and Tab are left to the parent; Page Up/Down step. A disabled
/// control returns to the current value and sends nothing. GUI thread only.
class OrvSpinBoxWidget : public ControlWidgetEvents<QSpinBox, OrvSpinBoxWidget>,
                         public SingleAddressSubscriber,
                         public OrvSASToolTip,
                         public SimpleClipboardTarget {
  Q_OBJECT

 public:
  /// `outOfRangeText` shows when the index has no entry (no entries at all).
  OrvSpinBoxWidget(const QString& outOfRangeText, IControlPointValueUpdateGateway* gateway,
                   IPageController* pageSource, QWidget* parent);

  /// Appends an entry and widens the range; -1 (nothing added) when memory runs out.
  [[nodiscard]] int32_t AddEntry(const QString& label, const ControlPointValue& value);
  void ClearEntries();
  [[nodiscard]] uint32_t GetNumEntries() const { return labels_.GetNumItems(); }
  /// The value of entry `index`, which must be below GetNumEntries.
  [[nodiscard]] const ControlPointValue& GetEntryValue(uint32_t index) const { return values_[index]; }
  /// Moves `delta` entries, kept inside the list, and sends the new entry's value.
  void StepSelection(int32_t delta);

  void RefreshDisplay() override;
  [[nodiscard]] int32_t GetArchiveKeyNumber() const override { return 1; }

 public Q_SLOTS:
  void SelectionChanged(int index);

 protected:
  [[nodiscard]] QString textFromValue(int value) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

  /// Off while the list is rebuilt, so the range changes send nothing.
  bool sendOnChange_ = true;

 private:
  Queue<QString> labels_;
  Queue<ControlPointValue> values_;
  QString outOfRangeText_;
  int32_t updatingDisplay_ = 0;
};

}  // namespace msgkit
