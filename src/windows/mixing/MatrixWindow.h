// MatrixWindow.h — the bus-to-output matrix window: the matrix view, its mode and edit menus, page group controls and state.
#pragma once

#ifndef Q_MOC_RUN
#include "windows/standard/OrvStandardWindow.h"
#endif

#include <cstdint>

class QAction;
class QMenu;

namespace msgkit {

class BusOutputMatrixView;
class PageGroupView;

/// Window type 'ovw<': one `BusOutputMatrixView` above a page group bar. The status text
/// names the view's mode; "&Matrix" is enabled only while the mixer is connected and
/// privilege 0 is permitted. F5/F6 page the rows, F7/F8 the columns. The view's mode, the
/// page group state ("mw_pg") and whether it is shown ("mw_sp") travel in the window
/// state. Owned by the application; GUI thread only.
class MatrixWindow : public OrvStandardWindow {
  Q_OBJECT

 public:
  MatrixWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);

  [[nodiscard]] uint32_t GetWindowType() const override;
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  [[nodiscard]] QString GetStatusText() const override;
  /// The remote "colidx": the first visible column.
  void SetPrimaryPageIndex(int32_t index) override;
  /// The remote "rowidx": the first visible row.
  void SetSecondaryPageIndex(int32_t index) override;
  void UpdateWindowStatus() override;

  [[nodiscard]] BusOutputMatrixView* GetView() const { return view_; }
  [[nodiscard]] PageGroupView* GetPageGroupView() const { return pageGroupView_; }
  [[nodiscard]] QMenu* GetMatrixMenu() const { return matrixMenu_; }
  [[nodiscard]] QMenu* GetDisplayMenu() const { return displayMenu_; }
  [[nodiscard]] QAction* GetShowPageGroupsAction() const { return showPageGroups_; }

 public Q_SLOTS:
  void TogglePageGroupsVisible();

 private:
  BusOutputMatrixView* view_ = nullptr;
  QMenu* matrixMenu_ = nullptr;
  QMenu* displayMenu_ = nullptr;
  QAction* showPageGroups_ = nullptr;
  PageGroupView* pageGroupView_ = nullptr;
};

}  // namespace msgkit
