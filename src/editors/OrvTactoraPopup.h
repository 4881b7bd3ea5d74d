// OrvTactoraPopup.h — the picture of a console module from which a selector button's control is picked.
#pragma once

#include "editors/OrvTactoraPopupButton.h"

#include <QDialog>
#include <QPixmap>
#include <QRect>

#include <cstdint>
#include <utility>
#include <vector>

namespace msgkit {

/// A frameless window showing the module, the control under the mouse lit cyan and the
/// controls in use green (one button) or yellow (two or more). A press hands the control
/// under the mouse (or the nearest one within 20 pixels) back; losing the focus hands back
/// -1. Regions come from the button's items. GUI thread only.
class OrvTactoraPopup : public QDialog {
  Q_OBJECT

 public:
  OrvTactoraPopup(TactoraModuleKind kind, OrvTactoraPopupButton* button);

  void SetSelectedId(int32_t id) { selectedId_ = id; }
  void SetUsage(const TactoraUsageCounts& usage) { usage_ = usage; }
  /// The control under `point`, or the nearest one within 20 pixels; -1 when none.
  [[nodiscard]] int32_t HitTest(const QPoint& point) const;
  [[nodiscard]] int32_t GetHoveredId() const { return hoveredId_; }
  [[nodiscard]] bool IsExpanded() const { return expanded_; }
  [[nodiscard]] const std::vector<std::pair<int32_t, QRect>>& GetRegions() const { return regions_; }
  /// The fill colour of a region's control as painted now.
  [[nodiscard]] QColor GetRegionColor(int32_t id) const;

 Q_SIGNALS:
  void ControlSelected(int32_t id);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] bool IsRegionActive(int32_t id) const;
  void SetExpanded(bool expanded);
  void RepaintRegion(int32_t id);

  TactoraModuleKind kind_;
  int32_t hoveredId_ = -1;
  int32_t selectedId_ = -1;
  TactoraUsageCounts usage_;
  QPixmap picture_;
  std::vector<std::pair<int32_t, QRect>> regions_;
  bool expanded_ = false;
};

/// The module picture of `kind` (light or dark variant), drawn with every control of its
/// region geometry.
[[nodiscard]] QPixmap DrawTactoraModulePicture(TactoraModuleKind kind, bool dark);
/// Appends the regions of `group`'s IDs on the picture of `kind`; -1 (logged, nothing
/// appended) when the picture has no control of the group's first ID.
[[nodiscard]] int32_t GetTactoraGroupRegions(TactoraModuleKind kind, const TactoraControlGroup& group,
                                             std::vector<std::pair<int32_t, QRect>>& out);

}  // namespace msgkit
