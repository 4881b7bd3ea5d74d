// MatrixHeaderStrip.h — the side strip of a matrix view: one select button and one name label per row.
#pragma once

#include "widgets/IWidgetGroup.h"
#include "windows/mixing/MatrixStrip.h"

#include <cstdint>

namespace msgkit {

class MasterSelectToggleButtonWidget;

/// The secondary-index strip of a `MatrixView`: per visible row of the secondary kind s a
/// "sel" button selecting (s, Select, row) and a label showing (s, Label, row). A right
/// drag from a row's "sel" button carries that row's cell of every strip; dropped on
/// another row's button it writes them there. As a widget group it never highlights.
/// Made and deleted by its view; GUI thread only.
class MatrixHeaderStrip : public MatrixStrip, public IWidgetGroup {
  Q_OBJECT

 public:
  MatrixHeaderStrip(MatrixView* view, uint32_t flags, QWidget* parent);

  /// Starts a copy drag (item kind 0, the header's key as description) of the row whose
  /// "sel" button is `widget`: one "values" archive per strip's cell in strip order, and
  /// the view's copy of the row over all its channels as "__mhscp" when that can be made.
  /// False when `widget` is no row's button, a strip lacks an archivable cell of the row,
  /// a save fails or the drag did not start.
  [[nodiscard]] bool CopyRow(QWidget* widget);
  /// Applies a row drag dropped on the row whose "sel" button is `widget`: "__mhscp" when
  /// present, else "values" i to strip i's cell until one is missing or refused. True when
  /// anything was restored; other drag data is refused.
  [[nodiscard]] bool PasteRow(QDropEvent* event, QWidget* widget);
  /// The row (cell position) whose "sel" button is `widget`, searched from the last; -1.
  [[nodiscard]] int32_t FindRowOfSelectButton(const QWidget* widget) const;

  /// The group's key and the kind of value the row's cells hold (the first strip's cell):
  /// a row drag carries it, and lands only on a row whose cells hold the same kind.
  [[nodiscard]] String GetRowKey(int32_t row) const;
  /// True when `text` is the key of one of the shown rows.
  [[nodiscard]] bool HasAddressText(const String& text) const override;
  [[nodiscard]] bool StartValuesDrag(QMouseEvent* event, QWidget* source) override;
  [[nodiscard]] bool HandleDropOnWidget(QDropEvent* event, IWidgetGroup* group, QWidget* widget) override;

  [[nodiscard]] bool IsVertical() const override { return (flags_ & kMatrixStripFlagVerticalRows) != 0; }
  QWidget* CreateCell(QWidget* pageWidget) override;
  void ConfigurationChanged(const ConfigRef& configuration) override;
  virtual QWidget* CreateRowLabel(QWidget* parent);
  /// (Master, kind, Select) on both gateways, labelled "Select" and ">" or "V".
  MasterSelectToggleButtonWidget* CreateSelectButton(int16_t kind, bool arrowRight, QWidget* parent);
};

}  // namespace msgkit
