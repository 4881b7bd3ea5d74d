// SystemLevelWindow.h — the system level window: the system fader, mute and isolate, aux mute, master solo release, MASTER STOP and system trim.
#pragma once

#include "windows/mixing/MastersHeaderStrip.h"
#include "windows/mixing/MastersView.h"
#include "windows/mixing/MastersWindow.h"

#include <QPointer>

#include <cstdint>

class QToolButton;

namespace msgkit {

class MasterSoloButton;

/// View flags of the system level window: fader, mute and isolate.
constexpr uint32_t kSystemLevelViewFlags = 0x10A;

/// The masters view of the system level: one System column between a header (aux mute,
/// master solo, MASTER STOP) and a footer (the system trim). No Display menu. GUI thread only.
class SystemMastersView : public MastersView {
  Q_OBJECT

 public:
  SystemMastersView(IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
                    QWidget* parent = nullptr);

  MastersColumn* CreateColumn(QWidget* parent) override;
  MastersHeaderStrip* CreateMastersHeaderStrip(QWidget* parent) override;
  OrvPageStrip* CreateCornerWidget(QWidget* container) override;
  /// The "System Masters Control Points" frame: "Mute" and "Isolate", no flip button.
  QWidget* CreateButtonsFrame(QWidget* parent, IPageController* pageSource, uint32_t flags,
                              OrvToggleButtonWidget** flipOut, bool master) override;
  /// None: the window has no Display menu.
  QMenu* CreateDisplayMenu(QWidget* parent) override;
  /// The footer strip, null until the view made its strips.
  [[nodiscard]] MastersHeaderStrip* GetFooter() const { return footer_; }

 private:
  QPointer<MastersHeaderStrip> footer_;
};

/// Left of the system column: "Aux Mute" beside the column's mute, and the master solo
/// button above MASTER STOP beside its fader box. MASTER STOP is enabled only while the
/// gateway is connected and privilege 9 is permitted. Made by its view; GUI thread only.
class SystemLevelHeaderStrip : public MastersHeaderStrip {
  Q_OBJECT

 public:
  SystemLevelHeaderStrip(MastersView* view, QWidget* parent);

  void DoLabelUpdates() override;
  QWidget* CreateHeaderCell(const QString& text, const QString& name, QWidget* parent) override;
  void GatewayConnectionChanged() override { UpdateMasterStopButton(); }
  void AccessPoliciesChanged() override { UpdateMasterStopButton(); }
  void UpdateMasterStopButton();
  [[nodiscard]] QToolButton* GetMasterStopButton() const { return masterStop_; }
  [[nodiscard]] MasterSoloButton* GetMasterSoloButton() const { return masterSolo_; }

 private:
  [[nodiscard]] bool IsMasterStopAllowed() const;
  void MasterStopClicked();

  // Children of the header's own "faderbox" cell: they live as long as the header.
  QToolButton* masterStop_ = nullptr;
  MasterSoloButton* masterSolo_ = nullptr;
};

/// Right of the system column: the system trim fader and its text. Made by its view.
class SystemLevelFooterStrip : public MastersHeaderStrip {
  Q_OBJECT

 public:
  SystemLevelFooterStrip(MastersView* view, QWidget* parent);

  void DoLabelUpdates() override;
  QWidget* CreateHeaderCell(const QString& text, const QString& name, QWidget* parent) override;
};

/// Window type 'ovwC' ("System Level"): the masters window of kind System. Owned by the application.
class SystemLevelWindow : public MastersWindow {
  Q_OBJECT

 public:
  SystemLevelWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);

  [[nodiscard]] uint32_t GetWindowType() const override;
  MastersView* CreateMastersView(QWidget* parent) override;
  void UpdateWindowStatus() override;
};

}  // namespace msgkit
