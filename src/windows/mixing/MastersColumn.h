// MastersColumn.h — the strip of one channel in a masters view: trim, buttons, meter, fader, level and its wait and fade times.
#pragma once

#include "windows/mixing/MatrixStrip.h"

#include <QString>

#include <cstdint>

class QGridLayout;

namespace msgkit {

class DecibelsMeterWidget;
class MastersView;
class OrvToggleButtonWidget;
class SingleAddressSubscriber;

/// Names of the six buttons of a buttons frame, by index.
extern const char* const kMastersButtonNames[6];

/// The "Masters Buttons" frame: mute, invert, flip, solo, EQ bypass and isolate, each when
/// its view flag is set. The master variant (the header's) binds (Master, kind, …) with
/// lockable buttons registered with the view; the strip variant binds (kind, …, n) through
/// `pageSource`. `flipOut` receives the flip button (null without one).
QWidget* CreateMastersButtonsFrame(MastersView* view, QWidget* parent, IPageController* pageSource, uint32_t flags,
                                   OrvToggleButtonWidget** flipOut, bool master);

/// One channel's strip. Which cells exist follows the view flags; which are shown, the
/// view's regions; a flipped strip exchanges the trim and fader bindings and unbinds the
/// wait and fade times. Made and deleted by its view; GUI thread only.
class MastersColumn : public MatrixStrip {
  Q_OBJECT

 public:
  /// `mode` is the strip base's mode (0 in a plain masters view).
  MastersColumn(MastersView* view, int32_t mode, QWidget* parent);
  /// Without `pageLabel` the strip has no page-label button and no channel label.
  MastersColumn(MastersView* view, int32_t mode, bool pageLabel, QWidget* parent);

  void InitializeStrip() override;
  [[nodiscard]] bool IsFramed() const override { return true; }
  [[nodiscard]] bool IsVertical() const override { return false; }
  QWidget* CreateCell(QWidget*) override { return nullptr; }
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  /// The channel this strip shows (-1 while blank).
  [[nodiscard]] int16_t GetChannelIndex() const;
  [[nodiscard]] MastersView* GetMastersView() const;
  [[nodiscard]] bool IsFlipped() const;

  /// The addresses the flip-dependent cells bind now; an empty address unbinds.
  struct FlipAddresses {
    ControlPointAddress trim;
    ControlPointAddress fader;
    ControlPointAddress wait;
    ControlPointAddress fade;
    int32_t trimColor = 2;
    int32_t faderColor = 1;
  };
  virtual void ComputeFlipAddresses(FlipAddresses& out) const;
  virtual void UpdateFlipBindings();
  virtual void ApplyVisibleRegions();
  void SetMasterButtonsSuppressed(int32_t mask);
  void SetPhantomPowerSuppressed(bool suppressed);
  void SetPeakHoldDuration(uint64_t micros);

  /// The child cell of that object name, or null.
  [[nodiscard]] QWidget* FindCell(const char* name) const;
  void ShowCell(const char* name, bool shown);
  [[nodiscard]] OrvToggleButtonWidget* GetFlipButton() const { return flip_; }
  /// A new fader box like this column's, bound through this column's page; the column's
  /// own cells stay the ones it flips and colours.
  QWidget* CreateSpareFaderBox(QWidget* parent);

 Q_SIGNALS:
  void LaunchEQWindow(int16_t channel);
  void Resized();
  void FlipButtonClicked();

 protected:
  /// Hooks for an extra cell above the buttons, below them and at the bottom.
  virtual void CreateExtraWidgetAboveButtons(QWidget* parent, QBoxLayout* layout) {
    (void)parent;
    (void)layout;
  }
  virtual void CreateExtraWidgetBelowButtons(QWidget* parent, QBoxLayout* layout) {
    (void)parent;
    (void)layout;
  }
  virtual void CreateExtraWidgetAtBottom(QWidget* parent, QBoxLayout* layout) {
    (void)parent;
    (void)layout;
  }
  /// Adds a cell to the strip's cell area.
  void AddStripWidget(QWidget* widget, QBoxLayout* layout);
  void resizeEvent(QResizeEvent* event) override;

  // Flip-dependent cells; null when not built.
  SingleAddressSubscriber* trimCells_[3] = {};
  SingleAddressSubscriber* faderCells_[4] = {};
  SingleAddressSubscriber* waitText_ = nullptr;
  SingleAddressSubscriber* fadeText_ = nullptr;
  QWidget* trimKnob_ = nullptr;
  QWidget* trimText_ = nullptr;
  QWidget* fader_ = nullptr;
  QWidget* levelText_ = nullptr;
  OrvToggleButtonWidget* flip_ = nullptr;
  DecibelsMeterWidget* meter_ = nullptr;
  int32_t mode_;

 private:
  QWidget* CreateFaderBox(QWidget* parent);
};

}  // namespace msgkit
