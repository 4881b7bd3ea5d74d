// ConsoleMastersColumn.h — one input strip of the console: aux-send cells, bus assigns, pan box and extra label on a masters strip.
#pragma once

#include "windows/mixing/MastersColumn.h"

namespace msgkit {

class ConsoleMastersView;
class OrvTextWidget;

/// A masters strip of one input, with one `ConsoleAuxWidget` per visible aux, the bus
/// assigns, a pan box (knob, centre, value, wait and fade times) and an extra label.
/// Flipped onto a level aux its fader, wait and fade address that aux's send; with a pan
/// aux the pan box addresses the send's pan. Made and deleted by its view; GUI thread only.
class ConsoleMastersColumn : public MastersColumn {
  Q_OBJECT

 public:
  ConsoleMastersColumn(ConsoleMastersView* view, QWidget* parent);

  QWidget* CreateCell(QWidget* pageWidget) override;
  void ConfigurationChanged(const ConfigRef& configuration) override;
  void ComputeFlipAddresses(FlipAddresses& out) const override;
  void UpdateFlipBindings() override;
  void ApplyVisibleRegions() override;

  [[nodiscard]] ConsoleMastersView* GetConsoleView() const;
  [[nodiscard]] SingleAddressSubscriber* GetPanKnob() const { return panKnob_; }
  [[nodiscard]] OrvTextWidget* GetPanText() const { return panText_; }
  [[nodiscard]] SingleAddressSubscriber* GetFader() const { return faderCells_[0]; }

 protected:
  void CreateExtraWidgetAboveButtons(QWidget* parent, QBoxLayout* layout) override;
  void CreateExtraWidgetBelowButtons(QWidget* parent, QBoxLayout* layout) override;

 private:
  void UpdateAuxCells();

  SingleAddressSubscriber* panKnob_ = nullptr;
  OrvTextWidget* panText_ = nullptr;
  SingleAddressSubscriber* centre_ = nullptr;
  OrvTextWidget* panWait_ = nullptr;
  OrvTextWidget* panFade_ = nullptr;
  QWidget* extraLabel_ = nullptr;
};

}  // namespace msgkit
