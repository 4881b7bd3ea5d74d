// PanoscapeBusesView.h — the Panoscape window's page view: one bus page per Panoscape bus, paged by bus and output.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "space/PanoscapeGridSpacing.h"
#include "widgets/OrvPageView.h"
#endif

#include <cstdint>

namespace msgkit {

class IAutomationUpdateGateway;
class PanoscapeBus;
class PanoscapeWindow;

/// Pages `PanoscapeBus` pages by Panoscape bus (primary, default one visible) and their
/// output cells by output (secondary, default 16), at most 32 each; F5/F6 and F7/F8 page
/// them. Hands every page the window's display word and effective grid spacings, and
/// keeps the last restored state so that pages made later restore from it ("pnbv_bs";
/// a page without its own entry takes the nearest lower one). Owned by the window's
/// widget tree; GUI thread only.
class PanoscapeBusesView : public OrvPageView {
  Q_OBJECT

 public:
  /// Null gateways mean the default ones; `window` outlives the view.
  PanoscapeBusesView(PanoscapeWindow* window, IAutomationUpdateGateway* automation,
                     IControlPointValueUpdateGateway* watcherGateway, IControlPointValueUpdateGateway* widgetGateway,
                     QWidget* parent = nullptr);

  /// Passed to every page (last first) only when it differs from the word held.
  void SetDisplayBits(uint32_t bits);
  [[nodiscard]] uint32_t GetDisplayBits() const { return displayBits_; }
  /// Passed to both scenes of every page when either differs from what is held.
  void SetGridSpacings(const PanoscapeGridSpacing& cartesian, const PanoscapeGridSpacing& polar);
  [[nodiscard]] const PanoscapeGridSpacing& GetGridSpacing(uint32_t which) const { return spacings_[which & 1]; }

  /// The page view's own state, then one "pnbv_bs" message per page in order; -1 at the
  /// first failure.
  [[nodiscard]] int32_t SaveState(Message& message) const override;
  void RestoreState(const Message& message) override;

  [[nodiscard]] PanoscapeBus* GetPage(uint32_t i) const;
  [[nodiscard]] PanoscapeWindow* GetWindow() const { return window_; }

  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  OrvPageStrip* CreateStrip(QWidget* container) override;
  QLayout* CreateStripLayout(QWidget* container, bool vertical) override;

 private:
  /// Gives the page's trajectory and map buttons their menus, registered at the page's position.
  void AttachMenus(PanoscapeBus* page);
  /// Gives `page` the saved entry at `position`, or the nearest lower one that restores.
  void RestorePageFromSavedState(PanoscapeBus* page, uint32_t position) const;

  PanoscapeWindow* window_;
  IAutomationUpdateGateway* automation_;
  IControlPointValueUpdateGateway* watcherGateway_;
  IControlPointValueUpdateGateway* widgetGateway_;
  uint32_t displayBits_ = 0;
  Message savedState_;
  PanoscapeGridSpacing spacings_[2];
};

}  // namespace msgkit
