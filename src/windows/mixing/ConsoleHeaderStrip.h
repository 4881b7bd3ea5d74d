// ConsoleHeaderStrip.h — the console's header: row captions, aux name labels that flip the faders, the flip row and HOLD.
#pragma once

#include "widgets/ChannelLabelTextWidget.h"
#include "windows/mixing/MastersHeaderStrip.h"

#include <QPointer>

namespace msgkit {

class ConsoleHeaderStrip;
class ConsoleMastersView;
class OrvPageLabelToggleButtonWidget;

/// An aux's name in the console header. Double-clicking it puts the aux on the faders.
/// The label of the aux the faders (pans) address reads "LEVELS" ("PANS"), disabled,
/// while every strip is flipped; in the flip row (not a header cell) that reverses.
class ConsoleAuxLabel : public ChannelLabelTextWidget {
  Q_OBJECT

 public:
  ConsoleAuxLabel(ConsoleHeaderStrip* header, bool headerCell, IControlPointValueUpdateGateway* gateway,
                  IPageController* pageSource, QWidget* parent);

  /// 0: the aux the faders address, 1: the pans', 2: neither; `aux` gets the label's aux.
  [[nodiscard]] int32_t GetFlipRole(int16_t& aux) const;
  void UpdateAuxLabel();
  [[nodiscard]] QString FormatValue(const ControlPointValue& value) const override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  [[nodiscard]] bool IsHeaderCell() const { return headerCell_; }

 Q_SIGNALS:
  void DoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  ConsoleHeaderStrip* header_;
  bool headerCell_;
};

/// The header of the console view: one "sel" button and one `ConsoleAuxLabel` per visible
/// aux, the rows "Assigns", "Pan", pan wait and fade, "HOLD" (Input, Listen, Hold), and a
/// flip row showing which auxes the flipped faders and pans address. Made and deleted by
/// its view; GUI thread only.
class ConsoleHeaderStrip : public MastersHeaderStrip {
  Q_OBJECT

 public:
  ConsoleHeaderStrip(ConsoleMastersView* view, QWidget* parent);

  void InitializeStrip() override;
  QWidget* CreateCell(QWidget* pageWidget) override { return MatrixHeaderStrip::CreateCell(pageWidget); }
  QWidget* CreateRowLabel(QWidget* parent) override;
  QWidget* CreateRowWidget(const QString& text, const QString& key, QWidget* parent) override;
  [[nodiscard]] QString GetLevelLabelText() const override;
  [[nodiscard]] QString GetTrimLabelText() const override;
  [[nodiscard]] virtual QString GetPanLabelText() const;
  [[nodiscard]] ConsoleMastersView* GetConsoleView() const;
  /// The flip row's label (0 level, 1 pan), null before the row is built.
  [[nodiscard]] ConsoleAuxLabel* GetFlipLabel(int32_t which) const { return flipLabels_[which & 1]; }

 public Q_SLOTS:
  void FlipModeUpdated() override;
  void DoLabelUpdates() override;

 private:
  void UpdateFlipRowWidget(SingleAddressSubscriber* widget, QWidget* asWidget, int32_t which);

  QPointer<QLabel> panCaption_;
  ConsoleAuxLabel* flipLabels_[2] = {nullptr, nullptr};
  OrvPageLabelToggleButtonWidget* flipSelects_[2] = {nullptr, nullptr};
};

}  // namespace msgkit
