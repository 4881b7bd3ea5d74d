// ConsoleMastersView.h — the console's masters view: input strips with aux-send cells, and the aux flip that puts one aux (or pair) on the faders.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/util/Hashtable.h"
#endif
#include "windows/mixing/MastersView.h"

#include <cstdint>

namespace msgkit {

/// Feature flags of the console view: every feature but the second listen button.
constexpr uint32_t kConsoleViewFlags = 0xFFFDFFFF;
/// Regions a console shows when its state has none: the masters defaults plus sends,
/// assigns, pans, pan times and extra labels.
constexpr uint32_t kConsoleDefaultRegions = 0xF800077F;

/// Strips of the inputs, cells of the auxes. Keeps a table of the configured auxes
/// (colour index 4..7 in the high half, kind in the low: 1 single, 2 first of a pair,
/// 3 second) and the two flip auxes: the aux whose send level flipped faders show, and
/// the aux whose send pan flipped pan controls show (-1: none). F9 and F10 step the flip
/// through the auxes. GUI thread only.
class ConsoleMastersView : public MastersView {
  Q_OBJECT

 public:
  ConsoleMastersView(IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
                     uint32_t viewFlags, uint32_t initialRegions, QWidget* parent = nullptr);
  /// Hides itself first, so the strips' hide handling still sees a whole view.
  ~ConsoleMastersView() override;

  [[nodiscard]] uint32_t GetDefaultVisibleRegions() const override { return kConsoleDefaultRegions; }
  [[nodiscard]] int16_t GetFlipAux(int32_t which) const override;
  /// The raw flip aux entry (0 level, 1 pan).
  [[nodiscard]] int16_t GetFlipAuxEntry(int32_t which) const { return flipAux_[which & 1]; }
  /// The aux's type number from the configuration, -1 without; `partner` gets the other
  /// aux of its pair or -1.
  [[nodiscard]] int32_t GetAuxType(int16_t aux, int16_t& partner) const;
  [[nodiscard]] int32_t GetAuxColor(int16_t aux) const;
  [[nodiscard]] int32_t GetAuxKind(int16_t aux) const;
  void StepFlipAux(int32_t delta);

  QMenu* CreateDisplayMenu(QWidget* parent) override;
  MastersColumn* CreateColumn(QWidget* parent) override;
  MastersHeaderStrip* CreateMastersHeaderStrip(QWidget* parent) override;
  OrvToggleButtonWidget* CreateFlipButton(IPageController* pageSource, QWidget* parent) override;
  void ConfigurationApplied() override;
  [[nodiscard]] int32_t SaveState(Message& message) const override;
  void RestoreState(const Message& message) override;

 public Q_SLOTS:
  /// Puts the aux of the sending label on the faders.
  void AuxLabelDoubleClicked();
  void AuxLabelDoubleClicked(int16_t aux);
  void FlipAllToTrims() override;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  /// The aux pager may show no aux at all.
  void showEvent(QShowEvent* event) override;

 private:
  void BuildAuxTable();

  int16_t flipAux_[2] = {-1, -1};
  Hashtable<int16_t, uint32_t> auxTable_;
};

}  // namespace msgkit
