// MatrixHeaderStrip.h — the side strip of a matrix view: one select button and one name label per row.
#pragma once

#include "windows/MatrixStrip.h"

#include <cstdint>

namespace msgkit {

class MasterSelectToggleButtonWidget;

/// The secondary-index strip of a `MatrixView`: per visible row of the secondary kind s a
/// "sel" button selecting (s, Select, row) and a label showing (s, Label, row). Made and
/// deleted by its view; GUI thread only.
class MatrixHeaderStrip : public MatrixStrip {
  Q_OBJECT

 public:
  MatrixHeaderStrip(MatrixView* view, uint32_t flags, QWidget* parent);

  [[nodiscard]] bool IsVertical() const override { return (flags_ & kMatrixStripFlagVerticalRows) != 0; }
  QWidget* CreateCell(QWidget* pageWidget) override;
  void ConfigurationChanged(const ConfigRef& configuration) override;
  virtual QWidget* CreateRowLabel(QWidget* parent);
  /// (Master, kind, Select) on both gateways, labelled "Select" and ">" or "V".
  MasterSelectToggleButtonWidget* CreateSelectButton(int16_t kind, bool arrowRight, QWidget* parent);
};

}  // namespace msgkit
